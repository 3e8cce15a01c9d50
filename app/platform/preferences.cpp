/*
 * Typed reads on top of the virtual get(): each awaits the variant and converts nothing, so an
 * absent key and a value of another type both give none.
 */
#include "preferences.h"

namespace qorv {

Task<std::optional<QString>> Preferences::getString(QString key) {
    const auto value = co_await get(std::move(key));
    if (value && std::holds_alternative<QString>(*value)) co_return std::get<QString>(*value);
    co_return std::nullopt;
}

Task<std::optional<bool>> Preferences::getBool(QString key) {
    const auto value = co_await get(std::move(key));
    if (value && std::holds_alternative<bool>(*value)) co_return std::get<bool>(*value);
    co_return std::nullopt;
}

Task<std::optional<std::int64_t>> Preferences::getInt(QString key) {
    const auto value = co_await get(std::move(key));
    // A value held as a double, even 2.0, gives none.
    if (value && std::holds_alternative<std::int64_t>(*value)) co_return std::get<std::int64_t>(*value);
    co_return std::nullopt;
}

}  // namespace qorv

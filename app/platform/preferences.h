#pragma once
// The user's choices: typed values in one JSON file in the per-user application folder.
// Writes are serialised; the last call wins. A missing or unreadable file reads as empty.
#include <optional>
#include <variant>

#include <QString>

#include "base/async.h"

namespace qorv {

using PreferenceValue = std::variant<bool, std::int64_t, double, QString>;

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual Task<std::optional<PreferenceValue>> get(QString key) = 0;
    virtual Task<> set(QString key, PreferenceValue value) = 0;
    virtual Task<> remove(QString key) = 0;

    Task<std::optional<QString>> getString(QString key);
    Task<std::optional<bool>> getBool(QString key);
    Task<std::optional<std::int64_t>> getInt(QString key);
};

}  // namespace qorv

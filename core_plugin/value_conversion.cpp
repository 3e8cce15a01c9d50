/*
 * Translates values between the channel codec's variant and the plug-in's JSON tree, one function
 * for each direction. Both walk the value recursively and build a new tree, leaving the source
 * untouched. The direction towards JSON can throw from any depth, and then nothing of the partly
 * built tree survives; the other direction maps each JSON kind to one codec kind.
 */
#include "core_plugin/value_conversion.h"

#include <stdexcept>
#include <type_traits>

namespace qorv::plugin {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

JsonValue toJsonValue(const EncodableValue &value) {
    return std::visit(
        [](const auto &v) -> JsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return JsonValue();
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                                 std::is_same_v<T, std::string> || std::is_same_v<T, std::int64_t>) {
                return JsonValue(v);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                // JSON has a single integer kind here, so the width is lost: an int32 7 comes back
                // from toEncodableValue as an int64 7.
                return JsonValue(static_cast<std::int64_t>(v));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                JsonValue::Array items;
                items.reserve(v.size());
                for (const auto &item : v) items.push_back(toJsonValue(item));
                return JsonValue(std::move(items));
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                std::vector<JsonValue::Object::value_type> members;
                members.reserve(v.size());
                for (const auto &[key, member] : v) {
                    const std::string *name = key.template getIf<std::string>();
                    // One such key at any depth fails the whole conversion, since no level of the
                    // recursion catches this.
                    if (!name) throw std::runtime_error("non-string key");
                    members.emplace_back(*name, toJsonValue(member));
                }
                // A repeated key (the codec's decoder does not refuse one) keeps the last value.
                return JsonValue(JsonValue::Object::fromMembers(std::move(members)));
            } else {
                // Reached by the typed lists. A new codec alternative would also land here and
                // fail at run time, not at compile time.
                throw std::runtime_error("unsupported arguments");
            }
        },
        static_cast<const engine::EncodableVariant &>(value));
}

EncodableValue toEncodableValue(const JsonValue &value) {
    // The accessors are dereferenced without a check because the case has already settled the
    // kind.
    switch (value.kind()) {
    case JsonValue::Kind::Null: return EncodableValue();
    case JsonValue::Kind::Bool: return EncodableValue(*value.asBool());
    case JsonValue::Kind::Int: return EncodableValue(*value.asInt());
    case JsonValue::Kind::Real: return EncodableValue(*value.asReal());
    case JsonValue::Kind::Text: return EncodableValue(*value.asText());
    case JsonValue::Kind::Array: {
        EncodableList items;
        items.reserve(value.asArray()->size());
        for (const auto &item : *value.asArray()) items.push_back(toEncodableValue(item));
        return EncodableValue(std::move(items));
    }
    case JsonValue::Kind::Object: {
        EncodableMap members;
        // Keys are unique and already in byte order.
        for (const auto &[key, member] : *value.asObject()) members.append(EncodableValue(key), toEncodableValue(member));
        return EncodableValue(std::move(members));
    }
    }
    // Only a kind outside the enumerators above gets here; it becomes null.
    return EncodableValue();
}

}  // namespace qorv::plugin

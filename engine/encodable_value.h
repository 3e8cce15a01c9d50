#pragma once
// The values that cross a named channel, as the standard codec carries them. int32, int64 and
// float64 stay distinct; maps keep their insertion order.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qorv::engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;

// Insertion-ordered map. Lookups are linear: channel maps are small.
class EncodableMap {
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = std::vector<Entry>::iterator;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends.
    void set(EncodableValue key, EncodableValue value);
    const EncodableValue *find(const EncodableValue &key) const;
    const EncodableValue *find(const std::string &key) const;
    EncodableValue *find(const std::string &key);
    bool contains(const std::string &key) const { return find(key) != nullptr; }
    bool erase(const std::string &key);
    // Defined below EncodableValue: they need the complete entry type (clang insists).
    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();
    void append(EncodableValue key, EncodableValue value);  // no duplicate check (decoder)
    bool operator==(const EncodableMap &other) const;

private:
    std::vector<Entry> entries_;
};

using EncodableVariant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                      std::vector<std::uint8_t>, std::vector<std::int32_t>,
                                      std::vector<std::int64_t>, std::vector<double>, EncodableList,
                                      EncodableMap, std::vector<float>>;

class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    EncodableValue(const char *s) : EncodableVariant(std::string(s)) {}
    EncodableValue(std::string s) : EncodableVariant(std::move(s)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    template <typename T>
    bool is() const { return std::holds_alternative<T>(*this); }
    template <typename T>
    const T *getIf() const { return std::get_if<T>(this); }
    template <typename T>
    T *getIf() { return std::get_if<T>(this); }

    // Map member lookup; null when this is not a map or the key is missing.
    const EncodableValue *member(const std::string &key) const;
};

inline std::size_t EncodableMap::size() const { return entries_.size(); }
inline bool EncodableMap::empty() const { return entries_.empty(); }
inline EncodableMap::const_iterator EncodableMap::begin() const { return entries_.begin(); }
inline EncodableMap::const_iterator EncodableMap::end() const { return entries_.end(); }
inline EncodableMap::iterator EncodableMap::begin() { return entries_.begin(); }
inline EncodableMap::iterator EncodableMap::end() { return entries_.end(); }

inline bool operator==(const EncodableValue &a, const EncodableValue &b) {
    return static_cast<const EncodableVariant &>(a) == static_cast<const EncodableVariant &>(b);
}

}  // namespace qorv::engine

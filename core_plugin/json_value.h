#pragma once
// The plug-in's own JSON: a value type, a strict bounded reader for the tunnel service's replies
// and a compact writer for the requests. Plain C++: the plug-in does not pull in a JSON library,
// and nothing here depends on the process locale.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qorv::plugin {

class JsonValue;

// An object's members in one contiguous block, sorted by key and unique: keys come out in byte
// order whatever order they were inserted or read in (std::string compares through
// char_traits<char>, which orders as unsigned bytes). Walking it is a walk over adjacent memory,
// lookup is a binary search, and appending a key above the last one is constant time.
class JsonObject {
public:
    using value_type = std::pair<std::string, JsonValue>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    JsonObject() = default;
    // A repeated key keeps its first value.
    JsonObject(std::initializer_list<std::pair<const std::string, JsonValue>> members);
    // Members in any order; a repeated key keeps its last value.
    static JsonObject fromMembers(std::vector<value_type> members);

    std::size_t size() const;
    bool empty() const;
    // Iteration may change values, never keys.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    // Inserts in key order or replaces the value of a present key; true when inserted.
    std::pair<iterator, bool> insert_or_assign(std::string key, JsonValue value);

    friend bool operator==(const JsonObject &a, const JsonObject &b);

private:
    std::vector<value_type> members_;
};

class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = JsonObject;

    enum class Kind { Null, Bool, Int, Real, Text, Array, Object };

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : v_(b) {}
    JsonValue(int i) : v_(std::int64_t(i)) {}
    JsonValue(std::int64_t i) : v_(i) {}
    JsonValue(double d) : v_(d) {}
    JsonValue(const char *s) : v_(std::string(s)) {}
    JsonValue(std::string s) : v_(std::move(s)) {}
    JsonValue(std::string_view s) : v_(std::string(s)) {}
    JsonValue(Array a) : v_(std::move(a)) {}
    JsonValue(Object o) : v_(std::move(o)) {}

    static JsonValue object() { return JsonValue(Object{}); }
    static JsonValue object(std::initializer_list<std::pair<const std::string, JsonValue>> members);
    static JsonValue array(std::initializer_list<JsonValue> items = {}) { return JsonValue(Array(items)); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isText() const { return kind() == Kind::Text; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    // Typed access: nullptr when the value is of another kind.
    const bool *asBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t *asInt() const { return std::get_if<std::int64_t>(&v_); }
    const double *asReal() const { return std::get_if<double>(&v_); }
    const std::string *asText() const { return std::get_if<std::string>(&v_); }
    const Array *asArray() const { return std::get_if<Array>(&v_); }
    const Object *asObject() const { return std::get_if<Object>(&v_); }
    std::string *asText() { return std::get_if<std::string>(&v_); }
    Array *asArray() { return std::get_if<Array>(&v_); }
    Object *asObject() { return std::get_if<Object>(&v_); }

    // Member lookup: null for a missing key and for a value that is not an object.
    const JsonValue &operator[](std::string_view key) const;
    // nullptr for a missing key and for a value that is not an object.
    const JsonValue *find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Sets a member; a value that is not an object becomes an empty object first.
    JsonValue &set(std::string key, JsonValue value);

    friend bool operator==(const JsonValue &a, const JsonValue &b) { return a.v_ == b.v_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> v_;
};

// Defined here, where the member type is complete.
inline std::size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::empty() const { return members_.empty(); }
inline JsonObject::iterator JsonObject::begin() { return members_.begin(); }
inline JsonObject::iterator JsonObject::end() { return members_.end(); }
inline JsonObject::const_iterator JsonObject::begin() const { return members_.begin(); }
inline JsonObject::const_iterator JsonObject::end() const { return members_.end(); }
inline bool operator==(const JsonObject &a, const JsonObject &b) { return a.members_ == b.members_; }

inline constexpr std::size_t kMaxJsonBytes = 4 * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 64;
inline constexpr std::size_t kMaxJsonValues = 200000;

// Strict reader: 1..4 MiB of text, depth <= 64, <= 200,000 values, exact UTF-8, unique keys.
// Failures are std::runtime_error with a short fixed message; an integer beyond 64 bits is
// std::out_of_range.
JsonValue parseJson(std::string_view text);

// Compact writer: no white space, keys in byte order, reals as %.17g in the classic locale.
// Fails with "nonfinite JSON" for NaN and infinities.
std::string writeJson(const JsonValue &value);

}  // namespace qorv::plugin

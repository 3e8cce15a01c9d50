#pragma once
// The application's one way to read JSON: nlohmann::ordered_json (member order kept, integers
// told from reals) behind a nesting bound, so hostile or stored input can never make the
// recursive copy/dump paths overflow the stack.
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

class QByteArray;
class QString;

namespace qorv {

using Json = nlohmann::ordered_json;

inline constexpr int kJsonMaxDepth = 256;

class JsonParseError : public std::runtime_error {
public:
    explicit JsonParseError(const char *what) : std::runtime_error(what) {}
};

// Throws JsonParseError ("invalid JSON" or "JSON too deep"); nothing of nlohmann leaks.
Json parseJson(std::string_view text, int maxDepth = kJsonMaxDepth);
Json parseJson(const QByteArray &bytes, int maxDepth = kJsonMaxDepth);
Json parseJson(const QString &text, int maxDepth = kJsonMaxDepth);

// Compact text, members in their order, UTF-8 kept as is.
std::string dumpJson(const Json &value);

// Typed readers that never throw: none when absent or of another type.
const Json *member(const Json &object, std::string_view key);
std::optional<std::string> stringMember(const Json &object, std::string_view key);
// Only JSON integers (not 1.0); unsigned values above INT64_MAX are refused.
std::optional<std::int64_t> intMember(const Json &object, std::string_view key);
std::optional<bool> boolMember(const Json &object, std::string_view key);

}  // namespace qorv

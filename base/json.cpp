/*
 * Parses text into Json behind a nesting check, writes it back, and reads members by type. The
 * parseJson overloads all end in the string_view one, which counts the nesting before the parser
 * sees the text and turns library exceptions into JsonParseError. The typed readers go through
 * member, so a value that is not an object reads the same as a missing key.
 */
#include "json.h"

#include <limits>

#include <QByteArray>
#include <QString>

namespace qorv {
namespace {

// Counts nesting outside strings; nlohmann itself does no depth limiting.
bool depthWithin(std::string_view text, int maxDepth) {
    // With maxDepth 2, "[[1]]" passes and "[[[1]]]" stops at the third bracket. Bracket kinds are
    // not matched, as the parser does that. A stray closer takes the count below zero, but the
    // parser fails at that closer before reaching any later nesting.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > maxDepth) return false;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return true;
}

}  // namespace

Json parseJson(std::string_view text, int maxDepth) {
    if (!depthWithin(text, maxDepth)) throw JsonParseError("JSON too deep");
    try {
        // No callback, exceptions on, and comments in the text treated as errors.
        return Json::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception &) {
        throw JsonParseError("invalid JSON");
    }
}

Json parseJson(const QByteArray &bytes, int maxDepth) {
    return parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), maxDepth);
}

Json parseJson(const QString &text, int maxDepth) { return parseJson(text.toUtf8(), maxDepth); }

std::string dumpJson(const Json &value) {
    // Strict means that a string holding invalid UTF-8 throws instead of being written with
    // replacements.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// The pointer leads into the object itself and must not outlive it or a change to its members.
const Json *member(const Json &object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringMember(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::int64_t> intMember(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v) return std::nullopt;
    // Tested first because is_number_integer is also true for unsigned values: 9223372036854775808
    // has to be refused here, not wrapped to a negative number.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

std::optional<bool> boolMember(const Json &object, std::string_view key) {
    const Json *v = member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

}  // namespace qorv

#include "core_plugin/json_value.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace qorv::plugin {

namespace {

const JsonValue kNull;

[[noreturn]] void fail(const char *message) { throw std::runtime_error(message); }

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void checkScalar(std::uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("invalid Unicode");
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    JsonValue document() {
        JsonValue v = value(0);
        skipBlanks();
        if (pos_ != s_.size()) fail("trailing JSON");
        return v;
    }

private:
    bool atEnd() const { return pos_ >= s_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(s_[pos_]); }

    void skipBlanks() {
        while (!atEnd() && isBlank(peek())) ++pos_;
    }

    bool startsWith(std::string_view word) const { return s_.substr(pos_, word.size()) == word; }

    JsonValue value(int depth) {
        if (depth > kMaxJsonDepth) fail("JSON complexity");
        if (++count_ > kMaxJsonValues) fail("JSON complexity");
        skipBlanks();
        if (atEnd()) fail("empty JSON");
        const unsigned char c = peek();
        if (c == '"') return JsonValue(text());
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        // Prefix matches: "nullx" reads null and then fails on the x.
        if (startsWith("true")) {
            pos_ += 4;
            return JsonValue(true);
        }
        if (startsWith("false")) {
            pos_ += 5;
            return JsonValue(false);
        }
        if (startsWith("null")) {
            pos_ += 4;
            return JsonValue();
        }
        return number();
    }

    // After a member: the closer ends the container, a comma continues it.
    bool nextMember(char closer) {
        skipBlanks();
        if (atEnd()) fail("truncated JSON");
        const char c = s_[pos_++];
        if (c == closer) return false;
        if (c != ',') fail("invalid separator");
        return true;
    }

    JsonValue array(int depth) {
        ++pos_;
        JsonValue::Array items;
        skipBlanks();
        if (!atEnd() && peek() == ']') {
            ++pos_;
            return JsonValue(std::move(items));
        }
        do {
            items.push_back(value(depth + 1));
        } while (nextMember(']'));
        return JsonValue(std::move(items));
    }

    JsonValue object(int depth) {
        ++pos_;
        JsonValue::Object members;
        skipBlanks();
        if (!atEnd() && peek() == '}') {
            ++pos_;
            return JsonValue(std::move(members));
        }
        do {
            skipBlanks();
            std::string key = text();
            skipBlanks();
            if (atEnd()) fail("truncated JSON");
            if (peek() != ':') fail("missing colon");
            ++pos_;
            JsonValue member = value(depth + 1);
            // Checked after the member value, as the service's own reader does.
            if (!members.try_emplace(std::move(key), std::move(member)).second) fail("duplicate key");
        } while (nextMember('}'));
        return JsonValue(std::move(members));
    }

    std::uint32_t hex4() {
        std::uint32_t cp = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd()) fail("truncated JSON");
            const int d = hexDigit(peek());
            if (d < 0) fail("invalid escape");
            cp = cp * 16 + static_cast<std::uint32_t>(d);
            ++pos_;
        }
        return cp;
    }

    void escape(std::string &out) {
        if (atEnd()) fail("truncated JSON");
        const char c = s_[pos_++];
        switch (c) {
        case '"': out.push_back('"'); return;
        case '/': out.push_back('/'); return;
        case '\\': out.push_back('\\'); return;
        case 'b': out.push_back('\b'); return;
        case 'f': out.push_back('\f'); return;
        case 'n': out.push_back('\n'); return;
        case 'r': out.push_back('\r'); return;
        case 't': out.push_back('\t'); return;
        case 'u': break;
        default: fail("bad escape");
        }
        std::uint32_t cp = hex4();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (atEnd() || s_[pos_] != '\\' || pos_ + 1 >= s_.size() || s_[pos_ + 1] != 'u')
                fail("missing surrogate");
            pos_ += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("bad surrogate");
            cp = 0x10000 + (cp - 0xD800) * 0x400 + (low - 0xDC00);
        }
        checkScalar(cp);
        appendUtf8(out, cp);
    }

    void utf8Sequence(std::string &out) {
        const unsigned char lead = peek();
        int extra;
        std::uint32_t cp;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            fail("invalid UTF8");
        }
        const std::size_t start = pos_++;
        for (int i = 0; i < extra; ++i) {
            if (atEnd()) fail("truncated JSON");
            const unsigned char c = peek();
            if (c < 0x80 || c > 0xBF) fail("invalid UTF8");
            cp = (cp << 6) | (c & 0x3F);
            ++pos_;
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) fail("overlong UTF8");
        checkScalar(cp);
        out.append(s_.data() + start, pos_ - start);
    }

    std::string text() {
        if (atEnd()) fail("truncated JSON");
        if (peek() != '"') fail("expected string");
        ++pos_;
        std::string out;
        for (;;) {
            // Copy runs of plain bytes at once; long texts (configurations) are the common case.
            const std::size_t runStart = pos_;
            while (!atEnd()) {
                const unsigned char c = peek();
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++pos_;
            }
            out.append(s_.data() + runStart, pos_ - runStart);
            if (atEnd()) fail("truncated JSON");
            const unsigned char c = peek();
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) fail("control byte");
            if (c == '\\') {
                ++pos_;
                escape(out);
            } else {
                utf8Sequence(out);
            }
        }
    }

    JsonValue number() {
        const std::size_t start = pos_;
        if (!atEnd() && peek() == '-') ++pos_;
        if (atEnd() || !isDigit(peek())) fail("invalid number");
        if (peek() == '0') {
            ++pos_;
        } else {
            while (!atEnd() && isDigit(peek())) ++pos_;
        }
        bool real = false;
        if (!atEnd() && peek() == '.') {
            ++pos_;
            if (atEnd() || !isDigit(peek())) fail("invalid number");
            while (!atEnd() && isDigit(peek())) ++pos_;
            real = true;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos_;
            if (atEnd() || !isDigit(peek())) fail("invalid exponent");
            while (!atEnd() && isDigit(peek())) ++pos_;
            real = true;
        }
        const char *first = s_.data() + start;
        const char *last = s_.data() + pos_;
        if (real) {
            // from_chars reads the classic format whatever LC_NUMERIC says; it refuses values
            // beyond the range of a double (both ways) and keeps subnormals.
            double d = 0;
            const auto r = std::from_chars(first, last, d, std::chars_format::general);
            if (r.ec != std::errc() || r.ptr != last || !std::isfinite(d)) fail("invalid float");
            return JsonValue(d);
        }
        std::int64_t i = 0;
        const auto r = std::from_chars(first, last, i, 10);
        if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("stoll argument out of range");
        if (r.ec != std::errc() || r.ptr != last) fail("invalid integer");
        return JsonValue(i);
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t count_ = 0;
};

void writeText(std::string &out, const std::string &s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, runStart, i - runStart);
        runStart = i + 1;
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else {
            // Every control byte as \u00xx, tab and line feed included: the service's reader
            // expects exactly this form.
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(esc, sizeof esc);
        }
    }
    out.append(s, runStart, std::string::npos);
    out.push_back('"');
}

void write(std::string &out, const JsonValue &v) {
    switch (v.kind()) {
    case JsonValue::Kind::Null: out += "null"; return;
    case JsonValue::Kind::Bool: out += *v.asBool() ? "true" : "false"; return;
    case JsonValue::Kind::Int: {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, *v.asInt());
        out.append(buf, r.ptr);
        return;
    }
    case JsonValue::Kind::Real: {
        const double d = *v.asReal();
        if (!std::isfinite(d)) fail("nonfinite JSON");
        // Same digits as printf("%.17g") in the C locale, without consulting the process locale.
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
        out.append(buf, r.ptr);
        return;
    }
    case JsonValue::Kind::Text: writeText(out, *v.asText()); return;
    case JsonValue::Kind::Array: {
        out.push_back('[');
        bool first = true;
        for (const auto &item : *v.asArray()) {
            if (!first) out.push_back(',');
            first = false;
            write(out, item);
        }
        out.push_back(']');
        return;
    }
    case JsonValue::Kind::Object: {
        out.push_back('{');
        bool first = true;
        for (const auto &[key, member] : *v.asObject()) {
            if (!first) out.push_back(',');
            first = false;
            writeText(out, key);
            out.push_back(':');
            write(out, member);
        }
        out.push_back('}');
        return;
    }
    }
}

}  // namespace

const JsonValue &JsonValue::operator[](std::string_view key) const {
    const JsonValue *v = find(key);
    return v ? *v : kNull;
}

const JsonValue *JsonValue::find(std::string_view key) const {
    const Object *o = asObject();
    if (!o) return nullptr;
    const auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

JsonValue &JsonValue::set(std::string key, JsonValue value) {
    if (!isObject()) v_ = Object{};
    return std::get<Object>(v_).insert_or_assign(std::move(key), std::move(value)).first->second;
}

JsonValue parseJson(std::string_view text) {
    if (text.empty() || text.size() > kMaxJsonBytes) fail("frame size");
    return Reader(text).document();
}

std::string writeJson(const JsonValue &value) {
    std::string out;
    write(out, value);
    return out;
}

}  // namespace qorv::plugin

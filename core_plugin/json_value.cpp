#include "core_plugin/json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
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
        JsonValue v;
        value(0, v);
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

    // Each value is read into its place in the container that holds it, and a container takes
    // its place before its contents are read: the tree is then laid out in memory in the order
    // the writer and the conversions walk it, which keeps deep documents fast to walk.
    void value(int depth, JsonValue &out) {
        if (depth > kMaxJsonDepth) fail("JSON complexity");
        if (++count_ > kMaxJsonValues) fail("JSON complexity");
        skipBlanks();
        if (atEnd()) fail("empty JSON");
        const unsigned char c = peek();
        if (c == '"') {
            out = JsonValue(text());
        } else if (c == '{') {
            object(depth, out);
        } else if (c == '[') {
            array(depth, out);
        } else if (startsWith("true")) {
            // Prefix matches: "nullx" reads null and then fails on the x.
            pos_ += 4;
            out = JsonValue(true);
        } else if (startsWith("false")) {
            pos_ += 5;
            out = JsonValue(false);
        } else if (startsWith("null")) {
            pos_ += 4;
            out = JsonValue();
        } else {
            out = number();
        }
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

    void array(int depth, JsonValue &out) {
        ++pos_;
        out = JsonValue(JsonValue::Array{});
        JsonValue::Array &items = *out.asArray();
        skipBlanks();
        if (!atEnd() && peek() == ']') {
            ++pos_;
            return;
        }
        do {
            value(depth + 1, items.emplace_back());
        } while (nextMember(']'));
    }

    void object(int depth, JsonValue &out) {
        ++pos_;
        out = JsonValue(JsonValue::Object{});
        JsonValue::Object &members = *out.asObject();
        skipBlanks();
        if (!atEnd() && peek() == '}') {
            ++pos_;
            return;
        }
        // Where the previous member went: the next one most often belongs right after it (the
        // service writes keys in byte order; numbered keys come in runs), and a correct hint makes
        // the insertion constant time instead of a walk down the tree.
        auto after = members.end();
        do {
            skipBlanks();
            std::string key = text();
            skipBlanks();
            if (atEnd()) fail("truncated JSON");
            if (peek() != ':') fail("missing colon");
            ++pos_;
            const std::size_t before = members.size();
            const auto at = members.try_emplace(after, std::move(key));
            if (members.size() == before) {
                // A repeated key is refused after its value is read, as the service's own reader
                // does: an error inside that value is the one reported.
                JsonValue ignored;
                value(depth + 1, ignored);
                fail("duplicate key");
            }
            value(depth + 1, at->second);
            after = std::next(at);
        } while (nextMember('}'));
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

// Bytes a text takes once escaped: control bytes as \u00xx (6), quote and backslash as two.
std::size_t escapedSize(const std::string &s) {
    std::size_t extra = 0;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        extra += c < 0x20 ? 5 : (c == '"' || c == '\\') ? 1 : 0;
    }
    return s.size() + extra + 2;
}

// Writes the quoted text at p, which has room for escapedSize(s) bytes; returns the end.
char *fillText(char *p, const std::string &s) {
    static constexpr char kHex[] = "0123456789abcdef";
    *p++ = '"';
    const char *run = s.data();
    const char *const end = run + s.size();
    for (const char *q = run; q != end; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        std::memcpy(p, run, static_cast<std::size_t>(q - run));
        p += q - run;
        run = q + 1;
        if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
        } else {
            // Every control byte as \u00xx, tab and line feed included: the service's reader
            // expects exactly this form.
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            std::memcpy(p, esc, sizeof esc);
            p += sizeof esc;
        }
    }
    std::memcpy(p, run, static_cast<std::size_t>(end - run));
    p += end - run;
    *p++ = '"';
    return p;
}

// One walk over the value, writing through a cursor with a room check per piece. On a large tree
// the walk itself (a cache miss per node) is the cost, so the text is not measured first; the
// buffer starts on the stack and grows with realloc, which moves a large block without copying
// it, and the text is copied once into the string returned.
class Writer {
public:
    Writer() : p_(stack_), end_(stack_ + sizeof stack_) {}
    ~Writer() { std::free(heap_); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void value(const JsonValue &v) {
        switch (v.kind()) {
        case JsonValue::Kind::Null: word("null", 4); return;
        case JsonValue::Kind::Bool:
            if (*v.asBool())
                word("true", 4);
            else
                word("false", 5);
            return;
        case JsonValue::Kind::Int:
            room(24);
            p_ = std::to_chars(p_, end_, *v.asInt()).ptr;
            return;
        case JsonValue::Kind::Real: {
            const double d = *v.asReal();
            if (!std::isfinite(d)) fail("nonfinite JSON");
            // Same digits as printf("%.17g") in the C locale, without consulting the process
            // locale; at most 24 characters.
            room(32);
            p_ = std::to_chars(p_, end_, d, std::chars_format::general, 17).ptr;
            return;
        }
        case JsonValue::Kind::Text: text(*v.asText()); return;
        case JsonValue::Kind::Array: {
            put('[');
            bool first = true;
            for (const auto &item : *v.asArray()) {
                if (!first) put(',');
                first = false;
                value(item);
            }
            put(']');
            return;
        }
        case JsonValue::Kind::Object: {
            put('{');
            bool first = true;
            for (const auto &[key, member] : *v.asObject()) {
                if (!first) put(',');
                first = false;
                text(key);
                put(':');
                value(member);
            }
            put('}');
            return;
        }
        }
    }

    std::string take() const {
        const char *const base = heap_ ? heap_ : stack_;
        return std::string(base, static_cast<std::size_t>(p_ - base));
    }

private:
    void room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    }

    void grow(std::size_t n) {
        char *const base = heap_ ? heap_ : stack_;
        const auto used = static_cast<std::size_t>(p_ - base);
        const std::size_t capacity = std::max(2 * static_cast<std::size_t>(end_ - base), used + n);
        char *next = static_cast<char *>(heap_ ? std::realloc(heap_, capacity) : std::malloc(capacity));
        if (!next) throw std::bad_alloc();
        if (!heap_) std::memcpy(next, stack_, used);
        heap_ = next;
        p_ = next + used;
        end_ = next + capacity;
    }

    void put(char c) {
        room(1);
        *p_++ = c;
    }

    void word(const char *w, std::size_t n) {
        room(n);
        std::memcpy(p_, w, n);
        p_ += n;
    }

    void text(const std::string &s) {
        // A byte takes at most six once escaped; a long text is counted rather than given six
        // times its size.
        room(s.size() <= 4096 ? 6 * s.size() + 2 : escapedSize(s));
        p_ = fillText(p_, s);
    }

    char *p_;
    char *end_;
    char *heap_ = nullptr;
    char stack_[4096];
};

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
    Writer writer;
    writer.value(value);
    return writer.take();
}

}  // namespace qorv::plugin

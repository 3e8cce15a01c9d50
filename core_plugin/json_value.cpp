#include "core_plugin/json_value.h"
#include "core_plugin/plugin_error.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qorv::plugin {

namespace {

const JsonValue kNull;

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

// Eight bytes at a time: texts are most of a configuration's bytes, and most of their bytes need
// neither escaping nor checking.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

std::uint64_t load8(const char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Exact as a yes/no answer: some byte of w is below n (n <= 0x80), or equals b.
constexpr std::uint64_t anyBelow(std::uint64_t w, unsigned n) { return (w - kOnes * n) & ~w & kHighs; }
constexpr std::uint64_t anyEqual(std::uint64_t w, unsigned b) { return anyBelow(w ^ (kOnes * b), 1); }

// The lowest flagged byte of each test above is exact (a borrow only runs upwards), so on a
// little-endian machine the first byte of interest among eight is found at once.
std::size_t firstFlagged(std::uint64_t flags) {
    // Elsewhere the bytes from the first one are looked at one by one.
    if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    return 0;
}

// Bytes the writer escapes: control bytes, quotes and backslashes.
std::uint64_t toEscape(std::uint64_t w) { return anyBelow(w, 0x20) | anyEqual(w, '"') | anyEqual(w, '\\'); }
// Bytes the reader looks at on their own: the above, and those of multi-byte sequences.
std::uint64_t toRead(std::uint64_t w) { return (w & kHighs) | toEscape(w); }

// The first eight bytes of a key as a number that orders as the key does (bytes past its end count
// as zero, so equal prefixes still need a full comparison).
std::uint64_t keyPrefix(const std::string &key) {
    std::uint64_t p = 0;
    const std::size_t n = std::min<std::size_t>(key.size(), 8);
    for (std::size_t i = 0; i < n; ++i) p |= std::uint64_t(static_cast<unsigned char>(key[i])) << (56 - 8 * i);
    return p;
}

// The order of members by key, as the positions to take them from: found on (prefix, position)
// pairs, so that most comparisons touch no key. Equal keys keep the order they were placed in.
struct Slot {
    std::uint64_t prefix;
    std::size_t from;
};

std::vector<Slot> keyOrder(const JsonObject::value_type *members, std::size_t n) {
    std::vector<Slot> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = {keyPrefix(members[i].first), i};
    std::sort(order.begin(), order.end(), [&](const Slot &a, const Slot &b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int c = members[a.from].first.compare(members[b.from].first);
        return c != 0 ? c < 0 : a.from < b.from;
    });
    return order;
}

bool ascending(const JsonObject::value_type *members, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i)
        if (!(members[i - 1].first < members[i].first)) return false;
    return true;
}

// Sorts members by key in place, moving them along the cycles of their order; of equal keys the
// one placed last stays (keepLast) or the first.
void sortMembers(std::vector<JsonObject::value_type> &members, bool keepLast) {
    const std::size_t n = members.size();
    if (ascending(members.data(), n)) return;
    std::vector<Slot> order = keyOrder(members.data(), n);
    constexpr std::size_t kPlaced = ~std::size_t(0);
    for (std::size_t start = 0; start < n; ++start) {
        if (order[start].from == kPlaced || order[start].from == start) continue;
        JsonObject::value_type held = std::move(members[start]);
        std::size_t to = start;
        for (;;) {
            const std::size_t from = order[to].from;
            order[to].from = kPlaced;
            if (from == start) {
                members[to] = std::move(held);
                break;
            }
            members[to] = std::move(members[from]);
            to = from;
        }
    }
    // Equal keys now stand together, in the order they were placed.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && members[j].first == members[i].first) ++j;
        const std::size_t keep = keepLast ? j - 1 : i;
        if (kept != keep) members[kept] = std::move(members[keep]);
        ++kept;
        i = j;
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
}

// Where a reader keeps the items and members of the containers it has open: one stack each, so a
// container's storage is allocated once, at its exact size, when it closes. Kept between documents
// (see ScratchLease), so that a run of replies of one size does not take fresh pages from the
// system for the stacks every time; what exceeds twice the last document's need (and 1 MiB) is
// given back.
struct Scratch {
    std::vector<JsonValue> items;
    std::vector<JsonObject::value_type> members;
    std::size_t itemsPeak = 0;
    std::size_t membersPeak = 0;

    void release() {
        items.clear();
        members.clear();
        trim(items, itemsPeak);
        trim(members, membersPeak);
        itemsPeak = membersPeak = 0;
    }

private:
    template <typename T>
    static void trim(std::vector<T> &v, std::size_t peak) {
        constexpr std::size_t kKeptBytes = 1 << 20;
        if (v.capacity() * sizeof(T) > kKeptBytes && v.capacity() > 2 * peak) std::vector<T>().swap(v);
    }
};

// The stacks of a few readers, kept process-wide for the next document: a reader takes a set from
// here (or makes one) and returns it when done; sets beyond the slots are freed. The slots are plain
// atomic pointers, set up before any code runs and never torn down, so reading works on any thread
// and at any point of process exit. The sets are deliberately not thread_local objects: under
// mingw-w64's emulated TLS the runtime frees such an object's storage before its destructor runs
// when a thread ends, and the destructor then frees whatever the heap has written there since (a
// server that reads each request on a thread of its own crashes within a few connections).
class ScratchLease {
public:
    ScratchLease() : scratch_(take()) {}
    ~ScratchLease() {
        scratch_->release();
        for (auto &slot : slots_) {
            Scratch *empty = nullptr;
            if (slot.compare_exchange_strong(empty, scratch_, std::memory_order_release, std::memory_order_relaxed)) return;
        }
        delete scratch_;
    }
    ScratchLease(const ScratchLease &) = delete;
    ScratchLease &operator=(const ScratchLease &) = delete;

    Scratch &scratch() const { return *scratch_; }

private:
    static Scratch *take() {
        for (auto &slot : slots_)
            if (slot.load(std::memory_order_relaxed))
                if (Scratch *s = slot.exchange(nullptr, std::memory_order_acquire)) return s;
        return new Scratch;
    }

    // As many as readers usually run at once; each holds at most what the trim above leaves.
    static constexpr std::size_t kSlots = 4;
    static constinit inline std::atomic<Scratch *> slots_[kSlots] = {};
    Scratch *const scratch_;
};

class Reader {
public:
    Reader(std::string_view text, Scratch &scratch) : s_(text), scratch_(scratch), items_(scratch.items), members_(scratch.members) {}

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

    // Reads a value into out, which holds null.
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
        // The first item is read into storage taken before it, so that nested containers lie in
        // memory in the order they are walked (a walk against that order is several times slower).
        // The others wait on the items stack, and the array gets its exact size at its end.
        items.reserve(1);
        value(depth + 1, items.emplace_back());
        if (!nextMember(']')) return;
        const std::size_t base = items_.size();
        items_.push_back(std::move(items.front()));
        do {
            JsonValue item;
            value(depth + 1, item);
            items_.push_back(std::move(item));
        } while (nextMember(']'));
        scratch_.itemsPeak = std::max(scratch_.itemsPeak, items_.size());
        items = JsonValue::Array(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(base)),
                                 std::make_move_iterator(items_.end()));
        items_.resize(base);
    }

    void object(int depth, JsonValue &out) {
        ++pos_;
        skipBlanks();
        if (!atEnd() && peek() == '}') {
            ++pos_;
            out = JsonValue(JsonValue::Object{});
            return;
        }
        const std::size_t base = members_.size();
        // While keys come in ascending order (the service writes them so) a key above the last one
        // is new. Once one comes out of order the duplicate check waits for the object's end, where
        // the members are sorted anyway. A repeated key must still be the error reported wherever
        // the text goes wrong after it, so a failure after such a key is checked for one.
        bool inOrder = true;
        std::size_t done = 0;
        try {
            do {
                skipBlanks();
                std::string key = text();
                skipBlanks();
                if (atEnd()) fail("truncated JSON");
                if (peek() != ':') fail("missing colon");
                ++pos_;
                if (inOrder && done > 0 && !(members_.back().first < key)) inOrder = false;
                members_.emplace_back().first = std::move(key);
                JsonValue member;
                value(depth + 1, member);
                members_[base + done].second = std::move(member);
                ++done;
            } while (nextMember('}'));
        } catch (...) {
            if (!inOrder && hasRepeatedKey(base, done)) fail("duplicate key");
            throw;
        }
        scratch_.membersPeak = std::max(scratch_.membersPeak, members_.size());
        JsonObject::value_type *const first = members_.data() + base;
        std::vector<JsonObject::value_type> members;
        members.reserve(done);
        if (inOrder) {
            members.assign(std::make_move_iterator(first), std::make_move_iterator(first + done));
        } else {
            const std::vector<Slot> order = keyOrder(first, done);
            for (std::size_t i = 1; i < done; ++i)
                if (order[i].prefix == order[i - 1].prefix && first[order[i].from].first == first[order[i - 1].from].first)
                    fail("duplicate key");
            for (const Slot &slot : order) members.push_back(std::move(members_[base + slot.from]));
        }
        members_.resize(base);
        out = JsonValue(JsonObject::fromMembers(std::move(members)));
    }

    // Whether two of the first `done` members from base share a key.
    bool hasRepeatedKey(std::size_t base, std::size_t done) const {
        const JsonObject::value_type *first = members_.data() + base;
        const std::vector<Slot> order = keyOrder(first, done);
        for (std::size_t i = 1; i < done; ++i)
            if (first[order[i].from].first == first[order[i - 1].from].first) return true;
        return false;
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
            while (s_.size() - pos_ >= 8) {
                if (const std::uint64_t flags = toRead(load8(s_.data() + pos_))) {
                    pos_ += firstFlagged(flags);
                    break;
                }
                pos_ += 8;
            }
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
    Scratch &scratch_;
    std::vector<JsonValue> &items_;
    std::vector<JsonObject::value_type> &members_;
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
        while (end - q >= 8) {
            if (const std::uint64_t flags = toEscape(load8(q))) {
                q += firstFlagged(flags);
                break;
            }
            q += 8;
        }
        if (q == end) break;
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

JsonValue JsonValue::object(std::initializer_list<std::pair<const std::string, JsonValue>> members) {
    return JsonValue(Object(members));
}

JsonObject::JsonObject(std::initializer_list<std::pair<const std::string, JsonValue>> members) {
    members_.assign(members.begin(), members.end());
    sortMembers(members_, false);
}

JsonObject JsonObject::fromMembers(std::vector<value_type> members) {
    JsonObject o;
    o.members_ = std::move(members);
    sortMembers(o.members_, true);
    return o;
}

namespace {

struct KeyBelow {
    bool operator()(const JsonObject::value_type &m, std::string_view key) const { return std::string_view(m.first) < key; }
};

}  // namespace

JsonObject::iterator JsonObject::find(std::string_view key) {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyBelow());
    return it != members_.end() && it->first == key ? it : members_.end();
}

JsonObject::const_iterator JsonObject::find(std::string_view key) const {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyBelow());
    return it != members_.end() && it->first == key ? it : members_.end();
}

std::pair<JsonObject::iterator, bool> JsonObject::insert_or_assign(std::string key, JsonValue value) {
    // Appending is the common case (keys built in order); otherwise the members above move up.
    if (members_.empty() || members_.back().first < key) {
        members_.emplace_back(std::move(key), std::move(value));
        return {members_.end() - 1, true};
    }
    const auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), KeyBelow());
    if (it != members_.end() && it->first == key) {
        it->second = std::move(value);
        return {it, false};
    }
    return {members_.emplace(it, std::move(key), std::move(value)), true};
}

JsonValue parseJson(std::string_view text) {
    if (text.empty() || text.size() > kMaxJsonBytes) fail("frame size");
    const ScratchLease lease;
    return Reader(text, lease.scratch()).document();
}

std::string writeJson(const JsonValue &value) {
    Writer writer;
    writer.value(value);
    return writer.take();
}

}  // namespace qorv::plugin

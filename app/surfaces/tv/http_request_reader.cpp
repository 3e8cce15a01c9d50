/*
 * Turns pushed bytes into one parsed HTTP request, keeping its place in member state so that a
 * request may arrive split at any byte. feed() appends to buffer_ and runs parse(), which takes
 * the head line by line and then pauses at Progress::head. Only readBody() lets parsing go on,
 * first with what is already buffered, by declared length or through the chunk states. Failed and
 * complete are final: later bytes are dropped. decodeForm() stands apart from the reader and
 * shares only the hex helper with it.
 */
#include "app/surfaces/tv/http_request_reader.h"

#include <limits>

#include <QStringDecoder>

namespace qorv {

namespace {

// Bounds a chunk-size line, extensions included, so a peer that never sends the LF cannot make the
// buffer grow.
constexpr qsizetype kMaxChunkLine = 1024;

// Explicit ASCII ranges keep the result independent of the locale; separators such as ":" and
// bytes from 0x80 up are refused.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

// Text made only of blanks gives an empty array. The result is a copy, so it outlives changes to
// the buffer the view points into.
QByteArray trimBlanks(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t')) ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t')) --e;
    return v.sliced(b, e - b).toByteArray();
}

// Digits only, saturating; none for anything else (signs, blanks, empty).
std::optional<std::uint64_t> parseLength(QByteArrayView v) {
    if (v.isEmpty()) return std::nullopt;
    std::uint64_t n = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so nothing wraps: with n = 1844674407370955161, a digit 5
        // gives exactly the maximum and a 6 saturates. Once saturated, n stays there, and
        // readBody() then sees a huge length rather than a small wrapped one.
        n = (n > (kMax - d) / 10) ? kMax : n * 10 + d;
    }
    return n;
}

// Returns -1 for a character that is not a hex digit; callers must test for it before using the
// value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The lookup is exact, so the name must already be lower case, as parseHead() stores it. A header
// sent with an empty value gives an empty array, not none.
std::optional<QByteArray> ReceivedHttpRequest::header(const QByteArray &lowerName) const {
    auto it = headers.constFind(lowerName);
    if (it == headers.cend()) return std::nullopt;
    return *it;
}

HttpRequestReader::HttpRequestReader(HttpLimits limits) : limits_(limits) {}

// Returns the failed state so callers can write "return fail(...)"; parse() then stores that same
// value in progress_ again.
HttpRequestReader::Progress HttpRequestReader::fail(Failure f) {
    failure_ = f;
    progress_ = Progress::failed;
    buffer_.clear();
    return progress_;
}

HttpRequestReader::Progress HttpRequestReader::feed(QByteArrayView bytes) {
    if (progress_ == Progress::failed || progress_ == Progress::complete) return progress_;
    // Never hold more than one limit's worth beyond what parsing needs: a head that is not
    // complete within maxHead bytes fails below, and a body is consumed as it arrives.
    buffer_.append(bytes.data(), bytes.size());
    // Bytes that come between the head and readBody() stay buffered unparsed.
    if (progress_ == Progress::head) return progress_;  // waiting for readBody()
    return parse();
}

HttpRequestReader::Progress HttpRequestReader::readBody() {
    if (progress_ != Progress::head) return progress_;
    bodyWanted_ = true;
    progress_ = Progress::needMore;
    // The length-framed branch of parseBody() has no limit check of its own, so this one must come
    // first. With the default limit, 8192 passes and 8193 is refused before any body byte is
    // copied.
    if (request_.contentLength && *request_.contentLength > static_cast<std::uint64_t>(limits_.maxBody))
        return fail(Failure::bodyTooLarge);
    return parse();
}

HttpRequestReader::Progress HttpRequestReader::parse() {
    if (!headDone_) {
        progress_ = parseHead();
        // parseHead() returns needMore both when bytes are lacking and when the head has just
        // ended; headDone_ tells the two apart.
        if (progress_ != Progress::needMore || !headDone_) return progress_;
    }
    // A request without a body pauses here too, so complete is reached only through readBody().
    if (!bodyWanted_) return progress_ = Progress::head;
    return progress_ = parseBody();
}

// One CRLF-terminated line off the buffer. tooLong when the head would exceed its limit.
bool HttpRequestReader::takeHeadLine(QByteArray &line, bool &tooLong) {
    const qsizetype end = buffer_.indexOf('\n');
    if (end < 0) {
        // An unfinished line counts together with the lines already taken: 8000 bytes taken and
        // 193 waiting exceed 8192.
        tooLong = headBytes_ + buffer_.size() > limits_.maxHead;
        return false;
    }
    headBytes_ += end + 1;
    if (headBytes_ > limits_.maxHead) {
        tooLong = true;
        return false;
    }
    line = buffer_.left(end);
    buffer_.remove(0, end + 1);
    return true;
}

HttpRequestReader::Progress HttpRequestReader::parseHead() {
    for (;;) {
        QByteArray line;
        bool tooLong = false;
        if (!takeHeadLine(line, tooLong)) return tooLong ? fail(Failure::badRequest) : Progress::needMore;
        if (!line.endsWith('\r')) return fail(Failure::badRequest);  // bare LF
        line.chop(1);
        if (!requestLineDone_) {
            // Splits at every single space, so a doubled space yields four parts and is refused,
            // as is an empty first line.
            const auto parts = line.split(' ');
            if (parts.size() != 3) return fail(Failure::badRequest);
            if (!isToken(parts[0])) return fail(Failure::badRequest);
            if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return fail(Failure::badRequest);
            const QByteArray &target = parts[1];
            if (!target.startsWith('/')) return fail(Failure::badRequest);
            // The cast matters where char is signed: without it, bytes from 0x80 up would be
            // negative and fail the control-character test.
            for (char c : target)
                if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return fail(Failure::badRequest);
            request_.method = parts[0];
            request_.target = target;
            // The first "?" divides the target: "/a?b?c" gives path "/a" and query "b?c". A
            // fragment is cut from the query, so "x=1#y" becomes "x=1", while target stays as
            // sent.
            const qsizetype q = target.indexOf('?');
            request_.path = q < 0 ? target : target.left(q);
            request_.query = q < 0 ? QByteArray() : target.mid(q + 1);
            const qsizetype hash = request_.query.indexOf('#');
            if (hash >= 0) request_.query.truncate(hash);
            requestLineDone_ = true;
            continue;
        }
        if (line.isEmpty()) break;
        // Folded continuation lines are obsolete and a smuggling vector: refused.
        if (line.front() == ' ' || line.front() == '\t') return fail(Failure::badRequest);
        // Counts header lines, not distinct names, so repeats use up the limit too.
        if (++headerCount_ > limits_.maxHeaders) return fail(Failure::badRequest);
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon <= 0) return fail(Failure::badRequest);
        const QByteArray name = line.left(colon).toLower();
        // Also refuses a blank between the name and the colon, since a space is no token
        // character.
        if (!isToken(name)) return fail(Failure::badRequest);
        const QByteArray value = trimBlanks(QByteArrayView(line).sliced(colon + 1));
        for (char c : value) {
            const auto u = static_cast<unsigned char>(c);
            // Tabs may stand inside a value; a stray CR may not.
            if ((u < 0x20 && c != '\t') || u == 0x7f) return fail(Failure::badRequest);
        }
        // A repeat of these is ambiguous (which one wins decides the body's framing, or which host
        // and origin the checks see): refused rather than guessed.
        if (name == "content-length" || name == "transfer-encoding" || name == "host" || name == "origin") {
            if (request_.headers.contains(name)) return fail(Failure::badRequest);
        }
        request_.headers.insert(name, value);
    }
    if (auto te = request_.header("transfer-encoding")) {
        // Only "chunked" alone is accepted, in any letter case. A length beside it would give the
        // body two competing framings.
        if (te->toLower() != "chunked" || request_.headers.contains("content-length"))
            return fail(Failure::badRequest);
        request_.chunked = true;
    }
    if (auto cl = request_.header("content-length")) {
        request_.contentLength = parseLength(*cl);
        if (!request_.contentLength) return fail(Failure::badRequest);
    }
    headDone_ = true;
    return Progress::needMore;
}

HttpRequestReader::Progress HttpRequestReader::parseBody() {
    const auto maxBody = static_cast<std::uint64_t>(limits_.maxBody);
    if (!request_.chunked) {
        const std::uint64_t want = request_.contentLength.value_or(0);
        const auto have = static_cast<std::uint64_t>(request_.body.size());
        // The subtraction cannot wrap, because no call takes more than is still wanted: with want
        // 10, have 4 and 20 bytes buffered, it takes 6. With no declared length, want is 0 and the
        // body completes at once.
        const auto take = std::min<std::uint64_t>(want - have, static_cast<std::uint64_t>(buffer_.size()));
        request_.body.append(buffer_.constData(), static_cast<qsizetype>(take));
        buffer_.clear();  // anything past the body is a pipelined request: one per connection
        return static_cast<std::uint64_t>(request_.body.size()) == want ? Progress::complete : Progress::needMore;
    }
    for (;;) {
        // Each state either returns for lack of bytes, fails, completes or consumes input and
        // moves on; chunkState_ lets the next feed() resume in the same place.
        switch (chunkState_) {
        case ChunkState::size: {
            const qsizetype end = buffer_.indexOf('\n');
            if (end < 0) return buffer_.size() > kMaxChunkLine ? fail(Failure::badRequest) : Progress::needMore;
            if (end > kMaxChunkLine || end == 0 || buffer_[end - 1] != '\r') return fail(Failure::badRequest);
            // Chunk extensions after ";" are ignored.
            const qsizetype semi = QByteArrayView(buffer_.constData(), end - 1).indexOf(';');
            // The view leaves out the CR: "1a;x=1" gives "1a", which is 1 × 16 + 10 = 26.
            const QByteArray digits = trimBlanks(semi >= 0 ? QByteArrayView(buffer_.constData(), semi)
                                                           : QByteArrayView(buffer_.constData(), end - 1));
            // Sixteen hex digits fill 64 bits exactly, so the sum below cannot overflow; leading
            // zeros count as digits.
            if (digits.isEmpty() || digits.size() > 16) return fail(Failure::badRequest);
            std::uint64_t size = 0;
            for (char c : digits) {
                const int h = hexValue(c);
                if (h < 0) return fail(Failure::badRequest);
                size = size * 16 + static_cast<std::uint64_t>(h);
            }
            buffer_.remove(0, end + 1);
            // Compares with the room left instead of adding, which could wrap on a huge size. The
            // body never exceeds maxBody, so the subtraction is sound: with 8000 of 8192 bytes
            // used, a chunk of 192 fits and 193 is refused.
            if (size > maxBody - static_cast<std::uint64_t>(request_.body.size())) return fail(Failure::bodyTooLarge);
            chunkLeft_ = size;
            chunkState_ = size == 0 ? ChunkState::trailer : ChunkState::data;
            break;
        }
        case ChunkState::data: {
            if (buffer_.isEmpty()) return Progress::needMore;
            const auto take = std::min<std::uint64_t>(chunkLeft_, static_cast<std::uint64_t>(buffer_.size()));
            request_.body.append(buffer_.constData(), static_cast<qsizetype>(take));
            buffer_.remove(0, static_cast<qsizetype>(take));
            chunkLeft_ -= take;
            if (chunkLeft_ == 0) chunkState_ = ChunkState::dataEnd;
            break;
        }
        case ChunkState::dataEnd:
            // The CRLF after the data may be split between two feeds, so both bytes are awaited
            // before either is checked.
            if (buffer_.size() < 2) return Progress::needMore;
            if (buffer_[0] != '\r' || buffer_[1] != '\n') return fail(Failure::badRequest);
            buffer_.remove(0, 2);
            chunkState_ = ChunkState::size;
            break;
        // Trailer lines are checked for their ending and their total size, then dropped; they do
        // not reach the request's headers.
        case ChunkState::trailer: {
            const qsizetype end = buffer_.indexOf('\n');
            if (end < 0)
                return trailerBytes_ + buffer_.size() > limits_.maxHead ? fail(Failure::badRequest) : Progress::needMore;
            trailerBytes_ += end + 1;
            if (trailerBytes_ > limits_.maxHead || end == 0 || buffer_[end - 1] != '\r')
                return fail(Failure::badRequest);
            // The LF at index 1 follows only the CR: the blank line that ends the request.
            const bool last = end == 1;
            buffer_.remove(0, end + 1);
            if (last) {
                buffer_.clear();
                return Progress::complete;
            }
            break;
        }
        }
    }
}

std::optional<QHash<QString, QString>> decodeForm(QByteArrayView text) {
    QHash<QString, QString> form;
    // Collects raw bytes first and decodes UTF-8 at the end, because one character may span
    // several escapes, as in "%C3%A9".
    auto decode = [](QByteArrayView part) -> std::optional<QString> {
        QByteArray bytes;
        bytes.reserve(part.size());
        for (qsizetype i = 0; i < part.size(); ++i) {
            const char c = part[i];
            if (c == '+') {
                bytes.append(' ');
            } else if (c == '%') {
                // Both digits must be present: "%4" is refused, while "%41" gives 4 × 16 + 1 = 65,
                // "A".
                if (i + 2 >= part.size()) return std::nullopt;
                const int hi = hexValue(part[i + 1]), lo = hexValue(part[i + 2]);
                if (hi < 0 || lo < 0) return std::nullopt;
                bytes.append(static_cast<char>(hi * 16 + lo));
                i += 2;
            } else {
                bytes.append(c);
            }
        }
        // Stateless makes a sequence cut off at the end an error instead of holding it for a later
        // call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion runs when the result is assigned to the QString, so hasError() means
        // something only after this line.
        QString out = utf8.decode(bytes);
        if (utf8.hasError()) return std::nullopt;
        return out;
    };
    qsizetype start = 0;
    // Pairs are split before decoding, so an escaped "&" or "=" stays part of its text. When start
    // equals the size, the last pair is empty and skipped, which covers empty text and a trailing
    // "&".
    while (start <= text.size()) {
        qsizetype end = text.indexOf('&', start);
        if (end < 0) end = text.size();
        const QByteArrayView pair = text.sliced(start, end - start);
        if (!pair.isEmpty()) {
            // Only the first "=" divides: "a=b=c" gives "b=c", and "a" alone gets an empty value.
            const qsizetype eq = pair.indexOf('=');
            auto name = decode(eq < 0 ? pair : pair.first(eq));
            auto value = decode(eq < 0 ? QByteArrayView() : pair.sliced(eq + 1));
            if (!name || !value) return std::nullopt;
            form.insert(*name, *value);
        }
        start = end + 1;
    }
    return form;
}

}  // namespace qorv

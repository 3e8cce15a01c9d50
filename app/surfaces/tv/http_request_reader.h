#pragma once
// A bounded HTTP/1.1 request reader for the local pairing server. Bytes are pushed in as they
// arrive; the reader stops at the first limit instead of buffering whatever a peer sends. The
// head (request line and headers) is reported on its own, so the server can refuse a request
// before any of its body is read. One request per connection: bytes after it are ignored.
// Pure code: no sockets, no timers, no coroutines (the fuzzer links it as it is).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace qorv {

struct HttpLimits {
    qsizetype maxHead = 8192;  // request line + headers, CRLFs included
    int maxHeaders = 64;
    qsizetype maxBody = 8192;
};

struct ReceivedHttpRequest {
    QByteArray method;
    QByteArray target;   // as sent: "/path?query"
    QByteArray path;     // target before "?"
    QByteArray query;    // after "?", without it
    // Lower-case names; the value trimmed of blanks. Repeated names keep the last value, except
    // Content-Length, Transfer-Encoding, Host and Origin, which refuse repeats.
    QHash<QByteArray, QByteArray> headers;
    std::optional<std::uint64_t> contentLength;  // saturated at UINT64_MAX
    bool chunked = false;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &lowerName) const;
};

class HttpRequestReader {
public:
    enum class Progress {
        needMore,  // feed more bytes
        head,      // the head is complete (reported once); call readBody() to go on with the body
        complete,  // head and body complete
        failed,    // see failure()
    };
    enum class Failure { none, badRequest, bodyTooLarge };

    explicit HttpRequestReader(HttpLimits limits = {});

    // Takes the next bytes and parses as far as they go.
    Progress feed(QByteArrayView bytes);
    // After Progress::head: the body is wanted; parses what is buffered already.
    Progress readBody();

    Progress progress() const { return progress_; }
    Failure failure() const { return failure_; }
    const ReceivedHttpRequest &request() const { return request_; }
    // True while the body is being read (for the inactivity limit between chunks).
    bool inBody() const { return bodyWanted_ && progress_ == Progress::needMore; }

private:
    Progress fail(Failure f);
    Progress parse();
    Progress parseHead();
    Progress parseBody();
    bool takeHeadLine(QByteArray &line, bool &tooLong);

    HttpLimits limits_;
    QByteArray buffer_;
    qsizetype headBytes_ = 0;
    bool requestLineDone_ = false;
    bool headDone_ = false;
    bool bodyWanted_ = false;
    int headerCount_ = 0;
    // Chunked state.
    enum class ChunkState { size, data, dataEnd, trailer } chunkState_ = ChunkState::size;
    std::uint64_t chunkLeft_ = 0;
    qsizetype trailerBytes_ = 0;
    Progress progress_ = Progress::needMore;
    Failure failure_ = Failure::none;
    ReceivedHttpRequest request_;
};

// An application/x-www-form-urlencoded text (a body or a query): "&"-separated pairs, "+" as
// a space, percent escapes, and strict UTF-8 after decoding. A repeated name keeps the last
// value. None for a bad escape or invalid UTF-8.
std::optional<QHash<QString, QString>> decodeForm(QByteArrayView text);

}  // namespace qorv

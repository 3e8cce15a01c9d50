#pragma once
// The speed-test protocol (version 2) without I/O or coroutines: the nonce, the 40-byte marker
// that opens every download body and upload payload, the checks that the answers come from the
// genuine test service, the accounting of a download body piece by piece, the byte budget the
// two workers of a stage reserve from, the upload chunk adaptation and the stage figures.
// Everything raises SpeedFormatError with a fixed English message; the fuzzers link this as is.
#include <cstdint>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QByteArrayView>

#include "base/json.h"

namespace qorv {

inline constexpr int kSpeedProtocolVersion = 2;
inline constexpr qint64 kSpeedMarkerBytes = 40;
inline constexpr qint64 kSpeedPayloadBytes = 32'768;
inline constexpr qint64 kSpeedReplyLimit = 1'024;
// A stage needs at least this much completed, and a worker never reserves less.
inline constexpr qint64 kSpeedMinimumBytes = 65'536;
inline constexpr qint64 kSpeedFirstUploadChunk = 65'536;
inline constexpr qint64 kSpeedMaxUploadChunk = 16'777'216;
inline constexpr qint64 kSpeedDownloadChunk = 33'554'432;
inline constexpr qint64 kSpeedBudget = 256'000'000;

// The answer is not the genuine service's, or breaks the protocol.
class SpeedFormatError : public std::runtime_error {
public:
    explicit SpeedFormatError(const char *what) : std::runtime_error(what) {}
};

// A header's decimal number: digits only, at most 18 of them, blanks around allowed.
std::optional<qint64> speedDecimal(QByteArrayView text);

// A limit of the test ran out ("total deadline", "upload acknowledgement deadline", ...).
class SpeedTimeoutError : public std::runtime_error {
public:
    explicit SpeedTimeoutError(const char *what) : std::runtime_error(what) {}
};

// 8 bytes from the secure random source as 16 lowercase hexadecimal digits.
QByteArray makeSpeedNonce();
// "QORV-CONNECTION-TEST/2:" + nonce + LF: 40 bytes for a 16-digit nonce.
QByteArray speedMarker(QByteArrayView nonce);
// The upload payload: the marker, then secure-random bytes, 32,768 bytes in all.
QByteArray makeSpeedPayload(QByteArrayView nonce);

// What the download contract looks at in a reply head. Header values as received.
struct SpeedDownloadHead {
    int status = 0;
    std::optional<QByteArray> contentLength;
    std::optional<QByteArray> contentType;
    std::optional<QByteArray> contentEncoding;
    std::optional<QByteArray> testVersion;  // "x-qorv-test"
    std::optional<QByteArray> nonce;        // "x-qorv-nonce"
};

// The Content-Type without parameters, trimmed, lower case; empty when absent.
QByteArray speedMediaType(const std::optional<QByteArray> &contentType);

// Raises "download contract" unless: status 200, a Content-Length equal to requested,
// "application/octet-stream", "x-qorv-test: 2", "x-qorv-nonce" equal to the nonce, and no content
// encoding or "identity".
void checkDownloadContract(const SpeedDownloadHead &head, qint64 requested, QByteArrayView nonce);

// The head of a small JSON reply (ping, upload receipt): "target response" unless status 200 and
// "application/json"; "response limit" when a declared length passes 1,024 bytes.
void checkSpeedReplyHead(int status, const std::optional<QByteArray> &contentType,
                         const std::optional<QByteArray> &contentLength);
// The whole small reply: the head as above, "response limit" past 1,024 bytes, and "target
// identity" unless it is a UTF-8 JSON object with "version" 2 and "nonce" equal to ours.
Json checkSpeedReply(int status, const std::optional<QByteArray> &contentType, QByteArrayView body,
                     QByteArrayView nonce);
// "upload receipt" unless "received" is exactly the size sent.
void checkUploadReceipt(const Json &reply, qint64 size);

// Counts one download body as it arrives, holding only the first 40 bytes. Bytes count as
// completed once the marker is confirmed: those read so far at that moment, then each piece.
class DownloadBodyCounter {
public:
    DownloadBodyCounter(qint64 size, QByteArray marker);

    // The bytes this piece adds to the completed count. Raises "download limit" when the body
    // passes its size and "download payload" when the marker does not match.
    qint64 take(QByteArrayView piece);
    // Bytes past the confirmed marker, counted without their content; the same limits.
    qint64 skip(qint64 n);
    // At the end of the body: "truncated download" unless exactly the size arrived, marker confirmed.
    void finish() const;

    qint64 received() const { return received_; }
    bool confirmed() const { return confirmed_; }

private:
    qint64 size_;
    QByteArray marker_;
    QByteArray head_;
    qint64 received_ = 0;
    bool confirmed_ = false;
};

// The bytes one direction may still move; both workers of a stage reserve from it before each
// request, so together they never pass it.
class SpeedBudget {
public:
    explicit SpeedBudget(qint64 total) : total_(total) {}
    // min(chunk, what is left) when that is at least 65,536 bytes (and then reserved); else 0.
    qint64 reserve(qint64 chunk);
    qint64 reserved() const { return reserved_; }

private:
    qint64 total_;
    qint64 reserved_ = 0;
};

// The next upload chunk after one of size bytes took elapsedUs: aims at 0.75 s per request,
// grows at most eightfold, within 65,536 .. 16,777,216.
qint64 nextUploadChunk(qint64 size, qint64 elapsedUs);
// What is left of the whole-test limit after elapsedMs, at most wantedMs; raises SpeedTimeoutError
// "total deadline" when nothing is left.
std::int64_t speedRemainingMs(std::int64_t totalMs, std::int64_t elapsedMs, std::int64_t wantedMs);
// Mbit/s: bytes * 8 / elapsed microseconds (at least 1).
double speedRateMbps(qint64 bytes, qint64 elapsedUs);
// The larger of completed/budget and elapsed/planned, within 0..1.
double speedProgress(qint64 completed, qint64 budget, qint64 elapsedMs, qint64 plannedMs);

}  // namespace qorv

/*
 * Checks, arithmetic and byte counting for a connection speed test, with no I/O of its own. A
 * nonce is made first, and the marker built from it opens the upload payload; the reply checks and
 * the download counter then hold the answers against that nonce and marker. The reply checks share
 * the trimming and decimal helpers and report a mismatch by throwing, so a normal return means
 * acceptance. State between calls lives in the download counter and the byte budget; the rest
 * works from its arguments and constants.
 */
#include "speed_proof.h"

#include <algorithm>
#include <string_view>

#include "base/random.h"

namespace qorv {
namespace {

constexpr char kMarkerPrefix[] = "QORV-CONNECTION-TEST/2:";

std::optional<qint64> decimal(const std::optional<QByteArray> &value) {
    if (!value) return std::nullopt;
    return speedDecimal(*value);
}

// An absent header never matches. The received value is trimmed but the expected one is not, and
// case counts.
bool equalsTrimmed(const std::optional<QByteArray> &value, QByteArrayView expected) {
    return value && QByteArrayView(value->trimmed()) == expected;
}

}  // namespace

std::optional<qint64> speedDecimal(QByteArrayView text) {
    text = text.trimmed();
    // Eighteen digits stay below 10^18, which fits a qint64, so the loop cannot overflow. A sign
    // or an inner blank ends in nullopt.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

QByteArray makeSpeedNonce() { return QByteArray::fromStdString(secureRandomHex(8)); }

QByteArray speedMarker(QByteArrayView nonce) {
    QByteArray marker(kMarkerPrefix);
    marker.append(nonce);
    marker.append('\n');
    return marker;
}

QByteArray makeSpeedPayload(QByteArrayView nonce) {
    QByteArray payload = speedMarker(nonce);
    // The marker must be shorter than the payload, or the cast would turn a negative difference
    // into a huge size. A 40-byte marker leaves 32,728 random bytes.
    const std::string rest = secureRandomBytes(static_cast<std::size_t>(kSpeedPayloadBytes - payload.size()));
    payload.append(rest.data(), static_cast<qsizetype>(rest.size()));
    return payload;
}

// "Application/JSON; charset=utf-8" becomes "application/json".
QByteArray speedMediaType(const std::optional<QByteArray> &contentType) {
    if (!contentType) return {};
    QByteArray type = *contentType;
    const auto semicolon = type.indexOf(';');
    if (semicolon >= 0) type.truncate(semicolon);
    return type.trimmed().toLower();
}

void checkDownloadContract(const SpeedDownloadHead &head, qint64 requested, QByteArrayView nonce) {
    const bool encodingOk = !head.contentEncoding || head.contentEncoding->trimmed().toLower() == "identity";
    // An absent or malformed length is nullopt, which compares unequal to any requested size and
    // so is refused too.
    if (head.status != 200 || decimal(head.contentLength) != requested ||
        speedMediaType(head.contentType) != "application/octet-stream" || !equalsTrimmed(head.testVersion, "2") ||
        !equalsTrimmed(head.nonce, nonce) || !encodingOk)
        throw SpeedFormatError("download contract");
}

void checkSpeedReplyHead(int status, const std::optional<QByteArray> &contentType,
                         const std::optional<QByteArray> &contentLength) {
    if (status != 200 || speedMediaType(contentType) != "application/json") throw SpeedFormatError("target response");
    const auto declared = decimal(contentLength);
    // An absent length passes here, so the size of the body itself still has to be checked once it
    // is read.
    if (contentLength && (!declared || *declared > kSpeedReplyLimit)) throw SpeedFormatError("response limit");
}

Json checkSpeedReply(int status, const std::optional<QByteArray> &contentType, QByteArrayView body,
                     QByteArrayView nonce) {
    checkSpeedReplyHead(status, contentType, std::nullopt);
    if (body.size() > kSpeedReplyLimit) throw SpeedFormatError("response limit");
    Json reply;
    try {
        // The JSON reader refuses malformed UTF-8 itself.
        reply = parseJson(std::string_view(body.data(), static_cast<std::size_t>(body.size())));
    } catch (const JsonParseError &) {
        throw SpeedFormatError("target identity");
    }
    const auto nonceText = reply.is_object() ? stringMember(reply, "nonce") : std::nullopt;
    if (!reply.is_object() || intMember(reply, "version") != kSpeedProtocolVersion || !nonceText ||
        std::string_view(*nonceText) != std::string_view(nonce.data(), static_cast<std::size_t>(nonce.size())))
        throw SpeedFormatError("target identity");
    return reply;
}

void checkUploadReceipt(const Json &reply, qint64 size) {
    if (intMember(reply, "received") != size) throw SpeedFormatError("upload receipt");
}

DownloadBodyCounter::DownloadBodyCounter(qint64 size, QByteArray marker) : size_(size), marker_(std::move(marker)) {}

qint64 DownloadBodyCounter::take(QByteArrayView piece) {
    // Checked before received_ changes, so received_ never passes size_.
    if (piece.size() > size_ - received_) throw SpeedFormatError("download limit");
    received_ += piece.size();
    if (confirmed_) return piece.size();
    // The marker may be split across pieces. With a 40-byte marker, a 30-byte piece returns 0; a
    // following 100-byte piece gives its first 10 bytes to head_ and returns 130, the held-back 30
    // included.
    const qint64 wanted = marker_.size() - head_.size();
    head_.append(piece.first(std::min<qint64>(wanted, piece.size())));
    if (head_.size() < marker_.size()) {
        // A body shorter than the marker can never prove itself.
        if (received_ == size_) throw SpeedFormatError("download payload");
        return 0;
    }
    if (head_ != marker_) throw SpeedFormatError("download payload");
    confirmed_ = true;
    return received_;
}

qint64 DownloadBodyCounter::skip(qint64 n) {
    if (n > size_ - received_) throw SpeedFormatError("download limit");
    // Skipped bytes cannot be compared, so the whole marker must have gone through take() first.
    if (!confirmed_) throw SpeedFormatError("download payload");
    received_ += n;
    return n;
}

void DownloadBodyCounter::finish() const {
    if (!confirmed_ || received_ != size_) throw SpeedFormatError("truncated download");
}

qint64 SpeedBudget::reserve(qint64 chunk) {
    const qint64 size = std::min(chunk, total_ - reserved_);
    // A tail below the minimum stays unreserved. From 256,000,000 in chunks of 33,554,432, seven
    // are full, the eighth gets 21,118,976 and the ninth call returns 0.
    if (size < kSpeedMinimumBytes) return 0;
    reserved_ += size;
    return size;
}

// 65,536 bytes in 50,000 µs give a pace of 983,040, cut to 524,288 by the eightfold limit. A slow
// chunk shrinks the next at once, down to the floor.
qint64 nextUploadChunk(qint64 size, qint64 elapsedUs) {
    const double pace = static_cast<double>(size) * 750'000.0 / static_cast<double>(std::max<qint64>(elapsedUs, 1));
    const double next = std::min(static_cast<double>(size) * 8.0, pace);
    return static_cast<qint64>(
        std::clamp(next, static_cast<double>(kSpeedFirstUploadChunk), static_cast<double>(kSpeedMaxUploadChunk)));
}

std::int64_t speedRemainingMs(std::int64_t totalMs, std::int64_t elapsedMs, std::int64_t wantedMs) {
    const std::int64_t rest = totalMs - elapsedMs;
    if (rest <= 0) throw SpeedTimeoutError("total deadline");
    return std::min(rest, wantedMs);
}

// Bits per microsecond equal megabits per second: 1,250,000 bytes in 100,000 µs are 100.
double speedRateMbps(qint64 bytes, qint64 elapsedUs) {
    return static_cast<double>(bytes) * 8.0 / static_cast<double>(std::max<qint64>(elapsedUs, 1));
}

// A budget or plan of zero or less counts as complete, which also avoids dividing by zero.
double speedProgress(qint64 completed, qint64 budget, qint64 elapsedMs, qint64 plannedMs) {
    const double byBytes = budget > 0 ? static_cast<double>(completed) / static_cast<double>(budget) : 1.0;
    const double byTime = plannedMs > 0 ? static_cast<double>(elapsedMs) / static_cast<double>(plannedMs) : 1.0;
    return std::clamp(std::max(byBytes, byTime), 0.0, 1.0);
}

}  // namespace qorv

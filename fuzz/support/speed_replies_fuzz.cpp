// What the speed-test service sends: a small JSON reply and a download body in pieces. Every
// check either refuses with SpeedFormatError or keeps its promises; nothing else escapes.
//   byte 0: piece length for the body accounting (0 means 1); the rest: the reply and the body.
#include <cstdint>
#include <cstdlib>

#include "app/support/speed_proof.h"

using namespace qorv;

namespace {

const QByteArray kNonce = "0123456789abcdef";

void replyCheck(QByteArrayView body) {
    try {
        const Json reply = checkSpeedReply(200, QByteArray("application/json"), body, kNonce);
        if (!reply.is_object() || body.size() > kSpeedReplyLimit) std::abort();
        try {
            checkUploadReceipt(reply, 65'536);
        } catch (const SpeedFormatError &) {
        }
    } catch (const SpeedFormatError &) {
    }
}

void bodyCheck(QByteArrayView body, qsizetype piece) {
    // Claim a size between the marker and the input, so both short and exact bodies occur.
    const qint64 size = body.size() < kSpeedMarkerBytes ? kSpeedMarkerBytes : body.size() - body.size() % 3;
    DownloadBodyCounter counter(size, speedMarker(kNonce));
    qint64 counted = 0;
    try {
        for (qsizetype at = 0; at < body.size(); at += piece) {
            const qint64 added = counter.take(body.sliced(at, std::min(piece, body.size() - at)));
            if (added < 0) std::abort();
            counted += added;
            if (counted > counter.received() || counter.received() > size) std::abort();
        }
        counter.finish();
        if (counted != size || !body.startsWith(speedMarker(kNonce))) std::abort();
    } catch (const SpeedFormatError &) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const qsizetype piece = data[0] == 0 ? 1 : data[0];
    const QByteArrayView rest(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    replyCheck(rest);
    bodyCheck(rest, piece);
    return 0;
}

// What a speed-test server may send on a connection, in any pieces: heads, interim answers, bodies
// framed by a length, by chunks or by the close. The reader never holds more than its bound, never
// takes a byte past the framed end, never reports more body than arrived, and always ends once
// the connection closes.
//   byte 0: piece length (0 means 1); byte 1: how many leading body bytes are kept as data (low
//   seven bits) and whether the connection then ends with a reset (high bit) instead of a close;
//   the rest: the bytes of the connection.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "app/support/speed_reply_reader.h"
#include "app/support/speed_proof.h"

using namespace qorv;

namespace {

struct PieceSource final : SpeedReplyReader::Source {
    QByteArray bytes;
    qint64 taken = 0;
    qint64 available() const override { return bytes.size(); }
    QByteArray read(qint64 max) override {
        if (max < 0) std::abort();
        const QByteArray out = bytes.left(max);
        bytes.remove(0, out.size());
        taken += out.size();
        return out;
    }
    qint64 skip(qint64 max) override { return read(max).size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const qsizetype piece = data[0] == 0 ? 1 : data[0];
    const QByteArray input(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));

    SpeedReplyReader reader;
    reader.keepBytes = data[1] & 0x7f;
    const bool reset = (data[1] & 0x80) != 0;
    qint64 reported = 0;
    qint64 kept = 0;
    std::optional<qint64> framedLength;
    reader.onHead = [&](const SpeedHead &head) {
        if (head.status < 200 || head.status > 999) std::abort();
        const bool chunked = head.header("transfer-encoding").value_or("").toLower().contains("chunked");
        if (const auto length = head.header("content-length"); length && !chunked) framedLength = speedDecimal(*length);
        // Now and then the caller refuses what it sees.
        if (head.status == 299) throw std::runtime_error("refused");
    };
    reader.onBody = [&](const char *bytes, qint64 n) {
        if (n <= 0) std::abort();
        if (bytes) kept += n;
        reported += n;
        return reported < 60'000;  // and now and then stops reading
    };

    PieceSource source;
    qint64 fed = 0;
    for (qsizetype at = 0; at < input.size(); at += piece) {
        const QByteArray next = input.mid(at, piece);
        source.bytes += next;
        fed += next.size();
        const bool endedBefore = reader.ended();
        const qint64 takenBefore = source.taken;
        reader.readFrom(source);
        if (endedBefore && source.taken != takenBefore) std::abort();  // nothing past the end
        if (reader.heldBytes() > SpeedReplyReader::kMaxHeldBytes) std::abort();
        if (reported != reader.bodyBytes() || reported > source.taken || kept > reader.keepBytes) std::abort();
        if (framedLength && reported > *framedLength) std::abort();
        // Refused at its first bytes, before any head or body was handed on.
        if (reader.beganWithoutStatusLine() &&
            (reader.state() != SpeedReplyReader::State::refused || reader.headSeen() || reported != 0))
            std::abort();
    }
    if (source.taken > fed) std::abort();
    const SpeedReplyReader::State before = reader.state();
    reader.closed(!reset);
    if (!reader.ended()) std::abort();
    if (reader.state() == SpeedReplyReader::State::complete && !reader.headSeen()) std::abort();
    // A reset completes nothing that was not complete before it.
    if (reset && reader.state() == SpeedReplyReader::State::complete && before != reader.state()) std::abort();
    return 0;
}

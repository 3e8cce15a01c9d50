// Stored cache records: decoding never throws, and whatever it accepts encodes and decodes back
// to the same record.
#include <cstdint>
#include <cstdlib>

#include "app/connection/records/connection_records.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The seeds hold records owned by this link.
    static const QString link = QStringLiteral("https://sub.test/sub/AbCdEfGhIjKlMnOp");
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const auto record = ProfileCacheRecord::decode(text, link);
        if (record) {
            const auto again = ProfileCacheRecord::decode(record->encode(), link);
            if (!again || !(*again == *record)) std::abort();
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}

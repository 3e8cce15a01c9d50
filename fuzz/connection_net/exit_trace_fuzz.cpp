// The trace endpoint's reply: the readers never throw, a country is two upper-case ASCII letters,
// and an address is one the address check accepts.
#include <cstdint>
#include <cstdlib>

#include "app/connection/records/exit_trace.h"
#include "app/connection/records/ip_address.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        if (const auto country = countryFromTrace(text)) {
            if (country->size() != 2) std::abort();
            for (const QChar c : *country)
                if (c.unicode() < 'A' || c.unicode() > 'Z') std::abort();
        }
        if (const auto ip = ipFromTrace(text)) {
            if (!ipAddressFamily(*ip)) std::abort();
            if (traceField(text, QStringLiteral("ip")) != ip) std::abort();
        }
    } catch (...) {
        std::abort();  // never raises
    }
    return 0;
}

// A signed manifest's bytes for every platform: only UpdateFormatError may leave parseRelease,
// and an accepted release keeps the rules it was held to.
#include <cstdint>
#include <cstdlib>

#include <QRegularExpression>

#include "app/updates/release_manifest.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const char *platform : {"linux", "windows", "macos", "android", "ios"}) {
        try {
            // The same bytes are parsed afresh for each platform with amd64 as the architecture,
            // and a refusal ends only that platform's round.
            const Release r = parseRelease(bytes, QStringLiteral("amd64"), QString::fromLatin1(platform));
            if (r.build < 1 || r.minSupportedBuild < 1 || r.version.isEmpty() || r.version.size() > 32) std::abort();
            if (r.platform != QLatin1String(platform)) std::abort();
            // An iOS release is exempt from the size, digest and address rules even when it has an
            // entry.
            if (r.hasEntry && r.platform != u"ios") {
                if (r.size < 1 || r.size > kMaxArtifactBytes || r.sha256.size() != 64) std::abort();
                if (!r.url.startsWith(QLatin1String("https:")) || !r.mirror.startsWith(QLatin1String("https:")))
                    std::abort();
            }
            // Without an entry the address must be empty and the size 0, on iOS too, so no
            // half-filled artifact gets through.
            if (!r.hasEntry && (!r.url.isEmpty() || r.size != 0)) std::abort();
        } catch (const UpdateFormatError &) {
        }
    }
    return 0;
}

// A signature file (and the manifest it claims to sign) from anywhere: only
// UpdateSignatureException may leave verifyManifest, and nothing the fuzzer writes verifies
// under the built-in key. Input: manifest bytes, a NUL, the signature text.
#include <cstdint>
#include <cstdlib>

#include "app/updates/release_signature.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray manifest = split < 0 ? QByteArray() : input.left(split);
    const QString signature = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));
    try {
        verifyManifest(manifest, signature);
        std::abort();  // a forged signature verified
    } catch (const UpdateSignatureException &) {
    }
    // The same text read as the key: malformed keys are refused the same way.
    try {
        verifyManifest(manifest, signature, signature);
    } catch (const UpdateSignatureException &) {
    }
    return 0;
}

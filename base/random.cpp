/*
 * Fills buffers from the operating system's generator and builds byte strings and hex text on top
 * of that. Each failure is thrown, so a partly filled string is never returned.
 */
#include "random.h"

#include "digest.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <cerrno>
#include <sys/random.h>
#endif

namespace qorv {

void secureRandom(void *out, std::size_t size) {
    auto *p = static_cast<unsigned char *>(out);
#ifdef _WIN32
    if (BCryptGenRandom(nullptr, p, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw RandomUnavailable();
#else
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what is done.
    while (done < size) {
        ssize_t n = getrandom(p + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RandomUnavailable();
        }
        done += static_cast<std::size_t>(n);
    }
#endif
}

std::string secureRandomBytes(std::size_t size) {
    std::string out(size, '\0');
    if (size) secureRandom(out.data(), size);
    return out;
}

std::string secureRandomHex(std::size_t size) {
    const std::string bytes = secureRandomBytes(size);
    return toLowerHex(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

}  // namespace qorv

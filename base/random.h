#pragma once
// Secure random bytes from the operating system. A failure is reported as RandomUnavailable
// rather than aborting the process (libsodium's randombytes_buf aborts).
#include <cstddef>
#include <stdexcept>
#include <string>

namespace qorv {

class RandomUnavailable : public std::runtime_error {
public:
    RandomUnavailable() : std::runtime_error("random unavailable") {}
};

void secureRandom(void *out, std::size_t size);
std::string secureRandomBytes(std::size_t size);
// n random bytes as 2n lowercase hex digits.
std::string secureRandomHex(std::size_t size);

}  // namespace qorv

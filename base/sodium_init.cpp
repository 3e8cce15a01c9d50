/*
 * Initialises libsodium on first use and remembers the outcome.
 */
#include "sodium_init.h"

#include <mutex>
#include <stdexcept>

#include <sodium.h>

namespace qorv {

void ensureSodium() {
    static std::once_flag once;
    static bool ok = false;
    // sodium_init gives 1 when already initialised and -1 on failure; later calls throw again from
    // ok.
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok) throw std::runtime_error("crypto library unavailable");
}

}  // namespace qorv

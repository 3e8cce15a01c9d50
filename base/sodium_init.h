#pragma once
namespace qorv {
// sodium_init() once per process; safe from any thread. Throws if libsodium cannot start.
void ensureSodium();
}

#pragma once
// For tests that need root or a second user. Where the run cannot give a test what it needs, the
// test skips and says why; but in the root run of the suites (QORV_TEST_ROOT_RUN=1, which
// scripts/test sets when it runs them as root) it fails instead: there a skip that always fired
// would hide the test on every run.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qorv::test {

inline bool isRootRun() {
    const char *value = std::getenv("QORV_TEST_ROOT_RUN");
    return value && std::strcmp(value, "1") == 0;
}

// A child of this process can become uid and gid 65534. Root of the machine can; root of a user
// namespace made by `unshare -r` cannot (only its own uid is mapped there), though geteuid() says 0.
inline bool canBecomeAnotherUser() {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? 0 : 2);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A part of a test that needs what the run cannot give was left out: noted, or a failure in the
// root run.
inline void privilegeMissing(const char *reason) {
    if (isRootRun())
        ADD_FAILURE() << "the root run left out a part that needs privileges: " << reason;
    else
        GTEST_LOG_(INFO) << "left out: " << reason;
}

}  // namespace qorv::test

// At the start of a test: skips it, saying `reason`, unless `available`; in the root run a missing
// privilege fails the test instead.
#define QORV_NEEDS_PRIVILEGE(available, reason)                                                              \
    do {                                                                                                     \
        if (!(available)) {                                                                                  \
            if (::qorv::test::isRootRun()) FAIL() << "the root run cannot run this test: " << (reason);      \
            GTEST_SKIP() << (reason);                                                                        \
        }                                                                                                    \
    } while (false)

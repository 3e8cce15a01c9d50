#include "async.h"

#include <atomic>

#include "log.h"

namespace qorv {

namespace {
std::atomic<int> openCalls{0};
}  // namespace

void OpenCalls::opened() { openCalls.fetch_add(1, std::memory_order_relaxed); }
void OpenCalls::closed() { openCalls.fetch_sub(1, std::memory_order_relaxed); }
int OpenCalls::count() { return openCalls.load(std::memory_order_relaxed); }

void logDetachedFailure(const char *what, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Exception texts of our own types are fixed; foreign ones may carry data, so only the type.
        QORV_WARN() << "detached" << what << "failed:" << typeid(e).name();
    } catch (...) {
        QORV_WARN() << "detached" << what << "failed";
    }
}

}  // namespace qorv

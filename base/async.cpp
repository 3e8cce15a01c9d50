#include "async.h"

#include "log.h"

namespace qorv {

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

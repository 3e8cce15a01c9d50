/*
 * Picks the store or user agent set in the context, and otherwise the application-wide one, at
 * each call.
 */
#include "app/connection/service/request_context.h"

#include "app/connection/service/client_identity.h"

namespace qorv {

ClientSecureStorage RequestContext::store() const { return storage ? *storage : ClientSecureStorage::shared(); }

Task<QString> RequestContext::agent() const {
    if (userAgent) return userAgent();
    return clientUserAgent();
}

}  // namespace qorv

#include "tls_trust.h"

#include <openssl/x509.h>

namespace qorv {

SharedFuture<> prepareSystemCaCertificates() {
    Completer<> ready;
    ready.complete();
    return ready.future();
}

namespace detail {

// OpenSSL's own lookup of the system's hashed certificate folder (SSL_CERT_DIR, else OpenSSL's
// default, the folder Qt's handshakes look in too): nothing is read until a chain needs a CA.
// Not SSL_CTX_set_default_verify_paths(): it reads the whole bundle beside the folder at once.
bool addSystemCaCertificates(X509_STORE *store) {
    X509_LOOKUP *folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    return folder && X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT) == 1;
}

}  // namespace detail
}  // namespace qorv

#include "tls_trust.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// wincrypt.h before OpenSSL's headers, which undo its X509_NAME and friends.
#include <windows.h>
#include <wincrypt.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <QCoreApplication>

namespace qorv {
namespace {

// The system store's certificates, once per process; kept until the process ends.
struct SystemCas {
    std::mutex mutex;
    bool loaded = false;
    std::vector<X509 *> cas;
};

SystemCas &systemCas() {
    static SystemCas *cas = new SystemCas;
    return *cas;
}

std::vector<X509 *> readSystemStore() {
    std::vector<X509 *> cas;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return cas;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c; c = CertEnumCertificatesInStore(store, c)) {
        const unsigned char *p = c->pbCertEncoded;
        if (X509 *x509 = d2i_X509(nullptr, &p, long(c->cbCertEncoded))) cas.push_back(x509);
    }
    CertCloseStore(store, 0);
    ERR_clear_error();
    return cas;
}

}  // namespace

SharedFuture<> prepareSystemCaCertificates() {
    static const SharedFuture<> ready = [] {
        auto completer = std::make_shared<Completer<>>();
        SharedFuture<> future = completer->future();
        // Hundreds of certificates take tenths of a second: never on the UI loop. The result is
        // handed over under the lock; the future completes on the application object's thread.
        std::thread([completer] {
            std::vector<X509 *> cas = readSystemStore();
            {
                std::lock_guard lock(systemCas().mutex);
                systemCas().cas = std::move(cas);
                systemCas().loaded = true;
            }
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [completer] { completer->complete(); }, Qt::QueuedConnection);
        }).detach();
        return future;
    }();
    return ready;
}

namespace detail {

bool addSystemCaCertificates(X509_STORE *store) {
    std::lock_guard lock(systemCas().mutex);
    if (!systemCas().loaded) return false;
    for (X509 *ca : systemCas().cas) X509_STORE_add_cert(store, ca);
    ERR_clear_error();
    return true;
}

}  // namespace detail
}  // namespace qorv

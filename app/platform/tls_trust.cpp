#include "tls_trust.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <qorv/settings.h>

namespace qorv {

QList<QSslCertificate> addedCaCertificates(const QList<QSslCertificate> &extraCaCertificates) {
    QList<QSslCertificate> cas = extraCaCertificates;
    if constexpr (sizeof(settings::kExtraCaFile) > 1)
        cas += QSslCertificate::fromPath(QString::fromUtf8(settings::kExtraCaFile), QSsl::Pem);
    return cas;
}

bool addHttpsTrust(X509_STORE *store, const QList<QSslCertificate> &extraCaCertificates) {
    if (!store || !detail::addSystemCaCertificates(store)) return false;
    for (const QSslCertificate &ca : addedCaCertificates(extraCaCertificates)) {
        const QByteArray der = ca.toDer();
        const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
        if (X509 *x509 = d2i_X509(nullptr, &p, long(der.size()))) {
            X509_STORE_add_cert(store, x509);
            X509_free(x509);
        }
    }
    ERR_clear_error();  // a CA listed twice is no failure
    return true;
}

}  // namespace qorv

#pragma once
// Certificates for the loopback HTTPS fixture, made once per process with the openssl CLI in a
// temporary folder (nothing is checked in). Throws std::runtime_error when openssl fails.
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace qorv::test {

struct TlsMaterial {
    QSslCertificate ca;           // trust this one in clients
    QSslCertificate certificate;  // for 127.0.0.1 and localhost, signed by ca
    QSslKey key;
};

// The test CA that clients are told to trust, and a server certificate from it.
const TlsMaterial &trustedTlsMaterial();
// A second, unrelated CA and a certificate from it: no client trusts it.
const TlsMaterial &untrustedTlsMaterial();
// A certificate from the trusted test CA for other names ("DNS:other.test", "IP:127.0.0.2").
TlsMaterial trustedTlsMaterialFor(const QString &subjectAltName);

// What a client passes as HttpRequest::extraCaCertificates.
QList<QSslCertificate> testCaCertificates();

}  // namespace qorv::test

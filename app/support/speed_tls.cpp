#include "speed_tls.h"

#include <QHostAddress>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "app/platform/tls_trust.h"

namespace qorv {

void SslFree::operator()(SSL *ssl) const { SSL_free(ssl); }

std::shared_ptr<const SpeedTls> SpeedTls::make(const QList<QSslCertificate> &extraCaCertificates) {
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    std::shared_ptr<const SpeedTls> tls(new SpeedTls(context));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A close without TLS's goodbye ends a body framed by the close, as it did over QSslSocket.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Pieces of a write go out as they fit, and the retry of a write may come from a new buffer.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // HTTP/1.1 only: each worker has a connection of its own.
    static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    if (SSL_CTX_set_alpn_protos(context, alpn, sizeof alpn) != 0) return nullptr;
    if (!addHttpsTrust(SSL_CTX_get_cert_store(context), extraCaCertificates)) return nullptr;
    ERR_clear_error();
    return tls;
}

SpeedTls::~SpeedTls() { SSL_CTX_free(context_); }

SslHandle SpeedTls::newConnection(const QString &host) const {
    SslHandle ssl(SSL_new(context_));
    if (!ssl) return nullptr;
    const QByteArray name = host.toUtf8();
    const bool named = !QHostAddress(host).isNull()
                           ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), name.constData()) == 1
                           : SSL_set_tlsext_host_name(ssl.get(), name.constData()) == 1 &&
                                 SSL_set1_host(ssl.get(), name.constData()) == 1;
    ERR_clear_error();
    if (!named) return nullptr;
    return ssl;
}

}  // namespace qorv

#include "test_certificates.h"

#include <mutex>
#include <stdexcept>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace qorv::test {
namespace {

void runOpenssl(const QString &folder, const QStringList &arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAll().toStdString());
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

TlsMaterial make(const QString &name) {
    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    const QString f = dir.path();
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    runOpenssl(f, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=%1 Test CA").arg(name),
                                  QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                  QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    runOpenssl(f, QStringList{QStringLiteral("req")} + ec +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                  QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    {
        QFile ext(f + QStringLiteral("/server.ext"));
        if (!ext.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write server.ext");
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n");
    }
    runOpenssl(f, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                   QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                   QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
    TlsMaterial m;
    m.ca = QSslCertificate(readFile(f + QStringLiteral("/ca.pem")), QSsl::Pem);
    m.certificate = QSslCertificate(readFile(f + QStringLiteral("/server.pem")), QSsl::Pem);
    m.key = QSslKey(readFile(f + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    if (m.ca.isNull() || m.certificate.isNull() || m.key.isNull()) throw std::runtime_error("bad test certificates");
    return m;
}

}  // namespace

const TlsMaterial &trustedTlsMaterial() {
    static std::once_flag once;
    static TlsMaterial *material = nullptr;
    std::call_once(once, [] { material = new TlsMaterial(make(QStringLiteral("QORV"))); });
    return *material;
}

const TlsMaterial &untrustedTlsMaterial() {
    static std::once_flag once;
    static TlsMaterial *material = nullptr;
    std::call_once(once, [] { material = new TlsMaterial(make(QStringLiteral("Stranger"))); });
    return *material;
}

QList<QSslCertificate> testCaCertificates() { return {trustedTlsMaterial().ca}; }

}  // namespace qorv::test

#pragma once
// Release-signing keys and signatures made by the real minisign program at test time, in a
// temporary folder (no secret key is ever checked in). Tests skip when minisign is missing.
#include <optional>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qorv::test {

class MinisignSigner {
public:
    // A fresh key pair; valid() is false when minisign is not installed or failed.
    MinisignSigner();
    bool valid() const { return valid_; }

    // The public-key file's text (comment line and key line).
    const QString &publicKey() const { return publicKey_; }
    // The signature file of data: prehashed ("ED") by default, legacy ("Ed") when asked.
    QByteArray sign(const QByteArray &data, const QString &trustedComment = QStringLiteral("timestamp:1"),
                    bool legacy = false) const;

private:
    QTemporaryDir dir_;
    bool valid_ = false;
    QString publicKey_;
};

// One key pair for the whole test program.
const MinisignSigner &sharedSigner();

// Skips the current test when minisign is not installed.
#define QORV_REQUIRE_MINISIGN()                                                                    \
    if (!::qorv::test::sharedSigner().valid()) GTEST_SKIP() << "minisign is not installed"

// The signature text with the base64 line at index (1 or 3) decoded, one byte XOR-ed, re-encoded.
QByteArray flipSignatureByte(const QByteArray &signature, int line, int byteIndex);
// The signature text with one line replaced.
QByteArray replaceSignatureLine(const QByteArray &signature, int line, const QByteArray &text);

}  // namespace qorv::test

#pragma once
// The detached minisign signature of a release manifest, checked against the release-signing key
// compiled into the client. Only the prehashed form ("ED": Ed25519 over the BLAKE2b-512 digest of
// the file) is accepted; every check of the format is made: the algorithm tags of key and
// signature, the key id, the file's signature and the global signature over the trusted comment.
//
// Signature text, trimmed and split at "\n" (lines past the fourth ignored):
//   1. untrusted comment
//   2. base64 of "ED" + 8-byte key id + 64-byte signature
//   3. "trusted comment: " + comment (the rest of the line, unchanged: a "\r" stays and fails)
//   4. base64 of the 64-byte signature over the signature bytes of line 2 + the comment's UTF-8
// Coroutine-free, so the fuzz build can link it.
#include <stdexcept>

#include <QByteArrayView>
#include <QString>

#include "qorv/settings.h"

namespace qorv {

class UpdateSignatureException : public std::runtime_error {
public:
    explicit UpdateSignatureException(const QString &message);
    const QString &message() const { return message_; }
    // "UpdateSignatureException: " + message
    QString text() const;

private:
    QString message_;
};

// Returns the trusted comment, or raises UpdateSignatureException with one of: "no trusted
// comment", "malformed key or signature: ...", "unsupported key or signature algorithm", "signed by
// another key", "signature does not match". publicKeyText: a minisign public-key file's text (its
// last line is the key).
QString verifyManifest(QByteArrayView manifest, const QString &signatureText,
                       const QString &publicKeyText = QString::fromLatin1(settings::kReleasePublicKey));

}  // namespace qorv

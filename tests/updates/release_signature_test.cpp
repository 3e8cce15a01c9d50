/*
 * Checks verifyManifest, which takes the manifest bytes, the text of a minisign signature file and
 * a public key, and either returns the trusted comment or throws with an exact message. Good
 * signatures are made at run time by the shared test signer and then damaged one part at a time. A
 * signature file has four lines, counted from 0 in the helpers: untrusted comment, signature,
 * trusted comment, global signature.
 */
#include "app/updates/release_signature.h"

#include <gtest/gtest.h>

#include "minisign_signer.h"

namespace qorv {
namespace {

class ReleaseSignatureTest : public ::testing::Test {
protected:
    void SetUp() override { QORV_REQUIRE_MINISIGN(); }
    static const test::MinisignSigner &signer() { return test::sharedSigner(); }
    // Gives the message of the refusal, or "accepted", so that one comparison covers both
    // outcomes.
    static QString errorOf(const QByteArray &manifest, const QByteArray &signature, const QString &key) {
        try {
            verifyManifest(manifest, QString::fromUtf8(signature), key);
            return QStringLiteral("accepted");
        } catch (const UpdateSignatureException &e) {
            return e.message();
        }
    }
};

// Not a complete release, which is fine here: the verification looks at the bytes and does not
// read the fields.
const QByteArray kManifest = R"({"version":"0.1.60","build":61})";

TEST_F(ReleaseSignatureTest, SignatureOfTheRealToolIsAcceptedAndItsTrustedCommentReturned) {
    const QByteArray sig = signer().sign(kManifest, QStringLiteral("timestamp:1797423131\tfile:manifest.json"));
    EXPECT_EQ(verifyManifest(kManifest, QString::fromUtf8(sig), signer().publicKey()),
              QStringLiteral("timestamp:1797423131\tfile:manifest.json"));
    // The bare key line is enough; surrounding white space is trimmed.
    const QString keyLine = signer().publicKey().trimmed().split('\n').last();
    EXPECT_NO_THROW(verifyManifest(kManifest, QString::fromUtf8(sig) + "\n\n", "  " + keyLine + "\n"));
}

TEST_F(ReleaseSignatureTest, EveryTamperingIsRefusedWithItsMessage) {
    const QByteArray sig = signer().sign(kManifest);
    const QString key = signer().publicKey();
    // A second signer with a key pair of its own, for a signature that is sound but made by the
    // wrong key.
    test::MinisignSigner other;
    ASSERT_TRUE(other.valid());
    QByteArray otherIdKey = QByteArray::fromBase64(key.trimmed().split('\n').last().toLatin1());
    // A minisign key decodes to 2 bytes of algorithm, 8 bytes of key id and 32 bytes of key. Byte
    // 2 is the first of the id, so the key itself stays the same and only its id differs.
    otherIdKey[2] = static_cast<char>(otherIdKey[2] ^ 0x01);
    QByteArray crlf = sig;
    // White space around the whole file is trimmed, but carriage returns inside it must lead to a
    // refusal.
    crlf.replace("\n", "\r\n");
    const QByteArray lines = sig.trimmed();

    struct Case {
        const char *label;
        QByteArray manifest;
        QByteArray signature;
        QString key;
        QString expected;
    };
    // The signature line decodes to 2 + 8 + 64 = 74 bytes. Flipping byte 3 hits the key id and
    // gives "signed by another key", flipping byte 40 hits the signature and gives "signature does
    // not match", and cutting to 73 bytes is reported as an unsupported algorithm. The global
    // signature has 64 bytes, and a cut to 63 counts as a mismatch.
    const std::vector<Case> cases = {
        {"flipped manifest byte", QByteArray(kManifest).replace("61", "62"), sig, key, "signature does not match"},
        {"flipped signature byte", kManifest, test::flipSignatureByte(sig, 1, 40), key, "signature does not match"},
        {"tampered trusted comment", kManifest,
         test::replaceSignatureLine(sig, 2, "trusted comment: timestamp:2"), key, "signature does not match"},
        {"flipped global signature byte", kManifest, test::flipSignatureByte(sig, 3, 5), key,
         "signature does not match"},
        {"short global signature", kManifest,
         test::replaceSignatureLine(sig, 3, QByteArray::fromBase64(sig.split('\n')[3]).left(63).toBase64()), key,
         "signature does not match"},
        {"carriage returns before the line feeds", kManifest, crlf, key, "signature does not match"},
        {"signed by another key pair", kManifest, other.sign(kManifest), key, "signed by another key"},
        {"key id rewritten in the signature", kManifest, test::flipSignatureByte(sig, 1, 3), key,
         "signed by another key"},
        {"key with another id", kManifest, sig, QString::fromLatin1(otherIdKey.toBase64()), "signed by another key"},
        {"legacy non-prehashed algorithm", kManifest, signer().sign(kManifest, "c", true), key,
         "unsupported key or signature algorithm"},
        {"truncated signature file", kManifest, lines.left(lines.indexOf("trusted comment")), key,
         "no trusted comment"},
        {"third line without the prefix", kManifest, test::replaceSignatureLine(sig, 2, "trusted: x"), key,
         "no trusted comment"},
        {"signature line not base64", kManifest, test::replaceSignatureLine(sig, 1, "RUT*not-base64"), key,
         "malformed key or signature: invalid base64"},
        {"global line not base64", kManifest, test::replaceSignatureLine(sig, 3, "abc"), key,
         "malformed key or signature: invalid base64"},
        {"key not base64", kManifest, sig, "untrusted comment\n%%%", "malformed key or signature: invalid base64"},
        {"short signature", kManifest,
         test::replaceSignatureLine(sig, 1, QByteArray::fromBase64(sig.split('\n')[1]).left(73).toBase64()), key,
         "unsupported key or signature algorithm"},
        {"empty file", kManifest, "", key, "no trusted comment"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorOf(c.manifest, c.signature, c.key), c.expected) << c.label;
    }
}

TEST_F(ReleaseSignatureTest, TheBuiltInKeyIsAWellFormedKeyOfItsOwn) {
    // Not malformed, not of another algorithm: only another key than the test signer's.
    EXPECT_EQ(errorOf(kManifest, signer().sign(kManifest), QString::fromLatin1(settings::kReleasePublicKey)),
              "signed by another key");
}

TEST(UpdateSignatureException, TextNamesTheKind) {
    // text() puts the class name before the message, while message(), used in errorOf() above,
    // gives the bare message.
    EXPECT_EQ(UpdateSignatureException("signed by another key").text(),
              QStringLiteral("UpdateSignatureException: signed by another key"));
}

}  // namespace
}  // namespace qorv

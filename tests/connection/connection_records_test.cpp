/*
 * Pins the value types that describe a connection: enum names, the subscription error, the
 * downloaded, pending and applied profiles, and the cache record with its JSON form. A downloaded
 * profile feeds a pending session, whose config digest is then handed to an applied one. A cache
 * record is tied to a link by an owner digest, so decode needs the link again. Decoding is strict
 * and reports a refusal as an empty result.
 */
#include <gtest/gtest.h>

#include "app/connection/records/access_link.h"
#include "app/connection/records/connection_records.h"
#include "connection/qstring_printer.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;

// Already in identity form, with no port, query or fragment, so a test can compute the expected
// owner by hashing the link itself.
const QString kLink = QStringLiteral("https://sub.test/sub/AbCdEfGhIjKlMnOp");
const QString kOtherLink = QStringLiteral("https://sub.test/sub/ZyXwVuTsRqPoNmLk");
const QString kBody = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");
// 64 lower-case hexadecimal digits that belong to no text used here. The round trip still
// succeeds, so decode checks the form of the digest, not what it was made from.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

TEST(ConnectionRecords, EnumNames) {
    EXPECT_STREQ(name(Phase::idle), "idle");
    EXPECT_STREQ(name(Phase::connecting), "connecting");
    EXPECT_STREQ(name(Phase::connected), "connected");
    EXPECT_STREQ(name(Phase::disconnecting), "disconnecting");
    // The numeric order is pinned too: idle must stay below connecting.
    EXPECT_LT(static_cast<int>(Phase::idle), static_cast<int>(Phase::connecting));
    EXPECT_STREQ(name(ConnectStage::nativeState), "nativeState");
    EXPECT_STREQ(name(ConnectStage::profileDownload), "profileDownload");
    EXPECT_STREQ(name(ConnectStage::profilePreparation), "profilePreparation");
    EXPECT_STREQ(name(ConnectStage::nativeStart), "nativeStart");
    EXPECT_STREQ(name(ConnectStage::tunnelStatus), "tunnelStatus");
    EXPECT_STREQ(name(ConnectFailureReason::exception), "exception");
    EXPECT_STREQ(name(ConnectFailureReason::nativeError), "nativeError");
    EXPECT_STREQ(name(ConnectFailureReason::profileInvalid), "profileInvalid");
    EXPECT_STREQ(name(ConnectFailureReason::profileNetwork), "profileNetwork");
    EXPECT_STREQ(name(ConnectFailureReason::profileRejected), "profileRejected");
    EXPECT_STREQ(name(ConnectFailureReason::serviceUnavailable), "serviceUnavailable");
    EXPECT_STREQ(name(ConnectFailureReason::timeout), "timeout");
    EXPECT_STREQ(name(SubscriptionProblem::invalidLink), "invalidLink");
    EXPECT_STREQ(name(SubscriptionProblem::network), "network");
    EXPECT_STREQ(name(SubscriptionProblem::revoked), "revoked");
    EXPECT_STREQ(name(SubscriptionProblem::notProfile), "notProfile");
    EXPECT_STREQ(name(SubscriptionProblem::status), "status");
    EXPECT_STREQ(name(ProfileRoutingMode::vpnDefault), "vpnDefault");
    EXPECT_STREQ(name(ProfileRoutingMode::allowedOnly), "allowedOnly");
    EXPECT_STREQ(name(ProfileRefreshAction::confirm), "confirm");
    EXPECT_STREQ(name(ProfileRefreshAction::reconnect), "reconnect");
}

TEST(ConnectionRecords, SubscriptionErrorCarriesStatusOnlyForStatus) {
    EXPECT_EQ(SubscriptionError::withStatus(404).statusCode(), 404);
    EXPECT_EQ(SubscriptionError::withStatus(404).problem(), SubscriptionProblem::status);
    // A status handed in with another problem is discarded, so a caller can't mistake a revoked
    // link for a plain status error.
    EXPECT_EQ(SubscriptionError(SubscriptionProblem::revoked, 404).statusCode(), std::nullopt);
    EXPECT_STREQ(SubscriptionError(SubscriptionProblem::network).what(), "network");
}

TEST(ConnectionRecords, DigestsAndSessions) {
    // A null QString hashes like zero bytes, which gives this well-known SHA-256 value.
    EXPECT_EQ(profileSha256(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // A character outside ASCII fixes the text encoding used for hashing; other bytes would give
    // another digest.
    EXPECT_EQ(profileSha256(QStringLiteral("\u00e9")),
              QStringLiteral("4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"));

    // Time, link and interval differ between the two and only the body is shared. The digest
    // follows the body alone, so it can tell whether two downloads have the same content.
    const DownloadedProfile a(wallTimeFromMs(1), kBody, kLink, 12h);
    const DownloadedProfile b(wallTimeFromMs(999'999), kBody, kOtherLink, 2h);
    EXPECT_EQ(a.profileSha256(), b.profileSha256());
    EXPECT_EQ(a.profileSha256(), profileSha256(kBody));

    const QString config = QStringLiteral(R"({"inbounds":[]})");
    // The session derives configSha256 from the config text itself and starts with both flags off;
    // 7 is the connect epoch it must hand back.
    PendingProfileSession pending(7, a, QStringLiteral("DE"), QStringLiteral("0123456789abcdef"), config);
    EXPECT_EQ(pending.configSha256(), profileSha256(config));
    EXPECT_FALSE(pending.prepared());
    EXPECT_FALSE(pending.started());
    pending.setPrepared(true);
    EXPECT_TRUE(pending.prepared());
    EXPECT_EQ(pending.connectEpoch(), 7);
    EXPECT_EQ(pending.profile(), a);

    // Unlike the pending session, this one is given its digests, so the caller must take them from
    // the same profile and config.
    const AppliedProfileSession applied(QStringLiteral("attached"), kLink, kBody, a.profileSha256(), std::nullopt,
                                        pending.configSha256(), a.fetchedAt(), wallTimeFromMs(5), 12h);
    const AppliedProfileSession confirmed = applied.markConfirmed();
    EXPECT_NE(&confirmed, &applied);
    // Confirming leaves the session equal to the one it came from, so equality can't be used to
    // tell whether a session was confirmed.
    EXPECT_EQ(confirmed, applied);
    EXPECT_EQ(confirmed.sessionId(), QStringLiteral("attached"));
    EXPECT_EQ(confirmed.appliedAt(), wallTimeFromMs(5));
}

TEST(ProfileCacheRecord, OwnerIsDigestOfIdentity) {
    // sha256("https://sub.test/sub/AbCdEfGhIjKlMnOp")
    EXPECT_EQ(ProfileCacheRecord::ownerOf(kLink), profileSha256(kLink));
    // Host case, port 443 and the query are normalised away before hashing, so a link written
    // differently still finds the same record.
    EXPECT_EQ(ProfileCacheRecord::ownerOf(QStringLiteral("https://SUB.test:443/sub/AbCdEfGhIjKlMnOp?x=1")),
              ProfileCacheRecord::ownerOf(kLink));
    try {
        ProfileCacheRecord::ownerOf(QStringLiteral("short"));
        // Reached only if ownerOf returns; without this line a missing error would let the test
        // pass.
        FAIL() << "no error";
    } catch (const SubscriptionError &e) {
        EXPECT_EQ(e.problem(), SubscriptionProblem::invalidLink);
    }
}

TEST(ProfileCacheRecord, EncodeGoldenAndRoundTrip) {
    // Encoding does not check that the owner is a digest. The expected text fixes the member
    // order, the lack of spaces, the raw é and the escaped quotes in body. Of 12 h 59 min only the
    // 12 full hours are written.
    const ProfileCacheRecord record(QStringLiteral("own\u00e9r"), QStringLiteral("{\"outbounds\":[]}"),
                                    wallTimeFromMs(1'700'000'000'123), 12h + 59min, kDigest);
    EXPECT_EQ(record.encode(),
              QStringLiteral("{\"owner\":\"own\u00e9r\",\"body\":\"{\\\"outbounds\\\":[]}\",\"fetched_at\":1700000000123,"
                             "\"hours\":12,\"config_sha256\":\"") +
                  kDigest + QStringLiteral("\"}"));

    // decode compares the owner with the link, so this record needs the true one. The interval is
    // a whole number of hours, or the decoded record could not equal the original.
    const ProfileCacheRecord mine(ProfileCacheRecord::ownerOf(kLink), kBody, wallTimeFromMs(1'700'000'000'123), 12h,
                                  kDigest);
    const auto decoded = ProfileCacheRecord::decode(mine.encode(), kLink);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, mine);
    EXPECT_EQ(decoded->refreshInterval(), 12h);
    EXPECT_EQ(msSinceEpoch(decoded->fetchedAt()), 1'700'000'000'123);
}

// Takes ready JSON fragments, so a row can put a number where a string belongs or write an integer
// too large for 64 bits. Passing all strings to one arg call replaces the markers in a single
// pass, so inserted text is not searched for markers.
QString recordText(const QString &owner, const QString &bodyJson, const char *fetchedAt, const char *hours,
                   const QString &digestJson) {
    return QStringLiteral("{\"owner\":%1,\"body\":%2,\"fetched_at\":%3,\"hours\":%4,\"config_sha256\":%5}")
        .arg(owner, bodyJson, QString::fromLatin1(fetchedAt), QString::fromLatin1(hours), digestJson);
}

TEST(ProfileCacheRecord, DecodeTable) {
    const QString owner = QLatin1Char('"') + ProfileCacheRecord::ownerOf(kLink) + QLatin1Char('"');
    const QString body = QStringLiteral("\"{\\\"outbounds\\\":[]}\"");
    const QString digest = QLatin1Char('"') + kDigest + QLatin1Char('"');
    auto text = [&](const char *fetchedAt, const char *hours) { return recordText(owner, body, fetchedAt, hours, digest); };

    struct Case {
        const char *what;
        QString text;
        bool accepted;
    };
    // Used both as the whole record and inside the body string. In the second case the outer JSON
    // is shallow, so only the check of the body itself can refuse it.
    const QString deep = QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']'));
    // hours must be an integer from 1 to 168, which is seven days; 12.0 is refused although it is
    // equal in value. fetched_at must be positive and at most 8640000000000000;
    // 9223372036854775808 is one more than a signed 64-bit integer holds and must not wrap. The
    // digest row with a newline catches a pattern that tolerates a final line break. The body must
    // be a string that holds a profile, not a nested object.
    const std::vector<Case> cases = {
        {"valid", text("1700000000000", "12"), true},
        {"other link's owner",
         recordText(QLatin1Char('"') + ProfileCacheRecord::ownerOf(kOtherLink) + QLatin1Char('"'), body,
                    "1700000000000", "12", digest),
         false},
        {"hours 0", text("1700000000000", "0"), false},
        {"hours 1", text("1700000000000", "1"), true},
        {"hours 168", text("1700000000000", "168"), true},
        {"hours 169", text("1700000000000", "169"), false},
        {"hours 12.0", text("1700000000000", "12.0"), false},
        {"hours text", text("1700000000000", "\"12\""), false},
        {"fetched_at 0", text("0", "12"), false},
        {"fetched_at -1", text("-1", "12"), false},
        {"fetched_at 1.5e12", text("1.5e12", "12"), false},
        {"fetched_at 1000.0", text("1000.0", "12"), false},
        {"fetched_at 2^63", text("9223372036854775808", "12"), false},
        {"fetched_at 2^64", text("18446744073709551616", "12"), false},
        {"fetched_at max", text("8640000000000000", "12"), true},
        {"fetched_at max+1", text("8640000000000001", "12"), false},
        {"fetched_at text", text("\"1700000000000\"", "12"), false},
        {"digest upper case", recordText(owner, body, "1", "1", digest.toUpper()), false},
        {"digest 63 digits", recordText(owner, body, "1", "1", QLatin1Char('"') + kDigest.left(63) + QLatin1Char('"')),
         false},
        {"digest with newline",
         recordText(owner, body, "1", "1", QLatin1Char('"') + kDigest + QStringLiteral("\\n\"")), false},
        {"body without outbounds", recordText(owner, QStringLiteral("\"{}\""), "1", "1", digest), false},
        {"body not JSON", recordText(owner, QStringLiteral("\"nope\""), "1", "1", digest), false},
        {"body deep", recordText(owner, QLatin1Char('"') + deep + QLatin1Char('"'), "1", "1", digest), false},
        {"body dns of wrong type",
         recordText(owner, QStringLiteral("\"{\\\"outbounds\\\":[],\\\"dns\\\":5}\""), "1", "1", digest), false},
        {"body object", recordText(owner, QStringLiteral("{\"outbounds\":[]}"), "1", "1", digest), false},
        {"owner number", recordText(QStringLiteral("5"), body, "1", "1", digest), false},
        {"not JSON", QStringLiteral("not json"), false},
        {"array", QStringLiteral("[]"), false},
        {"empty object", QStringLiteral("{}"), false},
        {"deep", deep, false},
        {"empty text", QString(), false},
        {"missing hours", QStringLiteral("{\"owner\":%1,\"body\":%2,\"fetched_at\":1,\"config_sha256\":%3}")
                              .arg(owner, body, digest),
         false},
    };
    // Each refusal is an empty optional and not an exception, so a damaged or foreign entry can be
    // treated like a missing one.
    for (const auto &c : cases) EXPECT_EQ(ProfileCacheRecord::decode(c.text, kLink).has_value(), c.accepted) << c.what;

    // An invalid link never raises.
    EXPECT_FALSE(ProfileCacheRecord::decode(text("1", "1"), QStringLiteral("short")));
}

}  // namespace
}  // namespace qorv

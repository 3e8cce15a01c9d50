// The pure rules around the subscription endpoint, and the keys derived from a link.
#include <gtest/gtest.h>

#include "app/connection/records/storage_keys.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/connection_report.h"
#include "app/connection/service/profile_fetch.h"
#include "app/connection/service/refresh_policy.h"
#include "base/digest.h"
#include "engine/encodable_value.h"
#include "connection/qstring_printer.h"
#include "connection_net/net_test_support.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

// The last path segment is the token; the tests below also use it alone and with a query added,
// and expect the same identity.
const QString kLink = QStringLiteral("https://sub.qorv.example/api/v1/sub/AbCdEfGhIjKlMnOp0123");
// A small profile that still builds, which the saved-reply tests need because a profile that does
// not build is refused.
const QString kProfile = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");

TEST(RefreshPolicy, IntervalHeader) {
    // Whole hours from 1 to 168 are taken, after trimming blanks and with leading zeros allowed.
    // Everything else, signs, fractions, lists and numbers too large to hold included, falls back
    // to 12 hours and is not clamped: 169 gives 12, not 168.
    const std::vector<std::pair<std::optional<QString>, std::chrono::hours>> cases = {
        {QStringLiteral(" 24 "), 24h},  {QStringLiteral("1"), 1h},          {QStringLiteral("168"), 168h},
        {QStringLiteral("0024"), 24h},  {QStringLiteral("0"), 12h},         {QStringLiteral("169"), 12h},
        {QStringLiteral("-5"), 12h},    {QStringLiteral("+5"), 12h},        {QStringLiteral("12.5"), 12h},
        {QStringLiteral("24, 12"), 12h}, {QStringLiteral(""), 12h},         {std::nullopt, 12h},
        {QStringLiteral("99999999999999999999999"), 12h}, {QStringLiteral("\xd9\xa2\xd9\xa4"), 12h},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value.value_or("<none>").toStdString());
        EXPECT_EQ(profileUpdateIntervalFromHeader(value), expected);
    }
}

TEST(RefreshPolicy, RetryDelays) {
    // Failures 1 to 4 wait 1, 5, 15 and 60 minutes, and later ones stay at 60. Zero or less means
    // no failure, hence the ordinary 12 hours. INT32_MAX shows that a large count neither
    // overflows nor runs past the table.
    const std::vector<std::pair<int, std::chrono::milliseconds>> cases = {
        {-3, 12h}, {0, 12h}, {1, 60s}, {2, 300s}, {3, 900s}, {4, 3600s}, {9, 3600s}, {INT32_MAX, 3600s}};
    for (const auto &[n, expected] : cases) EXPECT_EQ(profileRetryDelay(n), expected) << n;
}

TEST(RefreshPolicy, StalenessBoundary) {
    const WallTime ten = wallTimeFromMs(1'700'000'000'000);
    // A profile that was never fetched is stale whatever the interval.
    EXPECT_TRUE(profileIsStale(std::nullopt, ten, 2h));
    // The boundary belongs to the stale side: at exactly 2 h it is stale, and 1 ms earlier it is
    // not.
    EXPECT_TRUE(profileIsStale(ten, ten + 2h, 2h));
    EXPECT_FALSE(profileIsStale(ten, ten + 2h - 1s, 2h));
    EXPECT_FALSE(profileIsStale(ten, ten + 2h - 1ms, 2h));
    EXPECT_TRUE(profileIsStale(ten, ten + 3h, 2h));
    EXPECT_FALSE(profileIsStale(ten, ten - 1h, 2h));  // clock went back: not stale
}

TEST(RefreshPolicy, RefreshAction) {
    const QString config = QStringLiteral("{\"a\":1}");
    EXPECT_EQ(profileRefreshAction(config, std::nullopt), ProfileRefreshAction::reconnect);
    // An optional that holds a null string is treated like an empty optional: no known hash, so
    // reconnect.
    EXPECT_EQ(profileRefreshAction(config, QString()), ProfileRefreshAction::reconnect);
    EXPECT_EQ(profileRefreshAction(config, profileSha256(config)), ProfileRefreshAction::confirm);
    // The hash is compared with case, so the same digest in capitals does not count as a match and
    // leads to a reconnect.
    EXPECT_EQ(profileRefreshAction(config, profileSha256(config).toUpper()), ProfileRefreshAction::reconnect);
    EXPECT_EQ(profileRefreshAction(config, profileSha256(QStringLiteral("{}"))), ProfileRefreshAction::reconnect);
}

TEST(RefreshPolicy, ActionUris) {
    // The part is appended to the path once query and fragment are gone. A trailing slash is not
    // doubled, an explicit port stays even when it is 443, user info stays, and the escaped slash
    // in a%2Fb must not become a real one.
    const struct {
        QString profile;
        QString part;
        QString expected;
    } cases[] = {
        {"https://sub.qorv.example/api/v1/sub/tok?fmt=singbox#x", "applied", "https://sub.qorv.example/api/v1/sub/tok/applied"},
        {"https://sub.qorv.example:8443/api/v1/sub/tok/?fmt=singbox", "probe/ticket",
         "https://sub.qorv.example:8443/api/v1/sub/tok/probe/ticket"},
        {"https://sub.qorv.example:443/api/v1/sub/a%2Fb?fmt=singbox", "probe", "https://sub.qorv.example:443/api/v1/sub/a%2Fb/probe"},
        {"https://u:p@sub.qorv.example/x", "windows-connection", "https://u:p@sub.qorv.example/x/windows-connection"},
    };
    for (const auto &c : cases) {
        // Compared in encoded form, so that a change in the escaping shows up as a difference.
        EXPECT_EQ(profileActionUri(QUrl(c.profile), c.part).toString(QUrl::FullyEncoded), c.expected);
    }
    EXPECT_EQ(appliedUri(QUrl("https://h/api/v1/sub/t?fmt=singbox")), QUrl("https://h/api/v1/sub/t/applied"));
    EXPECT_EQ(windowsConnectionUri(QUrl("https://h/api/v1/sub/t?fmt=singbox")),
              QUrl("https://h/api/v1/sub/t/windows-connection"));
}

TEST(RefreshPolicy, DenialNeedsEveryPart) {
    const QStringList builtIn = {QStringLiteral("https://sub.qorv.example")};
    const QUrl url(QStringLiteral("https://sub.qorv.example/api/v1/sub/tok?fmt=singbox"));
    const QString body = QStringLiteral(R"({"detail":"Not Found"})");
    const QString json = QStringLiteral("application/json");
    EXPECT_TRUE(authoritativeProfileDenial(url, 404, json, body, builtIn));
    // The media type is compared without regard to case, and blanks or parameters after it do not
    // matter.
    EXPECT_TRUE(authoritativeProfileDenial(url, 404, QStringLiteral("Application/JSON ; charset=utf-8"), body, builtIn));
    // The body is judged as JSON and not as text, so its spacing may differ.
    EXPECT_TRUE(authoritativeProfileDenial(url, 404, json, QStringLiteral(" { \"detail\" : \"Not Found\" } "), builtIn));
    EXPECT_FALSE(authoritativeProfileDenial(url, 404, std::nullopt, body, builtIn));
    EXPECT_FALSE(authoritativeProfileDenial(url, 404, QStringLiteral("application/problem+json"), body, builtIn));
    EXPECT_FALSE(authoritativeProfileDenial(url, 410, json, body, builtIn));
    EXPECT_FALSE(authoritativeProfileDenial(url, 404, json, QStringLiteral("Not Found"), builtIn));
    // The detail must be that very string, and the only key: a list holding the text, or a second
    // key beside it, is no denial.
    EXPECT_FALSE(authoritativeProfileDenial(url, 404, json, QStringLiteral(R"({"detail":["Not Found"]})"), builtIn));
    EXPECT_FALSE(authoritativeProfileDenial(url, 404, json, QStringLiteral(R"({"detail":"Not Found","x":1})"), builtIn));
    // This http origin is on the list passed in, so only the scheme can be what refuses it.
    EXPECT_FALSE(authoritativeProfileDenial(QUrl("http://sub.qorv.example/api/v1/sub/tok"), 404, json, body,
                                            {QStringLiteral("http://sub.qorv.example")}));
    // The path has to match by whole segments: "subx" begins with "sub" but is another path.
    EXPECT_FALSE(authoritativeProfileDenial(QUrl("https://sub.qorv.example/api/v1/subx/tok"), 404, json, body, builtIn));
    EXPECT_FALSE(authoritativeProfileDenial(QUrl("https://other.example/api/v1/sub/tok"), 404, json, body, builtIn));
}

TEST(SupportKeys, QueueAndReportKeysFollowTheIdentity) {
    const QString identity = subscriptionIdentity(kLink);
    // The key is a prefix and the SHA-256 of the identity, so the token itself does not appear in
    // the name under which things are stored.
    const QString expected = QStringLiteral("support_queue_v2_") + QString::fromLatin1(sha256Hex(identity));
    EXPECT_EQ(supportQueueStorageKey(kLink), expected);
    EXPECT_EQ(supportQueueStorageKey(kLink + QStringLiteral("?fmt=clash")), expected);  // same link, other form
    EXPECT_EQ(supportQueueStorageKey(QStringLiteral("AbCdEfGhIjKlMnOp0123")), expected);  // bare token
    // Built on the queue key, so both follow the same identity and cannot drift apart between
    // forms of one link.
    EXPECT_EQ(connectionReportKey(kLink), expected + QStringLiteral("-windows-connection"));
    try {
        // An invalid link has to throw; a key made from it would belong to no subscription.
        supportQueueStorageKey(QStringLiteral("not a link"));
        ADD_FAILURE() << "an invalid link made a key";
    } catch (const SubscriptionError &e) {
        EXPECT_EQ(e.problem(), SubscriptionProblem::invalidLink);
    }
}

// A reply that passes every test; each case breaks one.
engine::EncodableMap savedReply(const QString &link, const QString &raw, std::int64_t fetchedAtMs) {
    engine::EncodableMap map;
    map.set("savedOnly", true);
    map.set("accepted", false);
    map.set("nativeOwned", false);
    map.set("revoked", false);
    // Owner and url are both derived from the link but are checked separately, so the cases below
    // can falsify one while the other still fits.
    map.set("owner", ProfileCacheRecord::ownerOf(link).toStdString());
    map.set("url", subscriptionIdentity(link).toStdString());
    map.set("rawProfile", raw.toStdString());
    // Has to be the hash of the very text in rawProfile; an edit to one without the other is
    // refused as a mismatch.
    map.set("profileSha256", profileSha256(raw).toStdString());
    map.set("fetchedAtMs", fetchedAtMs);
    map.set("intervalHours", std::int32_t(6));
    return map;
}

// The service's reply as the core client hands it over: read into the typed state first, so the
// cases of the wrong kind below go through the same reader as the app's.
std::optional<DownloadedProfile> nativeSavedProfile(const std::optional<engine::EncodableMap> &reply,
                                                    const QString &link, Clock &clock) {
    // The call is qualified because this helper has the same name; qorv:: reaches the function
    // under test and not the helper itself.
    if (!reply) return qorv::nativeSavedProfile(std::nullopt, link, clock);
    return qorv::nativeSavedProfile(NativeRefreshState::fromMap(*reply), link, clock);
}

TEST(NativeSavedProfile, TakenOnlyWhenEveryTestHolds) {
    VirtualClock clock;
    // All fetch times below are offsets from this one reading. Up to 300 s ahead is taken, which
    // leaves room for clocks that differ a little, and 301 s is refused.
    const std::int64_t now = clock.nowMs();
    const QString otherLink = QStringLiteral("https://sub.qorv.example/api/v1/sub/ZZZZZZZZZZZZZZZZZZZZ");

    // The given link has a query that the reply's url lacks; they match because identities are
    // compared, not texts.
    const auto good = nativeSavedProfile(savedReply(kLink, kProfile, now - 1000), kLink + "?fmt=x", clock);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->subscription(), kLink + "?fmt=x");  // the given link, not the reply's url
    EXPECT_EQ(good->rawProfile(), kProfile);
    EXPECT_EQ(msSinceEpoch(good->fetchedAt()), now - 1000);
    EXPECT_EQ(good->refreshInterval(), 6h);

    using Edit = std::function<void(engine::EncodableMap &)>;
    // Each edit breaks one condition of a reply that would pass. Missing, null and wrongly typed
    // values are refused like wrong ones, so a flag given as the text "true" does not count, nor
    // does a whole number stored as a real.
    const std::vector<std::pair<const char *, Edit>> refused = {
        {"savedOnly false", [](auto &m) { m.set("savedOnly", false); }},
        {"savedOnly text", [](auto &m) { m.set("savedOnly", "true"); }},
        {"accepted missing", [](auto &m) { m.erase("accepted"); }},
        {"accepted true", [](auto &m) { m.set("accepted", true); }},
        {"nativeOwned missing", [](auto &m) { m.erase("nativeOwned"); }},
        {"nativeOwned null", [](auto &m) { m.set("nativeOwned", engine::EncodableValue()); }},
        {"revoked true", [](auto &m) { m.set("revoked", true); }},
        {"owner of another link", [&](auto &m) { m.set("owner", ProfileCacheRecord::ownerOf(otherLink).toStdString()); }},
        {"identity of another link", [&](auto &m) { m.set("url", subscriptionIdentity(otherLink).toStdString()); }},
        {"url not a link", [](auto &m) { m.set("url", "nonsense"); }},
        {"hash mismatch", [](auto &m) { m.set("profileSha256", profileSha256("{}").toStdString()); }},
        {"rawProfile missing", [](auto &m) { m.erase("rawProfile"); }},
        {"fetched 301 s ahead", [&](auto &m) { m.set("fetchedAtMs", now + 301'000); }},
        {"fetched at 0", [](auto &m) { m.set("fetchedAtMs", std::int64_t(0)); }},
        {"fetchedAtMs real", [&](auto &m) { m.set("fetchedAtMs", double(now - 1000)); }},
        {"interval 0", [](auto &m) { m.set("intervalHours", std::int32_t(0)); }},
        {"interval 169", [](auto &m) { m.set("intervalHours", std::int64_t(169)); }},
        {"interval real", [](auto &m) { m.set("intervalHours", 6.0); }},
        {"profile does not build", [](auto &m) {
             // The hash is replaced along with the profile; otherwise the mismatch would refuse
             // the reply first and the build would never be tried.
             m.set("rawProfile", "[1]");
             m.set("profileSha256", profileSha256("[1]").toStdString());
         }},
    };
    for (const auto &[label, edit] : refused) {
        SCOPED_TRACE(label);
        // Built anew for each case, so that no edit carries over into the next.
        engine::EncodableMap reply = savedReply(kLink, kProfile, now - 1000);
        edit(reply);
        EXPECT_FALSE(nativeSavedProfile(reply, kLink, clock));
    }
    // The limits themselves are taken.
    EXPECT_TRUE(nativeSavedProfile(savedReply(kLink, kProfile, now + 300'000), kLink, clock));
    // A missing revoked is accepted, unlike a missing accepted or nativeOwned; only an explicit
    // true was refused above.
    engine::EncodableMap noRevoked = savedReply(kLink, kProfile, now);
    noRevoked.erase("revoked");
    EXPECT_TRUE(nativeSavedProfile(noRevoked, kLink, clock));
    EXPECT_FALSE(qorv::nativeSavedProfile(std::nullopt, kLink, clock));
    // An invalid link of the caller's own gives no profile here, and no exception as the storage
    // keys do.
    EXPECT_FALSE(nativeSavedProfile(savedReply(kLink, kProfile, now), QStringLiteral("not a link"), clock));
}

// Returns a null value for a missing key, so absent and null look alike to the caller. The check
// of the key list is what proves that a null entry is really in the map. The reference is valid
// only as long as the map.
const engine::EncodableValue &at(const engine::EncodableMap &map, const std::string &key) {
    static const engine::EncodableValue missing;
    const engine::EncodableValue *value = map.find(key);
    return value ? *value : missing;
}

TEST(NativeRefreshMetadata, ExactKeysInOrder) {
    auto store = std::make_shared<test::FakeSecureStore>();
    store->set("install-id", "abcdefghijk");
    RefreshMetadataOptions options;
    options.context = test::contextWith(store);
    // The second argument is a comma-separated list; it comes back below as the two entries of
    // allowedOrigins, in the same order.
    options.settings = AccessLinkSettings::make("sub.qorv.example", "https://sub.qorv.example,https://panel.qorv.example");

    // The odd values are chosen to show rounding: the 999 ms must survive in fetchedAtMs, while 90
    // minutes become 1 whole hour.
    const DownloadedProfile profile(wallTimeFromMs(1'700'000'000'999), kProfile, kLink + "?fmt=singbox", 90min);
    const engine::EncodableMap map = test::runTask(nativeRefreshMetadata(profile, std::nullopt, options)).toMap();
    std::vector<std::string> keys;
    for (const auto &[key, value] : map) keys.push_back(*key.getIf<std::string>());
    // The comparison is with a vector, so an extra, missing or moved key fails the test.
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "installId", "userAgent", "preferredCountry", "rawProfile",
                                              "fetchedAtMs", "intervalHours", "allowedOrigins"}));
    // The identity is sent, not the link as stored: ?fmt=singbox is gone.
    EXPECT_EQ(*at(map, "url").getIf<std::string>(), "https://sub.qorv.example/api/v1/sub/AbCdEfGhIjKlMnOp0123");
    EXPECT_EQ(*at(map, "installId").getIf<std::string>(), "abcdefghijk");
    EXPECT_EQ(*at(map, "userAgent").getIf<std::string>(), test::kUserAgent.toStdString());
    // Without a preferred country the entry stays in the map with a null value and is not left
    // out.
    EXPECT_TRUE(at(map, "preferredCountry").isNull());
    EXPECT_EQ(*at(map, "rawProfile").getIf<std::string>(), kProfile.toStdString());
    EXPECT_EQ(*at(map, "fetchedAtMs").getIf<std::int64_t>(), 1'700'000'000'999);
    EXPECT_EQ(*at(map, "intervalHours").getIf<std::int64_t>(), 1);  // truncated
    EXPECT_EQ(at(map, "allowedOrigins"),
              engine::EncodableValue(engine::EncodableList{"https://sub.qorv.example", "https://panel.qorv.example"}));

    const auto withCountry = test::runTask(nativeRefreshMetadata(profile, QStringLiteral("DE"), options)).toMap();
    EXPECT_EQ(*at(withCountry, "preferredCountry").getIf<std::string>(), "DE");

    // A link elsewhere is never handed to the service to fetch with our install id.
    const DownloadedProfile foreign(wallTimeFromMs(1), kProfile, QStringLiteral("https://evil.example/api/v1/sub/AbCdEfGhIjKlMnOp0123"), 12h);
    try {
        // Path and token are those of a valid link, so only the host can be the reason for the
        // refusal.
        test::runTask(nativeRefreshMetadata(foreign, std::nullopt, options));
        ADD_FAILURE() << "a foreign link was accepted";
    } catch (const SubscriptionError &e) {
        EXPECT_EQ(e.problem(), SubscriptionProblem::invalidLink);
    }
}

}  // namespace
}  // namespace qorv

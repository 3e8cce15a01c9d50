// Profile download and confirmation against the loopback HTTPS fixture.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "app/connection/service/profile_fetch.h"
#include "app/platform/http_client.h"
#include "base/json.h"
#include "connection/qstring_printer.h"
#include "connection_net/net_test_support.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;

// Serves both as the downloaded profile and as the text whose hash is confirmed.
const QByteArray kProfileBody = R"({"outbounds":[{"type":"direct","tag":"direct"}]})";
// The one reply body that can mean revoked. The tests change single details of it to show that
// nothing close to it counts.
const QByteArray kDenial = R"({"detail":"Not Found"})";

// The store starts empty, so a test sees whether a call created an install id. Tests that need a
// known id set it themselves.
class ProfileFetchTest : public ::testing::Test {
protected:
    // allowedOrigins is left unset, so the fixture is accepted through the built-in list alone.
    // Tests that need the two lists to differ change them afterwards.
    ProfileRequestOptions options(const HttpsServer &server) const {
        ProfileRequestOptions o;
        o.context = test::contextWith(store);
        o.builtInOrigins = {server.origin()};
        return o;
    }

    // The SubscriptionError of a failed call; any other outcome fails the test.
    template <typename T>
    SubscriptionError subscriptionFailure(Task<T> task) {
        // ADD_FAILURE records the failure but does not stop the test, and a value has to be
        // returned. The invalidLink handed back is only a filler: the test has failed already,
        // even where the caller expects that very problem.
        try {
            test::runTask(std::move(task));
        } catch (const SubscriptionError &e) {
            return e;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "other error: " << e.what();
            return SubscriptionError(SubscriptionProblem::invalidLink);
        }
        ADD_FAILURE() << "the call succeeded";
        return SubscriptionError(SubscriptionProblem::invalidLink);
    }

    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>();
};

// Covers the whole good path: the headers sent, the id created on the way, and the refresh
// interval read from the reply.
TEST_F(ProfileFetchTest, DownloadsWithIdentityHeadersAndReadsTheInterval) {
    HttpsServer server;
    ScriptedResponse reply = ScriptedResponse::text(200, kProfileBody, "application/json");
    // The blanks around the number must be ignored; the value is in hours.
    reply.headers.emplace_back("profile-update-interval", " 24 ");
    server.route(test::profilePath(), reply);

    const ProfileResponse response = test::runTask(fetchProfile(test::profileUrlOn(server), options(server)));
    EXPECT_EQ(response.body, QString::fromUtf8(kProfileBody));
    EXPECT_EQ(response.refreshInterval, 24h);

    // The install id was made on first use and sent.
    const auto install = store->value("install-id");
    ASSERT_TRUE(install);
    // The id has eleven characters, like the one other tests preset.
    EXPECT_EQ(install->size(), 11);
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, test::profilePath());
    // The link from linkOn has no query, so the format parameter is added on the way from link to
    // request.
    EXPECT_EQ(request.query, "fmt=singbox");
    EXPECT_EQ(request.header("user-agent").value_or(""), test::kUserAgent);
    // The id sent must be the id stored, otherwise the next request would go out under another
    // one.
    EXPECT_EQ(request.header("x-qorv-install").value_or(""), install->toLatin1());

    // Without the header: the default interval; repeated headers are not a number.
    server.route(test::profilePath(), ScriptedResponse::text(200, kProfileBody, "application/json"));
    EXPECT_EQ(test::runTask(fetchProfile(test::profileUrlOn(server), options(server))).refreshInterval, 12h);
    ScriptedResponse twice = ScriptedResponse::text(200, kProfileBody, "application/json");
    // Qt joins repeated headers into one value, here "24, 12", which does not parse, so the
    // default of 12 hours applies instead of the first number.
    twice.headers = {{"profile-update-interval", "24"}, {"profile-update-interval", "12"}};
    server.route(test::profilePath(), twice);
    EXPECT_EQ(test::runTask(fetchProfile(test::profileUrlOn(server), options(server))).refreshInterval, 12h);
}

// A 404 means revoked only if everything fits: JSON content type, a body with exactly the one
// member, a path below /api/v1/sub/ and a built-in origin. If one of these is missing, it is an
// ordinary status error with code 404.
TEST_F(ProfileFetchTest, OnlyTheServicesExactDenialRevokes) {
    struct Case {
        const char *label;
        QByteArray contentType;
        QByteArray body;
        QString linkPath;  // where the link's token sits
        // False moves the fixture's origin from the built-in list to the caller's list: the
        // download is still allowed, but the denial no longer counts as the service's own.
        bool onBuiltInOrigin;
        bool revoked;
    };
    const QString sub = QStringLiteral("/api/v1/sub/");
    // Parameters after the content type do no harm, but an additional member, different letter
    // case or another path each turn the same 404 into a plain status.
    const std::vector<Case> cases = {
        {"exact", "application/json", kDenial, sub, true, true},
        {"with charset", "application/json; charset=utf-8", kDenial, sub, true, true},
        {"second member", "application/json", R"({"detail":"Not Found","code":1})", sub, true, false},
        {"plain text", "text/plain", kDenial, sub, true, false},
        {"lower-case detail", "application/json", R"({"detail":"not found"})", sub, true, false},
        {"not JSON", "application/json", "Not Found", sub, true, false},
        {"path outside the profile API", "application/json", kDenial, QStringLiteral("/p/sub/"), true, false},
        {"origin only in the caller's list", "application/json", kDenial, sub, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HttpsServer server;
        const QString link = server.origin() + c.linkPath + test::kToken;
        // The route below is taken from this URL, so the row with the other path is also answered
        // by its prepared reply and not by a missing route.
        const QUrl url = subscriptionUri(link, test::settingsFor(server));
        server.route(url.path(), ScriptedResponse::text(404, c.body, c.contentType));
        ProfileRequestOptions o = options(server);
        // Both lists have to change. Without the entry in allowedOrigins the call would end with
        // invalidLink before connecting, and the 404 would never be seen.
        if (!c.onBuiltInOrigin) {
            o.builtInOrigins = {QStringLiteral("https://sub.qorv.example")};
            o.allowedOrigins = QStringList{server.origin()};
        }
        const SubscriptionError e = subscriptionFailure(fetchProfile(url, o));
        if (c.revoked) {
            EXPECT_EQ(e.problem(), SubscriptionProblem::revoked);
        } else {
            EXPECT_EQ(e.problem(), SubscriptionProblem::status);
            EXPECT_EQ(e.statusCode(), 404);
        }
    }
}

// A redirect is reported as the status it is and never followed, so neither the token in the path
// nor the install id reaches the other host.
TEST_F(ProfileFetchTest, RedirectIsAStatusAndTheOtherHostSeesNothing) {
    HttpsServer server;
    HttpsServer elsewhere;
    elsewhere.route(test::profilePath(), ScriptedResponse::text(200, kProfileBody, "application/json"));
    server.route(test::profilePath(), ScriptedResponse::redirect(
                                          301, elsewhere.url(QString::fromLatin1(test::profilePath())).toEncoded()));
    ProfileRequestOptions o = options(server);
    // The target's origin is allowed and would serve a valid profile. The origin check therefore
    // cannot be what stops the call.
    o.allowedOrigins = QStringList{server.origin(), elsewhere.origin()};
    const SubscriptionError e = subscriptionFailure(fetchProfile(test::profileUrlOn(server), o));
    EXPECT_EQ(e.problem(), SubscriptionProblem::status);
    EXPECT_EQ(e.statusCode(), 301);
    // Counting connections also rules out a handshake without a request.
    EXPECT_EQ(elsewhere.connectionCount(), 0);

    server.route(test::profilePath(), ScriptedResponse::text(500, "oops"));
    EXPECT_EQ(subscriptionFailure(fetchProfile(test::profileUrlOn(server), o)).statusCode(), 500);
}

// Whatever breaks the transport, before the head or in the middle of the body, must come out as
// the single problem network.
TEST_F(ProfileFetchTest, TransportFailuresAreNetwork) {
    ScriptedResponse noHead;
    noHead.neverRespond = true;
    ScriptedResponse stalledBody = ScriptedResponse::text(200, QByteArray(4000, 'x'), "application/json");
    // The head promises 4,000 bytes but only 100 arrive and the connection stays open, so only the
    // inactivity limit can end the read.
    stalledBody.stallAfterBodyBytes = 100;
    // Here the connection breaks after 100 bytes. Despite the status 200, the partial body must
    // not be handed on as a profile.
    ScriptedResponse cutBody = ScriptedResponse::text(200, QByteArray(4000, 'x'), "application/json");
    cutBody.closeAfterBodyBytes = 100;
    cutBody.closeAbruptly = true;
    struct Case {
        const char *label;
        HttpsServer::Mode mode;
        // Empty where no reply is ever reached: the silent server never gets to HTTP, and the
        // refused case goes to another port.
        std::optional<ScriptedResponse> reply;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"no TLS", HttpsServer::Mode::silent, std::nullopt, false},
        {"no head", HttpsServer::Mode::https, noHead, false},
        {"stalled body", HttpsServer::Mode::https, stalledBody, false},
        {"body cut off", HttpsServer::Mode::https, cutBody, false},
        {"untrusted certificate", HttpsServer::Mode::untrustedHttps, ScriptedResponse::text(200, kProfileBody), false},
        {"refused", HttpsServer::Mode::https, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HttpsServer server(c.mode);
        if (c.reply) server.route(test::profilePath(), *c.reply);
        QString link = test::linkOn(server);
        AccessLinkSettings settings = test::settingsFor(server);
        // The link points to a port where nobody listens. That origin must be allowed as well,
        // otherwise the result would be invalidLink and no connection would be tried.
        if (c.refused) {
            const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(HttpsServer::closedPort());
            link = origin + QStringLiteral("/api/v1/sub/") + test::kToken;
            settings.allowedOrigins = {origin};
        }
        ProfileRequestOptions o = options(server);
        o.builtInOrigins = settings.allowedOrigins;
        // Each limit ends one of the waiting cases: connect the silent server, head the missing
        // reply, bodyInactivity the stalled body. The remaining cases fail without a limit.
        o.limits.connect = 300ms;
        o.limits.head = 300ms;
        o.limits.bodyInactivity = 300ms;
        EXPECT_EQ(subscriptionFailure(fetchProfile(subscriptionUri(link, settings), o)).problem(),
                  SubscriptionProblem::network);
    }
}

// A reply over the size limit was delivered properly but cannot be used, so it is notProfile and
// not network.
TEST_F(ProfileFetchTest, OversizedBodyIsNotAProfile) {
    HttpsServer server;
    ProfileRequestOptions o = options(server);
    o.limits.maxBodyBytes = 1000;
    // One byte over the limit of 1,000. This reply announces its length, so the excess is known
    // before the body is read.
    ScriptedResponse declared = ScriptedResponse::text(200, QByteArray(1001, 'x'), "application/json");
    ScriptedResponse chunked = declared;
    // Without an announced length the excess shows only while reading: three pieces of 300 make
    // 900 bytes, and the last 101 bring it to 1,001.
    chunked.framing = ScriptedResponse::Framing::chunked;
    chunked.pieceSize = 300;
    for (const ScriptedResponse &reply : {declared, chunked}) {
        server.route(test::profilePath(), reply);
        EXPECT_EQ(subscriptionFailure(fetchProfile(test::profileUrlOn(server), o)).problem(),
                  SubscriptionProblem::notProfile);
    }
    // Ties the limits' default to the named constant, so the two cannot drift apart.
    EXPECT_EQ(kDefaultMaxBodyBytes, ProfileHttpLimits().maxBodyBytes);
}

TEST_F(ProfileFetchTest, MalformedUtf8IsNotASubscriptionError) {
    HttpsServer server;
    // The byte C3 opens a two-byte sequence, but 28 cannot continue it. Apart from that the reply
    // is an ordinary 200 with JSON.
    server.route(test::profilePath(), ScriptedResponse::text(200, "{\"a\":\"\xc3\x28\"}", "application/json"));
    // The helper subscriptionFailure does not fit here: the expected HttpError is exactly what it
    // would report as a failure.
    try {
        test::runTask(fetchProfile(test::profileUrlOn(server), options(server)));
        ADD_FAILURE() << "malformed UTF-8 was accepted";
    } catch (const SubscriptionError &) {
        ADD_FAILURE() << "malformed UTF-8 must not look like a network failure (no cache fallback)";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::badUtf8);
    }
}

// The origin check comes before both storage and network. A refused URL must cause no connection
// and no store call, for the download as well as for the confirmation.
TEST_F(ProfileFetchTest, RefusesOtherOriginsBeforeConnecting) {
    HttpsServer server;
    server.route(test::profilePath(), ScriptedResponse::text(200, kProfileBody));
    ProfileRequestOptions o = options(server);
    o.builtInOrigins = {QStringLiteral("https://sub.qorv.example")};
    // The fixture has a valid profile ready, so only the origin check can make this call fail.
    EXPECT_EQ(subscriptionFailure(fetchProfile(test::profileUrlOn(server), o)).problem(),
              SubscriptionProblem::invalidLink);
    EXPECT_EQ(subscriptionFailure(confirmProfile(test::profileUrlOn(server), "{}", o)).problem(),
              SubscriptionProblem::invalidLink);
    // The caller's list widens the download only, never the confirmation.
    o.allowedOrigins = QStringList{server.origin()};
    EXPECT_EQ(subscriptionFailure(confirmProfile(test::profileUrlOn(server), "{}", o)).problem(),
              SubscriptionProblem::invalidLink);
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(store->calls().empty());  // not even an install id was made
}

// The confirmation posts the hash of the applied profile. A 204 is its only success, and the other
// statuses tried here are errors.
TEST_F(ProfileFetchTest, ConfirmationSucceedsOnlyWith204) {
    HttpsServer server;
    // The confirmation is given the same URL as the download, but goes to this longer path and
    // drops the query.
    const QByteArray applied = test::profilePath() + "/applied";
    const QString raw = QString::fromUtf8(kProfileBody);
    store->set("install-id", "abcdefghijk");

    server.route(applied, ScriptedResponse::empty(204));
    test::runTask(confirmProfile(test::profileUrlOn(server), raw, options(server)));
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, applied);
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.header("content-type").value_or(""), "application/json");
    EXPECT_EQ(request.header("user-agent").value_or(""), test::kUserAgent);
    EXPECT_EQ(request.header("x-qorv-install").value_or(""), "abcdefghijk");
    // The hash is taken over the profile text as it was received, so callers must pass the raw
    // body and not JSON they have formatted again.
    EXPECT_EQ(request.body, "{\"sha256\":\"" + profileSha256(raw).toLatin1() + "\"}");

    // Even a 200 is an error here. The 404 carries an empty object rather than the exact denial,
    // so it remains a plain status.
    for (int status : {200, 409, 404}) {
        server.route(applied, ScriptedResponse::text(status, "{}", "application/json"));
        const SubscriptionError e = subscriptionFailure(confirmProfile(test::profileUrlOn(server), raw, options(server)));
        EXPECT_EQ(e.problem(), SubscriptionProblem::status) << status;
        EXPECT_EQ(e.statusCode(), status);
    }
    // The same 404 with the exact denial as its body means revoked, by the rule that also applies
    // to downloads.
    server.route(applied, ScriptedResponse::text(404, kDenial, "application/json"));
    EXPECT_EQ(subscriptionFailure(confirmProfile(test::profileUrlOn(server), raw, options(server))).problem(),
              SubscriptionProblem::revoked);

    // A reply body that stops flowing does not hold the confirmation forever.
    ScriptedResponse stalled = ScriptedResponse::text(409, QByteArray(4000, 'x'));
    stalled.stallAfterBodyBytes = 10;
    server.route(applied, stalled);
    ProfileRequestOptions o = options(server);
    o.limits.bodyInactivity = 300ms;
    // The head already says 409, yet the result is network: the reply's body has to arrive before
    // its status is judged.
    EXPECT_EQ(subscriptionFailure(confirmProfile(test::profileUrlOn(server), raw, o)).problem(),
              SubscriptionProblem::network);
}

// Ownership decides who closes: a call without a client makes its own and ends it, while a client
// passed in is used and left open for its owner.
TEST_F(ProfileFetchTest, GivenClientStaysOpenOwnClientIsClosed) {
    HttpsServer server;
    server.route(test::profilePath(), ScriptedResponse::text(200, kProfileBody, "application/json"));
    ProfileRequestOptions o = options(server);
    test::runTask(fetchProfile(test::profileUrlOn(server), o));
    test::runTask(fetchProfile(test::profileUrlOn(server), o));
    EXPECT_EQ(server.connectionCount(), 2);  // each call closed its own client

    // Resets the counts, so the numbers below belong to the shared client alone.
    server.clearLog();
    QNetworkAccessManager client;
    // Only the pointer is passed, so the client must outlive the calls that use it. Both fetches
    // finish inside runTask, before the local goes out of scope.
    o.client = &client;
    test::runTask(fetchProfile(test::profileUrlOn(server), o));
    test::runTask(fetchProfile(test::profileUrlOn(server), o));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.connectionCount(), 1);  // the caller's client kept its connection
}

}  // namespace
}  // namespace qorv

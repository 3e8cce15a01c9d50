// The HTTP helper against the scripted loopback server: statuses, limits, caps, TLS and texts.
#include <gtest/gtest.h>

#include <set>

#include <QNetworkAccessManager>

#include "app/platform/http_client.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;

// Generous limits for the steps a test is not about, so a slow sanitizer build never trips them.
HttpRequest requestTo(const HttpsServer &server, const QString &pathAndQuery) {
    HttpRequest r;
    r.url = server.url(pathAndQuery);
    // Without the test CA the handshake with the loopback server fails, as
    // CertificatesAreAlwaysChecked shows.
    r.extraCaCertificates = test::testCaCertificates();
    r.connectTimeout = 10s;
    r.headTimeout = 10s;
    r.deadline = 20s;
    return r;
}

// Runs the call to its end. An HttpError is not caught here, so it leaves the test body and fails
// the test.
HttpResponse get(HttpRequest r) { return test::runTask(httpRequest(std::move(r))); }

// The counterpart of get() for calls that must fail: it hands back the HttpError for inspection.
// Exceptions of other types pass through and fail the test by themselves.
HttpError failureOf(HttpRequest r) {
    try {
        test::runTask(httpRequest(std::move(r)));
    } catch (const HttpError &e) {
        return e;
    }
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and a placeholder error is returned for the caller's checks to run on.
    ADD_FAILURE() << "the request succeeded";
    return HttpError(HttpFailure::otherNetwork);
}

TEST(HttpClient, ReturnsStatusHeadersAndBodyAndSendsTheRequestAsGiven) {
    HttpsServer server;
    ScriptedResponse reply = ScriptedResponse::text(200, "{\"a\":1}", "application/json; charset=utf-8");
    reply.headers.emplace_back("profile-update-interval", " 24 ");
    // The route is registered without the query. The request below adds "?fmt=singbox", and the
    // server logs path and query apart.
    server.route("/api/v1/sub/tok", reply);

    HttpRequest r = requestTo(server, "/api/v1/sub/tok?fmt=singbox");
    r.headers = {{"user-agent", "QORVClient/0.1.58 (Linux)"}, {"X-QORV-Install", "abcdefghijk"}};
    const HttpResponse response = get(r);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"a\":1}");
    // A small body holds little more than itself, not the read buffer's size.
    EXPECT_LT(response.body.capacity(), 4096);
    EXPECT_EQ(response.text(), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(response.mediaType(), "application/json");
    // The name is asked for in a different case than the server sent it, so header lookup has to
    // ignore case.
    EXPECT_EQ(response.header("Profile-Update-Interval").value_or("?"), "24");  // Qt trims the value

    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/v1/sub/tok");
    EXPECT_EQ(request.query, "fmt=singbox");
    EXPECT_EQ(request.header("user-agent").value_or(""), "QORVClient/0.1.58 (Linux)");
    EXPECT_EQ(request.header("x-qorv-install").value_or(""), "abcdefghijk");
}

TEST(HttpClient, PostsTheBodyAndReadsChunkedReplies) {
    HttpsServer server;
    ScriptedResponse reply = ScriptedResponse::text(200, "chunked body text", "text/plain");
    reply.framing = ScriptedResponse::Framing::chunked;
    // The 17 bytes go out as four pieces of 4 and one of 1, so the client has to join five chunks
    // without a length to go by.
    reply.pieceSize = 4;
    server.route("/applied", reply);

    HttpRequest r = requestTo(server, "/applied");
    r.method = "POST";
    r.headers = {{"content-type", "application/json"}};
    r.body = "{\"sha256\":\"00\"}";
    EXPECT_EQ(get(r).body, "chunked body text");

    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "{\"sha256\":\"00\"}");
    EXPECT_EQ(request.header("content-type").value_or(""), "application/json");
}

// A 4xx or 5xx reply is a completed exchange: the call returns it with its body and throws
// nothing. Callers therefore have to check the status themselves; HttpError is left for calls that
// could not be completed or were refused by a limit.
TEST(HttpClient, ErrorStatusesAreResultsWithTheirBodies) {
    HttpsServer server;
    server.route("/missing", ScriptedResponse::text(404, "{\"detail\":\"Not Found\"}", "application/json"));
    server.route("/conflict", ScriptedResponse::text(409, "busy"));
    server.route("/broken", ScriptedResponse::text(503, "later"));
    server.route("/none", ScriptedResponse::empty(204));

    const HttpResponse notFound = get(requestTo(server, "/missing"));
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "{\"detail\":\"Not Found\"}");
    EXPECT_EQ(get(requestTo(server, "/conflict")).status, 409);
    EXPECT_EQ(get(requestTo(server, "/broken")).body, "later");
    const HttpResponse none = get(requestTo(server, "/none"));
    EXPECT_EQ(none.status, 204);
    EXPECT_TRUE(none.body.isEmpty());
}

TEST(HttpClient, ARedirectIsAStatusAndItsTargetSeesNothing) {
    HttpsServer server;
    HttpsServer target;
    target.route("/elsewhere", ScriptedResponse::text(200, "followed"));
    server.route("/moved", ScriptedResponse::redirect(301, target.url("/elsewhere").toEncoded()));

    // maxRedirects is left at its default here, which follows nothing: the 301 comes back with its
    // location header for the caller to judge.
    const HttpResponse response = get(requestTo(server, "/moved"));
    EXPECT_EQ(response.status, 301);
    EXPECT_EQ(response.header("location").value_or(""), target.url("/elsewhere").toEncoded());
    EXPECT_EQ(target.requestCount(), 0);
    // Stronger than the request count: the client did not even open a connection to the redirect's
    // target.
    EXPECT_EQ(target.connectionCount(), 0);
}

TEST(HttpClient, RedirectsAreFollowedOnlyAsFarAsAllowed) {
    HttpsServer server;
    HttpsServer target;
    target.route("/end", ScriptedResponse::text(200, "arrived"));
    server.route("/one", ScriptedResponse::redirect(302, target.url("/end").toEncoded()));
    // A chain of hops that never ends: each one names the next, so the test can see how far the
    // client went (Qt may send a request twice over a connection that went away; that is not a hop).
    for (int hop = 0; hop < 6; ++hop)
        server.route(QStringLiteral("/hop%1").arg(hop), ScriptedResponse::redirect(302, "/hop" + QByteArray::number(hop + 1)));

    HttpRequest follow = requestTo(server, "/one");
    // One hop is needed and two are allowed, so the chain ends within the limit. The hop also
    // leads to another server, and response.url names the place of arrival, not the address first
    // asked for.
    follow.maxRedirects = 2;
    const HttpResponse arrived = get(follow);
    EXPECT_EQ(arrived.status, 200);
    EXPECT_EQ(arrived.body, "arrived");
    EXPECT_EQ(arrived.url, target.url("/end"));

    HttpRequest loop = requestTo(server, "/hop0");
    loop.maxRedirects = 3;
    const HttpError error = failureOf(loop);
    EXPECT_EQ(error.failure(), HttpFailure::redirect);
    EXPECT_EQ(error.kind(), HttpErrorKind::protocol);
    // A set, so a request that Qt sent twice counts once. The log was not cleared, which is why
    // "/one" from the first half is expected here as well.
    std::set<QByteArray> paths;
    for (const auto &request : server.requests()) paths.insert(request.path);
    // The first request and three redirects; the fourth is refused, not followed.
    EXPECT_EQ(paths, (std::set<QByteArray>{"/one", "/hop0", "/hop1", "/hop2", "/hop3"}));
}

// Each case shortens one limit to 300ms or 400ms and leaves the ones set by requestTo() at 10s or
// more, so the failure reported tells which timer fired. A new case should keep to that, or two
// timers could race.
TEST(HttpClient, EachLimitEndsTheCallAsANetworkFailure) {
    struct Case {
        const char *name;
        HttpsServer::Mode mode;
        ScriptedResponse script;
        std::function<void(HttpRequest &)> limit;
        HttpFailure expected;
    };
    ScriptedResponse silentHead;
    silentHead.neverRespond = true;
    ScriptedResponse halfHead = ScriptedResponse::text(200, "body");
    // Part of a head must not satisfy the head timeout: it stops counting when the head is
    // complete, not at the first byte.
    halfHead.stallInHeadAfter = 10;
    ScriptedResponse stalledBody = ScriptedResponse::text(200, QByteArray(1000, 'x'));
    stalledBody.stallAfterBodyBytes = 100;
    ScriptedResponse stallAfterHead = ScriptedResponse::text(200, QByteArray(1000, 'x'));
    // Zero means the head arrives and no body byte follows. The inactivity timer therefore has to
    // start with the head; one started by the first body piece would miss this stall.
    stallAfterHead.stallAfterBodyBytes = 0;
    ScriptedResponse slow = ScriptedResponse::text(200, QByteArray(1000, 'x'));
    slow.pieceSize = 100;
    // 1000 bytes in pieces of 100 take about ten steps of 100ms, roughly a second in all. The data
    // keeps moving, so it is the 400ms deadline that has to end the call.
    slow.pieceDelay = 100ms;

    const std::vector<Case> cases = {
        {"accepts and never answers", HttpsServer::Mode::silent, {},
         [](HttpRequest &r) { r.connectTimeout = 300ms; }, HttpFailure::connectTimeout},
        {"never sends a head", HttpsServer::Mode::https, silentHead,
         [](HttpRequest &r) { r.headTimeout = 300ms; }, HttpFailure::headTimeout},
        {"stops in the middle of the head", HttpsServer::Mode::https, halfHead,
         [](HttpRequest &r) { r.headTimeout = 300ms; }, HttpFailure::headTimeout},
        {"stalls in the body", HttpsServer::Mode::https, stalledBody,
         [](HttpRequest &r) { r.bodyInactivity = 300ms; }, HttpFailure::bodyStalled},
        {"stalls right after the head", HttpsServer::Mode::https, stallAfterHead,
         [](HttpRequest &r) { r.bodyInactivity = 300ms; }, HttpFailure::bodyStalled},
        {"answers too slowly overall", HttpsServer::Mode::https, slow,
         [](HttpRequest &r) { r.deadline = 400ms; }, HttpFailure::deadline},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, since the mode is fixed at construction and a stalled
        // connection should not carry over into the next case.
        HttpsServer server(c.mode);
        server.route("/x", c.script);
        HttpRequest r = requestTo(server, "/x");
        c.limit(r);
        const HttpError error = failureOf(r);
        EXPECT_EQ(error.failure(), c.expected);
        EXPECT_TRUE(error.isNetwork());
        // Every limit counts both as a network failure and as a timeout, whichever phase it
        // belongs to. A refused connection, tested further down, is a network failure but no
        // timeout.
        EXPECT_TRUE(error.isTimeout());
    }
}

TEST(HttpClient, InactivityIsSilenceNotTotalTime) {
    HttpsServer server;
    ScriptedResponse paced = ScriptedResponse::text(200, QByteArray(600, 'y'));
    paced.pieceSize = 100;
    paced.pieceDelay = 60ms;
    server.route("/paced", paced);
    HttpRequest r = requestTo(server, "/paced");
    r.bodyInactivity = 1500ms;  // far above each gap, below nothing else
    EXPECT_EQ(get(r).body.size(), 600);
}

TEST(HttpClient, BodiesPastTheCapAreRefusedWhileReading) {
    HttpsServer server;
    server.route("/declared", ScriptedResponse::text(200, QByteArray(5000, 'a')));
    // No length announced, and the server stalls after passing the cap: only a check on every
    // read ends this call as too large (a check at the end would wait forever).
    ScriptedResponse endless = ScriptedResponse::text(200, QByteArray(20000, 'b'));
    endless.framing = ScriptedResponse::Framing::chunked;
    // Eight pieces of 512 make exactly 4096 bytes, which the cap below still allows. The ninth
    // brings the body to 4608 and must end the call, well before the server stalls at 8000.
    endless.pieceSize = 512;
    endless.stallAfterBodyBytes = 8000;
    server.route("/endless", endless);
    server.route("/fits", ScriptedResponse::text(200, QByteArray(1000, 'c')));

    for (const char *path : {"/declared", "/endless"}) {
        SCOPED_TRACE(path);
        HttpRequest r = requestTo(server, QString::fromLatin1(path));
        r.maxBodyBytes = 4096;
        const HttpError error = failureOf(r);
        EXPECT_EQ(error.failure(), HttpFailure::tooLarge);
        EXPECT_EQ(error.kind(), HttpErrorKind::tooLarge);
    }
    HttpRequest fits = requestTo(server, "/fits");
    // The cap is inclusive: a body of exactly 1000 bytes passes a limit of 1000.
    fits.maxBodyBytes = 1000;
    EXPECT_EQ(get(fits).body.size(), 1000);
}

TEST(HttpClient, ABodyCutShortIsANetworkFailureNotAShortSuccess) {
    HttpsServer server;
    ScriptedResponse cut = ScriptedResponse::text(200, QByteArray(4000, 'z'));
    cut.closeAfterBodyBytes = 1000;
    server.route("/cut", cut);
    // An error status does not excuse a short body. Although a 404 is normally returned as a
    // result, this one breaks off after 10 of 4000 bytes and has to fail like the 200 does.
    ScriptedResponse cut404 = ScriptedResponse::text(404, QByteArray(4000, 'z'));
    cut404.closeAfterBodyBytes = 10;
    server.route("/cut404", cut404);
    ScriptedResponse reset = ScriptedResponse::text(200, QByteArray(4000, 'z'));
    reset.closeAfterBodyBytes = 1000;
    reset.closeAbruptly = true;
    server.route("/reset", reset);
    ScriptedResponse lying = ScriptedResponse::text(200, "short");
    // Here the server sends its whole script, 5 bytes, but announced 100. The mismatch with the
    // announced length is what marks the body as incomplete.
    lying.announcedLength = 100;
    lying.closeConnection = true;
    server.route("/lying", lying);

    for (const char *path : {"/cut", "/cut404", "/reset", "/lying"}) {
        SCOPED_TRACE(path);
        const HttpError error = failureOf(requestTo(server, QString::fromLatin1(path)));
        EXPECT_TRUE(error.isNetwork());
        EXPECT_EQ(error.failure(), HttpFailure::closed);
    }
}

TEST(HttpClient, APeerThatDoesNotSpeakHttpFailsTheCall) {
    HttpsServer server;
    ScriptedResponse notHttp;
    notHttp.rawHead = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
    notHttp.closeConnection = true;
    server.route("/ssh", notHttp);
    // The result is dropped on purpose: failureOf() itself records a failure if the call succeeds,
    // and which failure comes back is left open.
    failureOf(requestTo(server, "/ssh"));  // Qt reports it as a closed connection

    // Built by hand because no server is involved: a scheme the client cannot speak is a protocol
    // error, not a network one.
    HttpRequest unknownScheme;
    unknownScheme.url = QUrl(QStringLiteral("gopher://127.0.0.1:1/x"));
    EXPECT_EQ(failureOf(unknownScheme).kind(), HttpErrorKind::protocol);
}

TEST(HttpClient, TextIsStrictUtf8) {
    HttpsServer server;
    // 0xC3 opens a two-byte sequence and nothing follows it. The call still succeeds, because the
    // body is kept as raw bytes and decoding happens in text(), which is where the error appears.
    server.route("/bad", ScriptedResponse::text(200, "caf\xc3"));
    const HttpResponse response = get(requestTo(server, "/bad"));
    EXPECT_EQ(response.status, 200);
    try {
        (void)response.text();
        ADD_FAILURE() << "malformed UTF-8 decoded";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.failure(), HttpFailure::badUtf8);
        EXPECT_EQ(e.kind(), HttpErrorKind::badUtf8);
    }

    struct Case {
        QByteArray bytes;
        // nullopt means the bytes must be refused. That differs from an empty string, which is the
        // valid result for empty input.
        std::optional<QString> text;
    };
    // The refused rows are ones a lax decoder would let through: C0 AF would give "/" (U+002F) in
    // two bytes instead of one, ED A0 80 would give U+D800, and F4 90 80 80 would give U+110000,
    // one past the last code point. F0 9F 98 80 is valid and becomes U+1F600, which takes two
    // UTF-16 units in a QString.
    const std::vector<Case> cases = {
        {"plain", QStringLiteral("plain")},
        {"\xc3\xa9t\xc3\xa9", QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
        {"\xef\xbb\xbf{}", QString(QChar(0xFEFF)) + QStringLiteral("{}")},  // the BOM is kept
        {"\xf0\x9f\x98\x80", QString::fromUtf8("\xf0\x9f\x98\x80")},
        {"", QString()},
        {"\xc0\xaf", std::nullopt},          // overlong
        {"\xed\xa0\x80", std::nullopt},      // encoded surrogate
        {"ab\xc3", std::nullopt},            // cut off at the end
        {"\xff", std::nullopt},
        {"\xf4\x90\x80\x80", std::nullopt},  // past U+10FFFF
    };
    for (const auto &c : cases) {
        // The trace is in hex because several inputs are not printable text.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const auto decoded = decodeUtf8Strict(c.bytes);
        // Fatal, because the comparison below dereferences c.text and relies on both sides holding
        // a value or neither.
        ASSERT_EQ(decoded.has_value(), c.text.has_value());
        if (decoded) {
            EXPECT_EQ(*decoded, *c.text);
        }
    }
}

TEST(HttpClient, CertificatesAreAlwaysChecked) {
    HttpsServer stranger(HttpsServer::Mode::untrustedHttps);
    stranger.route("/x", ScriptedResponse::text(200, "should not be read"));
    const HttpError untrusted = failureOf(requestTo(stranger, "/x"));
    EXPECT_EQ(untrusted.failure(), HttpFailure::tls);
    EXPECT_TRUE(untrusted.isNetwork());
    // The certificate is rejected during the handshake, so the request, with its path and headers,
    // is not sent at all.
    EXPECT_EQ(stranger.requestCount(), 0);

    // The test CA is trusted only when the caller passes it.
    HttpsServer server;
    server.route("/x", ScriptedResponse::text(200, "ok"));
    HttpRequest plain = requestTo(server, "/x");
    // This undoes the one setting from requestTo() that matters here. The server is the ordinary
    // one, so the missing CA is what makes the handshake fail.
    plain.extraCaCertificates.clear();
    EXPECT_EQ(failureOf(plain).failure(), HttpFailure::tls);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(HttpClient, RefusedConnectionsAreNetworkFailures) {
    HttpRequest r;
    // Nothing listens on this port, so the connection is turned down at once. The 10s limit stays
    // far away, which keeps the result a refusal and not a timeout.
    r.url = QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(HttpsServer::closedPort()));
    r.connectTimeout = 10s;
    const HttpError error = failureOf(r);
    EXPECT_EQ(error.failure(), HttpFailure::refused);
    EXPECT_TRUE(error.isNetwork());
    EXPECT_FALSE(error.isTimeout());
}

TEST(HttpClient, ErrorTextsNeverCarryTheUrlOrTheBody) {
    const QString token = QStringLiteral("SeBiHyGlIgX9571720286");
    HttpsServer server;
    HttpsServer silent(HttpsServer::Mode::silent);
    HttpsServer stranger(HttpsServer::Mode::untrustedHttps);
    // The token follows 9000 filler bytes, and the request caps the body at 100, so this case
    // covers the error for an oversized body.
    ScriptedResponse big = ScriptedResponse::text(200, QByteArray(9000, 'q') + token.toUtf8());
    server.route("/api/v1/sub/" + token, big);
    ScriptedResponse cut = ScriptedResponse::text(200, token.toUtf8() + QByteArray(4000, 'q'));
    // The token is 21 bytes long, so 30 bytes deliver all of it plus nine filler bytes before the
    // connection closes. The client may then hold the secret in its buffer while it builds the
    // error text.
    cut.closeAfterBodyBytes = 30;
    server.route("/cut/" + token, cut);
    ScriptedResponse hang;
    hang.neverRespond = true;
    server.route("/hang/" + token, hang);

    // Six requests, each failing in a different way: too large, closed early, head timeout,
    // connect timeout, untrusted certificate and refused connection. A new kind of failure whose
    // text is built elsewhere belongs in this list too.
    std::vector<HttpRequest> requests;
    HttpRequest tooLarge = requestTo(server, "/api/v1/sub/" + token + "?fmt=singbox");
    tooLarge.maxBodyBytes = 100;
    requests.push_back(tooLarge);
    requests.push_back(requestTo(server, "/cut/" + token));
    HttpRequest head = requestTo(server, "/hang/" + token);
    head.headTimeout = 200ms;
    requests.push_back(head);
    HttpRequest connect = requestTo(silent, "/api/v1/sub/" + token);
    connect.connectTimeout = 200ms;
    requests.push_back(connect);
    requests.push_back(requestTo(stranger, "/api/v1/sub/" + token));
    HttpRequest refused;
    refused.url = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1/sub/%2").arg(HttpsServer::closedPort()).arg(token));
    requests.push_back(refused);

    for (const auto &r : requests) {
        const HttpError error = failureOf(r);
        const QString text = QString::fromUtf8(error.what());
        EXPECT_FALSE(text.contains(token)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("127.0.0.1"))) << text.toStdString();
        // The filler stands for the body: a run of it in the text would mean that received bytes
        // were quoted.
        EXPECT_FALSE(text.contains(QStringLiteral("qqqq"))) << text.toStdString();
    }
}

TEST(HttpClient, CancelAbortsARunningCallAndRefusesLaterOnes) {
    HttpsServer server;
    ScriptedResponse hang;
    hang.neverRespond = true;
    server.route("/hang", hang);

    auto cancel = std::make_shared<HttpCancel>();
    HttpRequest r = requestTo(server, "/hang");
    r.cancel = cancel;
    auto future = SharedFuture<HttpResponse>::fromTask(httpRequest(r));
    // Cancelling before the request has reached the server would test a call that is still
    // connecting. Waiting for it makes sure the call is hanging on the reply.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(future.isReady());
    cancel->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return future.isReady(); }));
    try {
        future.get();
        ADD_FAILURE();
    } catch (const HttpError &e) {
        EXPECT_EQ(e.failure(), HttpFailure::cancelled);
        EXPECT_TRUE(e.isNetwork());
    }

    // A cancelled HttpCancel stays cancelled, and r still holds it. The repeated call must fail
    // before it connects, which the unchanged connection count shows.
    const int before = server.connectionCount();
    EXPECT_EQ(failureOf(r).failure(), HttpFailure::cancelled);
    EXPECT_EQ(server.connectionCount(), before);
}

TEST(HttpClient, StreamsBodyPiecesAndPassesTheSinksErrorUnchanged) {
    HttpsServer server;
    QByteArray body;
    // The alphabet repeats every 26 bytes and 700 is not a multiple of 26, so a lost, doubled or
    // swapped piece changes the result.
    for (int i = 0; i < 3000; ++i) body += char('a' + i % 26);
    ScriptedResponse paced = ScriptedResponse::text(200, body);
    paced.pieceSize = 700;
    paced.pieceDelay = 5ms;
    server.route("/file", paced);

    QByteArray streamed;
    int pieces = 0;
    HttpRequest r = requestTo(server, "/file");
    // The sink sees the bytes as they arrive, and the captured locals outlive the call because
    // get() returns after it has ended.
    r.onBodyPiece = [&](QByteArrayView piece) {
        streamed += piece.toByteArray();
        ++pieces;
    };
    const HttpResponse response = get(r);
    EXPECT_EQ(streamed, body);
    // The server sends five pieces, four of 700 bytes and one of 200, but reads on the client may
    // join or split them, so no exact number can be expected.
    EXPECT_GE(pieces, 1);
    // With a sink set, the body is not collected a second time in the response.
    EXPECT_TRUE(response.body.isEmpty());

    // Deliberately unrelated to HttpError: the sink's own exception has to reach the caller with
    // its type intact, so that a full disk is not mistaken for a network failure.
    struct DiskFull : std::runtime_error {
        DiskFull() : std::runtime_error("disk full") {}
    };
    r.onBodyPiece = [](QByteArrayView) { throw DiskFull(); };
    EXPECT_THROW(test::runTask(httpRequest(r)), DiskFull);
}

TEST(HttpClient, EachCallHasItsOwnConnectionUnlessTheCallerGivesAClient) {
    HttpsServer server;
    // Two replies serve three requests: once the sequence is used up, its last reply is repeated.
    server.routeSequence("/n", {ScriptedResponse::text(200, "first"), ScriptedResponse::text(200, "second")});
    EXPECT_EQ(get(requestTo(server, "/n")).body, "first");
    EXPECT_EQ(get(requestTo(server, "/n")).body, "second");
    EXPECT_EQ(get(requestTo(server, "/n")).body, "second");
    EXPECT_EQ(server.connectionCount(), 3);

    // This resets the connection count as well, so the check below starts from zero and not from
    // three.
    server.clearLog();
    // Declared outside the loop so that both requests share it. The request holds a plain pointer,
    // so the client has to outlive the calls that use it.
    QNetworkAccessManager client;
    for (int i = 0; i < 2; ++i) {
        HttpRequest r = requestTo(server, "/n");
        r.client = &client;
        EXPECT_EQ(get(r).status, 200);
    }
    EXPECT_EQ(server.connectionCount(), 1);  // the caller's client kept its connection
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].connection, log[1].connection);
}

}  // namespace
}  // namespace qorv

// The connection reporter: storage, delivery, bounds and order, against the fixture.
#include <gtest/gtest.h>

#include "app/connection/service/connection_report.h"
#include "connection/qstring_printer.h"
#include "connection_net/net_test_support.h"
#include "app/connection/core_client/core_error.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;
namespace StoreOps = test::StoreOps;

// Each test gets its own in-memory store and a clock it can set, and the reporters it builds share
// both. Records can therefore be read or planted directly in the store, while the HTTPS fixture
// shows what was really sent.
class ReporterTest : public ::testing::Test {
protected:
    // The id is preset because a record is posted only when an install id exists. The test for a
    // missing id erases it again.
    void SetUp() override { store->set("install-id", "abcdefghijk"); }

    // The clock is passed as a pointer to a fixture member, so a reporter must not read it after
    // the test object is gone. Reporters held in locals of a test body satisfy this, since those
    // locals die first.
    std::unique_ptr<WindowsConnectionReporter> reporter(const HttpsServer &server,
                                                        ConnectionReportLimits limits = {}) {
        ConnectionReporterOptions options;
        options.context = test::contextWith(store);
        options.settings = test::settingsFor(server);
        options.limits = limits;
        options.clock = &clock;
        return std::make_unique<WindowsConnectionReporter>(ClientSecureStorage(store), options);
    }

    // Uses the same link and settings that the tests give the reporter, so a lookup hits the very
    // entry the reporter writes.
    QString key(const HttpsServer &server) const { return connectionReportKey(test::linkOn(server), test::settingsFor(server)); }
    QByteArray reportPath() const { return test::profilePath() + "/windows-connection"; }
    // Member order and the lack of spaces matter, since the tests compare the stored record and
    // the posted body as text. The first arg fills %1 with the time, then the two-argument arg
    // fills %2 and %3 in one pass.
    QString json(std::int64_t ms, const char *stage, const char *outcome) const {
        return QStringLiteral(R"({"observed_at_ms":%1,"stage":"%2","outcome":"%3"})").arg(ms).arg(stage, outcome);
    }

    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>();
    // Wall time in milliseconds. The odd 123 at the end makes a time rounded to whole seconds show
    // up in the comparisons.
    VirtualClock clock{1'700'000'000'123};
};

TEST_F(ReporterTest, CaptureStoresAndPostsAndTheStatusDecidesWhatStays) {
    struct Case {
        const char *label;
        ScriptedResponse reply;
        HttpsServer::Mode mode;
        // Whether the record is gone from the store once the capture has finished.
        bool deleted;
        // Requests that reach the fixture as HTTP. A failed TLS handshake gives 0.
        int requests;
    };
    // Only 204 and 422 remove the record. A 200 keeps it just as 404 and 500 do, so a success
    // status as such is not enough, and a rejected certificate keeps it without any request having
    // been made.
    const std::vector<Case> cases = {
        {"204", ScriptedResponse::empty(204), HttpsServer::Mode::https, true, 1},
        {"422", ScriptedResponse::text(422, R"({"detail":"bad"})", "application/json"), HttpsServer::Mode::https, true, 1},
        {"500", ScriptedResponse::text(500, "oops"), HttpsServer::Mode::https, false, 1},
        {"404", ScriptedResponse::text(404, R"({"detail":"Not Found"})", "application/json"), HttpsServer::Mode::https, false, 1},
        {"200", ScriptedResponse::text(200, "{}"), HttpsServer::Mode::https, false, 1},
        {"301", ScriptedResponse::redirect(301, "/elsewhere"), HttpsServer::Mode::https, false, 1},
        {"untrusted certificate", ScriptedResponse::empty(204), HttpsServer::Mode::untrustedHttps, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HttpsServer server(c.mode);
        server.route(reportPath(), c.reply);
        // The redirect target would answer 204. Following the 301 would therefore make two
        // requests and delete the record, while that row expects one request and a kept record.
        server.route("/elsewhere", ScriptedResponse::empty(204));
        auto r = reporter(server);
        // The capture's task ends only after the send has been settled, so the store and the
        // request log can be read right away.
        test::runTask(r->capture(test::linkOn(server), ConnectStage::tunnelStatus, "connected"));

        const QString expected = json(1'700'000'000'123, "tunnelStatus", "connected");
        EXPECT_EQ(store->value(key(server)), c.deleted ? std::nullopt : std::optional<QString>(expected));
        // This has to be an ASSERT, because at(0) below needs a logged request.
        ASSERT_EQ(server.requestCount(), c.requests);
        if (c.requests == 0) continue;
        const auto request = server.requests().at(0);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, reportPath());
        EXPECT_EQ(request.query, "");
        EXPECT_EQ(request.body, expected.toUtf8());
        EXPECT_EQ(request.header("content-type").value_or(""), "application/json; charset=utf-8");
        EXPECT_EQ(request.header("user-agent").value_or(""), test::kUserAgent);
        EXPECT_EQ(request.header("x-qorv-install").value_or(""), "abcdefghijk");
    }
}

// Forget is queued behind a capture whose POST is still open. It must wait for that send and then
// remove the record, so that a late reply cannot leave anything behind.
TEST_F(ReporterTest, ForgetAfterAHeldCaptureLeavesNothing) {
    HttpsServer server;
    ScriptedResponse held = ScriptedResponse::text(500, "later");
    // A 500 leaves the record in place, so its absence at the end can only come from forget. The
    // 300 ms delay keeps the POST open long enough to look at both futures.
    held.headDelay = 300ms;
    server.route(reportPath(), held);
    auto r = reporter(server);
    const QString link = test::linkOn(server);

    // Both calls are started before either is waited for, and the order of these two lines is
    // their order in the reporter's chain.
    auto captured = SharedFuture<>::fromTask(r->capture(link, ConnectStage::profileDownload, "profileNetwork"));
    auto forgotten = SharedFuture<>::fromTask(r->forget(link));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(captured.isReady());
    EXPECT_FALSE(forgotten.isReady());  // waits for the send
    ASSERT_TRUE(test::waitUntil([&] { return forgotten.isReady(); }));
    // Forget finishing implies that the capture ahead of it has finished too.
    EXPECT_TRUE(captured.isReady());
    EXPECT_EQ(store->value(key(server)), std::nullopt);
    EXPECT_EQ(server.requests().at(0).body, json(1'700'000'000'123, "profileDownload", "profileNetwork").toUtf8());

    // After forget there is nothing left to send, so the count stays at the one request made by
    // the capture, and no operation remains pending.
    test::runTask(r->flush(link));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(r->pending(), 0);
}

// The timestamp is taken when capture is called, not when its turn in the chain comes.
TEST_F(ReporterTest, ObservedAtIsTheTimeOfTheCall) {
    HttpsServer server;
    ScriptedResponse held = ScriptedResponse::text(500, "later");
    held.headDelay = 200ms;
    server.route(reportPath(), held);
    auto r = reporter(server);
    const QString link = test::linkOn(server);

    // This task is never awaited, yet two requests are expected below. Work therefore has to start
    // with the call itself, and waiting for the second capture covers the first.
    auto first = r->capture(link, ConnectStage::nativeStart, "serviceUnavailable");
    auto second = r->capture(link, ConnectStage::tunnelStatus, "connected");  // queued behind the held POST
    // The clock jumps while the second record is still queued. Reading the time at the moment of
    // sending would give 1'800'000'000'000 instead of the expected 1'700'000'000'123.
    clock.setWallMs(1'800'000'000'000);
    test::runTask(std::move(second));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(1).body, json(1'700'000'000'123, "tunnelStatus", "connected").toUtf8());
    // Both captures write under one key, so the second record replaces the first, and the 500
    // replies leave it stored.
    EXPECT_EQ(store->value(key(server)), json(1'700'000'000'123, "tunnelStatus", "connected"));  // latest only
}

TEST_F(ReporterTest, FlushSendsWhatIsStored) {
    HttpsServer server;
    server.route(reportPath(), ScriptedResponse::empty(204));
    auto r = reporter(server);
    const QString link = test::linkOn(server);

    // With no record stored, flush completes without a request.
    test::runTask(r->flush(link));
    EXPECT_EQ(server.requestCount(), 0);

    // The record is planted past the reporter, with a time of 42 that the clock never shows. An
    // equal body therefore proves that flush sends the stored text unchanged and does not build a
    // new record.
    const QString stored = json(42, "nativeState", "exception");
    store->set(key(server), stored);
    test::runTask(r->flush(link));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).body, stored.toUtf8());
    EXPECT_EQ(store->value(key(server)), std::nullopt);
}

// None of these servers ever completes an exchange, so only the reporter's own limits can end the
// task. The record must survive and later operations must still run.
TEST_F(ReporterTest, BoundsEndTheTaskAndKeepTheRecord) {
    ScriptedResponse silence;
    silence.neverRespond = true;
    // One byte every 20 ms makes 100,000 bytes last about 2,000 seconds. Data never pauses for 300
    // ms, so a limit on inactivity would not fire; the whole exchange has to be bounded.
    ScriptedResponse trickle = ScriptedResponse::text(204, QByteArray(100000, 'x'));
    trickle.status = 200;
    trickle.framing = ScriptedResponse::Framing::chunked;
    trickle.pieceSize = 1;
    trickle.pieceDelay = 20ms;
    struct Case {
        const char *label;
        HttpsServer::Mode mode;
        ScriptedResponse reply;
        ConnectionReportLimits limits;
    };
    // In each row one limit is short and the other is too long to help. The silent server must be
    // ended by the 300 ms for connecting, as the 60 s would outlast the 10 s that runTask allows.
    const std::vector<Case> cases = {
        {"never answers", HttpsServer::Mode::https, silence, {10s, 300ms}},
        {"connect never completes", HttpsServer::Mode::silent, silence, {300ms, 60s}},
        {"endless slow body", HttpsServer::Mode::https, trickle, {10s, 300ms}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HttpsServer server(c.mode);
        server.route(reportPath(), c.reply);
        auto r = reporter(server, c.limits);
        const QString link = test::linkOn(server);
        test::runTask(r->capture(link, ConnectStage::tunnelStatus, "connected"), 10s);
        EXPECT_TRUE(store->value(key(server)));
        // A timed-out send must also leave the chain, otherwise it would go on counting as
        // pending.
        EXPECT_EQ(r->pending(), 0);
        test::runTask(r->forget(link), 1s);  // the chain goes on
        EXPECT_FALSE(store->value(key(server)));
    }
}

TEST_F(ReporterTest, WithoutAnInstallIdNothingIsSentNorCreated) {
    store->erase("install-id");
    HttpsServer server;
    server.route(reportPath(), ScriptedResponse::empty(204));
    auto r = reporter(server);
    test::runTask(r->capture(test::linkOn(server), ConnectStage::tunnelStatus, "connected"));
    // The record is stored whether or not an install id exists; the missing id only stops the
    // sending.
    EXPECT_TRUE(store->value(key(server)));
    // The reporter only reads the id. A profile download, by contrast, creates one on first use.
    EXPECT_FALSE(store->value("install-id"));
    store->set("install-id", "");
    test::runTask(r->flush(test::linkOn(server)));
    // Connections are counted rather than requests, so this also rules out a handshake that was
    // opened and then dropped. It covers the capture and the flush.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(ReporterTest, FailuresStayInside) {
    HttpsServer server;
    server.route(reportPath(), ScriptedResponse::empty(204));
    auto r = reporter(server);

    // A link on another origin is stored but never sent.
    const QString foreign = QStringLiteral("https://evil.example/api/v1/sub/") + test::kToken;
    // The settings allow the fixture's origin only. The origin check therefore belongs to the
    // sending step, after the record has been written.
    test::runTask(r->capture(foreign, ConnectStage::tunnelStatus, "connected"));
    EXPECT_TRUE(store->value(connectionReportKey(foreign, test::settingsFor(server))));
    // An invalid link, a store that refuses: the chain goes on.
    test::runTask(r->capture(QStringLiteral("not a link"), ConnectStage::tunnelStatus, "connected"));
    // When the write is refused, nothing is sent either: the reply route is ready, yet the check
    // below expects no connection.
    store->failOn("*", StoreOps::write);
    test::runTask(r->capture(test::linkOn(server), ConnectStage::tunnelStatus, "connected"));
    EXPECT_EQ(server.connectionCount(), 0);
    // Writes must work again here, so that the next capture gets as far as the POST and only the
    // delete after its 204 fails.
    store->clearFaults();
    store->failOn("*", StoreOps::remove);
    test::runTask(r->capture(test::linkOn(server), ConnectStage::tunnelStatus, "connected"));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(store->value(key(server)));  // the delete failed: sent again next time
}

// A capture must be able to finish after its reporter is destroyed, so the running task may not
// depend on the reporter object still existing.
TEST_F(ReporterTest, ReporterMayGoWhileItsTasksRun) {
    HttpsServer server;
    ScriptedResponse held = ScriptedResponse::empty(204);
    held.headDelay = 100ms;
    server.route(reportPath(), held);
    auto r = reporter(server);
    auto captured = r->capture(test::linkOn(server), ConnectStage::tunnelStatus, "connected");
    // The reply is held for 100 ms, so the reporter goes while the POST is open. The empty store
    // at the end shows that the delete after the 204 still ran.
    r.reset();
    test::runTask(std::move(captured));
    EXPECT_EQ(store->value(key(server)), std::nullopt);
}

// The reason depends on the stage as well as on the error: the same exception can be specific at
// one stage and plain exception at another.
TEST(ConnectionException, Table) {
    // Errors are passed as exception_ptr, which also lets the table hold a thrown int and a null
    // pointer.
    const auto subscription = [](SubscriptionProblem p) { return std::make_exception_ptr(SubscriptionError(p)); };
    const auto platform = [](const char *code) { return std::make_exception_ptr(CoreError(QString::fromLatin1(code), "x")); };
    using S = ConnectStage;
    using R = ConnectFailureReason;
    // SERVICE_UNAVAILABLE has its own reason only at nativeStart, and a network problem only at
    // profileDownload, while notProfile keeps its reason at both download and preparation.
    // Whatever has no rule falls back to exception, including a status error, a foreign exception
    // type and null.
    const std::vector<std::tuple<S, std::exception_ptr, R>> cases = {
        {S::nativeStart, platform("SERVICE_UNAVAILABLE"), R::serviceUnavailable},
        {S::nativeState, platform("SERVICE_UNAVAILABLE"), R::exception},
        {S::nativeStart, platform("CORE_ERROR"), R::exception},
        {S::profileDownload, subscription(SubscriptionProblem::network), R::profileNetwork},
        {S::profileDownload, subscription(SubscriptionProblem::revoked), R::profileRejected},
        {S::profileDownload, subscription(SubscriptionProblem::notProfile), R::profileInvalid},
        {S::profileDownload, subscription(SubscriptionProblem::invalidLink), R::exception},
        {S::profileDownload, std::make_exception_ptr(SubscriptionError::withStatus(500)), R::exception},
        {S::profilePreparation, subscription(SubscriptionProblem::notProfile), R::profileInvalid},
        {S::profilePreparation, subscription(SubscriptionProblem::network), R::exception},
        {S::nativeStart, subscription(SubscriptionProblem::network), R::exception},
        {S::profileDownload, std::make_exception_ptr(std::runtime_error("x")), R::exception},
        {S::profileDownload, std::make_exception_ptr(42), R::exception},
        {S::profileDownload, nullptr, R::exception},
    };
    for (const auto &[stage, error, expected] : cases) EXPECT_EQ(connectionException(stage, error), expected) << name(stage);
}

}  // namespace
}  // namespace qorv

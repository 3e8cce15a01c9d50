// Reachability: the ticket, probe and report road against the fixture, and the raw TCP and TLS
// probes against local plain and TLS servers.
#include <gtest/gtest.h>

#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/connection/service/reachability.h"
#include "base/json.h"
#include "connection/qstring_printer.h"
#include "connection_net/net_test_support.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;

// A plain TCP peer on 127.0.0.1 living on the test's own event loop.
class LocalTcpPeer {
public:
    // One mode is fixed per peer: answer sends the stored bytes once and keeps the socket open,
    // closeAtOnce hangs up as soon as the connection is taken, and resetOnData waits for the first
    // bytes and aborts without reading them.
    enum class Behaviour { answer, closeAtOnce, resetOnData };

    // Listens on loopback with no port given, so the system picks a free one, which port() then
    // tells the test. Nothing is accepted or answered unless the event loop runs, and runTask or
    // waitUntil has to keep it running.
    explicit LocalTcpPeer(Behaviour behaviour, QByteArray answer = {}) : behaviour_(behaviour), answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // Takes every connection waiting at this moment, so that one signal can stand for
            // several and the count still comes out right.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections;
                if (behaviour_ == Behaviour::closeAtOnce) {
                    socket->close();
                    continue;
                }
                // The socket is also the context object, so the handler goes away with it and
                // cannot run on a deleted socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (behaviour_ == Behaviour::resetOnData) {
                        socket->abort();  // unread data: the kernel answers with a reset
                        return;
                    }
                    received += socket->readAll();
                    // The flag belongs to the peer, not to a connection: later chunks, or a second
                    // connection, are added to received but get no second answer.
                    if (!answered_) {
                        answered_ = true;
                        socket->write(answer_);
                    }
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

    int connections = 0;
    QByteArray received;

private:
    Behaviour behaviour_;
    QByteArray answer_;
    bool answered_ = false;
    // Declared last so that it is destroyed first: the sockets are its children and go with it,
    // while the members their handlers use still exist.
    QTcpServer server_;
};

// Both limits are cut to 300 ms so that the cases against a silent server run out quickly; running
// out gives nullopt, not false.
constexpr TcpProbeLimits kShortLimits{300ms, 300ms};

// Runs one probe to its end and returns its three-way result: true when something answered, false
// when the peer refused or dropped the connection, nullopt when nothing was decided or the input
// was refused.
std::optional<bool> probe(const QString &host, int port, bool tls, TcpProbeLimits limits = {}) {
    return test::runTask(probeTcpEndpoint(host, port, tls, limits));
}

TEST(ProbeHost, WholeTextRule) {
    // One trailing dot is allowed, as are underscores and both bare IP forms. "1.2.3" is no
    // complete IPv4 address but still passes.
    for (const char *good : {"example.com", "EXAMPLE.com.", "a_b-c", "x", "127.0.0.1", "::1", "2001:db8::1", "1.2.3"})
        EXPECT_TRUE(isProbeHost(QString::fromLatin1(good))) << good;
    // The rule has to cover the text to its last character: "a\n" would slip past a pattern whose
    // end anchor also matches before a final newline. The host is written into the Host line of
    // the plain probe, so "a\r\nX: y" would otherwise add a header of its own. Brackets and a port
    // are not part of a host here.
    for (const char *bad : {"", ".", "a..b", ".a", "a b", "a\n", "a.\n", "a\r\nX: y", "[::1]", "a/b", "a:80", "ex*.com"})
        EXPECT_FALSE(isProbeHost(QString::fromLatin1(bad))) << bad;
    // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
    // of "cher" is one. A non-ASCII name is refused, not converted.
    EXPECT_FALSE(isProbeHost(QString::fromUtf8("b\xc3\xbc" "cher.de")));
}

TEST(ProbeHost, RefusedHostOrPortMakesNoConnection) {
    LocalTcpPeer peer(LocalTcpPeer::Behaviour::answer, "HTTP/1.0 200 OK\r\n\r\n");
    // The trailing space is the only thing wrong here: the port is that of a live peer, so a
    // trimmed host would connect and be counted.
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1 "), peer.port(), false), std::nullopt);
    EXPECT_EQ(probe(QStringLiteral("local host"), peer.port(), true), std::nullopt);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), 0, false), std::nullopt);
    // Cut to 16 bits, this number is the peer's own port again (65536 + 50000 = 115536, which
    // becomes 50000). A range check made after narrowing would therefore reach the peer.
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), 65536 + peer.port(), false), std::nullopt);
    // A connection is only counted while the event loop runs, so the loop gets 50 ms before the
    // count of zero means anything.
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(peer.connections, 0);
}

TEST(TcpProbe, PlainAnswers) {
    LocalTcpPeer http(LocalTcpPeer::Behaviour::answer, "HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), http.port(), false), true);
    // The whole request is compared, so nothing else may be sent. The Host line carries the host
    // without the port.
    EXPECT_EQ(http.received, "HEAD / HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");

    // Accepting is not enough for a plain probe: a peer that hangs up without sending a byte gives
    // false, the same as a closed port.
    LocalTcpPeer closing(LocalTcpPeer::Behaviour::closeAtOnce);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), closing.port(), false), false);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), HttpsServer::closedPort(), false), false);

    // With no byte and no close there is no evidence either way, so the result is nullopt once the
    // short limits run out.
    HttpsServer silent(HttpsServer::Mode::silent);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), silent.port(), false, kShortLimits), std::nullopt);
}

TEST(TcpProbe, TlsAnswers) {
    // A plain HTTP server answers the ClientHello in clear text: wrong version number.
    LocalTcpPeer http(LocalTcpPeer::Behaviour::answer, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), http.port(), true), true);
    EXPECT_TRUE(http.received.startsWith("\x16\x03"));  // a TLS handshake record

    // Any certificate: the handshake completing is enough.
    HttpsServer stranger(HttpsServer::Mode::untrustedHttps);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), stranger.port(), true), true);
    HttpsServer trusted;
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), trusted.port(), true), true);
    EXPECT_EQ(trusted.requestCount(), 0);  // nothing is sent after the handshake

    // A reset in reply to the ClientHello is a definite no, unlike silence, which stays undecided
    // below.
    LocalTcpPeer resetting(LocalTcpPeer::Behaviour::resetOnData);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), resetting.port(), true), false);
    LocalTcpPeer closing(LocalTcpPeer::Behaviour::closeAtOnce);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), closing.port(), true), false);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), HttpsServer::closedPort(), true), false);

    HttpsServer silent(HttpsServer::Mode::silent);
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), silent.port(), true, kShortLimits), std::nullopt);
}

TEST(TcpProbe, TlsAlertMeansReachable) {
    // The server's only cipher needs an RSA key and its key is EC: it refuses with an alert.
    const test::TlsMaterial &tls = test::trustedTlsMaterial();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(tls.certificate);
    config.setPrivateKey(tls.key);
    // The version has to stay at TLS 1.2, where the cipher suite names the kind of key. TLS 1.3
    // suites do not, so there the EC key would do and the handshake would succeed.
    config.setProtocol(QSsl::TlsV1_2);
    config.setCiphers({QSslCipher(QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256"))});
    QSslServer server;
    server.setSslConfiguration(config);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QString serverError;
    QObject::connect(&server, &QSslServer::errorOccurred, [&](QSslSocket *, QAbstractSocket::SocketError) {
        serverError = QStringLiteral("refused");
    });
    // A completed handshake would give true as well; the serverError check that follows shows that
    // this true came from the refusal.
    EXPECT_EQ(probe(QStringLiteral("127.0.0.1"), server.serverPort(), true), true);
    EXPECT_FALSE(serverError.isEmpty());  // the server did refuse the handshake
}

TEST(TcpProbe, TlsHandshakeMessages) {
    // Messages that show the peer said something, an alert or a text that is not TLS, mean true. A
    // connection ended during the handshake means false. The rest, such as our own verdict on a
    // certificate, decide nothing. The "http request" case lacks the usual prefix, so the match
    // cannot depend on it.
    const std::vector<std::pair<const char *, std::optional<bool>>> cases = {
        {"Error during SSL handshake: error:0A00010B:SSL routines::wrong version number", true},
        {"Error during SSL handshake: error:0A000418:SSL routines::tlsv1 alert unknown ca", true},
        {"Error during SSL handshake: error:0A000410:SSL routines::sslv3 alert handshake failure", true},
        {"Error during SSL handshake: error:0A00045C:SSL routines::tlsv13 alert certificate required", true},
        {"Error during SSL handshake: error:0A000458:SSL routines::tlsv1 unrecognized name", true},
        {"error:0A00009C:SSL routines::http request", true},
        {"Connection terminated during handshake", false},
        {"Error during SSL handshake: error:0A000126:SSL routines::unexpected eof while reading", std::nullopt},
        {"Error during SSL handshake: error:0A000086:SSL routines::certificate verify failed", std::nullopt},
    };
    for (const auto &[message, expected] : cases)
        EXPECT_EQ(tlsHandshakeFailureMeaning(QString::fromLatin1(message)), expected) << message;
}

TEST(ConnectivityCheck, Statuses) {
    HttpsServer server;
    ConnectivityOptions options;
    options.url = server.url("/generate_204");
    // Without the test authority the server's certificate would not be accepted, and even the 204
    // case would fail.
    options.extraCaCertificates = test::testCaCertificates();

    server.route("/generate_204", ScriptedResponse::empty(204));
    EXPECT_EQ(test::runTask(probeConnection(options)), true);
    // Only an empty 204 is a yes. A 200 is a definite no whatever its size, here 100000 bytes, and
    // must not turn into nullopt.
    server.route("/generate_204", ScriptedResponse::text(200, QByteArray(100000, 'x')));
    EXPECT_EQ(test::runTask(probeConnection(options)), false);
    // A redirect to a login page, as a captive portal sends it, also counts as a no.
    server.route("/generate_204", ScriptedResponse::redirect(302, "/login"));
    EXPECT_EQ(test::runTask(probeConnection(options)), false);

    ScriptedResponse hang;
    hang.neverRespond = true;
    server.route("/generate_204", hang);
    // Set only now, for the reply that never comes; it stays in force for the two cases below,
    // which fail before it matters.
    options.limit = 300ms;
    EXPECT_EQ(test::runTask(probeConnection(options)), std::nullopt);

    options.url = QUrl(QStringLiteral("https://127.0.0.1:%1/generate_204").arg(HttpsServer::closedPort()));
    EXPECT_EQ(test::runTask(probeConnection(options)), false);
    // Here the certificate does matter: an untrusted one gives false, whereas the raw TLS probe
    // takes any.
    HttpsServer stranger(HttpsServer::Mode::untrustedHttps);
    options.url = stranger.url("/generate_204");
    EXPECT_EQ(test::runTask(probeConnection(options)), false);
}

TEST(ProbeTicket, Parse) {
    // A bad ticket spoils the whole reply, but a bad destination is only dropped and the ticket
    // kept. The port must be a JSON integer from 1 to 65535, so 22.0 and "22" are both dropped,
    // and the host must not be empty.
    const std::vector<std::pair<QString, std::optional<ProbeTicket>>> cases = {
        {R"({"ticket":"t"})", ProbeTicket{"t", std::nullopt}},
        {R"({"ticket":"t","destination":{"host":"10.0.0.5","port":22}})", ProbeTicket{"t", ProbeDestination{"10.0.0.5", 22}}},
        {R"({"ticket":"t","destination":{"host":"h","port":65535}})", ProbeTicket{"t", ProbeDestination{"h", 65535}}},
        {R"({"ticket":"t","destination":{"host":"h","port":0}})", ProbeTicket{"t", std::nullopt}},
        {R"({"ticket":"t","destination":{"host":"h","port":65536}})", ProbeTicket{"t", std::nullopt}},
        {R"({"ticket":"t","destination":{"host":"h","port":22.0}})", ProbeTicket{"t", std::nullopt}},
        {R"({"ticket":"t","destination":{"host":"h","port":"22"}})", ProbeTicket{"t", std::nullopt}},
        {R"({"ticket":"t","destination":{"host":"","port":22}})", ProbeTicket{"t", std::nullopt}},
        {R"({"ticket":"t","destination":"h:22"})", ProbeTicket{"t", std::nullopt}},
        {R"({"ticket":7})", std::nullopt},
        {R"(["t"])", std::nullopt},
        {"ticket", std::nullopt},
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(parseProbeTicket(text), expected) << text.toStdString();
}

// Latency readings handed out one after another.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(std::vector<std::int64_t> readings) : readings_(std::move(readings)) {}
    // Wall time and timers stay real, so the limits in the options still expire; only the readings
    // used for latency are scripted.
    std::int64_t nowMs() const override { return Clock::system().nowMs(); }
    // Hands out each reading once and then repeats the last: {1000, 1037} gives 1000, 1037, 1037
    // and so on. The list must not be empty, or at() throws.
    std::int64_t monotonicMs() const override { return readings_.at(next_ < readings_.size() ? next_++ : next_ - 1); }
    std::unique_ptr<Timer> createTimer() override { return Clock::system().createTimer(); }
    // Starts again at the first of the new readings, for tests that measure more than once.
    void reset(std::vector<std::int64_t> readings) {
        readings_ = std::move(readings);
        next_ = 0;
    }

private:
    std::vector<std::int64_t> readings_;
    // Mutable because monotonicMs() is const in the interface but has to move on with each call.
    mutable std::size_t next_ = 0;
};

// Keeps everything a measurement touches in one place: the server for ticket and report, the store
// with the install id, the scripted clock, and the list of destinations the probe was called with.
class MeasureTargetTest : public ::testing::Test {
protected:
    // The id must be in the store before a measurement starts; the tests look for it in the
    // x-qorv-install header of both requests.
    void SetUp() override { store->set("install-id", "abcdefghijk"); }

    void TearDown() override {
        // Let background reports end before the fixture goes.
        test::waitUntil([] { return false; }, 100ms);
    }

    // The clock is passed as a plain pointer to a fixture member, so a measurement or its
    // background report must not outlive the fixture.
    MeasureOptions options() {
        MeasureOptions o;
        o.context = test::contextWith(store);
        // The profile URL points at this server, and a URL whose origin is not on this list is
        // refused before anything is sent.
        o.builtInOrigins = {server.origin()};
        o.clock = &clock;
        return o;
    }

    // A probe that records its calls and answers `answer`.
    TargetProbe recordingProbe(std::optional<bool> answer) {
        // The captures live in the closure and not in the coroutine's frame, so the TargetProbe
        // has to stay alive until its task is done.
        return [this, answer](std::optional<ProbeDestination> destination) -> Task<std::optional<bool>> {
            probed.push_back(destination);
            co_return answer;
        };
    }

    // Gives the answers in order and then repeats the last one: {true, false} says true once and
    // false from then on. The list is shared, so copies of the function go on from the same place.
    // It needs at least one answer, since front() is called without a check.
    static MeasureIsCurrent currentFor(std::vector<bool> answers) {
        auto shared = std::make_shared<std::vector<bool>>(std::move(answers));
        return [shared]() -> Task<bool> {
            const bool answer = shared->front();
            if (shared->size() > 1) shared->erase(shared->begin());
            co_return answer;
        };
    }

    // Measures with fixed hashes and fresh options, but does not rewind the clock: once 1000 and
    // 1037 are used up, a later call in the same test reads 1037 throughout.
    std::optional<bool> measure(const QString &kind, std::optional<bool> answer, const QString &target,
                                MeasureIsCurrent isCurrent = currentFor({true})) {
        return test::runTask(measureTarget(std::move(isCurrent), kind, recordingProbe(answer), test::profileUrlOn(server),
                                           QStringLiteral("cfg"), QStringLiteral("prof"), target, options()));
    }

    QByteArray ticketPath() const { return test::profilePath() + "/probe/ticket"; }
    QByteArray reportPath() const { return test::profilePath() + "/probe"; }
    // Compares the full path, so ticket requests, whose path only begins the same way, are left
    // out.
    std::vector<test::RecordedRequest> reports() const {
        std::vector<test::RecordedRequest> found;
        for (const auto &r : server.requests())
            if (r.path == reportPath()) found.push_back(r);
        return found;
    }

    HttpsServer server;
    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>();
    // Start and end of one probe, which makes a latency of 37 ms.
    SteppingClock clock{{1000, 1037}};
    std::vector<std::optional<ProbeDestination>> probed;
};

TEST_F(MeasureTargetTest, TicketProbeAndReport) {
    server.route(ticketPath(), ScriptedResponse::text(200, R"({"ticket":"t-1"})", "application/json"));
    server.route(reportPath(), ScriptedResponse::empty(204));

    EXPECT_EQ(measure("address", true, "example.org"), true);
    ASSERT_EQ(probed.size(), 1u);
    // The ticket named no destination, so the probe was called with nullopt and had to use its own
    // target.
    EXPECT_EQ(probed[0], std::nullopt);
    // The report is sent in the background and may still be on its way when measure() returns, so
    // the log is read only after both requests are in.
    ASSERT_TRUE(server.waitForRequests(2));
    const auto ticket = server.requests().at(0);
    EXPECT_EQ(ticket.method, "POST");
    EXPECT_EQ(ticket.path, ticketPath());
    EXPECT_EQ(ticket.query, "");
    EXPECT_EQ(ticket.body, R"({"target_kind":"address","target":"example.org"})");
    EXPECT_EQ(ticket.header("content-type").value_or(""), "application/json; charset=utf-8");
    EXPECT_EQ(ticket.header("x-qorv-install").value_or(""), "abcdefghijk");
    EXPECT_FALSE(ticket.header("user-agent").value_or("").startsWith("QORVClient"));
    const auto report = reports().at(0);
    // Compared as text, which fixes the order of the keys as well. The two hashes are passed
    // through as given, and 37 is 1037 - 1000.
    EXPECT_EQ(report.body, R"({"ticket":"t-1","target_kind":"address","target":"example.org",)"
                           R"("config_sha256":"cfg","profile_sha256":"prof","ok":true,"latency_ms":37})");
    EXPECT_EQ(report.header("content-type").value_or(""), "application/json; charset=utf-8");
    EXPECT_EQ(report.header("x-qorv-install").value_or(""), "abcdefghijk");
    EXPECT_EQ(report.connection, ticket.connection);  // one client for the measurement
}

TEST_F(MeasureTargetTest, UnreachableIsReportedWithAnErrorCode) {
    server.route(ticketPath(), ScriptedResponse::text(200, R"({"ticket":"t-2"})", "application/json"));
    server.route(reportPath(), ScriptedResponse::empty(204));
    // A probe that answers false is a finished measurement: it is returned and reported, with
    // error_code added at the end, a key the success report does not have.
    EXPECT_EQ(measure("connect", false, "connect"), false);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(reports().at(0).body, R"({"ticket":"t-2","target_kind":"connect","target":"connect",)"
                                    R"("config_sha256":"cfg","profile_sha256":"prof","ok":false,"latency_ms":37,)"
                                    R"("error_code":"unreachable"})");
}

TEST_F(MeasureTargetTest, ResourcesNeedATicketDestination) {
    server.route(ticketPath(), ScriptedResponse::text(200, R"({"ticket":"t"})", "application/json"));
    // A resource is known to the client only by an id such as "17", so without a destination from
    // the ticket there is nothing to probe.
    EXPECT_EQ(measure("resource", true, "17"), std::nullopt);
    EXPECT_TRUE(probed.empty());

    // Port 0 makes the parser drop the destination but keep the ticket, which leaves the same
    // situation as having none.
    server.route(ticketPath(), ScriptedResponse::text(200, R"({"ticket":"t","destination":{"host":"h","port":0}})"));
    EXPECT_EQ(measure("resource", true, "17"), std::nullopt);
    EXPECT_TRUE(probed.empty());

    server.route(ticketPath(), ScriptedResponse::text(500, "no"));
    EXPECT_EQ(measure("resource", true, "17"), std::nullopt);
    EXPECT_TRUE(probed.empty());

    server.route(ticketPath(), ScriptedResponse::text(200, R"({"ticket":"t","destination":{"host":"10.1.2.3","port":5432}})"));
    server.route(reportPath(), ScriptedResponse::empty(204));
    EXPECT_EQ(measure("resource", true, "17"), true);
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0], (ProbeDestination{"10.1.2.3", 5432}));
    // Counts reports and not requests, because the log already holds the ticket requests of the
    // earlier calls.
    EXPECT_TRUE(test::waitUntil([&] { return reports().size() == 1; }));
}

TEST_F(MeasureTargetTest, WithoutATicketTheProbeStillRunsAndNothingIsReported) {
    // The JSON is valid and the ticket is a string, so the reply can only be turned down for its
    // size.
    ScriptedResponse huge = ScriptedResponse::text(200, "{\"ticket\":\"" + QByteArray(33000, 'a') + "\"}");
    ScriptedResponse hang;
    hang.neverRespond = true;
    ScriptedResponse redirect = ScriptedResponse::redirect(307, "/elsewhere");
    // The 500 carries a perfectly good ticket in its body, so the status alone must rule it out;
    // "[]" has the right status but the wrong shape.
    for (const ScriptedResponse &reply :
         {ScriptedResponse::text(500, R"({"ticket":"t"})"), huge, hang, redirect, ScriptedResponse::text(200, "[]")}) {
        server.clearLog();
        probed.clear();
        server.route(ticketPath(), reply);
        MeasureOptions o = options();
        // Bounds the reply that never comes; after 300 ms the probe goes ahead without a ticket.
        o.ticketLimit = 300ms;
        clock.reset({0, 5});
        const auto result = test::runTask(measureTarget(currentFor({true}), "address", recordingProbe(true),
                                                        test::profileUrlOn(server), "c", "p", "example.org", o));
        EXPECT_EQ(result, true);
        EXPECT_EQ(probed.size(), 1u);
        // A report would leave after the result, so the loop runs on for a moment before its
        // absence is checked.
        test::waitUntil([] { return false; }, 50ms);
        EXPECT_TRUE(reports().empty());
    }
}

TEST_F(MeasureTargetTest, NoLongerCurrentOrUndecidedGivesNone) {
    server.route(ticketPath(), ScriptedResponse::text(200, R"({"ticket":"t"})"));
    server.route(reportPath(), ScriptedResponse::empty(204));

    // The first check already says no, so the probe must not be called at all.
    EXPECT_EQ(measure("address", true, "example.org", currentFor({false})), std::nullopt);
    EXPECT_TRUE(probed.empty());
    // The first check lets the probe run, the second one, made afterwards, throws its answer away:
    // one call is recorded, yet the result is nullopt and nothing is reported.
    EXPECT_EQ(measure("address", true, "example.org", currentFor({true, false})), std::nullopt);
    EXPECT_EQ(probed.size(), 1u);
    EXPECT_EQ(measure("address", std::nullopt, "example.org"), std::nullopt);

    const TargetProbe failing = [](std::optional<ProbeDestination>) -> Task<std::optional<bool>> {
        throw std::runtime_error("probe broke");
        // Never reached, but a co_return is what makes the lambda a coroutine; the exception then
        // arrives through the task and not from the call itself.
        co_return true;
    };
    EXPECT_EQ(test::runTask(measureTarget(currentFor({true}), "connect", failing, test::profileUrlOn(server), "c", "p",
                                          "connect", options())),
              std::nullopt);
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_TRUE(reports().empty());
}

TEST_F(MeasureTargetTest, ResultComesBeforeTheReportIsAnswered) {
    server.route(ticketPath(), ScriptedResponse::text(200, R"({"ticket":"t"})"));
    ScriptedResponse slow = ScriptedResponse::empty(204);
    slow.neverRespond = true;
    server.route(reportPath(), slow);
    MeasureOptions o = options();
    o.reportLimit = 300ms;
    // Started without waiting, so the test can see the result become ready while the report still
    // hangs.
    auto pending = SharedFuture<std::optional<bool>>::fromTask(measureTarget(
        currentFor({true}), "address", recordingProbe(true), test::profileUrlOn(server), "c", "p", "example.org", o));
    ASSERT_TRUE(test::waitUntil([&] { return pending.isReady(); }));
    EXPECT_EQ(pending.get(), true);
    EXPECT_TRUE(server.waitForRequests(2));  // the report goes out on its own
    // Longer than the 300 ms report limit, so that the report is over before the options, clock
    // and server it uses are gone.
    test::waitUntil([] { return false; }, 500ms);  // and ends at its bound
}

TEST_F(MeasureTargetTest, RefusesOtherOrigins) {
    MeasureOptions o = options();
    // Takes the server's own origin off the list, so its otherwise valid profile URL counts as
    // foreign.
    o.builtInOrigins = {QStringLiteral("https://sub.qorv.example")};
    try {
        test::runTask(measureTarget(currentFor({true}), "connect", recordingProbe(true), test::profileUrlOn(server), "c",
                                    "p", "connect", o));
        ADD_FAILURE() << "a foreign profile URL was measured";
    } catch (const SubscriptionError &e) {
        // A foreign origin is thrown as an error, not returned as nullopt like an undecided
        // measurement.
        EXPECT_EQ(e.problem(), SubscriptionProblem::invalidLink);
    }
    EXPECT_TRUE(probed.empty());
    // The check has to come before any connection, so neither the install id nor the target
    // reaches a foreign server.
    EXPECT_EQ(server.connectionCount(), 0);
}

}  // namespace
}  // namespace qorv

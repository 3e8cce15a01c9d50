// The sandbox's replies, read by the same client code that reads the real service: what the
// client gets from each endpoint, and the faults switched on through the control port.
#include <gtest/gtest.h>

#include <tuple>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/connection/controller/home_controller.h"
#include "app/connection/records/access_link.h"
#include "app/connection/records/routing_summary.h"
#include "app/connection/records/subscription_error.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/connection_report.h"
#include "app/connection/service/exit_probe.h"
#include "app/connection/service/networks_fetch.h"
#include "app/connection/service/profile_fetch.h"
#include "app/connection/service/reachability.h"
#include "app/platform/http_client.h"
#include "app/support/speed_probe.h"
#include "app/support/support_client.h"
#include "app/updates/release_download.h"
#include "app/updates/release_fetch.h"
#include "app/updates/update_archive.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/run_task.h"
#include "tools/sandbox/sandbox.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using sandbox::Role;
using Json = nlohmann::ordered_json;

// One state folder for the whole suite: making the keys and certificates is the slow part.
const QString &stateDir() {
    // Runs on the first call and keeps its result for later ones. If it throws, the static stays
    // uninitialised and the next test that asks tries again.
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        QProcess make;
        // Puts the error output into the same stream, so the exception below carries the tool's
        // own message.
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QStringLiteral(QORV_MAKE_STATE), {d->path()});
        // waitForFinished() returns false on a timeout and also when the program could not be
        // started, so both end in the exception.
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            throw std::runtime_error("make-state failed: " + make.readAll().toStdString());
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

// Each test has its own sandbox and secure store, while the state folder is shared by all of them.
// A test that needs other files in it makes its own folder, as the SandboxState test does.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override { store->set("install-id", "sandboxInst"); }

    QString origin(Role role) const { return box.origin(role); }
    QString link(const QString &token = sandbox::demoToken()) const {
        return origin(Role::subscription) + QStringLiteral("/api/v1/sub/") + token;
    }
    AccessLinkSettings settings() const {
        return AccessLinkSettings::make(origin(Role::subscription).mid(8),
                                        origin(Role::subscription) + u',' + origin(Role::controlPanel));
    }
    // Takes the link through the client's own parser, with settings that name this sandbox's
    // ports, so a link the client would refuse fails here too.
    QUrl profileUrl(const QString &token = sandbox::demoToken()) const { return subscriptionUri(link(token), settings()); }
    // The sandbox's authority is made along with the state folder and is in no system store, so
    // every TLS request in these tests has to be given it.
    QList<QSslCertificate> ca() const {
        return QSslCertificate::fromPath(stateDir() + QStringLiteral("/tls/ca.pem"), QSsl::Pem);
    }
    RequestContext context() const {
        RequestContext c;
        // Wraps the fixture's own store, so a test can look up afterwards what the client code
        // left there.
        c.storage = ClientSecureStorage(store);
        // The lambda is a coroutine and captures nothing. Captures would live in the lambda object
        // and not in the coroutine's frame, so they could be gone by the time it resumes.
        c.userAgent = []() -> Task<QString> { co_return QStringLiteral("QORVClient/0.1.58 (sandbox test)"); };
        c.extraCaCertificates = ca();
        return c;
    }
    ProfileRequestOptions profileOptions() const {
        ProfileRequestOptions o;
        o.context = context();
        o.allowedOrigins = settings().allowedOrigins;
        o.builtInOrigins = settings().allowedOrigins;
        return o;
    }
    // A request the way the client's helper makes them, for the endpoints whose readers live
    // elsewhere.
    HttpResponse call(Role role, const QString &pathAndQuery, QByteArray method = "GET", QByteArray body = {}) const {
        HttpRequest r;
        r.method = std::move(method);
        r.url = QUrl(origin(role) + pathAndQuery);
        r.body = std::move(body);
        r.extraCaCertificates = ca();
        r.headers = {{"content-type", "application/json; charset=utf-8"}};
        r.deadline = 10s;
        // Drives the coroutine to its end and hands back its result. An exception thrown inside
        // comes out of runTask(), which the tests that catch client errors depend on.
        return test::runTask(httpRequest(r));
    }
    // The update check as the client makes it, for one platform, with the sandbox's key.
    ReleaseFetchOptions releaseOptions(const QString &platform) const {
        ReleaseFetchOptions options;
        options.targetPlatform = platform;
        // Fixed, so the same manifest entry is picked whatever machine runs the tests.
        options.targetArchitecture = QStringLiteral("amd64");
        QFile key(stateDir() + QStringLiteral("/release/minisign.pub"));
        if (key.open(QIODevice::ReadOnly)) options.publicKey = QString::fromLatin1(key.readAll());
        options.extraCaCertificates = ca();
        // The release is served from two bases: the primary one, and the subscription origin under
        // "/dl".
        options.hosts = QStringList{origin(Role::releasePrimary), origin(Role::subscription) + QStringLiteral("/dl")};
        return options;
    }
    // The offer the client makes of the sandbox's release to an older build.
    std::optional<UpdateOffer> offerFor(const QString &platform) const {
        const Fetched fetched = test::runTask(fetchSignedRelease(releaseOptions(platform)));
        if (!fetched.release) return std::nullopt;
        // The installed build is given as one less than the release's, for example 59 for build
        // 60, so there is a newer build to offer whatever number the sandbox publishes.
        return decideUpdate(std::nullopt, QDateTime::currentDateTimeUtc(), std::nullopt, *fetched.release, std::nullopt,
                            std::nullopt, std::nullopt, fetched.release->build - 1)
            .view.offer;
    }
    // Goes through the control port, as an outside tool would, and not through box.state(). It
    // reaches only the fixture's own sandbox, and a failed switch is reported without ending the
    // test.
    void fault(const char *name) {
        EXPECT_EQ(call(Role::control, QStringLiteral("/control/faults/") + QLatin1String(name), "POST").status, 204);
    }

    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>();
    sandbox::Sandbox box{sandbox::SandboxOptions{stateDir(), {}, {}, 100000, {}, {}}};
};

TEST_F(SandboxTest, TheProfileDownloadsBuildsAndIsConfirmed) {
    const ProfileResponse profile = test::runTask(fetchProfile(profileUrl(), profileOptions()));
    EXPECT_EQ(profile.refreshInterval, 12h);
    // A body that merely downloads is not enough: the client has to be able to build its tunnel
    // configuration from it.
    EXPECT_NO_THROW(buildTunConfig(profile.body));
    // The demo shows every row of the details: its routing is described, with a private network.
    EXPECT_EQ(ProfileRoutingSummary::fromProfile(profile.body),
              (ProfileRoutingSummary{ProfileRoutingMode::vpnDefault, true}));
    EXPECT_NO_THROW(test::runTask(confirmProfile(profileUrl(), profile.body, profileOptions())));
    // Another profile than the one handed out is a conflict, not a success.
    try {
        // One trailing space leaves the JSON equal in meaning, yet it is refused. The confirmation
        // is tied to the exact text that was handed out, so nothing may reformat the body on the
        // way.
        test::runTask(confirmProfile(profileUrl(), profile.body + u' ', profileOptions()));
        FAIL() << "a stale confirmation succeeded";
    } catch (const SubscriptionError &e) {
        EXPECT_EQ(e.problem(), SubscriptionProblem::status);
        EXPECT_EQ(e.statusCode(), 409);
    }
}

TEST_F(SandboxTest, FaultsAndUnknownTokensReachTheClientAsItsOwnErrors) {
    struct Case {
        const char *label;
        const char *fault;  // nullptr: none
        QString token;
        SubscriptionProblem problem;
        std::optional<int> status;
    };
    // A status code comes only with the "status" problem. A revoked link and an unknown token both
    // arrive as "revoked" without a code, so the client cannot tell them apart.
    const std::vector<Case> cases = {
        {"profile 500", "profile-500", sandbox::demoToken(), SubscriptionProblem::status, 500},
        {"revoked link", "revoked", sandbox::demoToken(), SubscriptionProblem::revoked, std::nullopt},
        {"unknown token", nullptr, QStringLiteral("NoSuchToken00000000"), SubscriptionProblem::revoked, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new sandbox for each case, so a fault switched on for one row is not still on for the
        // next.
        sandbox::Sandbox fresh{sandbox::SandboxOptions{stateDir(), {}, {}, 200, {}, {}}};
        if (c.fault) fresh.state().setFault(QLatin1String(c.fault), true);
        const AccessLinkSettings s = AccessLinkSettings::make(fresh.origin(Role::subscription).mid(8),
                                                              fresh.origin(Role::subscription));
        const QUrl url = subscriptionUri(fresh.origin(Role::subscription) + "/api/v1/sub/" + c.token, s);
        ProfileRequestOptions o = profileOptions();
        // profileOptions() names the origins of the fixture's sandbox. This one listens on other
        // ports, so both lists have to be replaced by its own origin.
        o.allowedOrigins = o.builtInOrigins = s.allowedOrigins;
        try {
            test::runTask(fetchProfile(url, o));
            // ADD_FAILURE() records the failure and goes on; FAIL() would return from the test and
            // skip the remaining cases.
            ADD_FAILURE() << "the download succeeded";
        } catch (const SubscriptionError &e) {
            EXPECT_EQ(e.problem(), c.problem);
            EXPECT_EQ(e.statusCode(), c.status);
        }
    }
}

TEST_F(SandboxTest, TheControlPortSwitchesFaultsAndKnowsOnlyItsOwn) {
    // Asks the control port afresh on each call, so the answer shows the switches as they are at
    // that moment.
    const auto listed = [this] {
        const HttpResponse r = call(Role::control, QStringLiteral("/control/faults"));
        EXPECT_EQ(r.status, 200);
        return QJsonDocument::fromJson(r.body).object();
    };
    EXPECT_EQ(listed().value(QStringLiteral("faults")).toArray(), QJsonArray());
    fault("revoked");
    fault("support-500");
    // The same two names are checked twice, in the sandbox's state and in the control port's
    // reply, so the port is shown to act on the state that the other endpoints use.
    EXPECT_EQ(box.state().faults(), (QStringList{QStringLiteral("revoked"), QStringLiteral("support-500")}));
    const auto on = listed();
    EXPECT_EQ(on.value(QStringLiteral("faults")).toArray(), (QJsonArray{QStringLiteral("revoked"), QStringLiteral("support-500")}));
    // Compared with the sandbox's own list by count, so adding a fault there needs no change here.
    EXPECT_EQ(on.value(QStringLiteral("known_faults")).toArray().size(), sandbox::faultNames().size());
    EXPECT_EQ(call(Role::control, QStringLiteral("/control/faults/support-500"), "DELETE").status, 204);
    EXPECT_THROW(test::runTask(confirmProfile(profileUrl(), QStringLiteral("{}"), profileOptions())), SubscriptionError);
    EXPECT_EQ(call(Role::control, QStringLiteral("/control/faults/revoked"), "DELETE").status, 204);
    EXPECT_TRUE(box.state().faults().isEmpty());
    EXPECT_EQ(call(Role::control, QStringLiteral("/control/faults/everything"), "POST").status, 404);
    // An unknown fault name among the start options makes the constructor throw, where the control
    // port answers 404.
    EXPECT_THROW(sandbox::Sandbox(sandbox::SandboxOptions{stateDir(), {}, {QStringLiteral("nonsense")}, 200, {}, {}}),
                 std::runtime_error);
}

TEST_F(SandboxTest, MeasurementsGetTicketsAndTheirReportsArrive) {
    MeasureOptions options;
    options.context = context();
    options.builtInOrigins = settings().allowedOrigins;
    // Answers true each time it is asked, so no measurement here is given up on its account.
    const auto current = []() -> Task<bool> { co_return true; };

    ConnectivityOptions connectivity;
    connectivity.url = QUrl(origin(Role::trace) + QStringLiteral("/generate_204"));
    connectivity.extraCaCertificates = ca();
    // Ignores the destination it is handed and goes to the fixed address. The options are captured
    // by value, so the probe does not depend on the local variable.
    const TargetProbe internet = [connectivity](std::optional<ProbeDestination>) { return probeConnection(connectivity); };
    EXPECT_EQ(test::runTask(measureTarget(current, "connect", internet, profileUrl(), "c0nf", "pr0f", "connect", options)),
              std::optional<bool>(true));

    // A resource is probed where the ticket says, with the client's own probe (plain TCP and
    // "HEAD /" on a port other than 443): the intranet portal answers it.
    std::optional<ProbeDestination> seen;
    const TargetProbe clientsProbe = HomeController::reachabilityProbe(std::nullopt, 11, {});
    // Notes the destination from the ticket, then lets the client's own probe do the work.
    // Capturing "seen" by reference is fine because runTask() finishes each measurement before the
    // variable goes away.
    const TargetProbe resource = [&seen, clientsProbe](std::optional<ProbeDestination> d) {
        seen = d;
        return clientsProbe(d);
    };
    EXPECT_EQ(test::runTask(measureTarget(current, "resource", resource, profileUrl(), "c0nf", "pr0f", "11", options)),
              std::optional<bool>(true));
    // The destination can only have come from the ticket: the call above names the resource by
    // "11" and gives neither host nor port.
    EXPECT_EQ(seen, (ProbeDestination{QStringLiteral("127.0.0.1"), box.intranetPort()}));
    // On 443 the client's probe would take its other path, and the result above would say nothing
    // about the plain one.
    EXPECT_NE(box.intranetPort(), 443);
    // No such resource: no ticket, so nothing to probe.
    EXPECT_EQ(test::runTask(measureTarget(current, "resource", resource, profileUrl(), "c0nf", "pr0f", "99", options)),
              std::nullopt);

    // A report may still be on its way when measureTarget() returns, so the test waits for it.
    // Three measurements give two reports, because the one for "99" got no ticket. The assertion
    // also guards the indexing below.
    ASSERT_TRUE(test::waitUntil([&] { return box.state().probeReports().size() == 2; }));
    const auto reports = box.state().probeReports();
    EXPECT_EQ(reports[0]["target_kind"], "connect");
    EXPECT_EQ(reports[1]["target"], "11");
    EXPECT_EQ(reports[1]["ok"], true);
    // The text passed to measureTarget() after the profile address has to come back unchanged
    // under this name.
    EXPECT_EQ(reports[1]["config_sha256"], "c0nf");
}

TEST_F(SandboxTest, TheIntranetPortalSpeaksPlainHttpAndClosesAfterEachAnswer) {
    // Sends raw bytes and collects everything up to the close, which is what marks the end of a
    // reply. A server that kept the connection open would cost a five-second wait, not a hang.
    const auto ask = [this](const QByteArray &request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, box.intranetPort());
        // This text matches no expected status line, so a failed connection shows up in the
        // check's message.
        if (!socket.waitForConnected(5000)) return QByteArray("no connection");
        socket.write(request);
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) reply += socket.readAll();
        // The loop ends as soon as the socket leaves the connected state, and the last bytes can
        // arrive together with the close, so what is still buffered is added here.
        return reply + socket.readAll();
    };
    // Each status line says HTTP/1.0, also for the request made with 1.1. HEAD and GET on "/" get
    // the same status, but only GET gets the page. The last row's 9000-byte header is refused for
    // its size.
    struct Case {
        QByteArray request, statusLine;
        bool page;
    } cases[] = {
        {"HEAD / HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", "HTTP/1.0 200 OK\r\n", false},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.0 200 OK\r\n", true},
        {"GET /admin HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found\r\n", false},
        {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", "HTTP/1.0 405 Method Not Allowed\r\n", false},
        {"GET / HTTP/1.0\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n", "HTTP/1.0 431 Request Header Fields Too Large\r\n", false},
    };
    for (const Case &c : cases) {
        const QByteArray reply = ask(c.request);
        // Prints only the first 20 bytes of the request, so the oversized header does not flood
        // the output.
        EXPECT_TRUE(reply.startsWith(c.statusLine)) << c.request.left(20).constData() << ": " << reply.left(60).constData();
        EXPECT_EQ(reply.contains("<h1>Intranet portal</h1>"), c.page) << c.request.left(20).constData();
    }
}

TEST_F(SandboxTest, AConnectionReportIsAcceptedAndLeavesNothingStored) {
    ConnectionReporterOptions options;
    options.context = context();
    options.settings = settings();
    WindowsConnectionReporter reporter(ClientSecureStorage(store), options);
    test::runTask(reporter.capture(link(), ConnectStage::tunnelStatus, QStringLiteral("connected")));
    // An accepted report must leave nothing under its key. The key is made from the same link and
    // settings that were given to the reporter; with others this check would pass without proving
    // anything.
    EXPECT_FALSE(store->value(connectionReportKey(link(), settings())));
    const auto reports = box.state().connectionReports();
    // Stops the test here if the count is wrong, since reports[0] on an empty list would be
    // undefined.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["stage"], "tunnelStatus");
    EXPECT_EQ(reports[0]["outcome"], "connected");
}

TEST_F(SandboxTest, NetworksListTheirResourcesAndFailEmpty) {
    NetworksFetchOptions options;
    options.apiBase = origin(Role::controlPanel);
    options.context = context();
    const auto networks = test::runTask(fetchNetworks(sandbox::demoToken(), options));
    ASSERT_EQ(networks.size(), 2u);
    ASSERT_EQ(networks[0].resources.size(), 3u);
    EXPECT_TRUE(networks[0].resources[0].canProbe());
    EXPECT_FALSE(networks[0].resources[1].canProbe());  // udp
    EXPECT_FALSE(networks[0].resources[2].canProbe());  // the service withholds the probe
    // A network without resources is still listed, so an empty resource list does not mean a
    // failed fetch.
    EXPECT_TRUE(networks[1].resources.empty());

    fault("networks-500");
    // A server error becomes an empty list and not an exception, so a caller cannot tell it from
    // an account without networks.
    EXPECT_TRUE(test::runTask(fetchNetworks(sandbox::demoToken(), options)).empty());
}

TEST_F(SandboxTest, TheTraceGivesTheExitAddress) {
    ExitLookupOptions options;
    options.url = QUrl(origin(Role::trace) + QStringLiteral("/cdn-cgi/trace"));
    options.extraCaCertificates = ca();
    // The expected address belongs to a range reserved for documentation, so it cannot be the real
    // exit of the machine that runs the test.
    EXPECT_EQ(test::runTask(fetchExitInfo(options)), (ExitInfo{QStringLiteral("198.51.100.7")}));
}

TEST_F(SandboxTest, SpeedTestAnswersProveTheNonce) {
    const QString nonce = QStringLiteral("0123456789abcdef");
    const HttpResponse download =
        call(Role::speedTest, QStringLiteral("/connection-test/v2/download?nonce=%1&bytes=70000").arg(nonce));
    EXPECT_EQ(download.status, 200);
    // The marker line is part of the requested size: 23 characters, the 16 of the nonce and a
    // newline make 40 bytes, which leaves 69960 for the filling.
    EXPECT_EQ(download.body.size(), 70000);
    EXPECT_TRUE(download.body.startsWith("QORV-CONNECTION-TEST/2:" + nonce.toLatin1() + '\n'));
    EXPECT_EQ(download.header("x-qorv-nonce"), nonce.toLatin1());
    EXPECT_EQ(download.header("x-qorv-test"), QByteArray("2"));
    const Json ping = Json::parse(call(Role::speedTest, "/connection-test/v2/ping?nonce=" + nonce).body.toStdString());
    // The ordered JSON type compares members in sequence, so "version" has to come before "nonce"
    // in the reply as well.
    EXPECT_EQ(ping, (Json{{"version", 2}, {"nonce", nonce.toStdString()}}));
    // Cutting from the front keeps the marker line, without which the upload is refused, as the
    // first row of the table below shows.
    const QByteArray upload = download.body.left(65536);
    const Json receipt =
        Json::parse(call(Role::speedTest, "/connection-test/v2/upload?nonce=" + nonce, "POST", upload).body.toStdString());
    EXPECT_EQ(receipt["received"], 65536);
    // Too short and not hexadecimal, unlike the 16-digit nonce used above.
    EXPECT_EQ(call(Role::speedTest, QStringLiteral("/connection-test/v2/ping?nonce=XYZ")).status, 400);

    // What the speed-test server refuses, each answered on the connection it came on.
    const struct {
        const char *label;
        QString path;
        QByteArray method;
        QByteArray body;
        int status;
    } refusals[] = {
        {"upload without the marker", "/connection-test/v2/upload?nonce=" + nonce, "POST", QByteArray(70000, 'u'), 400},
        {"download of nothing", "/connection-test/v2/download?nonce=" + nonce + "&bytes=0", "GET", {}, 400},
        {"download past the limit", "/connection-test/v2/download?nonce=" + nonce + "&bytes=67108865", "GET", {}, 400},
        {"upload fetched", "/connection-test/v2/upload?nonce=" + nonce, "GET", {}, 405},
        {"another version", "/connection-test/v1/ping?nonce=" + nonce, "GET", {}, 404},
    };
    // In the third row 67108865 is one byte more than 64 MiB (64 × 1024 × 1024 = 67108864). A
    // wrong method on a known path gives 405, while a path of another version gives 404.
    for (const auto &r : refusals) EXPECT_EQ(call(Role::speedTest, r.path, r.method, r.body).status, r.status) << r.label;
}

TEST_F(SandboxTest, SupportRequestsAreFiledOnceRepliedRatedAndClosed) {
    SupportClientOptions options;
    options.context = context();
    const auto installId = []() -> Task<std::optional<QString>> { co_return QStringLiteral("sandboxInst"); };
    const SupportClient client(sandbox::demoToken(), origin(Role::controlPanel) + QStringLiteral("/api/v1/client/"),
                               installId, options);
    // The same draft object is opened twice below, and the second call has to return the id of the
    // first request.
    SupportDraft draft;
    draft.category = QStringLiteral("slow");
    draft.text = QStringLiteral("Slow in the evenings");
    const SupportRequestView filed = test::runTask(client.open(draft));
    ASSERT_TRUE(filed.id);
    EXPECT_EQ(filed.status, "open");
    // A retry of the same submission is the same request.
    EXPECT_EQ(test::runTask(client.open(draft)).id, filed.id);

    test::runTask(client.reply(*filed.id, QStringLiteral("Still slow"), supportSubmissionId()));
    test::runTask(client.rate(*filed.id, QStringLiteral("up")));
    test::runTask(client.close(*filed.id));
    const auto listed = test::runTask(client.list());
    // Looked up by id and not by position, so the check does not depend on the order of the list.
    const auto mine = std::find_if(listed.begin(), listed.end(), [&](const auto &r) { return r.id == filed.id; });
    ASSERT_NE(mine, listed.end());
    EXPECT_TRUE(mine->closed());
    EXPECT_EQ(mine->rating, "up");
    // The opening text and the one reply; rating and closing add no message.
    EXPECT_EQ(mine->messages.size(), 2u);

    EXPECT_EQ(test::runTask(client.estimateRoute(QStringLiteral("example.com"))),
              (RouteEstimate{QStringLiteral("DE"), EstimatedExit::serverDirect}));

    box.state().setFault(QStringLiteral("support-incident"), true);
    SupportDraft during;
    during.category = QStringLiteral("service");
    const SupportRequestView incident = test::runTask(client.open(during));
    // While the incident is on, nothing is filed: the answer has a title to show but no id, so
    // there is nothing to reply to, rate or close.
    EXPECT_FALSE(incident.id);
    EXPECT_TRUE(incident.title);
    // The incident fault is still on, so this also shows that the server error takes precedence
    // over it.
    box.state().setFault(QStringLiteral("support-500"), true);
    try {
        test::runTask(client.open(SupportDraft{QStringLiteral("other")}));
        FAIL() << "a failing server took the report";
    } catch (const SupportError &e) {
        // A 500 is classed as a network problem, and the code stays readable beside it.
        EXPECT_EQ(e.problem(), SupportProblem::network);
        EXPECT_EQ(e.status(), 500);
    }
}

TEST_F(SandboxTest, TheUpdateCheckFindsTheSignedReleaseOnBothBasesAndRefusesABrokenOne) {
    ReleaseFetchOptions options = releaseOptions(QStringLiteral("linux"));
    // Each base is tried alone, so one that fails cannot be covered up by the other.
    for (const QStringList &hosts : {QStringList{origin(Role::releasePrimary)},
                                     QStringList{origin(Role::subscription) + QStringLiteral("/dl")}}) {
        options.hosts = hosts;
        const Fetched fetched = test::runTask(fetchSignedRelease(options));
        ASSERT_TRUE(fetched.release) << hosts.first().toStdString();
        EXPECT_EQ(fetched.release->build, 60);
        EXPECT_TRUE(fetched.release->hasEntry);
        // Both links of the entry serve the archive the manifest describes.
        for (const QString &link : {fetched.release->url, fetched.release->mirror}) {
            const QUrl url(link);
            // The port tells which server the link points to. Only the path is passed on, because
            // call() puts the origin in front of it again.
            const Role role = url.port() == box.port(Role::releasePrimary) ? Role::releasePrimary : Role::subscription;
            const HttpResponse archive = call(role, url.path());
            EXPECT_EQ(archive.body.size(), fetched.release->size);
            // toHex() gives lower-case digits, so the manifest's hash has to be in lower case too.
            EXPECT_EQ(QCryptographicHash::hash(archive.body, QCryptographicHash::Sha256).toHex(),
                      fetched.release->sha256.toLatin1());
        }
        EXPECT_EQ(QUrl(fetched.release->mirror).port(), box.port(Role::subscription));
    }
    box.state().setFault(QStringLiteral("manifest-bad-signature"), true);
    options.hosts = QStringList{origin(Role::releasePrimary), origin(Role::subscription) + QStringLiteral("/dl")};
    // Both bases are offered, yet no release comes back: a bad signature is not cured by going on
    // to the second base.
    EXPECT_FALSE(test::runTask(fetchSignedRelease(options)).release);
}

TEST_F(SandboxTest, TheSpeedProbeMeasuresTheSpeedTestEndpoint) {
    SpeedProbeOptions options;
    options.endpoint = QUrl(origin(Role::speedTest) + QStringLiteral("/connection-test/v2/"));
    options.extraCaCertificates = ca();
    // Small amounts keep the run short: the budget of 4 MiB is four download chunks of 1 MiB.
    options.budget = 4 * 1024 * 1024;
    options.downloadChunk = 1024 * 1024;
    SpeedProbe probe(options);
    // The longer limit leaves room for latency, download and upload, which all run within this one
    // task.
    test::runTask(probe.start(), 40s);
    const SpeedSample sample = probe.value();
    // Checked before the values are read, since the optionals below may be empty when the probe
    // stopped early.
    ASSERT_EQ(sample.stage, SpeedStage::done) << probe.lastFailure();
    ASSERT_TRUE(sample.latency && sample.download && sample.upload);
    // Zero is allowed, because a round trip on the same machine can round down to it; the two
    // rates must be above it.
    EXPECT_GE(*sample.latency, 0);
    EXPECT_GT(*sample.download, 0);
    EXPECT_GT(*sample.upload, 0);
}

// The archives the manifests offer, downloaded and checked by the client's own downloader and
// installer rules: what the sandbox offers could really be handed to an installer.
TEST_F(SandboxTest, TheOfferedArchivesDownloadVerifiedAndPassTheInstallersChecks) {
    QTemporaryDir downloads;
    DownloadOptions download;
    download.directory = downloads.path();
    download.extraCaCertificates = ca();
    // Every failure, whether no path came back or the file cannot be opened, ends as an empty
    // array, so the callers' check for emptiness covers them all.
    const auto fetch = [&](const UpdateOffer &offer) {
        const std::optional<QString> path = test::runTask(downloadReleaseArtifact(offer, download));
        QFile file(path.value_or(QString()));
        return path && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const std::optional<UpdateOffer> tarOffer = offerFor(QStringLiteral("linux"));
    ASSERT_TRUE(tarOffer && tarOffer->installable);
    const QByteArray tar = fetch(*tarOffer);
    ASSERT_FALSE(tar.isEmpty());
    const UpdateArchive payload = decodeLinuxUpdate(tar);
    // The build and version come from the offer, so an archive packed for another release than the
    // manifest announces is rejected.
    EXPECT_NO_THROW(validateLinuxPayload(payload, updateArchitecture(), tarOffer->build, tarOffer->version));

    // A link that fails is followed by its mirror.
    UpdateOffer broken = *tarOffer;
    // Only the first link is spoiled; size, hash and mirror stay those of the real offer. The
    // mirror's bytes therefore have to equal the archive fetched before.
    broken.url = origin(Role::releasePrimary) + QStringLiteral("/client/stable/gone.tar.gz");
    EXPECT_EQ(fetch(broken), tar);

    const std::optional<UpdateOffer> zipOffer = offerFor(QStringLiteral("windows"));
    ASSERT_TRUE(zipOffer && zipOffer->installable);
    const QByteArray zip = fetch(*zipOffer);
    ASSERT_FALSE(zip.isEmpty());
    QStringList names;
    // Only decoding and entry names are checked, so the Windows archive can be tested on any
    // platform.
    for (const UpdateArchiveEntry &entry : decodeUpdateZip(zip, QStringLiteral("windows")).entries) names << entry.name;
    for (const char *required : {"qorv_client.exe", "qorv-client-daemon.exe", "install-windows-service.ps1",
                                 "release-version.txt"})
        EXPECT_TRUE(names.contains(QLatin1String(required))) << required;
}

TEST(SandboxState, TheDemoProfileOfAnEarlierStateIsReplacedAndAUsersProfileKept) {
    const QByteArray earlier =
        R"({"outbounds":[{"type":"selector","tag":"proxy","outbounds":["DE Frankfurt"]},{"type":"direct","tag":"direct"}],)"
        R"("route":{"rules":[{"ip_is_private":true,"outbound":"direct"}],"final":"proxy"}})";
    // A profile someone put there: its final rule is the selector too, but it is not the demo's.
    const QByteArray own = R"({"outbounds":[{"type":"urltest","tag":"proxy","outbounds":["a"]}],)"
                           R"("route":{"rules":[{"action":"sniff"}],"final":"proxy"}})";
    // Both texts are written to the same file in turn, so nothing but the content can decide
    // whether it is replaced.
    for (const auto &[name, before, replaced] : {std::tuple{"earlier demo profile", earlier, true},
                                                 std::tuple{"a profile of one's own", own, false}}) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("tls"));
        QDir(dir.path()).mkpath(QStringLiteral("release"));
        QDir(dir.path()).mkpath(QStringLiteral("profiles"));
        // Copying these two files from the shared folder avoids running the slow tool again for
        // each case.
        for (const char *file : {"/tls/server.pem", "/release/minisign.key"})
            ASSERT_TRUE(QFile::copy(stateDir() + QLatin1String(file), dir.path() + QLatin1String(file)));
        const QString demo = dir.path() + QStringLiteral("/profiles/") + sandbox::demoToken() + QStringLiteral(".json");
        QFile out(demo);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(before);
        // Closed before the state is built, so the constructor finds the whole text on disk and
        // not a part still in the buffer.
        out.close();

        // The constructor alone does the replacing; no server is started for this.
        sandbox::SandboxState state(dir.path());
        QFile in(demo);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray after = in.readAll();
        // One comparison serves both rows: the earlier demo must have changed, and the user's own
        // profile must be the same byte for byte.
        EXPECT_EQ(after != before, replaced) << name;
        if (replaced) {
            // A changed file is not enough: the new profile has to give the same routing summary
            // that the download test expects of the demo.
            EXPECT_EQ(ProfileRoutingSummary::fromProfile(QString::fromUtf8(after)),
                      (ProfileRoutingSummary{ProfileRoutingMode::vpnDefault, true}))
                << name;
        }
    }
}

TEST(SandboxLog, TokensAreMasked) {
    EXPECT_EQ(sandbox::maskedPath("/api/v1/sub/secretToken0000001/probe/ticket"), "/api/v1/sub/<token>/probe/ticket");
    EXPECT_EQ(sandbox::maskedPath("/api/v1/client/secretToken0000001/support"), "/api/v1/client/<token>/support");
    // The part after "/client/" is masked only under "/api/v1", so "stable" in a release path
    // stays readable.
    EXPECT_EQ(sandbox::maskedPath("/client/stable/manifest.json"), "/client/stable/manifest.json");
}

}  // namespace
}  // namespace qorv

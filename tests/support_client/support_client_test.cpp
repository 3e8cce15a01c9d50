// The support API client against the loopback HTTPS fixture: the bytes of each request, the
// mapping of statuses, transport failures and unusable replies to SupportError, and the readers.
#include <string_view>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support_test_support.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;

// Wraps a body as an application/json reply; the body need not be valid JSON, which the tests of
// unusable replies rely on.
ScriptedResponse json(int status, QByteArray body) { return ScriptedResponse::text(status, std::move(body), "application/json"); }

// Builds a draft whose category, language, time and submission id are fixed, so that a dumped body
// can be compared character by character. The three arguments are the parts whose presence changes
// which keys appear.
SupportDraft draftWith(std::optional<QString> text, std::optional<QString> domain, std::optional<Json> diagnostics) {
    SupportDraft draft;
    draft.category = QStringLiteral("domain");
    draft.text = std::move(text);
    draft.domain = std::move(domain);
    draft.diagnostics = std::move(diagnostics);
    draft.language = QStringLiteral("de");
    draft.createdAt = SupportTime(std::chrono::microseconds(1'765'886'400'123'000));  // 2025-12-16T12:00:00.123Z
    draft.submissionId = QStringLiteral("sub-id-0123456789");
    return draft;
}

// Makes the six calls one after another against one server, then compares its log with a table in
// the same order.
TEST(SupportClientTest, EachOperationSendsItsMethodPathHeadersAndBody) {
    HttpsServer server;
    server.route(test::supportPath("support"), json(200, R"({"id":42,"status":"open"})"));
    // The replies must be usable ones, or the call would throw before the log is compared; the
    // receipt of a reply has to carry the id it was sent for, 7 here.
    server.route(test::supportPath("support/7/messages"), json(200, R"({"id":7,"status":"answered"})"));
    server.route(test::supportPath("support/7/rating"), json(200, "{}"));
    server.route(test::supportPath("support/7/close"), ScriptedResponse::empty(200));
    server.route(test::supportPath("route-estimate"), json(200, R"({"route":"managed"})"));
    const SupportClient client = test::clientOn(server);

    test::runTask(client.open(draftWith(QStringLiteral("  it broke "), std::nullopt, std::nullopt)));
    // Opening and listing share this path and differ only in the method. The route is replaced
    // between the two calls because open() needs a receipt object and list() needs an array.
    server.route(test::supportPath("support"), json(200, "[]"));
    test::runTask(client.list());
    test::runTask(client.reply(7, QStringLiteral("thanks"), QStringLiteral("reply-id-0123")));
    test::runTask(client.rate(7, QStringLiteral("up")));
    test::runTask(client.close(7));
    test::runTask(client.estimateRoute(QStringLiteral("example.com")));

    struct Expected {
        QByteArray method, path, body;
        bool install;
    };
    // Rows follow the order of the calls above. The blanks around "it broke" are trimmed, the
    // absent domain and diagnostics leave no keys behind, and the route estimate is the one
    // request that must not carry the install id.
    const std::vector<Expected> expected = {
        {"POST", "support",
         R"({"category":"domain","text":"it broke","language":"de","submission_id":"sub-id-0123456789"})", true},
        {"GET", "support", "", true},
        {"POST", "support/7/messages", R"({"text":"thanks","submission_id":"reply-id-0123"})", true},
        {"POST", "support/7/rating", R"({"rating":"up"})", true},
        {"POST", "support/7/close", "", true},
        {"POST", "route-estimate", R"({"destination":"example.com"})", false},
    };
    const auto requests = server.requests();
    // Stops here on a different count, as the loop indexes both lists with the same i.
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path.toStdString());
        const auto &request = requests[i];
        EXPECT_EQ(request.method, expected[i].method);
        EXPECT_EQ(request.path, test::supportPath(QString::fromLatin1(expected[i].path)).toLatin1());
        EXPECT_EQ(request.query, "");
        EXPECT_EQ(request.body, expected[i].body);
        EXPECT_EQ(request.header("content-type").value_or(""), "application/json; charset=utf-8");
        EXPECT_EQ(request.header("user-agent").value_or(""), "QORVClient/0.1.58 (Linux test)");
        // A missing header reads as nullopt, so the comparison tells an absent install header from
        // an empty one.
        EXPECT_EQ(request.header("x-qorv-install"),
                  expected[i].install ? std::optional<QByteArray>("abcdefghijk") : std::nullopt);
    }
}

// Each row sends one open() to a server of its own, which allows a different TLS mode per row, and
// checks both the problem and the status of the error.
TEST(SupportClientTest, StatusesTransportFailuresAndUnusableReceiptsMapToSupportErrors) {
    struct Case {
        const char *label;
        ScriptedResponse reply;
        SupportProblem problem;
        std::optional<int> status;
        HttpsServer::Mode mode = HttpsServer::Mode::https;
    };
    ScriptedResponse stalled = ScriptedResponse::empty(200);
    stalled.neverRespond = true;
    // One byte over the limit: 4 × 1024 × 1024 + 1 = 4194305.
    ScriptedResponse huge = json(200, QByteArray(4 * 1024 * 1024 + 1, ' '));
    // The byte 0xff never occurs in UTF-8. Id and status are good and a wrong domain is tolerated
    // in a receipt, so the encoding alone makes this reply unusable.
    ScriptedResponse badUtf8 = json(200, "{\"id\":42,\"status\":\"open\",\"domain\":\"\xff\"}");
    // The error keeps the status when the server answered with something other than 200. A
    // transport failure, or a 200 whose body is no receipt, is a network problem without a status.
    // Of the statuses, 429 means limit, 403 and 422 mean rejected, and 503 and 301 count as
    // network.
    const std::vector<Case> cases = {
        {"429", json(429, "{}"), SupportProblem::limit, 429},
        {"403", json(403, "{}"), SupportProblem::rejected, 403},
        {"422", json(422, "{}"), SupportProblem::rejected, 422},
        {"503", json(503, "{}"), SupportProblem::network, 503},
        {"301", ScriptedResponse::redirect(301, "/elsewhere"), SupportProblem::network, 301},
        {"stalled server", stalled, SupportProblem::network, std::nullopt},
        {"untrusted certificate", json(200, R"({"id":42,"status":"open"})"), SupportProblem::network, std::nullopt,
         HttpsServer::Mode::untrustedHttps},
        {"no TLS at all", json(200, "{}"), SupportProblem::network, std::nullopt, HttpsServer::Mode::silent},
        {"body over 4 MiB", huge, SupportProblem::network, std::nullopt},
        {"invalid UTF-8", badUtf8, SupportProblem::network, std::nullopt},
        {"invalid JSON", json(200, "{"), SupportProblem::network, std::nullopt},
        {"cut before the reply", test::cutBeforeReply(), SupportProblem::network, std::nullopt},
        {"empty 200", ScriptedResponse::empty(200), SupportProblem::network, std::nullopt},
        {"id 0", json(200, R"({"id":0,"status":"open"})"), SupportProblem::network, std::nullopt},
        {"status pending", json(200, R"({"id":42,"status":"pending"})"), SupportProblem::network, std::nullopt},
        {"id 42.0", json(200, R"({"id":42.0,"status":"open"})"), SupportProblem::network, std::nullopt},
        {"incident with a blank title",
         json(200, R"({"id":null,"status":"incident","incident":{"title":"  "}})"), SupportProblem::network,
         std::nullopt},
        {"array", json(200, "[]"), SupportProblem::network, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HttpsServer server(c.mode);
        server.route(test::supportPath("support"), c.reply);
        // The redirect's target holds a good receipt, so a client that followed it would succeed
        // and the row would fail for want of an error.
        server.route("/elsewhere", json(200, R"({"id":42,"status":"open"})"));
        auto options = test::fastOptions();
        // Short limits only where the case waits them out; an answering server gets room, so a
        // loaded machine (sanitizers, parallel suites) does not turn its reply into a timeout.
        const bool waitsOut = std::string_view(c.label) == "stalled server" || c.mode == HttpsServer::Mode::silent;
        options.connect = waitsOut ? 500ms : 10s;
        options.overall = waitsOut ? 1000ms : 20s;
        const auto error = test::supportErrorOf(test::clientOn(server, test::installIdOf(std::nullopt), options).open(SupportDraft{}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->problem(), c.problem);
        EXPECT_EQ(error->status(), c.status);
        for (const auto &request : server.requests()) EXPECT_NE(request.path, "/elsewhere");
    }
    // Nothing listens on this port, so the connection itself is refused. The client is built
    // directly because there is no server to take the address from.
    const auto refused = test::supportErrorOf(
        SupportClient(test::kSupportToken, QStringLiteral("https://127.0.0.1:%1/api/v1/client/").arg(HttpsServer::closedPort()),
                      {}, test::fastOptions())
            .open(SupportDraft{}));
    ASSERT_TRUE(refused);
    // The text is the name of the problem, followed by the status when there is one: "network"
    // here, "limit 429" below.
    EXPECT_EQ(refused->text(), QStringLiteral("network"));
    EXPECT_EQ(SupportError(SupportProblem::limit, 429).text(), QStringLiteral("limit 429"));
}

// A receipt is either an id with a known status or an incident with a title and no id. The first
// form is checked with messages, then the second, then how far odd optional fields are forgiven,
// and last the stricter rule for replies.
TEST(SupportClientTest, ReceiptsAreAcceptedOnlyInTheirTwoForms) {
    HttpsServer server;
    const SupportClient client = test::clientOn(server);
    // Replaces the reply of a path, so each step below sets its answer before it calls the client.
    auto answer = [&](QByteArray path, QByteArray body) { server.route(test::supportPath(path), json(200, body)); };

    // Three entries give two messages: the number 3 is skipped, while the empty object becomes a
    // message by "user" with empty text.
    answer("support", R"({"id":42,"status":"answered","messages":[{"author":"admin","text":"hi"},3,{}]})");
    SupportRequestView view = test::runTask(client.open(SupportDraft{}));
    EXPECT_EQ(view.id, 42);
    EXPECT_EQ(view.status, "answered");
    EXPECT_EQ(view.messages, (std::vector<SupportMessageView>{{"admin", "hi"}, {"user", ""}}));

    answer("support", R"({"status":"incident","incident":{"title":"Outage in DE"}})");
    view = test::runTask(client.open(SupportDraft{}));
    EXPECT_EQ(view.id, std::nullopt);
    EXPECT_EQ(view.title, "Outage in DE");

    // A delivered report whose receipt has an odd optional field is still delivered.
    answer("support", R"({"id":43,"status":"open","domain":5,"messages":"none","incident":[]})");
    view = test::runTask(client.open(SupportDraft{}));
    EXPECT_EQ(view.id, 43);
    EXPECT_EQ(view.domain, std::nullopt);

    answer("support/7/messages", R"({"id":7,"status":"open"})");
    EXPECT_FALSE(test::failureOf(client.reply(7, "x", "reply-id-0123")));
    // A reply belongs to an existing request, so its receipt must name that request: id 8 for
    // request 7, an incident or an empty body all fail, although open() accepts the first two.
    for (const QByteArray &body : {QByteArray(R"({"id":8,"status":"open"})"),
                                  QByteArray(R"({"id":null,"status":"incident","incident":{"title":"Outage"}})"),
                                  QByteArray()}) {
        SCOPED_TRACE(body.toStdString());
        server.route(test::supportPath("support/7/messages"), body.isEmpty() ? ScriptedResponse::empty(200) : json(200, body));
        const auto error = test::supportErrorOf(client.reply(7, "x", "reply-id-0123"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->problem(), SupportProblem::network);
    }
}

// Covers how strict each reader is: rating and closing need no body, the list refuses the whole
// reply over one wrong field, and the route estimate falls back to unknown.
TEST(SupportClientTest, EmptyRepliesAndTheListAndRouteReaders) {
    HttpsServer server;
    const SupportClient client = test::clientOn(server);
    server.route(test::supportPath("support/7/rating"), ScriptedResponse::empty(200));
    server.route(test::supportPath("support/7/close"), ScriptedResponse::empty(200));
    server.route(test::supportPath("support"), ScriptedResponse::empty(200));
    EXPECT_FALSE(test::failureOf(client.rate(7, "down")));
    EXPECT_FALSE(test::failureOf(client.close(7)));
    EXPECT_THROW(test::runTask(client.list()), SupportFormatError);

    // The first entry fills the fields and the second is an empty object, which shows the
    // defaults: status "open", no id. The title comes from inside the incident, and a message
    // without an author is by "user".
    server.route(test::supportPath("support"),
                 json(200, R"([{"id":1,"status":"closed","category":"slow","rating":"up","created_at":"x",)"
                           R"("incident":{"title":"T"},"messages":[{"text":"a","created_at":"y"}]},{}])"));
    const auto views = test::runTask(client.list());
    ASSERT_EQ(views.size(), 2u);
    EXPECT_TRUE(views[0].closed());
    EXPECT_EQ(views[0].category, "slow");
    EXPECT_EQ(views[0].rating, "up");
    EXPECT_EQ(views[0].title, "T");
    EXPECT_EQ(views[0].messages, (std::vector<SupportMessageView>{{"user", "a"}}));
    EXPECT_EQ(views[1].status, "open");
    EXPECT_EQ(views[1].id, std::nullopt);
    // Wrong types that a receipt would forgive fail here: messages that are no array were ignored
    // by open() above, but make list() throw. One bad entry is enough to refuse the list.
    for (const QByteArray &body : {QByteArray(R"({"id":1})"), QByteArray("[1]"), QByteArray(R"([{"id":"1"}])"),
                                  QByteArray(R"([{"messages":{}}])"), QByteArray(R"([{"messages":[{"text":1}]}])")}) {
        SCOPED_TRACE(body.toStdString());
        server.route(test::supportPath("support"), json(200, body));
        EXPECT_THROW(test::runTask(client.list()), SupportFormatError);
    }

    struct Route {
        QByteArray body;
        RouteEstimate expected;
    };
    // The country survives only as two upper-case letters, so "de", "DEU" and 7 are dropped while
    // the route beside them is still read. An unknown route, an array or an empty body gives
    // EstimatedExit::unknown and no exception.
    const std::vector<Route> routes = {
        {R"({"route":"server_direct","country":"DE"})", {QStringLiteral("DE"), EstimatedExit::serverDirect}},
        {R"({"route":"blocked","country":"de"})", {std::nullopt, EstimatedExit::blocked}},
        {R"({"route":"managed","country":"DEU"})", {std::nullopt, EstimatedExit::managed}},
        {R"({"route":"other","country":7})", {std::nullopt, EstimatedExit::unknown}},
        {R"(["server_direct"])", {std::nullopt, EstimatedExit::unknown}},
        {"", {std::nullopt, EstimatedExit::unknown}},
    };
    for (const Route &r : routes) {
        SCOPED_TRACE(r.body.toStdString());
        server.route(test::supportPath("route-estimate"), r.body.isEmpty() ? ScriptedResponse::empty(200) : json(200, r.body));
        EXPECT_EQ(test::runTask(client.estimateRoute("example.com")), r.expected);
    }
}

// The bodies are compared as text, so the order of the keys counts as well as their presence.
TEST(SupportClientTest, DraftBodyKeysAndOrder) {
    const Json diagnostics = parseJson(std::string_view(R"({"connected":true})"));
    // A text of blanks is empty once trimmed, and then its key is left out.
    EXPECT_EQ(dumpJson(draftWith(QStringLiteral("  "), std::nullopt, std::nullopt).body()),
              R"({"category":"domain","language":"de","submission_id":"sub-id-0123456789"})");
    // The diagnostics gain queued_at, taken from the draft's creation time. With a domain,
    // include_diagnostics is sent too; the draft below has the same diagnostics but no domain, and
    // goes without that key.
    EXPECT_EQ(dumpJson(draftWith(std::nullopt, QStringLiteral("example.com"), diagnostics).body()),
              R"({"category":"domain","domain":"example.com","include_diagnostics":true,)"
              R"("diagnostics":{"connected":true,"queued_at":"2025-12-16T12:00:00.123Z"},"language":"de",)"
              R"("submission_id":"sub-id-0123456789"})");
    SupportDraft micro = draftWith(std::nullopt, std::nullopt, diagnostics);
    // Moves the time from .123000 to .123004 s. Whole milliseconds are written with three digits,
    // anything finer with six.
    micro.createdAt += std::chrono::microseconds(4);
    EXPECT_EQ(dumpJson(micro.body()),
              R"({"category":"domain","diagnostics":{"connected":true,"queued_at":"2025-12-16T12:00:00.123004Z"},)"
              R"("language":"de","submission_id":"sub-id-0123456789"})");
}

// The install id is optional: whatever its reader does, the request must still go out, only
// without the header.
TEST(SupportClientTest, InstallIdHeaderIsLeftOutWhenTheReaderIsSlowEmptyOrFailing) {
    HttpsServer server;
    server.route(test::supportPath("support"), json(200, "[]"));
    auto options = test::fastOptions();
    // A fifth of the 500 ms the slow reader sleeps, so that reader loses the race by a wide
    // margin.
    options.installIdWait = 100ms;
    // The slow reader's result is dropped, but its frame must still finish before the test ends.
    // A static, not a capture: the coroutine outlives the lambda object that would hold the capture.
    static bool slowDone;
    // A static keeps its value when the test is repeated in the same process; without this reset
    // the wait at the end would pass at once.
    slowDone = false;
    // The last reader has no co_ keyword, so it is a plain function that throws at the call
    // itself, before a task exists. The client has to guard the call as well as the await.
    const std::vector<std::pair<const char *, InstallIdReader>> readers = {
        {"slower than the wait",
         []() -> Task<std::optional<QString>> {
             co_await Clock::system().sleep(500ms);
             slowDone = true;
             co_return std::optional<QString>(QStringLiteral("late-id"));
         }},
        {"none", test::installIdOf(std::nullopt)},
        {"empty", test::installIdOf(QString())},
        {"throws", []() -> Task<std::optional<QString>> { throw std::runtime_error("keychain locked"); }},
    };
    for (const auto &[label, reader] : readers) {
        SCOPED_TRACE(label);
        // The server is shared by the rows, so its log is emptied to let the count and the index
        // below refer to this row's request alone.
        server.clearLog();
        EXPECT_FALSE(test::failureOf(test::clientOn(server, reader, options).list()));
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests().at(0).header("x-qorv-install"), std::nullopt);
    }
    // Pumps the event loop until the slow reader has run past its sleep.
    EXPECT_TRUE(test::waitUntil([] { return slowDone; }));
}

// The token ends up in request paths, so whatever would change the path once decoded has to be
// refused.
TEST(SupportClientTest, DeviceTokenIsTheCheckedAccessTokenOfTheLink) {
    const AccessLinkSettings settings = AccessLinkSettings::make(QStringLiteral("sub.example"), QStringLiteral("https://sub.example"));
    const QString token = test::kSupportToken;
    struct Case {
        QString link;
        std::optional<QString> expected;
    };
    // The bare token and a link that holds it give the same result, and a further path segment is
    // ignored. The escapes %2F, %3F and %23 decode to a slash, a question mark and a hash, and
    // ".." would climb a directory; none of these may pass as a token.
    const std::vector<Case> cases = {
        {token, token},
        {"https://sub.example/x/sub/" + token, token},
        {"https://sub.example/x/sub/" + token + "/extra", token},
        {"https://sub.example/sub/" + token.left(8) + "%2F..%2Fadmin", std::nullopt},
        {"https://sub.example/sub/" + token.left(8) + "%3Fx%3D1", std::nullopt},
        {"https://sub.example/sub/" + token.left(8) + "%23frag", std::nullopt},
        {"https://sub.example/sub/..", std::nullopt},
        {"not a link", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(deviceToken(c.link, settings), c.expected);
    }
    // Ids are random, so several are drawn. Sixteen characters of this 64-letter alphabet hold 16
    // × 6 = 96 bits, exactly 12 bytes, which is why no "=" padding is needed.
    for (int i = 0; i < 20; ++i) {
        const QString id = supportSubmissionId();
        EXPECT_EQ(id.size(), 16);
        EXPECT_FALSE(id.contains(u'='));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{16}$")).match(id).hasMatch());
    }
}

TEST(SupportClientTest, StoredTimesRoundTripExactly) {
    struct Case {
        QString text;
        std::optional<std::int64_t> micros;
    };
    // Digits beyond microseconds are cut and not rounded: .1234567 gives 123456, not 123457. An
    // offset is converted, so 14:00+02:00 is 12:00 UTC. A time without a zone is refused, as is a
    // day the calendar lacks.
    const std::vector<Case> cases = {
        {"2025-12-16T12:00:00.123Z", 1'765'886'400'123'000},
        {"2025-12-16T12:00:00.123456Z", 1'765'886'400'123'456},
        {"2025-12-16T12:00:00.1234567Z", 1'765'886'400'123'456},
        {"2025-12-16T14:00:00+02:00", 1'765'886'400'000'000},
        {"2025-12-16T12:00:00", std::nullopt},
        {"2025-02-30T12:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = parseSupportTime(c.text);
        EXPECT_EQ(parsed ? std::optional<std::int64_t>(parsed->time_since_epoch().count()) : std::nullopt, c.micros);
    }
    // Chosen to show losses in storage: blanks around the text, keys out of alphabetical order, a
    // fraction and a null.
    SupportDraft draft = draftWith(QStringLiteral(" as typed "), std::nullopt,
                                   parseJson(std::string_view(R"({"b":1,"a":[1.5,null]})")));
    // Makes the time .123007 s, which would not survive a format limited to milliseconds.
    draft.createdAt += std::chrono::microseconds(7);
    const std::string stored = dumpJson(draft.toJson());
    // Reading the stored text and writing it again must give the same characters, so a field that
    // fromJson() drops or alters shows up here.
    EXPECT_EQ(dumpJson(SupportDraft::fromJson(parseJson(stored)).toJson()), stored);
}

}  // namespace
}  // namespace qorv

// The account's networks: the reply's reading rules and the download against the fixture.
#include <gtest/gtest.h>

#include "app/connection/records/resource_networks.h"
#include "app/connection/service/networks_fetch.h"
#include "connection/qstring_printer.h"
#include "connection_net/net_test_support.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;

// Checks the networks list in two layers. The first feeds JSON literals through parseJson into
// parseNetworks and looks at what is kept, dropped or refused with an exception. The second runs
// fetchNetworks against a local HTTPS server, where a test scripts its routes before it fetches
// and then reads the server's log. The fixture's server and store reach the download through its
// options. A rule broken in the parser shows there as a thrown error, while the download turns the
// same reply into an empty list.
std::vector<ResourceNetwork> parse(const char *text) { return parseNetworks(parseJson(std::string_view(text))); }

// Wraps one resource in a network that is itself valid, so the result depends on the resource
// alone. If the parser skips the resource, at(0) throws and the test fails instead of reading past
// the end.
NetworkResource onlyResource(const char *resourceJson) {
    const std::string text = std::string(R"([{"id":1,"name":"n","resources":[)") + resourceJson + "]}]";
    const auto networks = parseNetworks(parseJson(text));
    EXPECT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks.at(0).resources.size(), 1u);
    return networks.at(0).resources.at(0);
}

TEST(ParseNetworks, NetworksAreKeptSkippedOrRefused) {
    // A top level that is an object or null is not an error for the parser; it reads as no
    // networks.
    EXPECT_TRUE(parse(R"({"networks":[]})").empty());
    EXPECT_TRUE(parse("null").empty());
    // Kept are the entries with an integer id and a string name: ids 1, 4 and 5. The string id
    // "3", the fractional form 1.0 and the bare 7 are skipped. Null for state or resources counts
    // as absent, and the unknown key "closed" is ignored.
    EXPECT_EQ(parse(R"([{"id":1,"name":"a"},{"name":"no id"},{"id":2},{"id":"3","name":"c"},{"id":1.0,"name":"d"},
                        7,{"id":4,"name":"e","state":null,"resources":null,"closed":"whatever"},
                        {"id":5,"name":"f","state":"active","resources":[{"name":"x"}]}])")
                  .size(),
              3u);
    // A wrong type inside a network that has its id and name refuses the whole reply, so the good
    // network "a" before it is lost too.
    EXPECT_THROW(parse(R"([{"id":1,"name":"a"},{"id":2,"name":"b","state":3}])"), NetworksFormatError);
    EXPECT_THROW(parse(R"([{"id":2,"name":"b","resources":{}}])"), NetworksFormatError);
    EXPECT_THROW(parse(R"([{"id":2,"name":"b","resources":"none"}])"), NetworksFormatError);
    // A skipped network is not type-checked.
    EXPECT_TRUE(parse(R"([{"name":"b","state":3}])").empty());
}

TEST(ParseNetworks, Resources) {
    const auto networks = parse(R"([{"id":1,"name":"n","resources":[
        {"id":7,"name":"db","address":"10.0.0.5","port":5432,"protocol":"tcp","probe_available":true},
        {"name":"no address"}, {"address":"no name"}, [], {"name":"a","address":5},
        {"name":"web","address":"intra.example"}]}])");
    ASSERT_EQ(networks.size(), 1u);
    // Two of six entries have both a string name and a string address, and they keep their order.
    ASSERT_EQ(networks[0].resources.size(), 2u);
    EXPECT_EQ(networks[0].resources[0], (NetworkResource{7, "db", "10.0.0.5", 5432, QStringLiteral("tcp"), true}));
    // With probe_available absent the field reads as true, so it is the missing id that rules out
    // probing here.
    EXPECT_EQ(networks[0].resources[1], (NetworkResource{std::nullopt, "web", "intra.example", std::nullopt, std::nullopt, true}));
    EXPECT_FALSE(networks[0].resources[1].canProbe());  // no id
    EXPECT_TRUE(networks[0].resources[0].canProbe());

    // What one resource, given as JSON, must read as; each of them has a valid name and address,
    // so none is skipped.
    struct Case {
        const char *json;
        std::optional<std::int64_t> id;
        std::optional<std::int64_t> port;
        bool canProbe;
    };
    // An unusable id (0, -3 or 2.0) becomes none but leaves the resource in the list. The protocol
    // is compared exactly, so "TCP" is not "tcp", while a non-string one counts as absent. For
    // probe_available, null and 0 do not turn probing off, but false does. A port given as text is
    // dropped, and 99999 is kept because the range is not checked.
    const std::vector<Case> cases = {
        {R"({"id":0,"name":"a","address":"h"})", std::nullopt, std::nullopt, false},
        {R"({"id":-3,"name":"a","address":"h"})", std::nullopt, std::nullopt, false},
        {R"({"id":2.0,"name":"a","address":"h"})", std::nullopt, std::nullopt, false},
        {R"({"id":2,"name":"a","address":"h","protocol":"udp"})", 2, std::nullopt, false},
        {R"({"id":2,"name":"a","address":"h","protocol":"TCP"})", 2, std::nullopt, false},
        {R"({"id":2,"name":"a","address":"h","protocol":7})", 2, std::nullopt, true},
        {R"({"id":2,"name":"a","address":"h","probe_available":false})", 2, std::nullopt, false},
        {R"({"id":2,"name":"a","address":"h","probe_available":null})", 2, std::nullopt, true},
        {R"({"id":2,"name":"a","address":"h","probe_available":0})", 2, std::nullopt, true},
        {R"({"id":2,"name":"a","address":"h","port":"22"})", 2, std::nullopt, true},
        {R"({"id":2,"name":"a","address":"h","port":99999})", 2, 99999, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const NetworkResource resource = onlyResource(c.json);
        EXPECT_EQ(resource.id, c.id);
        EXPECT_EQ(resource.port, c.port);
        EXPECT_EQ(resource.canProbe(), c.canProbe);
    }
    // A network whose resources were all skipped stays, empty.
    const auto empty = parse(R"([{"id":1,"name":"n","resources":[{"name":"x"}]}])");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].resources.empty());
}

// GoogleTest builds the fixture anew for each test, so routes, request log and stored values do
// not carry over.
class FetchNetworksTest : public ::testing::Test {
protected:
    // Returns a new value on each call, so a test can change one limit without touching another
    // fetch.
    NetworksFetchOptions options() const {
        NetworksFetchOptions o;
        o.apiBase = server.origin();
        o.context = test::contextWith(store);
        return o;
    }
    std::vector<ResourceNetwork> fetch(const QString &token, NetworksFetchOptions o) {
        return test::runTask(fetchNetworks(token, std::move(o)));
    }
    std::vector<ResourceNetwork> fetch(const QString &token) { return fetch(token, options()); }

    // Also served with status 403 below; since the body is a valid list, the empty result there
    // comes from the status.
    static constexpr const char *kReply =
        R"([{"id":1,"name":"office","resources":[{"id":3,"name":"db","address":"10.0.0.5","port":5432}]}])";

    HttpsServer server;
    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>();
};

TEST_F(FetchNetworksTest, DownloadsWithTheUserAgentOnly) {
    // The store does hold an install id, so the missing header checked below means it was not
    // sent, not that there was none to send.
    store->set("install-id", "abcdefghijk");
    server.route("/api/v1/client/dev-token/networks", ScriptedResponse::text(200, kReply, "application/json"));
    const auto networks = fetch("dev-token");
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0].resources.at(0).name, QStringLiteral("db"));
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("user-agent").value_or(""), test::kUserAgent);
    EXPECT_FALSE(request.header("x-qorv-install"));
}

TEST_F(FetchNetworksTest, FailuresGiveTheEmptyList) {
    // Each reply fails at another step: the status, the top-level type, the JSON syntax, the
    // encoding and the parser's type check. In the last one the valid network "a" is not returned
    // on its own.
    const std::vector<std::pair<const char *, ScriptedResponse>> cases = {
        {"403", ScriptedResponse::text(403, kReply, "application/json")},
        {"object", ScriptedResponse::text(200, R"({"networks":[]})", "application/json")},
        {"not JSON", ScriptedResponse::text(200, "[", "application/json")},
        {"malformed UTF-8", ScriptedResponse::text(200, "[\"\xff\"]", "application/json")},
        {"bad state", ScriptedResponse::text(200, R"([{"id":1,"name":"a"},{"id":2,"name":"b","state":1}])")},
    };
    for (const auto &[label, reply] : cases) {
        SCOPED_TRACE(label);
        // The path stays the same, so each round replaces the reply of the round before.
        server.route("/api/v1/client/tok/networks", reply);
        EXPECT_TRUE(fetch("tok").empty());
    }
    NetworksFetchOptions small = options();
    // The body below is 1 + 200 + 1 = 202 bytes, over this limit of 100.
    small.maxBodyBytes = 100;
    server.route("/api/v1/client/tok/networks", ScriptedResponse::text(200, "[" + QByteArray(200, ' ') + "]"));
    EXPECT_TRUE(fetch("tok", small).empty());
    EXPECT_EQ(NetworksFetchOptions().maxBodyBytes, 4 * 1024 * 1024);
}

TEST_F(FetchNetworksTest, FollowsAtMostFiveRedirectsAndNeverToPlainHttp) {
    // /api/v1/client/<token>/networks -> /hop/<token>/1 -> ... -> /hop/<token>/n -> /final
    const auto chain = [this](const QString &token, int hops) {
        server.route("/api/v1/client/" + token + "/networks",
                     ScriptedResponse::redirect(302, ("/hop/" + token + "/1").toLatin1()));
        for (int i = 1; i <= hops; ++i) {
            const QByteArray next = i < hops ? ("/hop/" + token + "/" + QString::number(i + 1)).toLatin1() : "/final";
            server.route("/hop/" + token + "/" + QString::number(i), ScriptedResponse::redirect(302, next));
        }
    };
    server.route("/final", ScriptedResponse::text(200, kReply, "application/json"));
    // The entry redirect counts as well: 1 + 4 = 5 redirects are followed, 1 + 5 = 6 are too many.
    // Both chains end at the same /final, so only their length differs.
    chain("five", 4);
    chain("six", 5);
    EXPECT_EQ(fetch("five").size(), 1u);
    EXPECT_TRUE(fetch("six").empty());

    server.route("/api/v1/client/plain/networks",
                 ScriptedResponse::redirect(302, QStringLiteral("http://127.0.0.1:%1/final").arg(server.port()).toLatin1()));
    // Drops the requests of the two chains, so the count of 1 below is the entry request alone and
    // the http target was not asked for.
    server.clearLog();
    EXPECT_TRUE(fetch("plain").empty());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(FetchNetworksTest, TokenIsOneEncodedSegment) {
    // Answers any path, so the server records the target exactly as the client sent it.
    server.handle([](const test::RecordedRequest &) { return ScriptedResponse::text(200, "[]", "application/json"); });
    for (const char *token : {"%2F..", "a/b", "x?y#z"}) fetch(QString::fromLatin1(token));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The percent sign is encoded too: a token that already looks encoded arrives as "%252F.." and
    // decodes back to "%2F..", not to a slash.
    EXPECT_EQ(requests[0].target, "/api/v1/client/%252F../networks");
    EXPECT_EQ(requests[1].target, "/api/v1/client/a%2Fb/networks");
    EXPECT_EQ(requests[2].target, "/api/v1/client/x%3Fy%23z/networks");

    server.clearLog();
    // An empty token or a dot segment cannot stand as a path segment of its own, because URL
    // normalisation would change the path. They are refused before a connection is opened.
    for (const char *token : {"", ".", ".."}) EXPECT_TRUE(fetch(QString::fromLatin1(token)).empty());
    EXPECT_EQ(server.connectionCount(), 0);
}

}  // namespace
}  // namespace qorv

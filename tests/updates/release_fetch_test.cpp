/*
 * Fetches signed release manifests from a local HTTPS test server and checks which release comes
 * back, if any. The server plays two hosts through the path prefixes /one and /two. A test routes
 * signed manifests with serve(), damages or replaces some routes, then calls fetch(), whose
 * options carry the matching public key and CA certificates. Routes stay in place until they are
 * replaced or cleared, so a second step in a test builds on what the first one served.
 */
#include "app/updates/release_fetch.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/https_server/https_server.h"
#include "minisign_signer.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using std::chrono::milliseconds;
using test::ScriptedResponse;

// The version follows from the build, so manifest(61) carries version 0.1.60.
QByteArray manifest(std::int64_t build, const char *releasedAt = "2026-12-01T10:00:00Z") {
    Json m;
    m["version"] = "0.1." + std::to_string(build - 1);
    m["released_at"] = releasedAt;
    m["build"] = build;
    m["min_supported_build"] = 40;
    m["platforms"]["linux"] = Json{{"url", "https://dl.example/a.tar.gz"},
                                   {"mirror", "https://mirror.example/a.tar.gz"},
                                   {"sha256", std::string(64, 'a')},
                                   {"size", 10}};
    return QByteArray::fromStdString(dumpJson(m));
}

// The manifest grown with trailing spaces (valid JSON) to exactly this many bytes.
QByteArray padded(QByteArray m, qsizetype size) { return m + QByteArray(size - m.size(), ' '); }

class ReleaseFetchTest : public ::testing::Test {
protected:
    void SetUp() override { QORV_REQUIRE_MINISIGN(); }
    static const test::MinisignSigner &signer() { return test::sharedSigner(); }
    // Serves a signed manifest under base ("/one" or "/two") and channel.
    void serve(const QString &base, const QString &channel, const QByteArray &body) {
        const QString path = base + "/client/" + channel + "/manifest.json";
        // The signature covers exactly these bytes. A test that later replaces only one of the two
        // routes therefore gets a pair that no longer matches.
        server.route(path, ScriptedResponse::text(200, body, "application/json"));
        server.route(path + ".sig", ScriptedResponse::text(200, signer().sign(body)));
    }
    ReleaseFetchOptions options() const {
        ReleaseFetchOptions o;
        // The order matters: the tests expect /one to be asked first and /two to be used when /one
        // has no usable release.
        o.hosts = QStringList{server.origin() + "/one", server.origin() + "/two"};
        o.targetPlatform = "linux";
        o.targetArchitecture = "amd64";
        o.publicKey = signer().publicKey();
        o.extraCaCertificates = test::testCaCertificates();
        o.openTimeout = milliseconds(2000);
        o.headTimeout = milliseconds(2000);
        // Shorter than the other limits, so a body that stalls is given up after 300 ms and not
        // after the 2 s total.
        o.bodyInactivity = milliseconds(300);
        o.bodyTotal = milliseconds(2000);
        return o;
    }
    std::optional<Release> fetch(ReleaseFetchOptions o) { return test::runTask(fetchSignedRelease(std::move(o))).release; }
    std::optional<Release> fetch() { return fetch(options()); }

    test::HttpsServer server;
};

TEST_F(ReleaseFetchTest, BetaThenStableAndTheHigherBuildWins) {
    serve("/one", "beta", manifest(61));
    serve("/one", "stable", manifest(61));
    auto r = fetch();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->build, 61);
    EXPECT_EQ(r->version, "0.1.60") << "same build: the beta release";
    std::vector<QByteArray> paths;
    for (const auto &req : server.requests()) paths.push_back(req.path);
    // The exact list fixes the order beta before stable and manifest before signature, and shows
    // that /two is not contacted once /one has answered.
    EXPECT_EQ(paths, (std::vector<QByteArray>{"/one/client/beta/manifest.json", "/one/client/beta/manifest.json.sig",
                                              "/one/client/stable/manifest.json",
                                              "/one/client/stable/manifest.json.sig"}));

    // Beta on /one still serves build 61, so stable wins here by its higher build alone.
    serve("/one", "stable", manifest(62));
    EXPECT_EQ(fetch()->build, 62);
    server.clearRoutes();
    serve("/two", "stable", manifest(60));
    EXPECT_EQ(fetch()->build, 60) << "only stable, from the second base";
}

TEST_F(ReleaseFetchTest, AFailingBasePassesToTheNext) {
    // breakFirst runs after both bases have been given good routes, so it needs to replace only
    // the part that its case is about.
    struct Case {
        const char *label;
        std::function<void(test::HttpsServer &, const QByteArray &)> breakFirst;
    };
    const QString sig = "/one/client/beta/manifest.json.sig";
    const QString man = "/one/client/beta/manifest.json";
    const std::vector<Case> cases = {
        {"signature 404", [&](auto &s, auto &) { s.route(sig, ScriptedResponse::text(404, "no")); }},
        {"manifest 503", [&](auto &s, auto &) { s.route(man, ScriptedResponse::text(503, "busy")); }},
        {"signature of other bytes",
         [&](auto &s, auto &) { s.route(sig, ScriptedResponse::text(200, signer().sign("other"))); }},
        {"signature not UTF-8", [&](auto &s, auto &) { s.route(sig, ScriptedResponse::text(200, "\xff\xfe")); }},
        {"manifest tampered after signing",
         [&](auto &s, auto &body) {
             // Turns build 61 into 69 and leaves the JSON valid, so the signature is what must
             // catch it. If it were accepted, the result would be 69 and not 62.
             s.route(man, ScriptedResponse::text(200, QByteArray(body).replace("61", "69")));
         }},
        {"manifest valid JSON, invalid release",
         [&](auto &s, auto &) {
             const QByteArray bad = R"({"version":"x"})";
             s.route(man, ScriptedResponse::text(200, bad));
             // Signed correctly, so the refusal has to come from reading the release and not from
             // the signature.
             s.route(sig, ScriptedResponse::text(200, signer().sign(bad)));
         }},
        {"signature too large",
         [&](auto &s, auto &) { s.route(sig, ScriptedResponse::text(200, QByteArray(4097, 'a'))); }},
        {"manifest stalls",
         [&](auto &s, auto &body) {
             auto r = ScriptedResponse::text(200, body);
             // Five bytes arrive and then nothing more, which leaves the inactivity limit of 300
             // ms to end the request.
             r.stallAfterBodyBytes = 5;
             s.route(man, r);
         }},
        {"redirect without a target", [&](auto &s, auto &) { s.route(man, ScriptedResponse::text(301, "")); }},
    };
    for (const Case &c : cases) {
        // Drops the damage of the previous case before the good routes are set again.
        server.clearRoutes();
        const QByteArray first = manifest(61);
        serve("/one", "beta", first);
        serve("/two", "beta", manifest(62));
        c.breakFirst(server, first);
        auto r = fetch();
        ASSERT_TRUE(r) << c.label;
        // Build 62 exists only under /two, so this number proves that the first base was passed
        // over.
        EXPECT_EQ(r->build, 62) << c.label;
    }
}

TEST_F(ReleaseFetchTest, ManifestLimitIsExact) {
    const QByteArray m = manifest(61);
    // serve() signs the padded bytes, so between the two calls only the size decides the outcome.
    serve("/one", "beta", padded(m, kManifestMaxBytes));
    EXPECT_TRUE(fetch()) << "65,536 bytes";
    serve("/one", "beta", padded(m, kManifestMaxBytes + 1));
    EXPECT_FALSE(fetch()) << "65,537 bytes";
    // Also when the length is not announced.
    auto chunked = ScriptedResponse::text(200, padded(m, kManifestMaxBytes + 1));
    // Chunked framing carries no length up front, so the limit has to be applied while reading.
    // The signature route from the step before still fits, as the body is the same.
    chunked.framing = ScriptedResponse::Framing::chunked;
    chunked.pieceSize = 4096;
    server.route("/one/client/beta/manifest.json", chunked);
    EXPECT_FALSE(fetch());
}

TEST_F(ReleaseFetchTest, RollbackBelowTheFloorIsSkippedOnEveryBase) {
    serve("/one", "beta", manifest(62, "2026-11-01T00:00:00Z"));
    serve("/two", "beta", manifest(61, "2026-12-01T10:00:00Z"));
    auto o = options();
    // The floor is a release time, not a build: build 62 on /one is older than it and is skipped,
    // although its build is the higher one.
    o.seenReleasedAt = "2026-12-01T10:00:00Z";
    auto r = fetch(o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->build, 61) << "the equal stamp is no rollback";
    serve("/two", "beta", manifest(61, "2026-11-30T00:00:00Z"));
    EXPECT_FALSE(fetch(o));
}

TEST_F(ReleaseFetchTest, AnEndlessErrorBodyDoesNotHoldTheCheck) {
    // A slow 503 body far longer than any limit: ended at its head, the next base answers.
    auto endless = ScriptedResponse::text(503, QByteArray(8 * 1024 * 1024, 'x'));
    endless.pieceSize = 1024;
    endless.pieceDelay = milliseconds(100);
    server.route("/one/client/beta/manifest.json", endless);
    serve("/two", "beta", manifest(62));
    auto o = options();
    // Both body limits are raised far beyond the 10 s given to the task, so they cannot be what
    // ends the request. The whole body would take 8192 pieces of 1 KiB at 100 ms each, about 819
    // s.
    o.bodyInactivity = milliseconds(60'000);
    o.bodyTotal = milliseconds(600'000);
    auto r = test::runTask(fetchSignedRelease(o), std::chrono::seconds(10)).release;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->build, 62);
}

TEST_F(ReleaseFetchTest, NothingAnywhereIsNoRelease) { EXPECT_FALSE(fetch()); }

}  // namespace
}  // namespace qorv

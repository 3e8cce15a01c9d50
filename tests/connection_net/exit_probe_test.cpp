// The exit lookup: trace parsing and the download's limits against the fixture.
#include <gtest/gtest.h>

#include "app/connection/service/exit_probe.h"
#include "connection/qstring_printer.h"
#include "connection_net/net_test_support.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;

// These three parsers turn the key=value text into a field, an address and a country. Each gives
// nullopt for what it cannot use.
TEST(Trace, Fields) {
    // The text mixes CRLF, a lone CR and LF, and all three must end a line. The blanks around the
    // address must be trimmed.
    const QString text = QStringLiteral("fl=1\r\nh=x\rip= 198.51.100.7 \nloc=de\r\nloc=fr\nipx=1");
    EXPECT_EQ(traceField(text, "ip"), QStringLiteral("198.51.100.7"));
    EXPECT_EQ(traceField(text, "h"), QStringLiteral("x"));
    EXPECT_EQ(traceField(text, "loc"), QStringLiteral("de"));  // the first one
    EXPECT_EQ(traceField(text, "colo"), std::nullopt);
    // A field without a value still counts as found, unlike the absent colo above. Rejecting it is
    // left to ipFromTrace.
    EXPECT_EQ(traceField(QStringLiteral("ip="), "ip"), QString());

    // Only full address notation passes, and it is returned as written. Short and hexadecimal IPv4
    // forms such as 127.1 are refused, although looser parsers accept them.
    const std::vector<std::pair<QString, std::optional<QString>>> ips = {
        {"ip=198.51.100.7", "198.51.100.7"}, {"ip=2001:db8::1", "2001:db8::1"}, {"ip=::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {"ip=127.1", std::nullopt},          {"ip=0x7f.0.0.1", std::nullopt},   {"ip=word", std::nullopt},
        {"ip=1.2.3.4 5", std::nullopt},      {"ip=", std::nullopt},             {"loc=de", std::nullopt},
    };
    for (const auto &[trace, expected] : ips) EXPECT_EQ(ipFromTrace(trace), expected) << trace.toStdString();

    // A country is exactly two ASCII letters, returned in upper case. The sharp s is one letter
    // that upper-cases to SS, so testing the length after conversion would let it through; the two
    // umlauts have the right length but are not ASCII.
    const std::vector<std::pair<QString, std::optional<QString>>> countries = {
        {"loc=de", "DE"}, {"loc=Fr", "FR"}, {"loc= us ", "US"}, {"loc=deu", std::nullopt},
        {"loc=d", std::nullopt}, {"loc=d1", std::nullopt}, {QString::fromUtf8("loc=\xc3\x9f"), std::nullopt},
        {QString::fromUtf8("loc=\xc3\xa4\xc3\xb6"), std::nullopt}, {"ip=1.2.3.4", std::nullopt},
    };
    for (const auto &[trace, expected] : countries) EXPECT_EQ(countryFromTrace(trace), expected) << trace.toStdString();
}

TEST(ExitLookup, Replies) {
    ScriptedResponse tooLong = ScriptedResponse::text(200, "loc=de\nip=198.51.100.7\n");
    // The body is short, but the announced length is over the limit, and that alone must refuse
    // it.
    tooLong.announcedLength = 20000;
    // No length is announced here, so the limit can only be noticed while reading: four pieces of
    // 4,096 make 16,384 bytes and the fifth goes past. Both fields sit in the first piece, so the
    // reply must be refused as a whole, not cut.
    ScriptedResponse streamed = ScriptedResponse::text(200, "loc=de\nip=198.51.100.7\n" + QByteArray(20000, 'x'));
    streamed.framing = ScriptedResponse::Framing::chunked;
    streamed.pieceSize = 4096;
    // The two lines take 7 + 16 = 23 bytes, so the filler brings the body to exactly 16,384, which
    // is still accepted.
    ScriptedResponse atLimit = ScriptedResponse::text(200, "loc=de\nip=198.51.100.7\n" + QByteArray(16384 - 23, 'x'));
    atLimit.framing = ScriptedResponse::Framing::chunked;
    atLimit.pieceSize = 4096;
    struct Case {
        const char *label;
        ScriptedResponse reply;
        std::optional<ExitInfo> expected;
    };
    // The country decides whether there is a result at all: without a valid loc even a good
    // address gives nullopt, while a bad address only leaves the address out.
    const std::vector<Case> cases = {
        {"address", ScriptedResponse::text(200, "fl=1\nip=198.51.100.7\nloc=de\n"), ExitInfo{"198.51.100.7"}},
        {"three-letter loc", ScriptedResponse::text(200, "ip=198.51.100.7\nloc=deu\n"), std::nullopt},
        {"ip is a word", ScriptedResponse::text(200, "ip=nowhere\nloc=de\n"), ExitInfo{std::nullopt}},
        {"no loc", ScriptedResponse::text(200, "ip=198.51.100.7\n"), std::nullopt},
        {"declared 20,000 bytes", tooLong, std::nullopt},
        {"streams past 16,384 bytes", streamed, std::nullopt},
        {"exactly 16,384 bytes", atLimit, ExitInfo{"198.51.100.7"}},
        {"302", ScriptedResponse::redirect(302, "/elsewhere"), std::nullopt},
        {"500", ScriptedResponse::text(500, "loc=de\n"), std::nullopt},
        {"malformed UTF-8", ScriptedResponse::text(200, "loc=de\nip=1.2.3.4\n\xff"), std::nullopt},
    };
    HttpsServer server;
    // The redirect target would be a valid reply, so nullopt for the 302 row shows that the
    // redirect is not followed.
    server.route("/elsewhere", ScriptedResponse::text(200, "loc=de\n"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        server.route("/cdn-cgi/trace", c.reply);
        ExitLookupOptions options;
        options.url = server.url("/cdn-cgi/trace");
        // Without the test CA every handshake would fail, and the rows that expect nullopt would
        // pass for the wrong reason.
        options.extraCaCertificates = test::testCaCertificates();
        EXPECT_EQ(test::runTask(fetchExitInfo(options)), c.expected);
    }
    // The lookup must not carry the install id header that the profile requests send.
    EXPECT_EQ(server.requests().at(0).header("x-qorv-install"), std::nullopt);
}

TEST(ExitLookup, SilenceAndFailuresGiveNone) {
    HttpsServer silent(HttpsServer::Mode::silent);
    HttpsServer server;
    ScriptedResponse hang;
    hang.neverRespond = true;
    server.route("/cdn-cgi/trace", hang);
    HttpsServer stranger(HttpsServer::Mode::untrustedHttps);
    stranger.route("/cdn-cgi/trace", ScriptedResponse::text(200, "loc=de\n"));

    // In order: a handshake that never completes, a reply that never starts, a certificate from
    // outside the test CA, and a port where nobody listens. The third server holds a valid reply,
    // so a result would mean its certificate had been accepted.
    for (const QUrl &url : {silent.url("/cdn-cgi/trace"), server.url("/cdn-cgi/trace"), stranger.url("/cdn-cgi/trace"),
                            QUrl(QStringLiteral("https://127.0.0.1:%1/cdn-cgi/trace").arg(HttpsServer::closedPort()))}) {
        SCOPED_TRACE(url.toString().toStdString());
        ExitLookupOptions options;
        options.url = url;
        // Ends the two cases in which the server stays silent; the other two fail by themselves.
        options.limit = 300ms;
        options.extraCaCertificates = test::testCaCertificates();
        EXPECT_EQ(test::runTask(fetchExitInfo(options)), std::nullopt);
    }
}

}  // namespace
}  // namespace qorv

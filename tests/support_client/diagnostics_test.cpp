// Diagnostics, the trace, destinations and link redaction.
#include <gtest/gtest.h>

#include "app/support/destinations.h"
#include "app/support/diagnostics.h"
#include "support_test_support.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;

// One row of a table for the two readers below that turn typed text into a host or address. The
// label goes into SCOPED_TRACE so a failing row can be told from the rest, and an expected nullopt
// means the input must be refused.
struct TextCase {
    const char *label;
    QString input;
    std::optional<QString> expected;
};

// The result must be a bare, lower-case domain of at least two labels, so IP addresses and single
// labels are refused even though they name reachable hosts.
TEST(DestinationsTest, SupportDomainHost) {
    // Normalising comes with refusing: a trailing dot, port, path, query and fragment are dropped,
    // while user information is refused, so the part before an @ can't pass for the host. An
    // escape is decoded before lower-casing: %41 is "A", so ex%41mple.com ends as example.com, but
    // "%4." lacks its second hex digit and is refused.
    const std::vector<TextCase> cases = {
        {"mixed case, trailing dot", "Mail.Example.COM.", "mail.example.com"},
        {"https link with port and path", "https://Example.com:8443/a?b#c", "example.com"},
        {"user information", "https://user@bank.example/", std::nullopt},
        {"user information without scheme", "bank.example@evil.example", std::nullopt},
        {"single label", "localhost", std::nullopt},
        {"IPv4", "10.0.0.1", std::nullopt},
        {"IPv6", "[2001:db8::1]", std::nullopt},
        {"leading hyphen", "-bad.example", std::nullopt},
        {"64-character label", QString(64, u'a') + ".example", std::nullopt},
        {"63-character label", QString(63, u'a') + ".example", QString(63, u'a') + ".example"},
        {"Cyrillic link with path", "https://Пример.рф/путь", "пример.рф"},
        {"ideographic full stops", "例え。テスト", "例え.テスト"},
        {"percent-encoded", "https://ex%41mple.com/", "example.com"},
        {"broken escape", "https://ex%4.com/", std::nullopt},
        {"blank inside", "exa mple.com", std::nullopt},
        {"backslash", "example.com\\x", std::nullopt},
        {"ftp", "ftp://example.com", std::nullopt},
        {"underscore", "a_b.example", std::nullopt},
        {"empty", "   ", std::nullopt},
        {"bad port", "example.com:http", std::nullopt},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(supportDomainHost(c.input), c.expected);
    }
    // Three labels of 63 characters with their dots make 3 × 64 = 192 characters. A last label of
    // 61 gives 253 and one of 62 gives 254; both are shorter than 63, so only the total length can
    // decide.
    const QString labels = QString(63, u'a') + u'.' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.';
    EXPECT_EQ(domainFromHost(labels + QString(61, u'd')), labels + QString(61, u'd'));  // 253
    EXPECT_EQ(domainFromHost(labels + QString(62, u'd')), std::nullopt);               // 254
}

TEST(DestinationsTest, RouteDestination) {
    // Unlike the support domain, a route may lead to an IP address. IPv6 comes out without
    // brackets, in lower case and compressed, so both spellings of 2001:db8::1 give the same text.
    // A zone index is refused bare and in a link, where %25 is the escaped percent sign.
    const std::vector<TextCase> cases = {
        {"IPv4", "203.0.113.7", "203.0.113.7"},
        {"https link to an IPv4 with path and blanks", "  https://203.0.113.7/path  ", "203.0.113.7"},
        {"bracketed IPv6", "[2001:DB8:0:0::1]", "2001:db8::1"},
        {"IPv6", "2001:db8:0:0:0:0:0:1", "2001:db8::1"},
        {"zone index", "fe80::1%eth0", std::nullopt},
        {"zone index in a link", "https://[fe80::1%25eth0]/", std::nullopt},
        {"ftp", "ftp://203.0.113.7/", std::nullopt},
        {"short IPv4 form", "10.1", std::nullopt},
        {"domain", "HTTPS://Example.org/x", "example.org"},
        {"single label", "intranet", std::nullopt},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(routeDestination(c.input), c.expected);
    }
}

TEST(DestinationsTest, RedactSupportLinks) {
    const QString token = test::kSupportToken;
    struct Case {
        const char *label;
        QString input;
        QString expected;
    };
    // A name counts as a link once a scheme, a path or a query follows or precedes it; a bare
    // domain stays readable. The whole link is replaced by a single "…", which takes the token
    // with it, and the words around it keep their blanks.
    const std::vector<Case> cases = {
        {"full link mid-sentence", "it fails on https://sub.example/api/v1/sub/" + token + " every time",
         "it fails on … every time"},
        {"upper-case scheme", "see HTTPS://Example.com/x?token=" + token, "see …"},
        {"dotted name with path", "open mail.example.com/inbox now", "open … now"},
        {"dotted name with query", "panel.example?x=1", "…"},
        {"own scheme", "qorv://import?token=" + token, "…"},
        {"bare domain kept", "mail.example.com is slow", "mail.example.com is slow"},
        {"Cyrillic dotted name with path", "пример.рф/путь", "…"},
        {"no links", "nothing here.", "nothing here."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(redactSupportLinks(c.input), c.expected);
    }
    // Adversarial input finishes (no catastrophic backtracking); its time is a benchmark's business.
    EXPECT_EQ(redactSupportLinks(QString(2000, u'a')), QString(2000, u'a'));
    // 2000 characters that look like the start of a dotted name at every position, but with no
    // path or query, so the text must come back unchanged.
    const QString dots = QStringLiteral("a.").repeated(1000);
    EXPECT_EQ(redactSupportLinks(dots), dots);
}

// Takes the delay before the check time; both are plain integers, so swapped arguments would still
// compile.
CorePath path(const char *tag, std::int64_t delay, std::int64_t checkedAt) {
    return CorePath{QString::fromLatin1(tag), QStringLiteral("vless"), delay, checkedAt};
}

TEST(DiagnosticsTest, KeysInOrderUnderTheirConditions) {
    // The clock stands at 1700000010 s, given in milliseconds. The expected skews below are this
    // time minus the stamp in the trace, so a change here shifts them all.
    VirtualClock clock(1'700'000'010'000);
    DiagnosticsEnvironment env;
    env.os = QStringLiteral("linux 6.1.0");
    env.clock = &clock;
    CoreStats stats;
    // The four paths separate the cases of "ok": a has a delay, b has delay 0 but was checked, c
    // has delay 0 and no check, and d has a negative delay, which fails although it was checked.
    stats.paths = {path("a", 120, 0), path("b", 0, 5), path("c", 0, 0), path("d", -1, 9)};
    stats.selected = QStringLiteral("a");

    // The dumped text is compared whole, so the order of the keys is part of the check. The skew
    // is 1700000010 - 1700000008 = 2.
    EXPECT_EQ(dumpJson(buildDiagnostics(true, DiagnosticsFailure{ConnectFailureReason::timeout, ConnectStage::profileDownload},
                                        QStringLiteral("boom"), stats, QStringLiteral("ts=1700000008.0\n"), env)),
              R"({"app":"0.1.58","os":"linux 6.1.0","connected":true,"last_error":"boom",)"
              R"("connection_stage":"profileDownload","connection_failure":"timeout","paths":[)"
              R"({"name":"a","type":"vless","ok":true,"delay_ms":120},{"name":"b","type":"vless","ok":true,"delay_ms":0},)"
              R"({"name":"c","type":"vless","ok":false,"delay_ms":0},{"name":"d","type":"vless","ok":false,"delay_ms":-1}],)"
              R"("selected":"a","clock_skew_s":2})");
    // An empty error text, empty stats and a missing trace add no keys at all, not empty values.
    EXPECT_EQ(dumpJson(buildDiagnostics(true, std::nullopt, QString(), CoreStats::empty(), std::nullopt, env)),
              R"({"app":"0.1.58","os":"linux 6.1.0","connected":true})");
    // While disconnected, the paths and the selection stay out even though stats holds them, and
    // internet_ok takes their place: it says whether there was a trace text, whatever that text
    // contains.
    EXPECT_EQ(dumpJson(buildDiagnostics(false, std::nullopt, std::nullopt, stats, std::nullopt, env)),
              R"({"app":"0.1.58","os":"linux 6.1.0","connected":false,"internet_ok":false})");
    EXPECT_EQ(dumpJson(buildDiagnostics(false, std::nullopt, std::nullopt, stats, QStringLiteral("ip=1.2.3.4"), env)),
              R"({"app":"0.1.58","os":"linux 6.1.0","connected":false,"internet_ok":true})");

    struct Skew {
        const char *trace;
        std::optional<std::int64_t> expected;
    };
    // A positive skew means the trace is behind the local clock. Only the first ts line counts, so
    // the later ts=5 changes nothing, and a stamp that is not a finite number leaves the key out.
    const std::vector<Skew> skews = {
        {"fl=1\nts=1700000007.3\nts=5", 3},  // 2.7 s behind
        {"ts=1700000007.6", 2},              // 2.4
        {"ts=1700000012.5", -3},             // -2.5 rounds away from zero
        {"ts= 1700000010 \r\nx=1", 0},
        {"ts=soon", std::nullopt},
        {"ts=1e400", std::nullopt},
        {"ts=nan", std::nullopt},
        {"no stamp", std::nullopt},
    };
    for (const Skew &s : skews) {
        SCOPED_TRACE(s.trace);
        const Json d = buildDiagnostics(false, std::nullopt, std::nullopt, stats, QString::fromLatin1(s.trace), env);
        const auto skew = intMember(d, "clock_skew_s");
        EXPECT_EQ(skew, s.expected);
    }

    // The emoji is a surrogate pair, units 300 and 301. A plain cut at 300 units would keep half
    // of it, so the whole pair must go and 299 units remain.
    const QString three = QString(299, u'x') + QString::fromUtf16(u"\U0001F600");  // 301 units
    const auto lastError = [&](const QString &text) {
        return QString::fromStdString(
            buildDiagnostics(true, std::nullopt, text, CoreStats::empty(), std::nullopt, env).at("last_error").get<std::string>());
    };
    EXPECT_EQ(lastError(QString(301, u'e')), QString(300, u'e'));
    EXPECT_EQ(lastError(three), QString(299, u'x'));
}

TEST(TraceTest, FetchTraceGivesTheTextOfA200AndNoneOnAnyFailure) {
    struct Case {
        const char *label;
        ScriptedResponse reply;
        std::optional<QString> expected;
    };
    ScriptedResponse stalledHead = ScriptedResponse::text(200, "ts=1");
    stalledHead.neverRespond = true;
    ScriptedResponse endless = ScriptedResponse::text(200, QByteArray(200 * 1024, 'x'));
    endless.pieceSize = 1024;
    // Twenty pieces 200 ms apart take about 4 s. Each gap is shorter than the 500 ms body limit,
    // so this row passes only if the limit covers the whole body and does not start again with
    // each piece.
    ScriptedResponse trickle = ScriptedResponse::text(200, QByteArray(20, 'x'));
    trickle.pieceSize = 1;
    trickle.pieceDelay = 200ms;
    const std::vector<Case> cases = {
        {"200", ScriptedResponse::text(200, "fl=1\nts=1700000000.5\n"), QStringLiteral("fl=1\nts=1700000000.5\n")},
        {"500", ScriptedResponse::text(500, "ts=1"), std::nullopt},
        {"invalid UTF-8", ScriptedResponse::text(200, "ts=1\xff"), std::nullopt},
        {"stalled head", stalledHead, std::nullopt},
        {"endless body", endless, std::nullopt},
        {"trickling body", trickle, std::nullopt},
        {"redirect", ScriptedResponse::redirect(302, "/cdn-cgi/trace"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HttpsServer server;
        server.route("/cdn-cgi/trace", c.reply);
        TraceFetchOptions options;
        options.url = server.url("/cdn-cgi/trace");
        options.connect = 1000ms;
        options.head = 300ms;
        options.body = 500ms;
        // Without the test CA every fetch would fail in TLS, and the rows that expect nothing
        // would pass for the wrong reason; the 200 row guards against that.
        options.extraCaCertificates = test::testCaCertificates();
        EXPECT_EQ(test::runTask(fetchTrace(options)), c.expected);
    }
}

}  // namespace
}  // namespace qorv

/*
 * Checks how pasted text becomes a subscription address. extractSubscription finds a token or link
 * in free text, subscriptionUri turns it into the download address, subscriptionIdentity reduces
 * it to a stable key, and validateProfileSource compares an address with a list of allowed
 * origins. Most tests are tables that share one token and one settings object. Refusals arrive as
 * SubscriptionError, which the failure helper turns into a plain value to compare.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "app/connection/records/access_link.h"
#include "connection/qstring_printer.h"

namespace qorv {
namespace {

// Sixteen is the shortest accepted length, so T.left(15) must fail. Mixed case shows that letters
// are not folded.
const QString T = QStringLiteral("AbCdEfGhIjKlMnOp");  // 16 token characters
// Bare tokens are expanded against the host in the first argument; the second is parsed into the
// list of allowed origins.
const AccessLinkSettings kSettings =
    AccessLinkSettings::make(QStringLiteral("sub.test"), QStringLiteral("https://sub.test,https://panel.test"));

QString enc(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }

// Builds a link inside a link. Each round percent-encodes the whole previous text, so at two
// levels the inner part begins qorv%3A%2F%2Fimport, and a third level turns each % into %25. The
// reader must decode exactly once per level.
QString wrapQorv(const QString &inner, int levels) {
    QString link = inner;
    for (int i = 0; i < levels; ++i)
        link = QStringLiteral("qorv://import?url=") + QString::fromLatin1(QUrl::toPercentEncoding(link));
    return link;
}

// Returns the problem the call raised, or nullopt if it returned normally. Only SubscriptionError
// is caught, so another exception type fails the test instead of passing as a refusal.
std::optional<SubscriptionProblem> failure(auto &&call) {
    try {
        call();
        return std::nullopt;
    } catch (const SubscriptionError &e) {
        return e.problem();
    }
}

struct ExtractCase {
    const char *what;
    QString text;
    std::optional<QString> link;
};

TEST(AccessLink, ExtractTable) {
    const QString subLink = QStringLiteral("https://sub.test/sub/") + T;
    // In a qorv link a url parameter decides once it is present, even when empty; token is read
    // only without it. Of repeated names the last counts. Eight nested levels are followed, the
    // ninth yields nothing. In free text a candidate ends at white space, a quote or an angle
    // bracket, loses trailing punctuation, and is skipped if it holds no token in the right place,
    // so a later link can still win.
    const std::vector<ExtractCase> cases = {
        {"token with white space", QStringLiteral("  ") + T + QStringLiteral(" \n"), T},
        {"token with unicode space", QStringLiteral("\u00a0\u3000") + T + QStringLiteral("\ufeff"), T},
        {"15 characters", T.left(15), std::nullopt},
        {"full stop in token", QStringLiteral("AbCdEfGh.jKlMnOpQ"), std::nullopt},
        {"plus in token", QStringLiteral("AbCdEfGh+jKlMnOpQ"), std::nullopt},
        {"empty", QStringLiteral(" \t "), std::nullopt},
        {"qorv token", QStringLiteral("qorv:?token=") + T, T},
        {"qorv capitals", QStringLiteral("QORV://import?token=") + T, T},
        {"qorv encoded url", wrapQorv(subLink, 1), subLink},
        {"qorv url wins over token", QStringLiteral("qorv:?token=") + T + QStringLiteral("&url=") + T.toLower(),
         T.toLower()},
        {"qorv neither url nor token",
         QStringLiteral("qorv://import?x=") + QString::fromLatin1(QUrl::toPercentEncoding(subLink)), std::nullopt},
        {"qorv empty url present", QStringLiteral("qorv:?url=&token=") + T, std::nullopt},
        {"qorv last duplicate wins", QStringLiteral("qorv:?url=nothing&url=") + T, T},
        {"qorv plus is a space", QStringLiteral("qorv:?token=+") + T + QStringLiteral("+"), T},
        {"qorv with inner space is no URI", QStringLiteral("qorv:?token=") + T + QStringLiteral(" x"), std::nullopt},
        {"qorv nested 8 levels", wrapQorv(T, 8), T},
        {"qorv nested 9 levels", wrapQorv(T, 9), std::nullopt},
        {"qorv value is pasted text", wrapQorv(QStringLiteral("see ") + subLink + QStringLiteral(" now"), 2), subLink},
        {"sentence punctuation", QStringLiteral("Open (") + subLink + QStringLiteral(")."), subLink},
        {"all trailing punctuation", subLink + QStringLiteral(")].,;:"), subLink},
        {"second link accepted",
         QStringLiteral("first https://sub.test/a/b then ") + subLink + QStringLiteral(" done"), subLink},
        {"angle brackets", QStringLiteral("<") + subLink + QStringLiteral(">"), subLink},
        {"quotes", QStringLiteral("\"") + subLink + QStringLiteral("\""), subLink},
        {"nbsp ends link", subLink + QStringLiteral("\u00a0more"), subLink},
        {"line separator ends link", subLink + QStringLiteral("\u2028more"), subLink},
        {"encoded newline in token", subLink + QStringLiteral("%0A"), std::nullopt},
        {"encoded slash in token", QStringLiteral("https://sub.test/sub/AbCdEfGh%2FIjKlMnOp"), std::nullopt},
        {"single segment", QStringLiteral("https://sub.test/") + T, QStringLiteral("https://sub.test/") + T},
        {"any host is extracted", QStringLiteral("https://elsewhere.test/sub/") + T,
         QStringLiteral("https://elsewhere.test/sub/") + T},
        {"upper-case scheme not scanned", QStringLiteral("HTTPS://sub.test/sub/") + T, std::nullopt},
        {"http refused", QStringLiteral("http://sub.test/sub/") + T, std::nullopt},
        {"only sub", QStringLiteral("https://sub.test/sub"), std::nullopt},
        {"short after sub", QStringLiteral("https://sub.test/sub/short"), std::nullopt},
        {"stray percent", subLink + QStringLiteral("?a=%zz"), std::nullopt},
        {"bare scheme", QStringLiteral("https:// https://"), std::nullopt},
    };
    // Extraction judges form alone and takes no settings, which is why elsewhere.test succeeds;
    // validateProfileSource checks the origin separately.
    for (const auto &c : cases) EXPECT_EQ(extractSubscription(c.text), c.link) << c.what;
}

TEST(AccessLink, ExtractScansLargePasteOnce) {
    // Link-like fragments that all fail, then the real one at the end (1 MB runs in the benchmark).
    QString text;
    while (text.size() < 200'000) text += QStringLiteral("https://sub.test/a/b https://x.test/sub/short ");
    // The fragment has 46 characters, so the loop runs 4,348 times and leaves 8,696 candidates to
    // reject first. Rescanning from the start after each failure would grow with the square of the
    // input.
    text += QStringLiteral("https://sub.test/sub/") + T;
    EXPECT_EQ(extractSubscription(text), QStringLiteral("https://sub.test/sub/") + T);
    // One very long candidate without white space.
    EXPECT_EQ(extractSubscription(QStringLiteral("https://") + QString(200'000, QLatin1Char('a'))), std::nullopt);
}

TEST(AccessLink, ProfileUrlTable) {
    struct Case {
        QString link;
        QString profileUrl;
    };
    // A link whose only path segment is the token moves to /api/v1/sub/ on its own host and loses
    // its query, so ?a=1 disappears. A link with the token after a sub segment keeps its path and
    // parameters; only fmt is forced to singbox, at its old position or at the end if there was
    // none.
    const std::vector<Case> cases = {
        {T, QStringLiteral("https://sub.test/api/v1/sub/") + T + QStringLiteral("?fmt=singbox")},
        {QStringLiteral(" https://sub.test/x/sub/") + T + QStringLiteral("/extra?fmt=json&a=1"),
         QStringLiteral("https://sub.test/x/sub/") + T + QStringLiteral("/extra?fmt=singbox&a=1")},
        {QStringLiteral("https://sub.test/") + T + QStringLiteral("?a=1"),
         QStringLiteral("https://sub.test/api/v1/sub/") + T + QStringLiteral("?fmt=singbox")},
        {QStringLiteral("https://sub.test/sub/") + T, QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("?fmt=singbox")},
        {QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("?"),
         QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("?fmt=singbox")},
        // User info, port and fragment stay; validateProfileSource refuses them later.
        {QStringLiteral("https://u:p@sub.test:8443/") + T + QStringLiteral("?a=1#frag"),
         QStringLiteral("https://u:p@sub.test:8443/api/v1/sub/") + T + QStringLiteral("?fmt=singbox#frag")},
        // One value per name at its first position, "+" a space, values re-encoded as form values.
        {QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("?a=b+c&fmt=json&a=d+e&p=%2B%26&flag&fmt=x"),
         QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("?a=d+e&fmt=singbox&p=%2B%26&flag=")},
        {QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("?q=%E2%82%AC%7E"),
         QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("?q=%E2%82%AC~&fmt=singbox")},
    };
    // In the duplicate row, a starts as "b c" and takes the later "d e" without moving, fmt is
    // overwritten in second place and its later x vanishes, and flag without a value comes out as
    // flag=.
    for (const auto &c : cases) EXPECT_EQ(enc(subscriptionUri(c.link, kSettings)), c.profileUrl) << c.link.toStdString();

    // Here the whole argument is one link, so text after the token is an error and not a
    // delimiter. The token must follow a sub segment or stand alone in the path, which rules out
    // /a/ in front of it.
    const QStringList refused = {
        QStringLiteral("https://sub.test/sub"),
        QStringLiteral("https://sub.test/sub/short"),
        QStringLiteral("http://sub.test/sub/") + T,
        QStringLiteral("https://sub.test/a/") + T,
        QStringLiteral("https:///sub/") + T,
        QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("%"),
        QStringLiteral("https://sub.test/sub/") + T + QStringLiteral(" x"),
        QStringLiteral("ftp://sub.test/sub/") + T,
        QStringLiteral("not a link"),
        T.left(15),
        QString(),
    };
    for (const auto &link : refused) {
        EXPECT_EQ(failure([&] { subscriptionUri(link, kSettings); }), SubscriptionProblem::invalidLink)
            << link.toStdString();
        // Both functions must agree on what a link is, or a refused link could still become a
        // storage key.
        EXPECT_EQ(failure([&] { subscriptionIdentity(link, kSettings); }), SubscriptionProblem::invalidLink);
    }
    try {
        subscriptionUri(QStringLiteral("nope"), kSettings);
    } catch (const SubscriptionError &e) {
        EXPECT_EQ(e.statusCode(), std::nullopt);
    }
}

// The identity keys stored data (cache owner, report and support keys): its exact form is pinned.
TEST(AccessLink, IdentityIsPinned) {
    struct Case {
        QString link;
        QString identity;
    };
    // User info, query and fragment are dropped, the host is lower-cased and port 443 removed,
    // while 8443 stays. A single-segment link shares the identity of the bare token. In the path
    // %7e becomes ~, other escapes get upper-case digits, and a raw é is encoded as %C3%A9.
    const std::vector<Case> cases = {
        {T, QStringLiteral("https://sub.test/api/v1/sub/") + T},
        {QStringLiteral("https://SUB.Test:443/sub/") + T + QStringLiteral("?a=1#x"), QStringLiteral("https://sub.test/sub/") + T},
        {QStringLiteral("https://sub.test:8443/sub/") + T, QStringLiteral("https://sub.test:8443/sub/") + T},
        {QStringLiteral("https://u:p@sub.test/") + T, QStringLiteral("https://sub.test/api/v1/sub/") + T},
        {QStringLiteral("https://sub.test/a%7e/%c3%a4/\u00e9/sub/") + T,
         QStringLiteral("https://sub.test/a~/%C3%A4/%C3%A9/sub/") + T},
        {QStringLiteral("https://b\u00fccher.test/sub/") + T, QStringLiteral("https://xn--bcher-kva.test/sub/") + T},
        {QStringLiteral("https://[::1]:8443/sub/") + T, QStringLiteral("https://[::1]:8443/sub/") + T},
    };
    for (const auto &c : cases) EXPECT_EQ(subscriptionIdentity(c.link, kSettings), c.identity) << c.link.toStdString();
}

TEST(AccessLink, ValidateProfileSource) {
    // An origin is scheme, host and port. Host case and an explicit default port make no
    // difference, and the path is free: /x passes too.
    const QStringList ok = {
        QStringLiteral("https://sub.test/api/v1/sub/") + T + QStringLiteral("?fmt=singbox"),
        QStringLiteral("https://SUB.test:443/x"),
        QStringLiteral("https://panel.test/api/v1/client/1/networks"),
    };
    for (const auto &url : ok)
        EXPECT_EQ(failure([&] { validateProfileSource(QUrl(url), kSettings.allowedOrigins); }), std::nullopt)
            << url.toStdString();

    // User info and a fragment are refused even when empty. The host has to match whole, since
    // sub.test.other.test begins with an allowed name but belongs to other.test. Port 8443 makes
    // it another origin.
    const QStringList refused = {
        QStringLiteral("https://u@sub.test/sub/") + T,
        QStringLiteral("https://u:p@sub.test/sub/") + T,
        QStringLiteral("https://@sub.test/sub/") + T,
        QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("#"),
        QStringLiteral("https://sub.test/sub/") + T + QStringLiteral("#x"),
        QStringLiteral("https://other.test/sub/") + T,
        QStringLiteral("https://sub.test.other.test/sub/") + T,
        QStringLiteral("https://sub.test:8443/sub/") + T,
        QStringLiteral("http://sub.test/sub/") + T,
        QStringLiteral("ftp://sub.test/sub/") + T,
        QStringLiteral("/sub/") + T,
    };
    for (const auto &url : refused)
        EXPECT_EQ(failure([&] { validateProfileSource(QUrl(url), kSettings.allowedOrigins); }),
                  SubscriptionProblem::invalidLink)
            << url.toStdString();

    // A caller's own list may name a plain-http loopback origin.
    EXPECT_EQ(failure([&] {
                  // The scheme is judged by the list, not by a fixed https rule.
                  // parseAllowedOrigins would drop this http entry, so the list is passed
                  // directly.
                  validateProfileSource(QUrl(QStringLiteral("http://127.0.0.1:8080/api/v1/sub/x")),
                                        {QStringLiteral("http://127.0.0.1:8080")});
              }),
              std::nullopt);
}

TEST(AccessLink, AllowedOriginsSetting) {
    EXPECT_EQ(parseAllowedOrigins(QStringLiteral(" https://a.test , http://b.test,https://a.test,https://c.test:8443 ,")),
              QStringList({QStringLiteral("https://a.test"), QStringLiteral("https://c.test:8443")}));
    EXPECT_EQ(kSettings.subscriptionBase, QStringLiteral("https://sub.test/api/v1/sub/"));
    // The shipped settings: subscription origin, then control-panel origin, https only.
    const auto &builtIn = AccessLinkSettings::builtIn();
    // ASSERT stops the test here, because front() below needs a list that is not empty.
    ASSERT_EQ(builtIn.allowedOrigins.size(), 2);
    for (const auto &origin : builtIn.allowedOrigins) EXPECT_TRUE(origin.startsWith(QStringLiteral("https://")));
    // An address built from a bare token must lie within the first allowed origin, or
    // validateProfileSource would refuse it.
    EXPECT_TRUE(builtIn.subscriptionBase.startsWith(builtIn.allowedOrigins.front() + QStringLiteral("/api/v1/sub/")));
}

}  // namespace
}  // namespace qorv

/*
 * Turns free text into an access link, and an access link into a profile URL, an identity and an
 * origin. Text first goes through extractSubscription(), which unwraps "qorv:" links and then
 * takes a bare token or the first https link that subscriptionUri() accepts. subscriptionUri() is
 * the central rule: the link scan uses it as its test and subscriptionIdentity() builds on its
 * result. Queries are handled as decoded bytes by the form helpers. validateProfileSource() is a
 * separate step that compares origins as exact strings, and extraction does not call it.
 */
#include "app/connection/records/access_link.h"

#include <QHash>
#include <QStringDecoder>
#include <vector>

#include <qorv/settings.h>

namespace qorv {
namespace {

// Links nest ("qorv:" around "qorv:" ...); beyond this depth the text is refused rather than
// unwrapped without end.
constexpr int kMaxQorvNesting = 8;

// Constant-initialised: the built-in settings may be made during another unit's static start-up.
constexpr QLatin1String kSubSegment("sub");
// Shared by the base for bare tokens and by the rewrite of short links, so that a token gets the
// same path either way.
constexpr QLatin1String kProfilePathPrefix("/api/v1/sub/");
// Has no leading "?": setQuery() takes the query without it, and the bare-token branch adds its
// own.
constexpr QLatin1String kFmtQuery("fmt=singbox");

// ASCII ranges are spelled out because QChar's letter tests would admit other scripts. The
// accepted characters need no percent-encoding, so a token can be appended to a URL as it is.
bool isTokenChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

bool isHex(char16_t u) { return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'); }

// QUrl's tolerant mode would re-encode every "%" of a text with one stray "%", silently changing
// the link; such text is refused instead. White space and controls never belong in a link.
bool plausibleUriText(const QString &text) {
    // Both digits must lie inside the text: in "a%2" the "%" is at 1 and 1 + 2 >= 3 refuses it,
    // while "a%2F" passes.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x20 || u == 0x7F || isWhiteSpace(u)) return false;
        if (u == '%') {
            if (i + 2 >= n || !isHex(text[i + 1].unicode()) || !isHex(text[i + 2].unicode())) return false;
        }
    }
    return true;
}

// For other schemes -1 equals no real port, so urlOrigin() keeps an explicit port there.
int defaultPort(const QString &scheme) {
    if (scheme == QLatin1String("https")) return 443;
    if (scheme == QLatin1String("http")) return 80;
    return -1;
}

// "+" must be replaced before percent-decoding, or an encoded plus would become a space too:
// "a+b%2Bc" gives "a b+c".
QByteArray formDecode(QByteArray component) {
    component.replace('+', ' ');
    return QByteArray::fromPercentEncoding(component);
}

// Works byte by byte, so a value that is not valid UTF-8 still survives decoding and encoding. The
// cast to unsigned char keeps the table index in 0..15 where char is signed: byte 0xE9 gives
// indexes 14 and 9, written "%E9".
void formEncodeInto(QByteArray &out, const QByteArray &bytes) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')') {
            out.append(static_cast<char>(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
}

// Holds decoded bytes, not text: they may be invalid UTF-8, which matters only for the value that
// strictUtf8() later turns into a QString.
struct FormPair {
    QByteArray name;
    QByteArray value;
};

// Form semantics: "+" is a space, a name without "=" has an empty value, empty names are
// dropped, and a repeated name keeps its first position with its last value.
std::vector<FormPair> parseFormQuery(const QByteArray &query) {
    // The index stores positions, not pointers, because push_back may move the elements. For
    // "a=1&b&a=2" the result is a=2, then b with an empty value.
    std::vector<FormPair> pairs;
    QHash<QByteArray, std::size_t> index;
    for (const QByteArray &element : query.split('&')) {
        if (element.isEmpty()) continue;
        const qsizetype eq = element.indexOf('=');
        if (eq == 0) continue;
        FormPair pair;
        // Names are decoded before the lookup, so "%66mt" and "fmt" count as the same name.
        pair.name = formDecode(eq < 0 ? element : element.left(eq));
        pair.value = eq < 0 ? QByteArray() : formDecode(element.mid(eq + 1));
        const auto found = index.constFind(pair.name);
        if (found != index.constEnd()) {
            pairs[*found].value = std::move(pair.value);
        } else {
            // The insert must come first: it needs pair.name before the move empties it, and the
            // size before push_back is the new element's position.
            index.insert(pair.name, pairs.size());
            pairs.push_back(std::move(pair));
        }
    }
    return pairs;
}

// The stateless flag makes a sequence cut off at the end an error; otherwise the decoder would
// hold it back for a next call and report nothing.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The whole text is a URI of the "qorv" scheme (any letter case).
std::optional<QUrl> parseQorvUri(const QString &text) {
    // The prefix is matched in any case, but QUrl lowercases the scheme, so the later comparison
    // with "qorv" can be exact.
    if (!text.startsWith(QLatin1String("qorv:"), Qt::CaseInsensitive) || !plausibleUriText(text)) return std::nullopt;
    QUrl url(text);
    if (!url.isValid() || url.scheme() != QLatin1String("qorv")) return std::nullopt;
    return url;
}

// A value that is present but not UTF-8 is kept apart from a missing one; extractSubscription()
// refuses the text in both cases.
enum class LookupResult { found, absent, unusable };

// The decoded `url` query value, else `token`.
LookupResult qorvLinkValue(const QUrl &url, QString &value) {
    // The fully encoded query is pure ASCII, so toLatin1() loses nothing, and an encoded "&"
    // inside a nested link does not split it.
    const auto pairs = parseFormQuery(url.query(QUrl::FullyEncoded).toLatin1());
    // Names form the outer loop so that "url" wins wherever it stands: "token=A&url=B" gives B. A
    // "url" that is empty or not UTF-8 also ends the search, without falling back to "token".
    for (const char *name : {"url", "token"}) {
        for (const FormPair &pair : pairs) {
            if (pair.name != name) continue;
            auto text = strictUtf8(pair.value);
            if (!text) return LookupResult::unusable;
            value = *std::move(text);
            return LookupResult::found;
        }
    }
    return LookupResult::absent;
}

bool isTrailingPunctuation(char16_t u) {
    return u == ')' || u == ']' || u == '.' || u == ',' || u == ';' || u == ':';
}

bool acceptedLink(const QString &candidate) {
    try {
        subscriptionUri(candidate);
        return true;
    } catch (const SubscriptionError &) {
        return false;
    }
}

// Every match of https://[^\s<>"]+ from the start, trailing ")].,;:" removed; the first that
// makes a profile URL wins. Hand-written so that it is linear and knows the full white space.
std::optional<QString> scanHttpsLinks(const QString &text) {
    static const QString scheme = QStringLiteral("https://");
    const qsizetype n = text.size();
    qsizetype from = 0;
    while (from < n) {
        const qsizetype start = text.indexOf(scheme, from);
        if (start < 0) break;
        qsizetype end = start + scheme.size();
        while (end < n) {
            const char16_t u = text[end].unicode();
            if (isWhiteSpace(u) || u == '<' || u == '>' || u == '"') break;
            ++end;
        }
        if (end == start + scheme.size()) {
            from = start + 1;
            continue;
        }
        qsizetype cut = end;
        while (cut > start && isTrailingPunctuation(text[cut - 1].unicode())) --cut;
        QString candidate = text.mid(start, cut - start);
        if (acceptedLink(candidate)) return candidate;
        // The search resumes after the whole run, so matches do not overlap and the scan stays
        // linear.
        from = end;
    }
    return std::nullopt;
}

}  // namespace

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Works on single UTF-16 units, which is enough because none of the trimmed characters needs a
// surrogate pair.
QString trimWhiteSpace(const QString &text) {
    auto trims = [](QChar c) { return isWhiteSpace(c.unicode()) || c.unicode() == 0x85; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trims(text[begin])) ++begin;
    while (end > begin && trims(text[end - 1])) --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

bool isAccessToken(QStringView text) {
    if (text.size() < 16) return false;
    for (const QChar c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

QStringList parseAllowedOrigins(const QString &setting) {
    QStringList origins;
    for (const QString &item : setting.split(QLatin1Char(','))) {
        const QString origin = item.trimmed();
        if (origin.startsWith(QLatin1String("https://")) && !origins.contains(origin)) origins.append(origin);
    }
    return origins;
}

AccessLinkSettings AccessLinkSettings::make(const QString &subscriptionHost, const QString &allowedOriginsSetting) {
    return AccessLinkSettings{QStringLiteral("https://") + subscriptionHost + kProfilePathPrefix,
                              parseAllowedOrigins(allowedOriginsSetting)};
}

const AccessLinkSettings &AccessLinkSettings::builtIn() {
    // A function-local static is initialised once even with several threads, and the returned
    // reference stays valid after the call.
    static const AccessLinkSettings settings =
        make(QString::fromUtf8(settings::kSubscriptionHost), QString::fromUtf8(settings::kAllowedOrigins));
    return settings;
}

QStringList pathSegments(const QUrl &url) {
    QStringList segments;
    // Split the encoded path first: decoding first would turn %2F into a separator.
    for (const QString &part : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(part.toLatin1()));
    return segments;
}

// Only the first "sub" segment counts. "/api/v1/sub/T/x" gives T from the segment after it, and
// "/T" gives T as the lone segment, if T has the form of a token. The result is the decoded
// segment.
std::optional<QString> linkToken(const std::optional<QUrl> &url) {
    if (!url || url->scheme() != QLatin1String("https") || url->host().isEmpty()) return std::nullopt;
    const QStringList segments = pathSegments(*url);
    const qsizetype sub = segments.indexOf(kSubSegment);
    if (sub >= 0 && sub + 1 < segments.size() && isAccessToken(segments[sub + 1])) return segments[sub + 1];
    if (segments.size() == 1 && isAccessToken(segments[0])) return segments[0];
    return std::nullopt;
}

// Each pass removes one "qorv:" layer and trims again, since the inner value may carry its own
// white space. Levels 0 to 7 unwrap, so eight layers are accepted and a ninth is refused. Text
// that starts with "qorv:" but does not parse as a URI, for example because it contains spaces, is
// still scanned for https links.
std::optional<QString> extractSubscription(const QString &text) {
    QString current = text;
    for (int level = 0;; ++level) {
        current = trimWhiteSpace(current);
        if (current.isEmpty()) return std::nullopt;
        if (const auto qorv = parseQorvUri(current)) {
            if (level >= kMaxQorvNesting) return std::nullopt;
            QString value;
            if (qorvLinkValue(*qorv, value) != LookupResult::found) return std::nullopt;
            current = std::move(value);
            continue;
        }
        if (isAccessToken(current)) return current;
        return scanHttpsLinks(current);
    }
}

// A bare token T becomes the configured base plus "T?fmt=singbox". Any other text must pass the
// character check before QUrl sees it, and must then contain a token.
QUrl subscriptionUri(const QString &accessLink, const AccessLinkSettings &settings) {
    const QString link = trimWhiteSpace(accessLink);
    if (isAccessToken(link)) return QUrl(settings.subscriptionBase + link + QLatin1Char('?') + kFmtQuery);

    if (!plausibleUriText(link)) throw SubscriptionError(SubscriptionProblem::invalidLink);
    QUrl url(link);
    if (!url.isValid()) throw SubscriptionError(SubscriptionProblem::invalidLink);
    const auto token = linkToken(url);
    if (!token) throw SubscriptionError(SubscriptionProblem::invalidLink);

    if (pathSegments(url).contains(kSubSegment)) {
        // The link's own query, one value per name, with fmt=singbox in place or last.
        auto pairs = parseFormQuery(url.query(QUrl::FullyEncoded).toLatin1());
        // An existing fmt is changed where it stands and other parameters are kept: "fmt=x&a=1"
        // becomes "fmt=singbox&a=1", while "a=1" becomes "a=1&fmt=singbox".
        bool replaced = false;
        for (FormPair &pair : pairs) {
            if (pair.name == "fmt") {
                pair.value = "singbox";
                replaced = true;
            }
        }
        if (!replaced) pairs.push_back({"fmt", "singbox"});
        QByteArray query;
        for (const FormPair &pair : pairs) {
            if (!query.isEmpty()) query.append('&');
            formEncodeInto(query, pair.name);
            query.append('=');
            formEncodeInto(query, pair.value);
        }
        url.setQuery(QString::fromLatin1(query));
        return url;
    }
    url.setPath(kProfilePathPrefix + *token);
    url.setQuery(QString(kFmtQuery));
    return url;
}

// QUrl returns an IPv6 host without brackets, and they are needed to tell its colons from the
// port's. Port 443 on https is dropped, 8443 is kept.
QString urlOrigin(const QUrl &url) {
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    QString origin = url.scheme() + QLatin1String("://") + host;
    const int port = url.port();
    if (port != -1 && port != defaultPort(url.scheme())) origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

QString subscriptionIdentity(const QString &accessLink, const AccessLinkSettings &settings) {
    const QUrl url = subscriptionUri(accessLink, settings);
    return urlOrigin(url) + url.path(QUrl::FullyEncoded);
}

// Plain http passes the scheme test but still needs its origin in the list, and
// parseAllowedOrigins() keeps https entries only, so http works only with a list the caller builds
// another way.
void validateProfileSource(const QUrl &url, const QStringList &allowedOrigins) {
    const QString scheme = url.scheme();
    const bool ok = url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
                    // Any "@" in the authority, even with empty user info, is refused: this check
                    // decides where the install id is sent.
                    url.userInfo().isNull() && !url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) &&
                    !url.hasFragment() && !url.host().isEmpty() && allowedOrigins.contains(urlOrigin(url));
    if (!ok) throw SubscriptionError(SubscriptionProblem::invalidLink);
}

}  // namespace qorv

/*
 * Reduces typed text to a host, a domain or an IP address, and strips links from free text. Input
 * passes through inputHost, which checks for user information, lets urlHost cut out the host and
 * only then decodes and normalises it. domainFromHost and canonicalIpAddress judge that result,
 * and routeDestination tries the address before the domain. Failure travels as an empty optional
 * through every step, and the functions share no mutable state.
 */
#include "app/support/destinations.h"

#include <QRegularExpression>
#include <QStringDecoder>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include "app/connection/records/access_link.h"

namespace qorv {

namespace {

// The first character must be a letter; digits, "+", "-" and "." count only after it, so "h2"
// passes and "2h" does not.
bool isSchemeText(QStringView scheme) {
    if (scheme.isEmpty()) return false;
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        const char16_t c = scheme[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

// Gives -1 for anything but a hex digit, which callers test as a negative value.
int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Percent-escapes decoded as UTF-8; none for a broken escape or bytes that are not UTF-8.
std::optional<QString> percentDecoded(const QString &text) {
    if (!text.contains(u'%')) return text;
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes.append(raw[i]);
            continue;
        }
        // Both digits must still follow: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
        // gives 4 * 16 + 1 = 65, the letter "A".
        if (i + 2 >= raw.size()) return std::nullopt;
        const int high = hexValue(static_cast<unsigned char>(raw[i + 1]));
        const int low = hexValue(static_cast<unsigned char>(raw[i + 2]));
        if (high < 0 || low < 0) return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result as a QString runs the conversion; hasError() tells nothing about these
    // bytes before that.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

// The host of scheme://authority (the authority ends at "/", "?" or "#"), or none when the
// scheme is not http or https, the port is not a number, or the host is empty.
std::optional<QString> urlHost(const QString &url) {
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    if (separator < 0) return std::nullopt;
    const QString scheme = url.left(separator);
    if (!isSchemeText(scheme)) return std::nullopt;
    const QString lower = scheme.toLower();
    if (lower != QLatin1String("http") && lower != QLatin1String("https")) return std::nullopt;
    qsizetype end = separator + 3;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#') ++end;
    const QString authority = url.mid(separator + 3, end - separator - 3);

    QString host;
    QString port;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) return std::nullopt;
        // For "[::1]:443" the bracket closes at 4, so the host is "::1", the rest ":443" and the
        // port "443".
        host = authority.mid(1, close - 1);
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) return std::nullopt;
            port = rest.mid(1);
        }
        // A bracketed host is an IPv6 literal (with an optional zone index).
        for (const QChar c : host) {
            if (hexValue(c.unicode()) < 0 && c != u':' && c != u'.' && c != u'%' &&
                !(c.unicode() < 0x80 && c.isLetterOrNumber()))
                return std::nullopt;
        }
    } else {
        // Splits at the last colon, so an IPv6 address without brackets leaves a colon in the host
        // and is refused below.
        const qsizetype colon = authority.lastIndexOf(u':');
        host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) port = authority.mid(colon + 1);
        if (host.contains(u':') || host.contains(u'[') || host.contains(u']')) return std::nullopt;
    }
    // An empty port passes: "example.org:" still gives example.org.
    for (const QChar c : port) {
        if (c.unicode() < u'0' || c.unicode() > u'9') return std::nullopt;
    }
    if (host.isEmpty()) return std::nullopt;
    return host;
}

bool onlyAsciiDigits(const QString &text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    }
    return true;
}

}  // namespace

std::optional<QString> inputHost(const QString &typed) {
    const QString text = trimWhiteSpace(typed);
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text) {
        if (isWhiteSpace(c.unicode()) || c == u'\\') return std::nullopt;
    }
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    const qsizetype from = separator < 0 ? 0 : separator + 3;
    // Only the authority is searched for "@", so "example.org/@name" stays usable.
    qsizetype end = from;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') ++end;
    // User information is never accepted: "bank.example@evil.example" must not read as a domain.
    if (text.mid(from, end - from).contains(u'@')) return std::nullopt;

    // Text without a scheme borrows https, so "example.org:8080/x" takes the same path as a full
    // link.
    const std::optional<QString> host = urlHost(separator < 0 ? QStringLiteral("https://") + text : text);
    if (!host) return std::nullopt;
    // Decoding comes after the split, so an escaped "/" cannot move the end of the host. Such a
    // character may appear in the result, and domainFromHost refuses it.
    std::optional<QString> decoded = percentDecoded(*host);
    if (!decoded) return std::nullopt;
    // Lower-casing follows decoding so that escaped capitals are covered: "%45xample.org" becomes
    // "example.org".
    QString result = decoded->toLower();
    // Must run before the trailing dot is removed, so that an ideographic stop at the end goes
    // too.
    result.replace(QChar(0x3002), u'.').replace(QChar(0xFF0E), u'.').replace(QChar(0xFF61), u'.');
    if (result.endsWith(u'.')) result.chop(1);
    return result;
}

std::optional<QString> domainFromHost(const QString &host) {
    // Matches one character that is not allowed, so any match refuses the host. Being static, it
    // is compiled once.
    static const QRegularExpression foreign(QStringLiteral("[^\\p{L}\\p{M}\\p{N}.\\-]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // Lengths count UTF-16 units of the Unicode form, here and for the labels.
    if (host.size() > 253) return std::nullopt;
    const QStringList labels = host.split(u'.');
    if (labels.size() < 2) return std::nullopt;
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return std::nullopt;
    }
    if (onlyAsciiDigits(labels.last())) return std::nullopt;
    if (foreign.match(host).hasMatch()) return std::nullopt;
    return host;
}

std::optional<QString> supportDomainHost(const QString &typed) {
    const std::optional<QString> host = inputHost(typed);
    if (!host) return std::nullopt;
    return domainFromHost(*host);
}

// Reads the text into binary and prints it back, which gives different spellings one form:
// "2001:DB8:0:0:0:0:0:1" becomes "2001:db8::1".
std::optional<QString> canonicalIpAddress(const QString &text) {
    // inet_pton reads up to the first NUL; an embedded one would hide the rest.
    if (text.isEmpty() || text.size() > 64 || text.contains(QChar(u'\0'))) return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Sized for IPv6; an IPv4 address fills only the first 4 bytes.
    unsigned char address[16];
    char out[64];
    if (inet_pton(AF_INET, bytes.constData(), address) == 1) {
        if (!inet_ntop(AF_INET, address, out, sizeof out)) return std::nullopt;
        return QString::fromLatin1(out);
    }
    if (inet_pton(AF_INET6, bytes.constData(), address) == 1) {
        if (!inet_ntop(AF_INET6, address, out, sizeof out)) return std::nullopt;
        return QString::fromLatin1(out);
    }
    return std::nullopt;
}

std::optional<QString> routeDestination(const QString &typed) {
    const QString text = trimWhiteSpace(typed);
    // Text with "%" skips the direct attempt, as it may hold a zone index or escapes that
    // inputHost must decode first.
    if (!text.contains(u'%')) {
        if (auto address = canonicalIpAddress(text)) return address;
    }
    const std::optional<QString> host = inputHost(text);
    // A "%" left after decoding, as in "[fe80::1%25eth0]", marks a zone index and gives none.
    if (!host || host->contains(u'%')) return std::nullopt;
    if (auto address = canonicalIpAddress(*host)) return address;
    return domainFromHost(*host);
}

QString redactSupportLinks(const QString &text) {
    static const QRegularExpression links(
        QStringLiteral("[a-z][a-z0-9+.-]*://\\S+|[\\p{L}\\p{N}.-]+\\.[\\p{L}\\p{N}-]+[/?#]\\S*"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    // Each match runs to the next white space, so "see example.org/a?b now" becomes "see … now",
    // and punctuation touching the link goes with it.
    QString result = text;
    result.replace(links, QString(QChar(0x2026)));
    return result;
}

}  // namespace qorv

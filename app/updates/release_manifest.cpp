/*
 * Turns manifest bytes into a Release for one platform, or throws. parseRelease first checks the
 * fields that concern the whole document, then narrows one pointer, entry, from the platform to
 * its architecture and, on Linux, to the tar format, and finally reads the links, digest and size
 * from where it stopped. The small helpers either return an empty value for the caller to judge or
 * throw through failUpdateFormat. Outside Android a null entry is no error: the release comes back
 * with hasEntry false.
 */
#include "release_manifest.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include "base/json.h"

namespace qorv {

namespace {

// Anchored for real ("^...$" would also take a trailing "\n"); ASCII digits only.
bool fullMatch(const QString &text, const char *pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern))).match(text).hasMatch();
}

constexpr char kVersionPattern[] = R"([0-9]+(?:\.[0-9]+){1,3})";
constexpr char kStampPattern[] = R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z)";
constexpr char kDigestPattern[] = "[0-9a-f]{64}";

bool isPlatform(const QString &p) {
    return p == u"android" || p == u"macos" || p == u"windows" || p == u"linux" || p == u"ios";
}

bool isDesktop(const QString &p) { return p == u"macos" || p == u"windows" || p == u"linux"; }

// A member that is present and not null (a JSON null reads as absent).
const Json *present(const Json &object, std::string_view key) {
    const Json *value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

QString nonEmptyString(const Json &object, std::string_view key, const char *message) {
    const auto value = stringMember(object, key);
    if (!value || value->empty()) failUpdateFormat(message);
    return QString::fromStdString(*value);
}

// https, a host, no user information; with a required host, that host on port 443. The link is
// returned in its normalised form ("HTTPS://Host/" becomes "https://host/"), which is what is
// fetched and what every later check on the text sees.
std::optional<QString> httpsLink(const QString &text, const QString &requiredHost = {}) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    if (!requiredHost.isEmpty() && (url.host() != requiredHost || url.port(443) != 443)) return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

// Android links may carry user information.
std::optional<QString> looseHttpsLink(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

// An absent or null key gives nullopt, but a key that is there must hold a good link: a bad one
// throws even when the entry's other link would do.
std::optional<QString> iosLink(const Json &entry, std::string_view key, const QString &host, const char *message) {
    if (!present(entry, key)) return std::nullopt;
    const auto link = httpsLink(nonEmptyString(entry, key, message), host);
    if (!link) failUpdateFormat(message);
    return link;
}

QString noteText(const Json &notes, std::string_view key) {
    const auto value = stringMember(notes, key);
    return value ? QString::fromStdString(*value) : QString();
}

}  // namespace

Release parseRelease(QByteArrayView manifest, std::optional<QString> targetArchitecture,
                     std::optional<QString> targetPlatform, const ManifestRules &rules) {
    const QString platform = targetPlatform ? *targetPlatform : currentUpdatePlatform();
    if (!isPlatform(platform)) failUpdateFormat("unsupported update platform");

    Json doc;
    try {
        doc = parseJson(std::string_view(manifest.data(), static_cast<std::size_t>(manifest.size())));
    } catch (const JsonParseError &) {
        failUpdateFormat("manifest is not json");
    }
    if (!doc.is_object()) failUpdateFormat("manifest is not an object");

    Release r;
    r.platform = platform;
    r.version = nonEmptyString(doc, "version", "manifest version");
    r.releasedAt = nonEmptyString(doc, "released_at", "manifest released_at");
    // The pattern limits the groups but not the digits in each, hence the separate cap of 32
    // characters.
    if (r.version.size() > 32 || !fullMatch(r.version, kVersionPattern)) failUpdateFormat("manifest version");
    if (!fullMatch(r.releasedAt, kStampPattern)) {
        failUpdateFormat("manifest released_at");
    }
    const auto build = intMember(doc, "build");
    if (!build || *build < 1) failUpdateFormat("manifest build");
    const auto minSupported = intMember(doc, "min_supported_build");
    if (!minSupported || *minSupported < 1) failUpdateFormat("manifest build");
    r.build = *build;
    r.minSupportedBuild = *minSupported;
    const Json *platforms = member(doc, "platforms");
    if (!platforms || !platforms->is_object()) failUpdateFormat("manifest platforms");

    const std::string platformKey = platform.toStdString();
    const Json *entry = present(*platforms, platformKey);
    // Thrown directly because the text is put together here; runtime_error copies it, so the
    // temporary string may go.
    if (entry && !entry->is_object()) throw UpdateFormatError(("manifest " + platformKey).c_str());
    if (!entry && platform == u"android") failUpdateFormat("manifest android");

    // Without "architectures" the platform's entry is used as it is, whatever the processor. A
    // null "architectures" does not count as absent here and fails the object check.
    if (entry && isDesktop(platform) && member(*entry, "architectures")) {
        const Json &architectures = *member(*entry, "architectures");
        if (!architectures.is_object()) failUpdateFormat("manifest architectures");
        const QString arch = targetArchitecture ? *targetArchitecture : updateArchitecture();
        // An architecture that is not listed leaves entry null, which is no failure: with only
        // "amd64" listed, "arm64" ends with hasEntry false.
        entry = present(architectures, arch.toStdString());
        if (entry && !entry->is_object()) failUpdateFormat("manifest architecture");
    }
    // Without a "tar" format the entry itself is read. A "tar" that is there must be an object, so
    // a null one fails instead of falling back.
    if (entry && platform == u"linux") {
        const Json *formats = member(*entry, "formats");
        if (formats && formats->is_object() && formats->contains("tar")) {
            entry = &(*formats)["tar"];
            if (!entry->is_object()) failUpdateFormat("manifest Linux tar");
        }
    }

    if (entry && platform == u"ios") {
        const auto store = iosLink(*entry, "store_url", rules.storeHost, "manifest store_url");
        const auto beta = iosLink(*entry, "testflight_url", rules.betaHost, "manifest testflight_url");
        if (!store && !beta) failUpdateFormat("manifest ios");
        // The store link wins, and the beta link is the mirror only beside it. With a beta link
        // alone, url holds it and mirror stays empty.
        r.url = store ? *store : *beta;
        if (store && beta) r.mirror = *beta;
    } else if (entry) {
        const QString url = nonEmptyString(*entry, "url", "manifest url");
        const QString mirror = nonEmptyString(*entry, "mirror", "manifest mirror");
        // Lowered before the match, since the digest pattern takes only lower case.
        r.sha256 = nonEmptyString(*entry, "sha256", "manifest sha256").toLower();
        if (!fullMatch(r.sha256, kDigestPattern)) failUpdateFormat("manifest hash");
        const auto size = intMember(*entry, "size");
        if (!size || *size < 1 || *size > kMaxArtifactBytes) failUpdateFormat("manifest size");
        r.size = *size;
        if (platform == u"android") {
            r.signerSha256 = nonEmptyString(*entry, "signer_sha256", "manifest signer").toLower();
            if (r.signerSha256 != rules.signerSha256.toLower()) failUpdateFormat("manifest hash");
        }
        const bool loose = platform == u"android";
        const auto checkedUrl = loose ? looseHttpsLink(url) : httpsLink(url);
        const auto checkedMirror = loose ? looseHttpsLink(mirror) : httpsLink(mirror);
        if (!checkedUrl || !checkedMirror) failUpdateFormat("manifest url");
        r.url = *checkedUrl;
        r.mirror = *checkedMirror;
    }

    // Notes are optional, and a "notes" that is not an object is passed over instead of failing
    // the manifest.
    if (const Json *notes = member(doc, "notes"); notes && notes->is_object()) {
        r.notesRu = noteText(*notes, "ru");
        r.notesEn = noteText(*notes, "en");
    }
    r.security = boolMember(doc, "security").value_or(false);
    r.hasEntry = entry != nullptr;
    return r;
}

QString currentUpdatePlatform() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// This is the processor Qt was built for, not the one it runs on: an x86_64 build under emulation
// on an arm64 machine still asks for "amd64".
QString updateArchitecture() {
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == u"x86_64") return QStringLiteral("amd64");
    if (arch == u"arm64") return QStringLiteral("arm64");
    return arch;
}

}  // namespace qorv

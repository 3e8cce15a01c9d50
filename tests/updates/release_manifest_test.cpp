/*
 * Turns manifest bytes into a Release for one platform and architecture, or expects an
 * UpdateFormatError with an exact message. Most tests take the valid document from baseManifest(),
 * change one or more fields and send it through parse(), which writes it out as text first so that
 * the real parser reads it. errorOf() turns the outcome into a string, which lets accepted and
 * refused inputs share one table. The signer and store hosts in rules() have to agree with the
 * values in baseManifest(), or the unchanged document would fail for android and ios.
 */
#include "app/updates/release_manifest.h"

#include <functional>

#include <gtest/gtest.h>

#include "base/json.h"

namespace qorv {
namespace {

const std::string kDigest(64, 'a');

// The complete entry shared by windows, linux and android. Android adds a signer to it, while ios
// has store links instead.
Json desktopEntry() {
    return Json{{"url", "https://dl.example/QORV-61.zip"},
                {"mirror", "https://mirror.example/QORV-61.zip"},
                {"sha256", kDigest},
                {"size", 1000}};
}

// Valid for all four platforms it lists. It has no "security" field and no macos entry, and tests
// below rely on both being absent.
Json baseManifest() {
    Json m;
    m["version"] = "0.1.60";
    m["released_at"] = "2026-12-01T10:00:00Z";
    m["build"] = 61;
    m["min_supported_build"] = 40;
    m["notes"] = Json{{"ru", "исправления"}, {"en", "fixes"}};
    m["platforms"] = Json::object();
    m["platforms"]["windows"] = desktopEntry();
    m["platforms"]["linux"] = desktopEntry();
    Json android = desktopEntry();
    // Must equal signerSha256 in rules(); a digest of another signer is refused with "manifest
    // hash".
    android["signer_sha256"] = std::string(64, 'b');
    m["platforms"]["android"] = android;
    m["platforms"]["ios"] = Json{{"store_url", "https://apps.store.test/app/qorv"}};
    return m;
}

ManifestRules rules() {
    ManifestRules r;
    r.signerSha256 = QString::fromStdString(std::string(64, 'b'));
    r.storeHost = "apps.store.test";
    // Differs from storeHost on purpose: the table below expects a beta link that points at the
    // store host to be refused.
    r.betaHost = "beta.store.test";
    return r;
}

// Goes through text, so it can only send what a Json value can hold. Broken JSON and wrong
// encodings are given to parseRelease directly in DocumentLevelFailures.
Release parse(const Json &m, const char *platform = "windows", const char *arch = "amd64") {
    return parseRelease(QByteArray::fromStdString(dumpJson(m)), QString::fromLatin1(arch),
                        QString::fromLatin1(platform), rules());
}

QString errorOf(const std::function<Release()> &fn) {
    try {
        fn();
        // A word that no error message uses, so a table row can expect success in the same column
        // as a failure.
        return QStringLiteral("accepted");
    } catch (const UpdateFormatError &e) {
        return QString::fromUtf8(e.what());
    }
}

TEST(ParseRelease, ReadsEveryFieldOfTheEntry) {
    const Release r = parse(baseManifest());
    EXPECT_EQ(r.version, "0.1.60");
    EXPECT_EQ(r.build, 61);
    EXPECT_EQ(r.releasedAt, "2026-12-01T10:00:00Z");
    EXPECT_EQ(r.minSupportedBuild, 40);
    // The base manifest has no such field, so its absence reads as false.
    EXPECT_FALSE(r.security);
    EXPECT_EQ(r.notesRu, QStringLiteral("исправления"));
    EXPECT_EQ(r.notesEn, "fixes");
    EXPECT_EQ(r.url, "https://dl.example/QORV-61.zip");
    EXPECT_EQ(r.mirror, "https://mirror.example/QORV-61.zip");
    EXPECT_EQ(r.sha256, QString::fromStdString(kDigest));
    EXPECT_EQ(r.size, 1000);
    EXPECT_EQ(r.platform, "windows");
    EXPECT_TRUE(r.hasEntry);
}

// One change to the valid manifest, and the message it must fail with ("accepted" when it passes).
struct Mutation {
    const char *label;
    // The platform handed to parse(), which selects the entry that is read. A change to a
    // platform's entry has to be paired with that platform here.
    const char *platform;
    std::function<void(Json &)> change;
    const char *expected;
};

TEST(ParseRelease, RulesInTheirOrderWithTheirMessages) {
    // Some rows replace the whole entry, so url and digest vanish as well. That the message still
    // speaks of the architectures shows they are looked at before the url. User information in a
    // link is refused for windows but accepted for android. For linux, a "tar" that is no object
    // is an error even though the entry itself is complete, while formats without "tar" fall back
    // to the entry.
    const std::vector<Mutation> cases = {
        {"four numbers", "windows", [](Json &m) { m["version"] = "1.2.3.4"; }, "accepted"},
        {"one number", "windows", [](Json &m) { m["version"] = "1"; }, "manifest version"},
        {"five numbers", "windows", [](Json &m) { m["version"] = "1.2.3.4.5"; }, "manifest version"},
        {"33 characters", "windows", [](Json &m) { m["version"] = "1." + std::string(31, '1'); }, "manifest version"},
        {"32 characters", "windows", [](Json &m) { m["version"] = "1." + std::string(30, '1'); }, "accepted"},
        {"trailing line feed", "windows", [](Json &m) { m["version"] = "0.1.58\n"; }, "manifest version"},
        {"non-ASCII digits", "windows", [](Json &m) { m["version"] = "0.1.٥"; }, "manifest version"},
        {"version a number", "windows", [](Json &m) { m["version"] = 1; }, "manifest version"},
        {"empty released_at", "windows", [](Json &m) { m["released_at"] = ""; }, "manifest released_at"},
        {"released_at without Z", "windows", [](Json &m) { m["released_at"] = "2026-12-01T10:00:00"; },
         "manifest released_at"},
        {"released_at with line feed", "windows", [](Json &m) { m["released_at"] = "2026-12-01T10:00:00Z\n"; },
         "manifest released_at"},
        {"build 0", "windows", [](Json &m) { m["build"] = 0; }, "manifest build"},
        {"build a real", "windows", [](Json &m) { m["build"] = 61.0; }, "manifest build"},
        {"build above int64", "windows", [](Json &m) { m["build"] = 18446744073709551615ULL; }, "manifest build"},
        {"min_supported_build missing", "windows", [](Json &m) { m.erase("min_supported_build"); }, "manifest build"},
        {"platforms a list", "windows", [](Json &m) { m["platforms"] = Json::array(); }, "manifest platforms"},
        {"entry a text", "windows", [](Json &m) { m["platforms"]["windows"] = "x"; }, "manifest windows"},
        {"android missing", "android", [](Json &m) { m["platforms"].erase("android"); }, "manifest android"},
        {"architectures a list", "windows",
         [](Json &m) { m["platforms"]["windows"] = Json{{"architectures", Json::array()}}; },
         "manifest architectures"},
        {"architecture a text", "windows",
         [](Json &m) { m["platforms"]["windows"] = Json{{"architectures", Json{{"amd64", "x"}}}}; },
         "manifest architecture"},
        {"linux tar not an object", "linux", [](Json &m) { m["platforms"]["linux"]["formats"] = Json{{"tar", 1}}; },
         "manifest Linux tar"},
        {"formats without tar uses the entry", "linux",
         [](Json &m) { m["platforms"]["linux"]["formats"] = Json{{"zip", Json::object()}}; }, "accepted"},
        {"url missing", "windows", [](Json &m) { m["platforms"]["windows"].erase("url"); }, "manifest url"},
        {"mirror empty", "windows", [](Json &m) { m["platforms"]["windows"]["mirror"] = ""; }, "manifest mirror"},
        {"sha256 missing", "windows", [](Json &m) { m["platforms"]["windows"].erase("sha256"); }, "manifest sha256"},
        {"sha256 short", "windows", [](Json &m) { m["platforms"]["windows"]["sha256"] = std::string(63, 'a'); },
         "manifest hash"},
        {"sha256 not hex", "windows", [](Json &m) { m["platforms"]["windows"]["sha256"] = std::string(64, 'g'); },
         "manifest hash"},
        {"size 0", "windows", [](Json &m) { m["platforms"]["windows"]["size"] = 0; }, "manifest size"},
        {"size 262144001", "windows", [](Json &m) { m["platforms"]["windows"]["size"] = 262144001; },
         "manifest size"},
        {"size 262144000", "windows", [](Json &m) { m["platforms"]["windows"]["size"] = 262144000; }, "accepted"},
        {"size a text", "windows", [](Json &m) { m["platforms"]["windows"]["size"] = "1000"; }, "manifest size"},
        {"desktop url over http", "windows",
         [](Json &m) { m["platforms"]["windows"]["url"] = "http://dl.example/a.zip"; }, "manifest url"},
        {"desktop url with user information", "windows",
         [](Json &m) { m["platforms"]["windows"]["url"] = "https://user@dl.example/a.zip"; }, "manifest url"},
        {"desktop mirror not a link", "windows", [](Json &m) { m["platforms"]["windows"]["mirror"] = "mirror"; },
         "manifest url"},
        {"android url with user information", "android",
         [](Json &m) { m["platforms"]["android"]["url"] = "https://user@dl.example/a.apk"; }, "accepted"},
        {"android other signer", "android",
         [](Json &m) { m["platforms"]["android"]["signer_sha256"] = std::string(64, 'c'); }, "manifest hash"},
        {"android signer missing", "android", [](Json &m) { m["platforms"]["android"].erase("signer_sha256"); },
         "manifest signer"},
        {"ios port 8443", "ios",
         [](Json &m) { m["platforms"]["ios"]["store_url"] = "https://apps.store.test:8443/app"; },
         "manifest store_url"},
        {"ios other host", "ios", [](Json &m) { m["platforms"]["ios"]["store_url"] = "https://evil.test/app"; },
         "manifest store_url"},
        {"ios beta link on the store host", "ios",
         [](Json &m) { m["platforms"]["ios"]["testflight_url"] = "https://apps.store.test/join"; },
         "manifest testflight_url"},
        {"ios without links", "ios", [](Json &m) { m["platforms"]["ios"] = Json::object(); }, "manifest ios"},
    };
    for (const Mutation &c : cases) {
        // A fresh copy for each row, so that changes do not add up.
        Json m = baseManifest();
        c.change(m);
        EXPECT_EQ(errorOf([&] { return parse(m, c.platform); }), QString::fromLatin1(c.expected)) << c.label;
    }
}

TEST(ParseRelease, DocumentLevelFailures) {
    EXPECT_EQ(errorOf([] { return parseRelease("{", "amd64", "linux"); }), "manifest is not json");
    // A byte that is not valid UTF-8 gets the same message as broken JSON.
    EXPECT_EQ(errorOf([] { return parseRelease("\xff{}", "amd64", "linux"); }), "manifest is not json");
    EXPECT_EQ(errorOf([] { return parseRelease("[1]", "amd64", "linux"); }), "manifest is not an object");
    // The empty object lacks every field, yet the message names the platform, so the platform is
    // checked before the fields.
    EXPECT_EQ(errorOf([] { return parseRelease("{}", "amd64", "plan9"); }), "unsupported update platform");
}

TEST(ParseRelease, EntriesByArchitectureAndFormat) {
    Json m = baseManifest();
    Json arm = desktopEntry();
    arm["url"] = "https://dl.example/arm.zip";
    // Replaces the whole entry with a map that knows only arm64.
    m["platforms"]["windows"] = Json{{"architectures", Json{{"arm64", arm}}}};
    const Release noAmd = parse(m, "windows", "amd64");
    // An architecture that is not listed is no error: the release is still read, with empty links
    // and size 0. Callers have to look at hasEntry before they use the url.
    EXPECT_FALSE(noAmd.hasEntry);
    EXPECT_TRUE(noAmd.url.isEmpty());
    EXPECT_EQ(noAmd.size, 0);
    EXPECT_EQ(parse(m, "windows", "arm64").url, "https://dl.example/arm.zip");

    Json tar = desktopEntry();
    tar["url"] = "https://dl.example/QORV.tar.gz";
    m["platforms"]["linux"]["formats"] = Json{{"tar", tar}};
    // The tar format wins over the url of the entry itself, which still ends in QORV-61.zip.
    EXPECT_EQ(parse(m, "linux").url, "https://dl.example/QORV.tar.gz");

    m["platforms"].erase("macos");
    // A desktop platform without an entry gives a release without one. A missing android entry, by
    // contrast, fails with "manifest android" in the table above.
    EXPECT_FALSE(parse(m, "macos").hasEntry);
}

TEST(ParseRelease, FlagsNotesDigestsAndStoreLinks) {
    Json m = baseManifest();
    // Text, not a boolean: it counts as false and does not make the manifest invalid.
    m["security"] = "true";
    m["platforms"]["windows"]["sha256"] = std::string(64, 'A');
    // The Russian note has the wrong type and the English one is missing. Both come back empty,
    // since notes cannot make a release fail.
    m["notes"] = Json{{"ru", 5}};
    Release r = parse(m);
    EXPECT_FALSE(r.security);
    // Capitals are accepted in a digest and come back in lower case.
    EXPECT_EQ(r.sha256, QString(64, 'a'));
    EXPECT_TRUE(r.notesRu.isEmpty());
    EXPECT_TRUE(r.notesEn.isEmpty());
    m["security"] = true;
    EXPECT_TRUE(parse(m).security);

    m["platforms"]["ios"]["testflight_url"] = "https://beta.store.test/join/x";
    r = parse(m, "ios");
    EXPECT_EQ(r.url, "https://apps.store.test/app/qorv");
    // With both links present, the store link becomes url and the beta link takes the mirror
    // field.
    EXPECT_EQ(r.mirror, "https://beta.store.test/join/x");
    EXPECT_TRUE(r.sha256.isEmpty());
    m["platforms"]["ios"].erase("store_url");
    r = parse(m, "ios");
    // With the beta link alone, it moves up into url and the mirror stays empty.
    EXPECT_EQ(r.url, "https://beta.store.test/join/x");
    EXPECT_TRUE(r.mirror.isEmpty());

    // The rules hold the signer in lower case, so this passes only because case is ignored in the
    // comparison.
    m["platforms"]["android"]["signer_sha256"] = std::string(64, 'B');
    EXPECT_EQ(parse(m, "android").signerSha256, QString(64, 'b'));
}

// The links are kept in the form that is fetched, so a scheme or host in capitals does not slip
// past a later check on the text.
TEST(ParseRelease, LinksAreNormalised) {
    Json m = baseManifest();
    m["platforms"]["windows"]["url"] = "HTTPS://DL.Example/QORV-61.zip";
    m["platforms"]["windows"]["mirror"] = "hTTps://mirror.example:443/QORV-61.zip";
    const Release r = parse(m);
    // Scheme and host are lowered, but the path keeps its capitals, since paths are
    // case-sensitive.
    EXPECT_EQ(r.url, "https://dl.example/QORV-61.zip");
    // An explicit :443 is kept, although it is the default port for https.
    EXPECT_EQ(r.mirror, "https://mirror.example:443/QORV-61.zip");
    m["platforms"]["android"]["url"] = "HTTPS://user@dl.example/a.apk";
    EXPECT_EQ(parse(m, "android").url, "https://user@dl.example/a.apk");
}

TEST(UpdatePlatform, NamesTheRunningBuild) {
    // These names are also the keys used in the manifest: "linux" under platforms, "amd64" and
    // "arm64" under architectures. If one side changed alone, the client would no longer find its
    // entry.
    EXPECT_EQ(currentUpdatePlatform(), "linux");
    const QString arch = updateArchitecture();
#if defined(__x86_64__)
    EXPECT_EQ(arch, "amd64");
#elif defined(__aarch64__)
    EXPECT_EQ(arch, "arm64");
#endif
}

}  // namespace
}  // namespace qorv

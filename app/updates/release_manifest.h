#pragma once
// The release manifest ("manifest.json", already signature-checked) reduced to the one entry for
// this platform and processor architecture. Any rule that fails raises UpdateFormatError with a
// fixed message; a manifest is used whole or not at all. Coroutine-free (fuzzed).
#include <cstdint>
#include <optional>
#include <stdexcept>

#include <QByteArrayView>
#include <QString>

#include "qorv/settings.h"

namespace qorv {

// Malformed update data: the manifest's fields, a too large answer, a downloaded artifact that
// does not match. The messages are fixed English texts, never shown to the user.
class UpdateFormatError : public std::runtime_error {
public:
    explicit UpdateFormatError(const char *message) : std::runtime_error(message) {}
};

[[noreturn]] inline void failUpdateFormat(const char *message) { throw UpdateFormatError(message); }

struct Release {
    QString version;
    std::int64_t build = 0;
    QString releasedAt;
    std::int64_t minSupportedBuild = 0;
    bool security = false;
    QString notesRu;
    QString notesEn;
    QString url;
    QString mirror;
    QString sha256;
    std::int64_t size = 0;
    QString signerSha256;
    QString platform;
    bool hasEntry = false;

    bool operator==(const Release &) const = default;
};

inline constexpr std::int64_t kMaxArtifactBytes = 262'144'000;

// The built-in values the entries are held to.
struct ManifestRules {
    QString signerSha256 = QString::fromLatin1(settings::kAndroidSignerSha256);
    QString storeHost = QString::fromLatin1(settings::kIosStoreHost);
    QString betaHost = QString::fromLatin1(settings::kIosBetaHost);
};

// Platform and architecture default to the running ones.
Release parseRelease(QByteArrayView manifest, std::optional<QString> targetArchitecture = std::nullopt,
                     std::optional<QString> targetPlatform = std::nullopt, const ManifestRules &rules = {});

// "windows", "macos", "linux", "android" or "ios".
QString currentUpdatePlatform();
// The build's processor in the manifest's words: "amd64", "arm64" (else Qt's own name).
QString updateArchitecture();

}  // namespace qorv

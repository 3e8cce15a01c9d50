#pragma once
// What the client makes of the newest verified release: the immutable view that the screens and
// the connection controller read, and the pure rule that produces it. Coroutine-free.
#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

#include "app/updates/release_manifest.h"
#include "qorv/settings.h"

namespace qorv {

// The outcome of a failed installation attempt.
enum class UpdateProblem {
    permission,     // the system does not let the client install packages; its settings were opened
    manualInstall,  // the archive was downloaded and must be installed by hand
    failed,         // anything else
};

struct UpdateOffer {
    QString version;
    std::int64_t build = 0;
    bool mandatory = false;  // the release's minimum supported build is above the installed one
    bool security = false;
    QString notesRu;
    QString notesEn;
    QString url;
    QString mirror;
    QString sha256;
    std::int64_t size = 0;
    QString platform;
    bool installable = false;

    // The notes to show for a language code: Russian for "ru" when there are any, else English
    // when there are any, else Russian (maybe empty). Both trimmed.
    QString notesFor(const QString &languageCode) const;

    bool operator==(const UpdateOffer &) const = default;
};

struct UpdateView {
    bool checking = false;
    bool checkFailed = false;
    bool ready = false;
    std::optional<UpdateOffer> offer;
    bool showBanner = false;
    bool showGate = false;
    bool checked = false;
    bool busy = false;
    std::optional<UpdateProblem> problem;

    // Given values replace fields; offer and checked are always kept. The problem becomes none
    // with clearProblem, else the given one, else stays.
    struct Changes {
        std::optional<bool> busy;
        std::optional<bool> checkFailed;
        std::optional<bool> checking;
        bool clearProblem = false;
        std::optional<UpdateProblem> problem;
        std::optional<bool> ready;
        std::optional<bool> showBanner;
        std::optional<bool> showGate;
    };
    UpdateView copyWith(const Changes &changes) const;

    bool operator==(const UpdateView &) const = default;
};

struct UpdateDecision {
    UpdateView view;
    std::optional<QString> remember;  // the released-at stamp to store
};

// Pure. now: the current UTC time; storedStamp: the stored released-at of the newest manifest seen.
UpdateDecision decideUpdate(std::optional<std::int64_t> dismissedBuild, const QDateTime &now,
                            std::optional<UpdateProblem> problem, const Release &release,
                            std::optional<QString> storedStamp, std::optional<std::int64_t> snoozedBuild,
                            std::optional<QDateTime> snoozeEnd, std::int64_t installedBuild = settings::kBuild);

}  // namespace qorv

/*
 * Turns the watcher's view of an update into the texts and the error flag that the update screens
 * show. The order of the tests decides which state wins.
 */
#include "app/screens/update_texts.h"

#include "qorv/settings.h"

namespace qorv {

QString installedVersionName() { return QString::fromLatin1(settings::kVersion); }

QString updateStatusText(const L10n &l10n, const UpdateView &view) {
    if (view.checking) return l10n.updateChecking();
    if (view.problem) {
        switch (*view.problem) {
        case UpdateProblem::permission: return l10n.updatePermission();
        case UpdateProblem::manualInstall: return l10n.updateManualInstall();
        case UpdateProblem::failed: return l10n.updateFailed();
        }
    }
    // Also the answer for an idle view without a problem, so ask only when there is a status to
    // show.
    return l10n.updateDownloading();
}

std::optional<QString> versionStatusText(const L10n &l10n, const UpdateView &view) {
    if (view.busy) return l10n.updateDownloading();
    if (view.checking) return l10n.updateChecking();
    if (view.checkFailed) return l10n.updateCheckFailed();
    if (view.problem) return updateStatusText(l10n, view.copyWith({.checking = false}));
    if (view.ready) return l10n.updateReady();
    if (view.offer) return l10n.updateAvailable(view.offer->version);
    if (view.checked) return l10n.updateCurrent();
    return std::nullopt;
}

bool versionStatusIsError(const UpdateView &view) {
    // A running check or installation hides an older failure, so the colour fits the line
    // versionStatusText picks.
    return !view.busy && !view.checking && (view.checkFailed || view.problem.has_value());
}

QString notesShown(const L10n &l10n, const UpdateOffer &offer) { return offer.notesFor(l10n.localeName()); }

}  // namespace qorv

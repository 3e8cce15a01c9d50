/*
 * Turns one release, the installed build and the user's stored choices into the view that the
 * screens read. decideUpdate starts from an empty view, returns early when the release is older
 * than the remembered stamp or gives nothing to offer, and otherwise fills the offer and picks
 * banner or gate. It stores and publishes nothing: the caller has to save the stamp in remember
 * and put the view in place.
 */
#include "update_decision.h"

namespace qorv {

QString UpdateOffer::notesFor(const QString &languageCode) const {
    const QString ru = notesRu.trimmed();
    const QString en = notesEn.trimmed();
    if (languageCode == u"ru" && !ru.isEmpty()) return ru;
    return en.isEmpty() ? ru : en;
}

UpdateView UpdateView::copyWith(const Changes &c) const {
    UpdateView v = *this;
    if (c.busy) v.busy = *c.busy;
    if (c.checkFailed) v.checkFailed = *c.checkFailed;
    if (c.checking) v.checking = *c.checking;
    if (c.ready) v.ready = *c.ready;
    if (c.showBanner) v.showBanner = *c.showBanner;
    if (c.showGate) v.showGate = *c.showGate;
    if (c.clearProblem) v.problem.reset();
    else if (c.problem) v.problem = c.problem;
    return v;
}

UpdateDecision decideUpdate(std::optional<std::int64_t> dismissedBuild, const QDateTime &now,
                            std::optional<UpdateProblem> problem, const Release &release,
                            std::optional<QString> storedStamp, std::optional<std::int64_t> snoozedBuild,
                            std::optional<QDateTime> snoozeEnd, std::int64_t installedBuild) {
    UpdateDecision d;
    // The stamps are compared as text, so the order is right only while both use the same
    // fixed-width format. An equal stamp passes, which lets the release already seen be decided
    // again.
    if (storedStamp && release.releasedAt < *storedStamp) {
        d.view.problem = problem;  // a rollback: nothing offered, nothing remembered
        return d;
    }
    const bool mandatory = release.minSupportedBuild > installedBuild;
    const bool newer = release.build > installedBuild;
    const bool entry = release.hasEntry;
    d.remember = release.releasedAt;
    d.view.checked = true;
    // A release without an entry still becomes an offer when it is both mandatory and a security
    // release, so the gate can show although nothing is installable. The early return leaves
    // problem unset.
    if (!((entry || (mandatory && release.security)) && (mandatory || newer))) return d;

    // A snooze covers exactly one build: with 120 snoozed, build 121 shows its banner at once. It
    // ends at the moment now reaches snoozeEnd.
    const bool snoozed = !mandatory && snoozedBuild == release.build && snoozeEnd && now < *snoozeEnd;
    const bool dismissed = mandatory && !release.security && dismissedBuild == release.build;
    UpdateOffer offer;
    offer.version = release.version;
    offer.build = release.build;
    offer.mandatory = mandatory;
    offer.security = release.security;
    offer.notesRu = release.notesRu;
    offer.notesEn = release.notesEn;
    offer.url = release.url;
    offer.mirror = release.mirror;
    offer.sha256 = release.sha256;
    offer.size = release.size;
    offer.platform = release.platform;
    // On Android an entry is enough, even for a build that is not newer; elsewhere the build must
    // also be above the installed one.
    offer.installable = entry && (release.platform == u"android" || newer);
    d.view.offer = offer;
    d.view.showBanner = newer && !mandatory && !snoozed;
    d.view.showGate = mandatory && !dismissed;
    d.view.problem = problem;
    return d;
}

}  // namespace qorv

/*
 * Pins down how a release, the installed build and the user's stored choices turn into what the
 * update UI shows. Most tests call decideUpdate directly with a fixed time and installed build 59,
 * so nothing here waits, fetches or stores. A table covers the main combinations, and separate
 * tests cover the end of a snooze, the copied release fields and the fate of an earlier problem.
 * The last two tests cover the value types the decision fills in: the language fallback of the
 * notes and the merging done by copyWith.
 */
#include "app/updates/update_decision.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

const QDateTime kNow = QDateTime::fromString("2026-12-10T12:00:00Z", Qt::ISODate);

// The stamp set here is the reference for the stored stamps below: one stored a day later makes
// this release a rollback, an equal one is accepted. Without an entry the download fields keep
// their defaults.
Release release(std::int64_t build, std::int64_t minSupported, bool entry = true, bool security = false) {
    Release r;
    r.version = "0.1.60";
    r.build = build;
    r.minSupportedBuild = minSupported;
    r.releasedAt = "2026-12-01T10:00:00Z";
    r.security = security;
    r.hasEntry = entry;
    r.platform = "windows";
    if (entry) {
        r.url = "https://dl.example/a.zip";
        r.mirror = "https://mirror.example/a.zip";
        r.sha256 = QString(64, 'a');
        r.size = 10;
    }
    return r;
}

TEST(DecideUpdate, TheRuleTable) {
    // An empty optional means that nothing was stored. The installable flag is compared only when
    // there is an offer, so its value in the other rows has no effect.
    struct Row {
        const char *label;
        Release release;
        std::optional<QString> stored;
        std::optional<std::int64_t> dismissed;
        std::optional<std::int64_t> snoozedBuild;
        bool offer, gate, banner, installable, checked;
    };
    // The end lies an hour ahead for every row, so only the snoozed build decides: 61 hides the
    // banner of build 61, 60 does not.
    const auto snoozeEnd = kNow.addSecs(3600);
    // With 59 installed, build 61 is newer and 59 is not. A minimum of 60 makes a release
    // mandatory because 59 is below it; a minimum of 40 does not.
    const std::vector<Row> rows = {
        {"rollback below the stored stamp", release(61, 40), "2026-12-02T00:00:00Z", {}, {}, false, false, false, false,
         false},
        {"not newer, not mandatory", release(59, 40), {}, {}, {}, false, false, false, false, true},
        {"newer, entry, not snoozed", release(61, 40), {}, {}, {}, true, false, true, true, true},
        {"newer, entry, snoozed for this build", release(61, 40), {}, {}, 61, true, false, false, true, true},
        {"newer, snoozed for another build", release(61, 40), {}, {}, 60, true, false, true, true, true},
        {"newer, no entry", release(61, 40, false), {}, {}, {}, false, false, false, false, true},
        {"mandatory, entry, not dismissed", release(61, 60), {}, {}, {}, true, true, false, true, true},
        {"mandatory, not newer", release(59, 60), {}, {}, {}, true, true, false, false, true},
        {"mandatory, dismissed for this build", release(61, 60), {}, 61, {}, true, false, false, true, true},
        {"mandatory security, dismissal ignored", release(61, 60, true, true), {}, 61, {}, true, true, false, true,
         true},
        {"mandatory security, no entry", release(61, 60, false, true), {}, {}, {}, true, true, false, false, true},
        {"mandatory, not security, no entry", release(61, 60, false), {}, {}, {}, false, false, false, false, true},
        {"same stamp as stored", release(61, 40), "2026-12-01T10:00:00Z", {}, {}, true, false, true, true, true},
    };
    for (const Row &row : rows) {
        const UpdateDecision d =
            decideUpdate(row.dismissed, kNow, std::nullopt, row.release, row.stored, row.snoozedBuild, snoozeEnd, 59);
        EXPECT_EQ(d.view.offer.has_value(), row.offer) << row.label;
        EXPECT_EQ(d.view.showGate, row.gate) << row.label;
        EXPECT_EQ(d.view.showBanner, row.banner) << row.label;
        EXPECT_EQ(d.view.checked, row.checked) << row.label;
        if (d.view.offer) {
            EXPECT_EQ(d.view.offer->installable, row.installable) << row.label;
        }
        // A stamp to remember comes back exactly when the release was accepted. A rollback yields
        // none, so the caller gets no older stamp to replace the stored one with.
        EXPECT_EQ(d.remember.has_value(), row.checked) << row.label;
        EXPECT_FALSE(d.view.checking || d.view.checkFailed || d.view.busy || d.view.ready) << row.label;
    }
}

TEST(DecideUpdate, SnoozeEndsAndTheOfferCopiesTheRelease) {
    const Release r = release(61, 40);
    // The end itself is outside the snooze: now equal to the end already shows the banner.
    EXPECT_TRUE(decideUpdate({}, kNow, {}, r, {}, 61, kNow, 59).view.showBanner) << "snooze end reached";
    EXPECT_TRUE(decideUpdate({}, kNow, {}, r, {}, 61, std::nullopt, 59).view.showBanner) << "no end";
    const UpdateOffer o = *decideUpdate({}, kNow, {}, r, {}, {}, {}, 59).view.offer;
    EXPECT_EQ(o.version, r.version);
    EXPECT_EQ(o.build, 61);
    EXPECT_EQ(o.url, r.url);
    EXPECT_EQ(o.mirror, r.mirror);
    EXPECT_EQ(o.sha256, r.sha256);
    EXPECT_EQ(o.size, 10);
    EXPECT_EQ(o.platform, "windows");
    EXPECT_FALSE(o.mandatory);

    // The table's row for a mandatory release that is not newer has the same builds, 59 installed
    // and 59 offered with minimum 60, and is not installable on windows. On android it is.
    Release android = release(59, 40);
    android.platform = "android";
    android.minSupportedBuild = 60;
    EXPECT_TRUE(decideUpdate({}, kNow, {}, android, {}, {}, {}, 59).view.offer->installable) << "android, not newer";
}

TEST(DecideUpdate, AProblemStaysWithAnOfferAndOnRollbackAndGoesWithout) {
    const auto failed = UpdateProblem::failed;
    EXPECT_EQ(decideUpdate({}, kNow, failed, release(61, 40), {}, {}, {}, 59).view.problem, failed);
    // The stored stamp is later than the release's, so this is the rollback case: no offer, yet
    // the problem is kept.
    EXPECT_EQ(decideUpdate({}, kNow, failed, release(61, 40), "2027-01-01T00:00:00Z", {}, {}, 59).view.problem,
              failed);
    EXPECT_EQ(decideUpdate({}, kNow, failed, release(59, 40), {}, {}, {}, 59).view.problem, std::nullopt);
}

TEST(UpdateOffer, NotesForTheLanguage) {
    UpdateOffer o;
    o.notesRu = "  ру  ";
    o.notesEn = " en ";
    // Notes are trimmed before use. Languages other than Russian get English, and a text that is
    // empty or only spaces falls back to the other language.
    EXPECT_EQ(o.notesFor("ru"), QStringLiteral("ру"));
    EXPECT_EQ(o.notesFor("de"), "en");
    o.notesEn = "  ";
    EXPECT_EQ(o.notesFor("de"), QStringLiteral("ру"));
    o.notesRu = "";
    o.notesEn = "en";
    EXPECT_EQ(o.notesFor("ru"), "en");
}

TEST(UpdateView, CopyWithKeepsOfferAndCheckedAndClearProblemWins) {
    UpdateView v;
    v.offer = UpdateOffer{};
    v.checked = true;
    v.problem = UpdateProblem::manualInstall;
    const UpdateView a = v.copyWith({.busy = true});
    EXPECT_TRUE(a.offer && a.checked && a.busy);
    EXPECT_EQ(a.problem, UpdateProblem::manualInstall);
    // Leaving the problem out means keeping it, as the call above shows, so removal needs its own
    // flag, and that flag wins when both are given.
    EXPECT_EQ(v.copyWith({.clearProblem = true, .problem = UpdateProblem::failed}).problem, std::nullopt);
    EXPECT_EQ(v.copyWith({.problem = UpdateProblem::failed}).problem, UpdateProblem::failed);
}

}  // namespace
}  // namespace qorv

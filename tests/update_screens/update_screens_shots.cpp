// Screenshots of every update screen state for people to look at (never compared with stored
// images): the gate, the version page and the notes panel, light and dark, in en, ar and de.
// Written into <build>/screens/updates.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>

#include "app/update_screens/settings_version.h"
#include "app/update_screens/update_gate.h"
#include "screens_fixture.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// The folder comes from the build through a macro, so the pictures land in the build tree wherever
// the tests are started from.
const QString kDir = QStringLiteral(QORV_SCREENS_DIR);
const QString kNotes = u"Faster reconnection after sleep.\nThe tray icon no longer blurs on wide screens.\n"
                       u"New languages: Persian and Urdu.\nSmaller download."_s;

// A fixture with the steps that the state list is put together from. findRelease comes before the
// view is shown, and holdCheck, holdInstall or install come after it, so the view is caught in the
// state they lead to. save goes last.
struct Shots : ScreensFixture {
    Shots(const QString &language, Brightness brightness) : ScreensFixture(language, brightness) {}

    void gate() {
        auto *view = new UpdateGateView({.watch = watch.get(), .openSettings = [] {}}, home);
        home->layout()->addWidget(view);
        pump();
    }
    void versionPage() {
        openPanel(
            [this](ClientPanelState &panel) -> QWidget * {
                // The builder runs inside openPanel and keeps the row in a member, because the
                // click that follows needs it. The panel is its parent, so the pointer is good
                // only while the panel lives.
                row = new SettingsVersion(*watch, &panel);
                return row;
            },
            ui->l10n().settings());
        row->click();
        pump();
    }
    // Lets animations finish, then writes the root widget as a PNG, for example
    // gate-offer-en-light.png. It returns void because ASSERT_TRUE leaves the function with a
    // plain return.
    void save(const QString &name) {
        // Panels fade in (real time).
        QDeadlineTimer settle(400);
        while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pump();
        // mkpath also succeeds when the folder is already there, so it can be called for each
        // picture.
        QDir().mkpath(kDir);
        ASSERT_TRUE(root->grab().save(kDir + u'/' + name + u".png"_s));
    }
    // Null until versionPage has run; the gate states never set it.
    SettingsVersion *row = nullptr;
};

// The release that is already installed: checked, nothing offered.
Release installedRelease() {
    // Only the version and the build are replaced, so everything else stays as in an ordinary
    // offered release.
    Release r = offeredRelease(false);
    r.version = u"0.1.58"_s;
    r.build = 59;
    return r;
}

// One picture to take: name starts the file name and must be unique, or a later state would
// overwrite the earlier picture. make gets a fresh Shots and leaves it ready to be saved.
struct State {
    const char *name;
    std::function<void(Shots &)> make;
};

const std::vector<State> &states() {
    // Built on the first call and then reused for all languages and brightnesses. The lambdas
    // capture nothing and work only on the Shots they are given, so no state carries over from one
    // picture to the next.
    static const std::vector<State> list = {
        {"gate-offer", [](Shots &s) { s.findRelease(offeredRelease(true, false, kNotes)); s.gate(); }},
        {"gate-security", [](Shots &s) { s.findRelease(offeredRelease(true, true, kNotes)); s.gate(); }},
        {"gate-no-notes", [](Shots &s) { s.findRelease(offeredRelease(true)); s.gate(); }},
        {"gate-checking", [](Shots &s) { s.findRelease(offeredRelease(true, false, kNotes)); s.gate(); s.holdCheck(); }},
        {"gate-busy", [](Shots &s) { s.findRelease(offeredRelease(true, true, kNotes)); s.gate(); s.holdInstall(); }},
        {"gate-failed",
         [](Shots &s) { s.findRelease(offeredRelease(true, true, kNotes)); s.gate(); s.install(UpdateProblem::failed); }},
        {"gate-permission",
         [](Shots &s) { s.findRelease(offeredRelease(true)); s.gate(); s.install(UpdateProblem::permission); }},
        {"gate-manual",
         [](Shots &s) { s.findRelease(offeredRelease(true)); s.gate(); s.install(UpdateProblem::manualInstall); }},
        {"gate-tv", [](Shots &s) { s.ui->setTv(true); s.findRelease(offeredRelease(true, true, kNotes)); s.gate(); }},
        {"version-current", [](Shots &s) { s.findRelease(installedRelease()); s.versionPage(); }},
        {"version-check-failed", [](Shots &s) { s.findRelease(std::nullopt); s.versionPage(); }},
        {"version-offer", [](Shots &s) { s.findRelease(offeredRelease(false, false, kNotes)); s.versionPage(); }},
        {"version-mandatory", [](Shots &s) { s.findRelease(offeredRelease(true)); s.versionPage(); }},
        {"version-checking", [](Shots &s) { s.findRelease(std::nullopt); s.versionPage(); s.holdCheck(); }},
        {"version-checking-offer",
         [](Shots &s) { s.findRelease(offeredRelease(false, false, kNotes)); s.versionPage(); s.holdCheck(); }},
        {"version-busy", [](Shots &s) { s.findRelease(offeredRelease(false)); s.versionPage(); s.holdInstall(); }},
        {"version-ready", [](Shots &s) { s.findRelease(offeredRelease(false)); s.versionPage(); s.install(std::nullopt); }},
        {"version-manual",
         [](Shots &s) { s.findRelease(offeredRelease(false)); s.versionPage(); s.install(UpdateProblem::manualInstall); }},
        {"version-large-text",
         [](Shots &s) { s.ui->setTextScale(1.3); s.findRelease(offeredRelease(false)); s.versionPage(); }},
        {"version-tv", [](Shots &s) { s.ui->setTv(true); s.findRelease(offeredRelease(false, false, kNotes)); s.versionPage(); }},
        {"release-notes",
         [](Shots &s) {
             s.findRelease(offeredRelease(true, false, kNotes));
             s.gate();
             // Opens the notes the way a user does, from the button on the gate, so the gate has
             // to be shown first.
             s.key<QAbstractButton>(u"release-notes-open"_s)->click();
             s.pump();
             // The notes appear some time after the click, so the step waits for their body;
             // otherwise the picture could show the gate alone.
             waitUntil([&] { return s.key(u"release-notes-body"_s) != nullptr; });
         }},
    };
    return list;
}

// 21 states in 3 languages and 2 brightnesses give 126 pictures. Each save waits at least 400 ms,
// so the test needs over 50 seconds by design.
TEST(UpdateScreenShots, EveryStateInThreeLanguagesLightAndDark) {
    for (const char *language : {"en", "ar", "de"}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            for (const State &state : states()) {
                SCOPED_TRACE(state.name);
                // A new fixture for each picture keeps television mode, text scale and held checks
                // from leaking into the next state.
                Shots shots(QString::fromLatin1(language), b);
                state.make(shots);
                shots.save(QString::fromLatin1(state.name) + u'-' + QString::fromLatin1(language) +
                           (b == Brightness::light ? u"-light"_s : u"-dark"_s));
            }
        }
    }
}

}  // namespace

// The layout check over every view in each state the screenshot programs make, in every language,
// light and dark, at the popup's width (TV views at 1920 × 1080): text that does not fit, empty
// boxes holding visible content, overlapping siblings and text under WCAG AA contrast, read from
// the widget tree. One test a language, so ctest runs the languages side by side.
//
// Findings listed in known_findings.txt are reported but do not fail (faults being mended in
// other branches); every other finding fails, naming view, state, language, theme and widget.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTime>
#include <QTextStream>

#include "app/home/home_dialogs.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "app/screens/add_access_sheet.h"
#include "app/screens/qr_scan.h"
#include "app/screens/report_sheet.h"
#include "app/screens/settings_version.h"
#include "app/updates/update_watch.h"
#include "app/support/support_stores.h"
#include "app/surfaces/tv/tv_home.h"
#include "app/widgets/panel.h"
#include "controller/controller_test_util.h"
#include "home/home_fixture.h"
#include "layout_check.h"
#include "screens/support/requests_fixture.h"
#include "screens/updates/update_states.h"
#include "surfaces/tv/tv_home_fixture.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Builds each view from fixtures, brings it into a state and hands its widget tree to checkLayout,
// gathering the answers as text lines. For a language the parameterized test makes one LayoutRun a
// theme, sends it through the scenario functions in turn and folds its lists and counts into
// Totals; layout findings become test failures only after both themes have run. A scenario has to
// let its view come to rest before each check, through the fixture's clock and, for panels, until
// the fade's graphics effect is gone. A separate test at the end measures the controls on the TV
// views with checkTvControlSizes.
const QString kLink = u"https://sub.qorv.example/sub/abcdefghijklmnopqrstuvwx"_s;

// One line of known_findings.txt: view | state | language | theme | fault | widget, each a
// wildcard pattern ("*" for any).
struct KnownFinding {
    // Position i is matched against entry i of the key that LayoutRun::check() builds, so the
    // order of the six parts must stay the same in both places.
    QList<QRegularExpression> fields;
    QString line;
};

// A file that can't be opened gives an empty list, and then every finding counts as a failure. A
// malformed line is named on stderr and left out, so it can't hide a finding by accident.
std::vector<KnownFinding> loadKnown() {
    std::vector<KnownFinding> out;
    // QStringLiteral takes only a string literal, so the build has to define QORV_LAYOUT_KNOWN as
    // a quoted path.
    QFile file(QStringLiteral(QORV_LAYOUT_KNOWN));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        KnownFinding k;
        k.line = line;
        // Fields are trimmed, so spaces around the bars are free, but a field can't itself contain
        // a bar. An empty field matches only an empty text; "*" has to be written out.
        for (const QString &f : line.split(u'|')) {
            // "*" and "?" match any text (also across the widget path's slashes).
            QString pattern = QRegularExpression::escape(f.trimmed());
            // Escaping has already put a backslash before each "*" and "?", so the escaped forms
            // are what is replaced here. For example "tv-*" is escaped to "tv\-\*" and ends as
            // "tv\-.*", which matches "tv-home" and "tv-settings".
            pattern.replace(u"\\*"_s, u".*"_s).replace(u"\\?"_s, u"."_s);
            // Anchoring makes the pattern cover the whole field: "home" doesn't match "tv-home".
            k.fields << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        }
        // check() indexes fields 0 to 5 without looking at the size, so an entry with any other
        // count must not get into the list.
        if (k.fields.size() == 6) out.push_back(std::move(k));
        else std::fprintf(stderr, "known_findings.txt: not six fields, left out: %s\n", qPrintable(line));
    }
    return out;
}

// Collects the results for one language in one theme. Both are fixed at construction, so each
// theme needs its own instance; Totals::add() reads the public members afterwards.
class LayoutRun {
public:
    LayoutRun(QString language, Brightness b)
        : language_(std::move(language)), theme_(b == Brightness::dark ? u"dark"_s : u"light"_s) {}

    // Checks the window that holds `root` as `view` in `state`.
    void check(const QString &view, const QString &state, QWidget *root) {
        // Delivers posted events, layout requests among them, so the geometry is read as it stands
        // after the last change.
        QCoreApplication::processEvents();
        // The variable only has to exist; its value is not read. The line is printed before the
        // check runs, so after a hang or a crash the last one names the state that was being
        // checked.
        if (qEnvironmentVariableIsSet("QORV_LAYOUT_TRACE"))
            std::fprintf(stderr, "%s %s %s %s\n", qPrintable(QTime::currentTime().toString(u"HH:mm:ss.zzz"_s)),
                         qPrintable(view), qPrintable(state), qPrintable(theme_));
        LayoutCounts counts;
        const std::vector<LayoutFinding> found = checkLayout(root, &counts);
        // A view checked in several states counts once here, while states_ goes up with each call.
        views_.insert(view);
        ++states_;
        widgets_ += counts.widgets;
        texts_ += counts.texts;
        for (const LayoutFinding &f : found) {
            const QStringList key{view, state, language_, theme_, faultName(f.fault), f.widget};
            // The detail comes after the six fields and takes no part in the matching. A known
            // line "home | * | de | * | * | *" therefore covers every finding on the home view in
            // German, whatever its detail says.
            const QString line = key.join(u" | "_s) + u"  — "_s + f.detail;
            bool isKnown = false;
            for (const KnownFinding &k : known()) {
                bool all = true;
                // All six fields of one known line must match; the loop stops at the first that
                // doesn't. One matching line is enough to make the finding known.
                for (int i = 0; i < 6 && all; ++i) all = k.fields[i].match(key[i]).hasMatch();
                isKnown = isKnown || all;
            }
            (isKnown ? knownLines_ : failures_) << line;
        }
    }

    QStringList failures_, knownLines_;
    QSet<QString> views_;
    int states_ = 0, widgets_ = 0, texts_ = 0;

private:
    // The file is read once a process, at the first finding of any run; without findings it is
    // never opened.
    static const std::vector<KnownFinding> &known() {
        static const std::vector<KnownFinding> list = loadKnown();
        return list;
    }
    QString language_, theme_;
};

// Sums the runs of one language. Views are united, so a view seen in both themes counts once,
// while states, widgets and texts add up over the themes.
struct Totals {
    QSet<QString> views;
    int states = 0, widgets = 0, texts = 0;
    QStringList failures, known;
    void add(const LayoutRun &r) {
        views.unite(r.views_);
        states += r.states_;
        widgets += r.widgets_;
        texts += r.texts_;
        failures << r.failures_;
        known << r.knownLines_;
    }
};

// A panel that is still fading in carries a graphics effect, and a check at that moment would read
// it half shown. With no current panel the answer is false, so waiting on this also tells whether
// a panel opened at all.
bool panelSettled(Navigator *nav) { return nav->current() && !nav->current()->graphicsEffect(); }

// ---- the home screen in every phase

void homePhases(LayoutRun &run, const QString &lang, Brightness b) {
    {
        HomeFixture f(lang, b);
        // Holds back the subscription entry for 2.5 s of the fixture's clock, so the page is still
        // loading at the first check. The advance by the same 2500 ms lets the answer through, and
        // with no stored link the page goes on to enrollment. The delay has to be set before
        // build().
        f.h.store->delayOn(u"subscription"_s, StoreOps::any, 2500ms, 1);
        f.build();
        f.settle();
        f.fitToSurface();
        run.check(u"home"_s, u"loading"_s, f.root.get());
        f.advance(2500ms);
        f.fitToSurface();
        run.check(u"home"_s, u"enrollment"_s, f.root.get());
    }
    {
        HomeFixture f(lang, b);
        // Stored before start(), so the page finds an access and comes up idle instead of in
        // enrollment.
        f.h.storeLink();
        f.start();
        f.fitToSurface();
        run.check(u"home"_s, u"idle"_s, f.root.get());
        f.page->controller()->toggle();
        f.settle();
        // The core has not reported a connection yet, so the attempt stays open, and ten seconds
        // on the fixture's clock bring the page to its slow-connection state.
        f.advance(10s);
        f.fitToSurface();
        run.check(u"home"_s, u"connecting-slow"_s, f.root.get());
        // The reply is in place before the status is emitted, so that a query for the running
        // session set off by "connected" finds its answer.
        f.h.core->reply("runningSession", runningFor(*f.h.core));
        f.h.core->emitStatus("connected");
        f.settle();
        // Six samples a second apart: up climbs from 40000 to 85000 and down from 900000 to
        // 2150000, so the page is checked with changing rates.
        for (int i = 0; i < 6; ++i) {
            f.h.core->emitStats(engine::EncodableMap{{"traffic", true}, {"up", 40000 + 9000 * i}, {"down", 900000 + 250000 * i}});
            f.settle();
            f.advance(1s);
        }
        f.fitToSurface();
        run.check(u"home"_s, u"connected"_s, f.root.get());
        // Writes the phase and the message straight into the controller instead of making the core
        // fail. Such writes don't announce themselves, so _repaint() has to follow before the page
        // is settled and checked.
        HomeControllerProbe p = f.probe();
        p.phase() = Phase::idle;
        p.errorMessage() = ControllerMessage{MessageKey::errorStatus, 503};
        p._repaint();
        f.settle();
        f.fitToSurface();
        run.check(u"home"_s, u"error"_s, f.root.get());
    }
    {
        HomeFixture f(lang, b);
        MandatoryUpdate gate(f.h.clock);
        // The watch must be in the props before start() builds the page from them; checkNow() then
        // sets off the check that brings up the gate.
        f.props.updateWatch = gate.app.get();
        f.start();
        gate.watch->checkNow();
        f.settle();
        f.fitToSurface();
        run.check(u"home"_s, u"update-gate"_s, f.root.get());
    }
}

// ---- the panels over the connected home page, through the page's own openers

// A camera with a torch that shows no picture; the test sends its captures.
class StillCamera final : public QrScanSource {
public:
    void start() override {}
    void stop() override {}
    // Reporting a torch lets the scanner lay out its torch control, so that is checked too.
    bool hasTorch() const override { return true; }
};

// A connected home page whose panels are opened through its own PageDialogs. The constructor's
// lambda captures this, so an object must stay where it was built.
struct PanelRun {
    // The page's own support stores talk to this loopback server, so no view reaches a real host.
    HttpsServer server;
    // Member order matters: service is built on server, and f, declared last, is destroyed first,
    // while the server that its support stores talk to still exists.
    FakeSupportServer service{server};
    HomeFixture f;
    PanelRun(const QString &lang, Brightness b) : f(lang, b) {
        // Has to be set before start(), since the dependencies are adjusted when the controller is
        // made; later it would have no effect on the stores in use.
        f.adjust = [this](HomeControllerDeps &deps) {
            SupportStoresOptions options;
            options.baseUrl = supportBase(server);
            options.linkSettings = deps.linkSettings;
            options.client = fastOptions();
            deps.support =
                std::make_shared<SupportStores>(deps.storage ? *deps.storage : ClientSecureStorage::shared(), options);
        };
        f.h.storeLink();
        f.start();
        f.connect();
        // Session totals in the hundreds of megabytes, so the traffic row's value is long.
        f.h.core->emitStats(engine::EncodableMap{{"traffic", true},
                                                 {"up", 180000},
                                                 {"down", 2400000},
                                                 {"upTotal", std::int64_t(734'003'200)},
                                                 {"downTotal", std::int64_t(9'876'543'210)}});
        f.settle();
        // Window and navigator get the same size, so a panel is laid out for the width it is
        // checked at.
        f.root->resize(340, 620);
        f.nav->resize(340, 620);
    }
    PageDialogs &dialogs() { return *f.pageDialogs; }
    // Settles the page even when the wait failed, and returns whether a panel came to rest.
    bool waitPanel() {
        const bool ok = waitUntil([&] { return panelSettled(f.nav); });
        f.settle();
        return ok;
    }
    // Opens one of the page's panels and waits until it settled.
    template <typename T>
    bool open(Task<T> panel) {
        // The panel's task is started and left running, because its result comes only when the
        // panel is left; awaiting it here would block the check.
        spawn(std::move(panel));
        return waitPanel();
    }
    // Looks through the whole window, because panels below the current one can hold a button of
    // the same name; only a visible one is taken. The ASSERT ends this method alone: the test is
    // marked as failed, but the caller goes on with its next step.
    void click(const QString &key) {
        QAbstractButton *button = nullptr;
        for (QAbstractButton *b : f.root->findChildren<QAbstractButton *>(key))
            if (b->isVisible()) button = b;
        ASSERT_TRUE(button && button->isEnabled()) << key.toStdString();
        button->click();
        f.settle();
        // A click may open a further page or stay on this one. In the second case the current
        // panel is already settled and the wait ends at once.
        waitPanel();
    }
    void close() {
        // Drops every stacked panel at once, so the next opening starts from the home page however
        // deep the last one went.
        f.nav->popToFirst();
        f.settle();
    }
};

// One connected page serves every panel here: each section opens a panel, checks it and closes it
// again. A failed ASSERT in this function skips its remaining panels, yet the caller still runs
// the other scenario functions.
void panels(LayoutRun &run, const QString &lang, Brightness b) {
    PanelRun p(lang, b);
    ASSERT_TRUE(p.f.pageDialogs);
    QWidget *root = p.f.root.get();
    // close() goes back to the home page, so each branch of the settings has to open the sheet
    // anew.
    const auto settings = [&] {
        ASSERT_TRUE(p.open(p.dialogs().openSettings(HomeDialogs::SettingsRequest{kLink, 0})));
    };

    ASSERT_TRUE(p.open(p.dialogs().openDetails(*p.f.page->controller())));
    run.check(u"details"_s, u"connected"_s, root);
    p.click(u"speed-test"_s);
    run.check(u"speed-test"_s, u"ready"_s, root);
    p.close();
    ASSERT_TRUE(p.open(p.dialogs().openDetails(*p.f.page->controller())));
    p.click(u"route-estimate"_s);
    run.check(u"route-estimate"_s, u"open"_s, root);
    // The page's networks come from the control panel its support client talks to.
    EXPECT_TRUE(waitUntil([&] {
        // The request arrives on its own time over the loopback connection, so the server's record
        // is polled. Only the end of the path is compared, which leaves the base path free.
        for (const RecordedRequest &r : p.server.requests())
            if (r.path.endsWith("/networks")) return true;
        return false;
    })) << "the route estimate did not ask the support client's server for the networks";
    p.close();

    settings();
    run.check(u"settings"_s, u"with-access"_s, root);
    p.click(u"settings-access"_s);
    run.check(u"settings"_s, u"access"_s, root);
    p.close();
    settings();
    p.click(u"settings-help"_s);
    run.check(u"settings"_s, u"help"_s, root);
    p.click(u"settings-requests"_s);
    run.check(u"requests"_s, u"embedded"_s, root);
    p.close();
    settings();
    p.click(u"settings-help"_s);
    p.click(u"settings-report"_s);
    run.check(u"report"_s, u"open"_s, root);
    p.click(u"category-slow"_s);
    run.check(u"report"_s, u"slow"_s, root);
    p.close();
    // A request without a link puts the sheet into its state for a user who has no access.
    ASSERT_TRUE(p.open(p.dialogs().openSettings(HomeDialogs::SettingsRequest{})));
    run.check(u"settings"_s, u"no-access"_s, root);
    p.close();

    ASSERT_TRUE(p.open(p.dialogs().openLanguage()));
    run.check(u"language"_s, u"list"_s, root);
    p.close();
    ASSERT_TRUE(p.open(p.dialogs().enterManually()));
    run.check(u"add-access"_s, u"empty"_s, root);
    // Submitting the untouched, empty sheet brings up its error text, which needs more room.
    if (auto *sheet = root->findChild<AddSubscriptionSheet *>()) {
        sheet->submit();
        p.f.settle();
        run.check(u"add-access"_s, u"invalid"_s, root);
    }
    p.close();
    ASSERT_TRUE(p.open(p.dialogs().openNoAccess()));
    run.check(u"no-access"_s, u"panel"_s, root);
    p.close();
    ASSERT_TRUE(p.open(p.dialogs().confirmRemove()));
    run.check(u"confirm"_s, u"remove"_s, root);
    p.close();
    ASSERT_TRUE(p.open(p.dialogs().confirmReplace()));
    run.check(u"confirm"_s, u"replace"_s, root);
    p.close();
    // A null source stands for a device without a camera. The option stays set on the page's
    // dialogs until it is replaced below, before the second scan.
    p.dialogs().options().scanSource = [] { return std::unique_ptr<QrScanSource>(); };
    p.open(p.dialogs().scan());
    run.check(u"scanner"_s, u"no-camera"_s, root);
    p.close();
    // Only borrowed: the scanner owns the source, so the pointer may be used only while the panel
    // is open, before p.close(). It stays null if the scanner never asked for a source, which the
    // ASSERT below catches.
    StillCamera *camera = nullptr;
    p.dialogs().options().scanSource = [&camera] {
        auto source = std::make_unique<StillCamera>();
        camera = source.get();
        return std::unique_ptr<QrScanSource>(std::move(source));
    };
    p.open(p.dialogs().scan());
    run.check(u"scanner"_s, u"camera"_s, root);
    ASSERT_TRUE(camera);
    emit camera->captured({u"not an access link"_s});
    p.f.settle();
    run.check(u"scanner"_s, u"foreign-code"_s, root);
    p.close();

    // A confirmation over the settings sheet: the sheet and the page behind keep their layout.
    settings();
    ASSERT_TRUE(p.open(p.dialogs().confirmRemove()));
    run.check(u"confirm"_s, u"remove-over-settings"_s, root);
    p.close();
}

// ---- the support pages: the report sheet, and "My requests" with replies on the loopback server

void styled(UiHarness &ui, const QString &lang, Brightness b) {
    // The direction goes both to the text side and to the root widget, from which children without
    // a direction of their own inherit it. For "ar" both are right to left.
    const auto direction = isRightToLeftLanguage(lang) ? Qt::RightToLeft : Qt::LeftToRight;
    ui.ui->setL10n(l10nDelegate().load(lang), direction);
    ui.root->setLayoutDirection(direction);
    ui.ui->setTheme(buildTheme(Palette::forBrightness(b), b));
}

// Panels fade in on real time.
void waitForPanel(Navigator *nav) {
    waitUntil([&] { return panelSettled(nav); });
    // Twice the transition's length in real time, on top of the effect being gone, with the event
    // loop running meanwhile.
    QTest::qWait(kPanelTransitionMs * 2);
    UiHarness::pump();
}

// Shows the two support pages without a connected home page: the report sheet in a bare harness,
// then the request list in its own fixture.
void supportPages(LayoutRun &run, const QString &lang, Brightness b) {
    {
        UiHarness ui(lang);
        styled(ui, lang, b);
        ui.root->resize(340, 640);
        ui.nav->resize(340, 640);
        // Reports that nothing was sent and contacts no server. The builder holds a copy, so it
        // stays valid whenever the panel calls it.
        auto submit = [](ReportChoice) -> Task<bool> { co_return false; };
        auto build = [submit](ClientPanelState &panel) -> QWidget * {
            return new ReportSheet({.submitAction = submit, .initialDomain = u"mail.example.com"_s}, &panel);
        };
        spawn(showClientPanel<std::monostate>(ui.home, build, UiContext::of(ui.home).l10n().supportReport()));
        waitForPanel(ui.nav);
        run.check(u"report"_s, u"domain"_s, ui.root.get());
        if (auto *slow = ui.root->findChild<QAbstractButton *>(u"category-slow"_s)) {
            slow->click();
            UiHarness::pump();
            run.check(u"report"_s, u"slow"_s, ui.root.get());
        }
    }
    RequestsPageFixture p(lang);
    styled(p.ui, lang, b);
    p.ui.root->resize(340, 720);
    p.ui.nav->resize(340, 720);
    // One draft waits in the queue, and the failing open call (503) keeps it there, so the page
    // shows an unsent request beside the listed ones. Queue, replies, failure and list must all be
    // set before p.open().
    SupportDraft queued;
    queued.category = u"domain"_s;
    queued.domain = u"example.com"_s;
    p.storeQueue({queued});
    p.storeReplies({SupportReplyDraft{9, u"saved"_s}});
    p.service.fail(FakeSupportServer::Call::open, 503);
    // The extra JSON begins with a comma because requestJson() puts it after the fields it writes
    // itself. Request 12 carries a message from each side, request 8 is closed and has a domain.
    p.service.setList("[" +
                      requestJson(12, "answered",
                                  R"(,"messages":[{"author":"user","text":"It stops every few minutes."},{"author":"admin","text":"Thanks, please try the new server."}])") +
                      "," + requestJson(8, "closed", R"(,"domain":"example.org")") + "]");
    p.open();
    waitForPanel(p.ui.nav);
    run.check(u"requests"_s, u"with-replies"_s, p.ui.root.get());
}

// ---- the update screens

void updateScreens(LayoutRun &run, const QString &lang, Brightness b) {
    for (const UpdateState &state : updateStates()) {
        // A fresh fixture for each state, so nothing carries over from the one before. Some states
        // show no panel, so unlike panelSettled() the wait below also ends when there is none.
        UpdateStates s(lang, b);
        state.make(s);
        // A panel fades in on real time.
        waitUntil([&] { return !s.nav->current() || !s.nav->current()->graphicsEffect(); });
        s.pump();
        run.check(u"update"_s, QString::fromLatin1(state.name), s.root.get());
    }
}

// ---- the television screens

void tvScreens(LayoutRun &run, const QString &lang, Brightness b) {
    {
        TvHomeFixture f;
        // The first argument decides the screen: false leads to onboarding, true to the TV home.
        f.start(false, QSize(1920, 1080), lang, b);
        run.check(u"tv-onboarding"_s, u"code"_s, f.tv->root.get());
    }
    TvHomeFixture f;
    f.start(true, QSize(1920, 1080), lang, b);
    run.check(u"tv-home"_s, u"idle"_s, f.tv->root.get());
    f.connected();
    // The two remainders have different periods, so up moves between 40000 and 67000 and down
    // between 900000 and 1900000, and no pair repeats within the ten samples.
    for (int i = 0; i < 10; ++i) f.stats(40'000 + 9'000 * (i % 4), 900'000 + 250'000 * (i % 5));
    run.check(u"tv-home"_s, u"connected"_s, f.tv->root.get());

    // The settings sheet in the TV side panel.
    TvRoot tv(QSize(1920, 1080), lang, b);
    QWidget *context = tv.show(new QWidget);
    auto dialogs = std::make_shared<PageDialogs>(context);
    spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
    // Also waits until a widget has the focus, so the sheet is read the way a remote's user meets
    // it.
    waitUntil([&] { return panelSettled(tv.nav) && QApplication::focusWidget(); });
    TvRoot::pump();
    run.check(u"tv-settings"_s, u"with-access"_s, tv.root.get());
    // Closes the sheet while dialogs, on which the spawned task was started, still exists.
    tv.nav->popToFirst();
    TvRoot::pump();
}

// Holds no state; it only carries the language as the test's parameter.
class LayoutCheck : public ::testing::TestWithParam<QString> {};

TEST_P(LayoutCheck, EveryViewFitsAndReads) {
    const QString lang = GetParam();
    Totals totals;
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        LayoutRun run(lang, b);
        homePhases(run, lang, b);
        panels(run, lang, b);
        supportPages(run, lang, b);
        updateScreens(run, lang, b);
        tvScreens(run, lang, b);
        totals.add(run);
    }
    // Both themes pass through the same checks, so half the sum is the number of states in one
    // theme. Widgets and texts are printed as sums over both themes.
    std::printf("layout %s: %lld views in %d states × 2 themes checked (%d widgets, %d texts); %lld known findings\n",
                qPrintable(lang), static_cast<long long>(totals.views.size()), totals.states / 2, totals.widgets, totals.texts,
                static_cast<long long>(totals.known.size()));
    for (const QString &k : totals.known) std::printf("  known: %s\n", qPrintable(k));
    for (const QString &f : totals.failures) ADD_FAILURE() << f.toStdString();
}

std::vector<QString> languages() {
    std::vector<QString> out;
    for (const QString &l : supportedLanguages()) out.push_back(l);
    return out;
}

// The language code becomes the end of the test's name, as in
// AllLanguages/LayoutCheck.EveryViewFitsAndReads/de. GoogleTest takes only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(AllLanguages, LayoutCheck, ::testing::ValuesIn(languages()),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

// ---- the check itself on small trees whose faults are known

}  // namespace

namespace {

// Every control the remote can stop at on the television's views, at the sizes read at a
// distance: the home, the settings sheet, the version page, the report sheet, manual entry and
// the remove question, in a short, a long and a right-to-left language.
TEST(TvControlSizes, EveryFocusableControlOnATelevisionViewIsLargeEnough) {
    for (const QString &lang : {u"en"_s, u"de"_s, u"ar"_s}) {
        SCOPED_TRACE(lang.toStdString());
        // Faults are gathered and raised at the end of each language, so one small control doesn't
        // keep the later views from being measured.
        QStringList faults;
        auto check = [&](const QString &view, QWidget *scope) {
            for (const QString &f : checkTvControlSizes(scope)) faults << view + u": "_s + f;
        };
        {
            TvHomeFixture f;
            f.start(true, QSize(1920, 1080), lang, Brightness::dark);
            check(u"tv-home"_s, f.tv->root.get());
        }
        TvRoot tv(QSize(1920, 1080), lang);
        // A watch with stub dependencies: fetch returns an empty result and install reports no
        // problem, so the version page can be shown without a download.
        UpdateWatch watch(UpdateWatch::Deps{
            .preferences = std::make_shared<MemoryPreferences>(),
            .clock = &tv.clock,
            .fetch = [](std::optional<QString>) -> Task<Fetched> { co_return Fetched{}; },
            .install = [](UpdateOffer, std::int64_t) -> Task<std::optional<UpdateProblem>> { co_return std::nullopt; },
        });
        QWidget *context = tv.show(new QWidget);
        auto dialogs = std::make_shared<PageDialogs>(context);
        // Finishes what the spawn before it began: waits for the panel and its focus, measures
        // that panel alone, then returns to the bare page. Each spawn needs its own call before
        // the next one, or panels would stack.
        auto shown = [&](const QString &view) {
            waitUntil([&] { return panelSettled(tv.nav) && QApplication::focusWidget(); });
            TvRoot::pump();
            check(view, tv.nav->current());
            tv.nav->popToFirst();
            TvRoot::pump();
        };
        spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
        shown(u"tv-settings"_s);
        // The builder refers to watch, which is declared before the panel opens and outlives it,
        // since shown() closes the panel.
        spawn(showClientPanel<int>(context, [&](ClientPanelState &panel) -> QWidget * { return new VersionPage(watch, &panel); },
                                   u"Version"_s));
        shown(u"tv-version"_s);
        spawn(showClientPanel<int>(
            context, [](ClientPanelState &panel) -> QWidget * { return new ReportSheet({.initialDomain = u"blocked.example"_s}, &panel); },
            u"Report"_s));
        shown(u"tv-report"_s);
        spawn(dialogs->enterManually());
        shown(u"tv-manual"_s);
        spawn(dialogs->confirmRemove());
        shown(u"tv-remove"_s);
        for (const QString &f : faults) ADD_FAILURE() << f.toStdString();
    }
}

}  // namespace

// The home panels as views: the add-access sheet, the scanner page (libqrencode images decoded by
// zxing through a frame source), the settings sheet, the language page and the details panel,
// with screenshots of each in both themes and in English and Arabic.
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qrencode.h>

#include "app/home/home_dialogs.h"
#include "app/l10n/language_choice.h"
#include "app/screens/add_access_sheet.h"
#include "app/screens/details_panel.h"
#include "app/screens/qr_scan.h"
#include "app/screens/qr_scan_page.h"
#include "app/screens/settings_sheet.h"
#include "app/screens/target_probe_button.h"
#include "app/surfaces/desktop_widgets.h"
#include "app/ui/focus_order.h"
#include "app/ui/haptics.h"
#include "app/ui/navigator.h"
#include "app/widgets/details_list.h"
#include "app/widgets/list_row.h"
#include "app/widgets/panel.h"
#include "app/widgets/tv_focus.h"
#include "controller/controller_test_util.h"
#include "support/run_task.h"
#include "widgets/view_fixture.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing::ViewFixture;

// Opens the panels on a Navigator in a 380 by 620 window, types into them and presses their rows,
// then reads what the dialogs answer. PageDialogs opens a panel over the fixture's page and
// returns a task; tests turn it into a shared future and look at it before and after settle().
// That call has to stand between an action and its check, because it moves time on and handles
// posted events. Scanner tests feed drawn codes or plain texts through a source that stands in for
// a camera. The television and details fixtures extend the same base.
const QString kToken = QStringLiteral("AbCdEfGhIjKlMnOpQr");
const QString kLink = QStringLiteral("https://sub.test/sub/") + kToken;

// A QR code of the text, 6 px a module with a 4-module quiet zone.
QImage qrImage(const QString &text, int scale = 6) {
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code) return {};
    // The 8 is the quiet zone, 4 modules on either side. A code 21 modules wide becomes (21 + 8) *
    // 6 = 174 px.
    const int side = (code->width + 8) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    // libqrencode keeps the colour of a module in the lowest bit of its byte, 1 for black, so the
    // other bits have to be masked off. Adding 4 to x and y skips the quiet zone.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) image.setPixel((x + 4) * scale + dx, (y + 4) * scale + dy, 0);
    // The code was allocated by the library and belongs to the caller.
    QRcode_free(code);
    return image;
}

// Two codes side by side in one frame.
QImage pair(const QImage &left, const QImage &right) {
    QImage image(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(0, 0, left);
    p.drawImage(left.width(), 0, right);
    return image;
}

// A source whose captures the test sends directly.
class FakeScanSource final : public QrScanSource {
public:
    void start() override { ++starts; }
    void stop() override {
        ++stops;
        if (stopsSeen) ++*stopsSeen;
    }
    bool hasTorch() const override { return torch; }
    // Emits the signal from the test's own thread, so a page connected directly has reacted by the
    // time this returns.
    void capture(QStringList texts) { emit captured(std::move(texts)); }
    int starts = 0, stops = 0;
    // Counts the stops also after the source is gone with its page.
    std::shared_ptr<int> stopsSeen;
    bool torch = false;
};

// Installed by plain pointer, so a test has to uninstall it before its local instance goes away.
class CountingHaptics final : public Haptics {
public:
    void mediumImpact() override { ++medium; }
    int medium = 0;
};

// A page inside a navigator, as the popup holds the home page.
class PanelsTest : public ViewFixture {
protected:
    // The navigator fills the root without margins, so a panel gets the full window and the
    // screenshots show it edge to edge.
    void SetUp() override {
        ViewFixture::SetUp();
        root()->resize(380, 620);
        auto *layout = new QVBoxLayout(root());
        layout->setContentsMargins(0, 0, 0, 0);
        nav_ = new Navigator(root());
        layout->addWidget(nav_);
        page_ = new QWidget();
        nav_->setHome(page_);
        settle();
    }
    // Moves time on in five steps of 200 instead of one of 1000, so that work started by one step
    // can finish in a later one. Deferred deletes are sent by hand because processEvents() may
    // leave them in the queue, and closed pages would then still be found by findChild().
    void settle() {
        for (int i = 0; i < 5; ++i) advance(200);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget *page() const { return page_; }
    Navigator *nav() const { return nav_; }
    // Null when the top route isn't a panel, as with the home page. Tests assert on it before they
    // use the panel.
    ClientPanelState *topPanel() const {
        auto *route = qobject_cast<ClientPanelRoute *>(nav_->current());
        return route ? route->panel() : nullptr;
    }
    // Every panel in light and dark, English and Arabic.
    template <typename Open>
    void shoot(const QString &name, Open open) {
        // Gives four images per name. The language and brightness are set before open(), so the
        // panel is built with them, and the return to the first page lets the next round start
        // from the same place.
        for (const char *lang : {"en", "ar"})
            for (Brightness b : {Brightness::light, Brightness::dark}) {
                setLanguage(lang);
                setBrightness(b);
                open();
                settle();
                screenshot(root(), name + u'-' + QString::fromLatin1(lang) + u'-' + nameOf(b));
                // Closes whatever open() put up, including inner pages, before the language
                // changes again.
                nav_->popToFirst();
                settle();
            }
    }

private:
    Navigator *nav_ = nullptr;
    QWidget *page_ = nullptr;
};

// ---- add-access sheet

TEST_F(PanelsTest, AddAccessInputs) {
    struct Case {
        const char *name;
        QString text;
        bool paste;
        std::optional<QString> expect;
    };
    // A little over a million characters that look like links but have no /sub/ path, so nothing
    // in them can be accepted wherever the text is cut.
    QString huge;
    while (huge.size() < (1 << 20)) huge += QStringLiteral("not a link https://x.test/a ");
    const std::vector<Case> cases = {
        {"canonical", kLink, false, kLink},
        {"with spaces", QStringLiteral("   ") + kLink + QStringLiteral("  "), false, kLink},
        {"token", kToken, false, kToken},
        {"inside a pasted message", QStringLiteral("Your access: ") + kLink + QStringLiteral(" (keep it)"), true, kLink},
        {"foreign origin", QStringLiteral("https://elsewhere.test/sub/") + kToken, true,
         QStringLiteral("https://elsewhere.test/sub/") + kToken},
        {"garbage", QStringLiteral("hello <b>x</b>"), false, std::nullopt},
        {"empty", QString(), false, std::nullopt},
        {"1 MiB paste", huge, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *sheet = new AddSubscriptionSheet(root());
        sheet->show();
        if (c.paste) {
            sheet->field()->insert(c.text);
        } else {
            sheet->field()->setFocus();
            // Typing sends events for each character, so the length is capped. The cases typed
            // here are far shorter than 400: the link has 39 characters.
            QTest::keyClicks(sheet->field(), c.text.left(400));
        }
        // The limit holds for typed and inserted text alike. In the 1 MiB case it is what keeps
        // the field short.
        EXPECT_LE(sheet->field()->text().size(), kMaxAccessInput);
        // The spy is made after the text is in, so it counts what Return sets off.
        QSignalSpy accepted(sheet, &AddSubscriptionSheet::linkAccepted);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        if (c.expect) {
            ASSERT_EQ(accepted.count(), 1);
            EXPECT_EQ(accepted[0][0].toString(), *c.expect);
            EXPECT_TRUE(sheet->errorText().isEmpty());
        } else {
            EXPECT_EQ(accepted.count(), 0);
            EXPECT_EQ(sheet->errorText(), QStringLiteral("Enter an access link https://…/sub/<token> or the token itself"));
            // The error never repeats the input.
            EXPECT_FALSE(sheet->errorText().contains(QStringLiteral("<b>")));
        }
        delete sheet;
    }
}

// Follows the error from an empty submit to a good token. "abc" is no link, so the error stays;
// the full token removes it while typing, before submit() is called again.
TEST_F(PanelsTest, AddAccessErrorStaysUntilALinkIsTyped) {
    auto *sheet = new AddSubscriptionSheet(root());
    sheet->show();
    EXPECT_EQ(sheet->submit(), std::nullopt);
    EXPECT_FALSE(sheet->errorText().isEmpty());
    sheet->field()->setFocus();
    QTest::keyClicks(sheet->field(), QStringLiteral("abc"));
    EXPECT_FALSE(sheet->errorText().isEmpty());  // still no link: the error stands
    QWidget *error = sheet->findChild<QWidget *>(QStringLiteral("subscription-error"));
    ASSERT_TRUE(error);
    // Asked relative to the sheet, so the answer doesn't depend on whether the windows above it
    // are shown.
    EXPECT_TRUE(error->isVisibleTo(sheet));
    sheet->field()->clear();
    QTest::keyClicks(sheet->field(), kToken);
    EXPECT_TRUE(sheet->errorText().isEmpty());
    EXPECT_FALSE(error->isVisibleTo(sheet));
    EXPECT_EQ(sheet->submit(), kToken);
    // A link is written left to right whatever the direction of the interface.
    EXPECT_EQ(sheet->field()->layoutDirection(), Qt::LeftToRight);
    // Asks the input method not to store the text, since an access link works like a password.
    EXPECT_TRUE(sheet->field()->inputMethodHints() & Qt::ImhSensitiveData);
    delete sheet;
}

// The panel's task must not finish on an empty submit: the future is still open after it. The next
// text has words around the link, and the answer is the link alone.
TEST_F(PanelsTest, ManualEntryPanelAnswersTheLinkAndStaysOpenOnError) {
    auto dialogs = std::make_shared<PageDialogs>(page());
    auto answer = SharedFuture<std::optional<QString>>::fromTask(dialogs->enterManually());
    settle();
    ClientPanelState *panel = topPanel();
    ASSERT_TRUE(panel);
    auto *sheet = panel->findChild<AddSubscriptionSheet *>();
    ASSERT_TRUE(sheet);
    // The field has the focus once the panel is up, and a name for assistive technology.
    EXPECT_EQ(root()->focusWidget(), sheet->field());
    EXPECT_EQ(sheet->field()->accessibleName(), QStringLiteral("Access link"));
    // Typed into whatever holds the focus, not into the field by name, so it shows that the user
    // can type as soon as the panel is up.
    QTest::keyClicks(root()->focusWidget(), QStringLiteral("x"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("x"));
    sheet->field()->clear();
    sheet->submit();
    settle();
    EXPECT_FALSE(answer.isReady());
    sheet->field()->setText(QStringLiteral("see ") + kLink);
    sheet->submit();
    settle();
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get(), kLink);
}

// ---- scanner

TEST(QrDecode, LibqrencodeImagesThroughZxing) {
    EXPECT_EQ(decodeQrCodes(qrImage(QStringLiteral("qorv:?token=") + kToken)),
              QStringList{QStringLiteral("qorv:?token=") + kToken});
    // The decoder returns any text it reads. Telling an access code from a foreign one is the
    // scanner page's work.
    EXPECT_EQ(decodeQrCodes(qrImage(QStringLiteral("just a menu"))), QStringList{QStringLiteral("just a menu")});
    // A damaged code: a band across the middle wiped out.
    QImage damaged = qrImage(kLink);
    // A third of the height is lost, far more than the roughly 15 percent that level M can
    // restore. The temporary painter ends with the statement, so the image is free to be read on
    // the next line.
    QPainter(&damaged).fillRect(0, damaged.height() / 3, damaged.width(), damaged.height() / 3, Qt::white);
    EXPECT_TRUE(decodeQrCodes(damaged).isEmpty());
    // Garbage and a huge image: nothing, no crash.
    EXPECT_TRUE(decodeQrCodes(QImage()).isEmpty());
    // The pattern comes from a formula, so it is the same on every run. Pixel (0, 0) gives 0 and
    // is black; (1, 0) gives 7919 % 97 = 62 and is white.
    QImage noise(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, ((x * 7919 + y * 104729) % 97) < 48 ? 0 : 0xffffff);
    EXPECT_TRUE(decodeQrCodes(noise).isEmpty());
    // A code in a frame of 48 million pixels, at 20 px a module, still has to be found.
    QImage huge(8000, 6000, QImage::Format_RGB32);
    huge.fill(Qt::white);
    QPainter(&huge).drawImage(3000, 2000, qrImage(kLink, 20));
    EXPECT_EQ(decodeQrCodes(huge), QStringList{kLink});
}

TEST_F(PanelsTest, ScannerReturnsTheAccessLinkOfARealFrame) {
    auto owned = std::make_unique<FrameQrScanSource>();
    // The page takes over the source, so the plain pointer is kept for sending frames. It is good
    // for as long as the page lives.
    FrameQrScanSource *source = owned.get();
    auto *scanner = new ScannerPage(std::move(owned), nav());
    auto result = nav()->push(scanner);
    settle();
    ASSERT_TRUE(source->running());
    // A foreign code and an access code in one frame: the access link.
    ASSERT_TRUE(source->pushFrame(pair(qrImage(QStringLiteral("WIFI:S:cafe;;")), qrImage(kLink))));
    EXPECT_FALSE(source->pushFrame(qrImage(kLink)));  // one frame in flight: dropped
    // Decoding isn't finished when pushFrame() returns, so the test waits for the answer instead
    // of settling once.
    ASSERT_TRUE(test::waitUntil([&] { return result.isReady(); }));
    ASSERT_TRUE(result.get().has_value());
    // The route answers with an optional any: empty when the page is closed without a result,
    // otherwise holding the link as a QString.
    EXPECT_EQ(std::any_cast<QString>(*result.get()), kLink);
}

// Sends texts in the order a camera might: a foreign code, frames with nothing, then an access
// code twice. A foreign code raises a flag and changes the hint, and the first access code closes
// the page with its token.
TEST_F(PanelsTest, ScannerCaptures) {
    CountingHaptics haptics;
    Haptics::install(&haptics);
    auto owned = std::make_unique<FakeScanSource>();
    FakeScanSource *source = owned.get();
    auto *scanner = new ScannerPage(std::move(owned), nav());
    QSignalSpy found(scanner, &ScannerPage::linkFound);
    auto result = nav()->push(scanner);
    settle();
    EXPECT_EQ(source->starts, 1);
    source->capture({QStringLiteral("not ours")});
    EXPECT_TRUE(scanner->foreign());
    source->capture({});  // frames without a code keep the flag
    EXPECT_TRUE(scanner->foreign());
    EXPECT_EQ(scanner->findChild<Label *>(QStringLiteral("scanHint"))->text(),
              QStringLiteral("This is not a QORV access QR code"));
    // The same code twice in quick succession pops once.
    source->capture({QString(), QStringLiteral("qorv:?token=") + kToken});
    // Sent before settle(), so the page is still there and has to ignore the second capture by
    // itself. Otherwise it would pop twice and could close the page below as well.
    source->capture({QStringLiteral("qorv:?token=") + kToken});
    EXPECT_EQ(found.count(), 1);
    // The qorv: form is reduced to its token, so the page answers with the bare value.
    EXPECT_EQ(found[0][0].toString(), kToken);
    EXPECT_EQ(haptics.medium, 1);
    settle();
    ASSERT_TRUE(result.isReady());
    EXPECT_EQ(std::any_cast<QString>(*result.get()), kToken);
    // The counter is a local of this test, so the global pointer has to be cleared before it goes
    // away.
    Haptics::install(nullptr);
}

// Two ways to have no camera: no source at all, and a source that reports a refusal after the page
// is open. They show different texts, since a permission is something the user can change.
TEST_F(PanelsTest, ScannerWithoutCameraSaysSo) {
    auto *scanner = new ScannerPage(nullptr, nav());
    nav()->push(scanner);
    settle();
    auto *problem = scanner->findChild<Label *>(QStringLiteral("scanProblem"));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), QStringLiteral("Camera unavailable. Paste your access link."));
    EXPECT_FALSE(scanner->findChild<QWidget *>(QStringLiteral("scanTorch"))->isVisible());
    auto owned = std::make_unique<FakeScanSource>();
    FakeScanSource *source = owned.get();
    // Shared with the source, because its own counter can't be read once the page has deleted it.
    const auto stopsSeen = std::make_shared<int>(0);
    source->stopsSeen = stopsSeen;
    auto *denied = new ScannerPage(std::move(owned), nav());
    nav()->push(denied);
    settle();
    // Signals are public in Qt, so the test can raise the failure in place of the source.
    emit source->failed(QrScanFailure::denied);
    EXPECT_EQ(denied->findChild<Label *>(QStringLiteral("scanProblem"))->text(),
              QStringLiteral("No camera access. Allow it in the system settings or paste the link."));
    nav()->popToFirst();
    settle();
    EXPECT_EQ(*stopsSeen, 1);  // the camera stops with the page (which owned the source)
}

// 300 gives 204, a little over two thirds. Twice that width gives 280 and not 408, so the window
// doesn't keep growing in proportion on large pages.
TEST(ScanFrameGeometry, WindowSide) {
    EXPECT_DOUBLE_EQ(scanWindowSide(300), 204);
    EXPECT_DOUBLE_EQ(scanWindowSide(600), 280);
}

// The first set shows the torch button and the hint for a foreign code, the second the page
// without a camera.
TEST_F(PanelsTest, ScannerScreenshots) {
    shoot(QStringLiteral("scanner"), [&] {
        auto source = std::make_unique<FakeScanSource>();
        source->torch = true;
        FakeScanSource *raw = source.get();
        nav()->push(new ScannerPage(std::move(source), nav()));
        // The page has to be up before the capture, or the hint would not be in the picture.
        settle();
        raw->capture({QStringLiteral("foreign")});
    });
    shoot(QStringLiteral("scanner-nocamera"), [&] { nav()->push(new ScannerPage(nullptr, nav())); });
}

// ---- settings sheet

std::vector<QString> rowKeys(const SettingsSheet &sheet) {
    std::vector<QString> keys;
    for (auto *row : sheet.findChildren<QAbstractButton *>())
        if (row->objectName().startsWith(QStringLiteral("settings-"))) keys.push_back(row->objectName());
    return keys;
}

// Compares whole lists, so a missing, extra or misplaced row fails. An access adds help after
// language and forget before quit; the other four rows are there in both cases.
TEST_F(PanelsTest, SettingsRowsWithAndWithoutAccess) {
    SettingsSheet without({.hasAccess = false}, root());
    EXPECT_EQ(rowKeys(without), (std::vector<QString>{QStringLiteral("settings-access"), QStringLiteral("settings-language"),
                                                      QStringLiteral("settings-version"), QStringLiteral("settings-quit")}));
    SettingsSheet with({.hasAccess = true}, root());
    EXPECT_EQ(rowKeys(with), (std::vector<QString>{QStringLiteral("settings-access"), QStringLiteral("settings-language"),
                                                   QStringLiteral("settings-help"), QStringLiteral("settings-version"),
                                                   QStringLiteral("settings-forget"), QStringLiteral("settings-quit")}));
    // The version row is a slot the update screens fill.
    SettingsSheet slot({.versionRow = [](QWidget *parent) {
                            auto *w = new QWidget(parent);
                            w->setObjectName(QStringLiteral("the-version-row"));
                            return w;
                        }},
                       root());
    EXPECT_TRUE(slot.findChild<QWidget *>(QStringLiteral("the-version-row")));
    // The builder's widget takes the place of the default row, so the two don't stand side by
    // side.
    EXPECT_FALSE(slot.row(QStringLiteral("settings-version")));
}

// "iw" is the older code for Hebrew and "he" the current one, and both must give the same name. An
// unknown code gives an empty name.
TEST_F(PanelsTest, SettingsLanguageRowShowsTheCanonicalNativeName) {
    ui().setL10n(std::shared_ptr<const L10n>(lookupL10n(QStringLiteral("he"))), Qt::RightToLeft);
    EXPECT_EQ(nativeLanguageName(QStringLiteral("iw")), nativeLanguageName(QStringLiteral("he")));
    EXPECT_FALSE(nativeLanguageName(QStringLiteral("iw")).isEmpty());
    EXPECT_TRUE(nativeLanguageName(QStringLiteral("xx")).isEmpty());
    SettingsSheet sheet({}, root());
    // row() gives the general button type, and the cast relies on this key belonging to a
    // SettingsRow.
    auto *row = static_cast<SettingsRow *>(sheet.row(QStringLiteral("settings-language")));
    EXPECT_EQ(row->props().trailing, nativeLanguageName(QStringLiteral("he")));
}

// The sheet stands directly in the root here, with no panel to hold inner pages, so the access and
// language rows report a result instead of opening a page. The sheet stays usable, which lets
// three clicks give three results in order.
TEST_F(PanelsTest, SettingsOutsideAPanelPopsResults) {
    SettingsSheet sheet({.hasAccess = true}, root());
    QSignalSpy finished(&sheet, &SettingsSheet::finished);
    sheet.row(QStringLiteral("settings-access"))->click();
    sheet.row(QStringLiteral("settings-language"))->click();
    sheet.row(QStringLiteral("settings-forget"))->click();
    ASSERT_EQ(finished.count(), 3);
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("manual"));
    EXPECT_EQ(finished[1][0].toString(), QStringLiteral("language"));
    EXPECT_EQ(finished[2][0].toString(), QStringLiteral("forget"));
}

// Quitting calls the hook and is not an answer: the future stays open and the same panel is on top
// afterwards.
TEST_F(PanelsTest, SettingsQuitRunsOnceAndThePanelStays) {
    int quits = 0;
    auto dialogs = std::make_shared<PageDialogs>(page());
    // Set before openSettings(), so that the sheet is built with the hook.
    dialogs->options().quit = [&] { ++quits; };
    auto answer = SharedFuture<std::optional<QString>>::fromTask(
        dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
    settle();
    ClientPanelState *panel = topPanel();
    ASSERT_TRUE(panel);
    panel->findChild<QAbstractButton *>(QStringLiteral("settings-quit"))->click();
    settle();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(answer.isReady());
    EXPECT_EQ(topPanel(), panel);
}

// Return presses the rows of the settings and help pages as Space does.
TEST_F(PanelsTest, SettingsAndHelpRowsAnswerReturn) {
    root()->activateWindow();
    // Focus needs an active window, and keyClick() goes to the row that was given the focus.
    QApplication::setActiveWindow(root());
    int quits = 0;
    auto dialogs = std::make_shared<PageDialogs>(page());
    dialogs->options().quit = [&] { ++quits; };
    // A builder has to be set for the report row to have a page to open; an empty widget is enough
    // to count it.
    dialogs->options().reportPage = [](ClientPanelState &panel, std::int64_t) { return new QWidget(&panel); };
    auto answer = SharedFuture<std::optional<QString>>::fromTask(
        dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
    settle();
    // Looks on the current page and takes a visible match, because a page left below may still
    // have its rows. A failed ASSERT in here leaves the lambda and not the test.
    auto enter = [&](const QString &key) {
        QAbstractButton *row = nullptr;
        for (auto *b : topPanel()->currentPage()->findChildren<QAbstractButton *>(key))
            if (b->isVisible()) row = b;
        ASSERT_TRUE(row) << key.toStdString();
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        settle();
    };
    ASSERT_TRUE(topPanel());
    enter(QStringLiteral("settings-quit"));
    EXPECT_EQ(quits, 1);
    enter(QStringLiteral("settings-help"));
    EXPECT_EQ(topPanel()->innerPages(), 1);
    enter(QStringLiteral("settings-report"));
    EXPECT_EQ(topPanel()->innerPages(), 2);
    topPanel()->back();
    settle();
    topPanel()->back();
    settle();
    enter(QStringLiteral("settings-language"));
    auto *languages = topPanel()->findChild<QWidget *>(QStringLiteral("desktop-language-page"));
    EXPECT_TRUE(languages && languages->isVisible());
    topPanel()->back();
    settle();
    // Opening and leaving inner pages must not have closed the panel. Only the forget row, pressed
    // next, gives an answer.
    EXPECT_FALSE(answer.isReady());
    enter(QStringLiteral("settings-forget"));
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get(), QStringLiteral("forget"));
}

// The paste row is one page deep, but pressing it closes the panel as a whole. The future gets
// "paste", so the caller can read the clipboard with the panel gone.
TEST_F(PanelsTest, SettingsAccessPastePopsTheWholePanel) {
    auto dialogs = std::make_shared<PageDialogs>(page());
    auto answer = SharedFuture<std::optional<QString>>::fromTask(dialogs->openSettings(HomeDialogs::SettingsRequest{}));
    settle();
    ClientPanelState *panel = topPanel();
    ASSERT_TRUE(panel);
    panel->findChild<QAbstractButton *>(QStringLiteral("settings-access"))->click();
    settle();
    EXPECT_EQ(panel->innerPages(), 1);
    auto *paste = panel->findChild<QAbstractButton *>(QStringLiteral("settings-access-paste"));
    ASSERT_TRUE(paste);
    paste->click();
    settle();
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get(), QStringLiteral("paste"));
}

// With no builder for the requests page the two platforms part: the desktop shows the row
// disabled, while the television lets it be pressed and closes with "requests".
TEST_F(PanelsTest, SettingsRequestsWithoutBuilder) {
    {
        SettingsSheet::Props props{.hasAccess = true};
        auto dialogs = std::make_shared<PageDialogs>(page());
        auto answer = SharedFuture<std::optional<QString>>::fromTask(
            dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
        settle();
        topPanel()->findChild<QAbstractButton *>(QStringLiteral("settings-help"))->click();
        settle();
        auto *mine = topPanel()->findChild<QAbstractButton *>(QStringLiteral("settings-requests"));
        ASSERT_TRUE(mine);
        EXPECT_FALSE(mine->isEnabled());  // desktop: disabled
        // Closes the desktop panel before the second half, so that topPanel() finds the television
        // one.
        nav()->popToFirst();
        settle();
    }
    {
        // Set before the panel is opened, because the sheet is built differently for a television.
        ui().setTv(true);
        auto dialogs = std::make_shared<PageDialogs>(page());
        auto answer = SharedFuture<std::optional<QString>>::fromTask(
            dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
        settle();
        ASSERT_TRUE(topPanel());
        topPanel()->findChild<QAbstractButton *>(QStringLiteral("settings-help"))->click();
        settle();
        auto *mine = topPanel()->findChild<QAbstractButton *>(QStringLiteral("settings-requests"));
        ASSERT_TRUE(mine);
        mine->click();
        settle();
        ASSERT_TRUE(answer.isReady());
        EXPECT_EQ(answer.get(), QStringLiteral("requests"));  // television: the home page opens it
        ui().setTv(false);
    }
}

// ---- the settings sheet on a television

// Opens the settings panel on a television and waits for its first focus.
class TvSettingsTest : public PanelsTest {
protected:
    // Television mode is switched on after the base has built the navigator and before a panel
    // exists. The larger size matches a television screen, and the window is made active so that
    // rows can take the focus.
    void SetUp() override {
        PanelsTest::SetUp();
        ui().setTv(true);
        root()->resize(1280, 720);
        root()->activateWindow();
        QApplication::setActiveWindow(root());
        settle();
    }
    // The panel is closed while television mode is still on, so it is taken down in the mode it
    // was built for. The mode is then reset before the base clears up.
    void TearDown() override {
        nav()->popToFirst();
        settle();
        ui().setTv(false);
        PanelsTest::TearDown();
    }
    // Keeps the dialogs in a member, so they outlive this call while the panel waits for its
    // answer.
    SharedFuture<std::optional<QString>> open(std::optional<QString> link) {
        dialogs_ = std::make_shared<PageDialogs>(page());
        auto answer = SharedFuture<std::optional<QString>>::fromTask(
            dialogs_->openSettings(HomeDialogs::SettingsRequest{std::move(link), 0}));
        settle();
        return answer;
    }
    // The key of the focused control (its own name or its nearest named ancestor's).
    static QString focused() {
        // The focus may sit on a frame or an inner control without a name, so the search climbs
        // until a name is found. Empty when nothing has the focus or no ancestor has a name.
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (!w->objectName().isEmpty()) return w->objectName();
        return {};
    }
    // Sends the key to the focused widget, as a remote has no pointer to aim with. Settling
    // afterwards lets the focus and any page change finish before the test looks.
    void press(int key) {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        settle();
    }
    // The controls the remote reaches in the panel, in order, by key.
    std::vector<QString> stops() const {
        std::vector<QString> keys;
        ClientPanelState *panel = topPanel();
        auto *page = qobject_cast<TvPanelPage *>(panel->currentPage());
        // Controls on the page are named by the page's own key, and those outside it, such as the
        // back button, by their object name. A control without a key appears as an empty string,
        // so it can't slip through a comparison.
        for (QWidget *w : focusStops(TvPanelFrame::enclosing(panel)))
            keys.push_back(page && page->isAncestorOf(w) ? page->controlKey(w).value_or(QString()) : w->objectName());
        return keys;
    }

private:
    std::shared_ptr<PageDialogs> dialogs_;
};

// Checks the stops as a list, then walks them with real key presses, with and without an access.
// Quit and version are not among them.
TEST_F(TvSettingsTest, RowsInTheirFramesReachedWithTheDpad) {
    const std::vector<QString> withAccess{u"settings-access"_s, u"settings-theme"_s, u"settings-language"_s,
                                          u"settings-help"_s, u"settings-forget"_s};
    for (bool access : {true, false}) {
        SCOPED_TRACE(access ? "with an access" : "without");
        auto answer = open(access ? std::optional<QString>(kLink) : std::nullopt);
        ClientPanelState *panel = topPanel();
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->findChild<QWidget *>(u"settings-quit"_s)) << "no quitting on a television";
        // Without an access the help and forget rows are missing, which leaves the first three.
        const std::vector<QString> expected =
            access ? withAccess : std::vector<QString>{withAccess[0], withAccess[1], withAccess[2]};
        EXPECT_EQ(stops(), expected);
        // Each row in a frame of its own that follows it and zooms; the panel's frame is outside.
        for (const QString &key : expected) {
            auto *frame = TvFocusFrame::enclosing(panel->findChild<QWidget *>(key));
            ASSERT_TRUE(frame) << key.toStdString();
            // A row that had no frame of its own would find the panel's frame around it, so
            // finding a frame isn't proof enough.
            EXPECT_NE(frame, TvPanelFrame::enclosing(panel)->frame()) << key.toStdString();
            EXPECT_TRUE(frame->props().followFocusedDescendant && frame->props().scaleOnFocus);
            EXPECT_EQ(frame->props().ringRadius, 16);
        }
        EXPECT_EQ(focused(), u"settings-access"_s) << "the sheet opens on the access row";
        std::vector<QString> visited{focused()};
        // One press more than is needed to reach the last row. With an access, five presses from
        // the first row visit theme, language, help and forget, and then access again.
        for (size_t i = 0; i < expected.size(); ++i) {
            press(Qt::Key_Down);
            visited.push_back(focused());
        }
        std::vector<QString> round = expected;
        round.push_back(expected.front());  // the panel's loop closes
        EXPECT_EQ(visited, round);
        EXPECT_FALSE(answer.isReady());
        // Closes the panel so that the second round opens over the home page.
        nav()->popToFirst();
        settle();
    }
}

// On a television the language name stands under the label, so the trailing text, which the
// desktop sheet uses for it, must be empty.
TEST_F(TvSettingsTest, LanguageSubtitleAndTheVersionRow) {
    setLanguage("de");
    open(std::nullopt);
    auto *language = topPanel()->findChild<SettingsRow *>(u"settings-language"_s);
    ASSERT_TRUE(language);
    EXPECT_EQ(language->props().subtitle, nativeLanguageName(u"de"_s));
    EXPECT_TRUE(language->props().trailing.isEmpty());
    EXPECT_TRUE(language->props().chevron);
    EXPECT_GE(language->height(), 36);
    // Without the update screens the version stands as information, out of the remote's way.
    auto *version = topPanel()->findChild<SettingsRow *>(u"settings-version"_s);
    ASSERT_TRUE(version);
    // With this policy the row can't take the focus, so the remote passes it by and the loop stays
    // as short as the list of working rows.
    EXPECT_EQ(version->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(version->props().subtitle.isEmpty());
}

TEST_F(TvSettingsTest, RemoveConnectionClosesWithForget) {
    auto answer = open(kLink);
    auto *forget = topPanel()->findChild<SettingsRow *>(u"settings-forget"_s);
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->props().label, ui().l10n().settingsForget());
    EXPECT_TRUE(forget->props().danger);
    // The focus is set directly, because the walk with the arrow keys has a test of its own.
    forget->setFocus(Qt::OtherFocusReason);
    // Key_Select is the middle button of a remote.
    press(Qt::Key_Select);
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get(), u"forget"_s);
}

// The back button is the first stop on the access page, yet the page opens with the focus on the
// manual row. Going back puts the focus on the row that opened the page, so the user doesn't lose
// their place.
TEST_F(TvSettingsTest, AccessPageOpensOnTypingAndBackReturnsToTheAccessRow) {
    auto answer = open(std::nullopt);
    ASSERT_EQ(focused(), u"settings-access"_s);
    press(Qt::Key_Select);
    ClientPanelState *panel = topPanel();
    ASSERT_EQ(panel->innerPages(), 1);
    EXPECT_EQ(focused(), u"settings-access-manual"_s);
    EXPECT_EQ(stops(), (std::vector<QString>{u"panel-back"_s, u"settings-access-manual"_s, u"settings-access-paste"_s}));
    press(Qt::Key_Back);
    EXPECT_EQ(panel->innerPages(), 0);
    EXPECT_EQ(focused(), u"settings-access"_s);
    // The appearance page returns to its row too.
    press(Qt::Key_Down);
    ASSERT_EQ(focused(), u"settings-theme"_s);
    press(Qt::Key_Select);
    ASSERT_EQ(panel->innerPages(), 1);
    // Escape leaves an inner page as Back does in the step before, without closing the panel.
    press(Qt::Key_Escape);
    EXPECT_EQ(focused(), u"settings-theme"_s);
    EXPECT_FALSE(answer.isReady());
}

// Both results are 55 percent of the height of the area: 1040 * 0.55 = 572 and 700 * 0.55 = 385.
TEST(RequestsBox, FollowsTheWorkArea) {
    EXPECT_EQ(PageDialogs::requestsBoxHeight(QRectF(0, 0, 1920, 1040)), 572);
    EXPECT_EQ(PageDialogs::requestsBoxHeight(QRectF(0, 0, 1280, 700)), 385);
}

// The tasks are started with spawn() because nobody needs their answers; shoot() closes each panel
// after its picture.
TEST_F(PanelsTest, SettingsScreenshots) {
    auto dialogs = std::make_shared<PageDialogs>(page());
    shoot(QStringLiteral("settings"), [&] { spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0})); });
    shoot(QStringLiteral("settings-noaccess"), [&] { spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{})); });
    shoot(QStringLiteral("settings-access"), [&] {
        spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
        // The row can be clicked only once the panel has been built, so the opening has to settle
        // before the inner page is asked for.
        settle();
        topPanel()->findChild<QAbstractButton *>(QStringLiteral("settings-access"))->click();
    });
    shoot(QStringLiteral("settings-help"), [&] {
        spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{kLink, 0}));
        settle();
        topPanel()->findChild<QAbstractButton *>(QStringLiteral("settings-help"))->click();
    });
    shoot(QStringLiteral("language"), [&] { spawn(dialogs->openLanguage()); });
    shoot(QStringLiteral("manual"), [&] {
        spawn(dialogs->enterManually());
        settle();
        // Submitting the empty field brings up the error, so the picture shows it.
        topPanel()->findChild<AddSubscriptionSheet *>()->submit();
    });
    shoot(QStringLiteral("confirm-remove"), [&] { spawn(dialogs->confirmRemove()); });
    shoot(QStringLiteral("confirm-replace"), [&] { spawn(dialogs->confirmReplace()); });
}

// The confirming button answers true and the cancel button false. Each dialog is closed and
// settled before the next, so current() is the one under test.
TEST_F(PanelsTest, ConfirmDialogsAnswer) {
    auto dialogs = std::make_shared<PageDialogs>(page());
    auto remove = SharedFuture<bool>::fromTask(dialogs->confirmRemove());
    settle();
    nav()->current()->findChild<QAbstractButton *>(QStringLiteral("confirmAction"))->click();
    settle();
    ASSERT_TRUE(remove.isReady());
    EXPECT_TRUE(remove.get());
    auto replace = SharedFuture<bool>::fromTask(dialogs->confirmReplace());
    settle();
    nav()->current()->findChild<QAbstractButton *>(QStringLiteral("confirmCancel"))->click();
    settle();
    ASSERT_TRUE(replace.isReady());
    EXPECT_FALSE(replace.get());
}

// ---- details panel over the controller fakes

class DetailsTest : public PanelsTest {
protected:
    // Panels are built on h.home(), so the tests delete or close them before the harness goes
    // away.
    test::ControllerHarness h;
    // Stub pages: the tool rows need a builder behind them to be shown, but the tests that use
    // these builders don't open the pages.
    DetailsTools tools() {
        DetailsTools t;
        t.speedTest = [](ClientPanelState &panel, HomeController &) { return new QWidget(&panel); };
        t.routeEstimate = [](ClientPanelState &panel, HomeController &, SupportClient, std::int64_t) {
            return new QWidget(&panel);
        };
        return t;
    }
    // Has to be present for the route estimate to be offered. Its address is on the local machine,
    // so no outside service is involved.
    std::optional<SupportClient> client() {
        return SupportClient(kToken, QStringLiteral("https://127.0.0.1:1/api/v1/client/"), {});
    }
};

// Follows one panel through three states: connected, connected over another path, and stopped.
// refresh() is called by hand after each change, so the checks don't depend on when the panel
// would update itself.
TEST_F(DetailsTest, FactsAndToolsFollowTheConnection) {
    test::connectHome(h);
    auto *panel = new DetailsPanel(h.home(), client(), tools(), root());
    panel->show();
    settle();
    EXPECT_TRUE(panel->probeButton());
    EXPECT_TRUE(panel->routeRow()->isVisibleTo(panel));
    EXPECT_TRUE(panel->speedRow()->isVisibleTo(panel));
    EXPECT_TRUE(panel->list()->props().connected);
    // The panel must show the controller's current figures and not a copy of its own from an
    // earlier moment.
    EXPECT_EQ(panel->list()->props().stats, h.home().currentStats());

    // A new path gives a fresh check button.
    TargetProbeButton *first = panel->probeButton();
    h.probe().stats().selected = QStringLiteral("other-path");
    panel->refresh();
    // A result belongs to the path it was measured on, so the new button starts without the old
    // answer. The old pointer is compared and not used again.
    EXPECT_NE(panel->probeButton(), first);

    // The tunnel stops: the check and the route estimate go, the speed test stays.
    h.core->emitStatus("disconnected");
    // Lets the controller handle the status first; refresh() would otherwise read the state from
    // before the stop.
    h.settle();
    panel->refresh();
    EXPECT_FALSE(panel->probeButton());
    EXPECT_FALSE(panel->routeRow()->isVisibleTo(panel));
    EXPECT_TRUE(panel->speedRow()->isVisibleTo(panel));
    EXPECT_FALSE(panel->list()->props().connected);
    delete panel;
}

// The connection is up, so the check button is there. Only the missing client hides the route
// estimate.
TEST_F(DetailsTest, NoRouteEstimateWithoutSupportClient) {
    test::connectHome(h);
    auto *panel = new DetailsPanel(h.home(), std::nullopt, tools(), root());
    panel->show();
    EXPECT_FALSE(panel->routeRow()->isVisibleTo(panel));
    EXPECT_TRUE(panel->probeButton());
    delete panel;
}

TEST_F(DetailsTest, CheckResultOfAnEarlierConnectionIsDropped) {
    test::connectHome(h);
    // The measurement's own check decides; here it asks whether the session is still current.
    std::shared_ptr<Completer<std::optional<bool>>> held;
    MeasureIsCurrent current;
    h.home().reachabilityMeasure = [&](MeasureIsCurrent isCurrent, QString, TargetProbe, QUrl, QString, QString,
                                       QString) -> Task<std::optional<bool>> {
        current = isCurrent;
        // A new completer per run, kept outside the coroutine so that the test decides when the
        // probe ends.
        held = std::make_shared<Completer<std::optional<bool>>>();
        auto wait = held->future();
        const std::optional<bool> probed = co_await wait;
        auto check = current();
        const bool still = co_await check;
        co_return still ? probed : std::nullopt;
    };
    auto *panel = new DetailsPanel(h.home(), client(), tools(), root());
    panel->show();
    TargetProbeButton *button = panel->probeButton();
    ASSERT_TRUE(button);
    button->run();
    h.settle();
    // Set once the measurement has really started, so the path change below falls within its run.
    ASSERT_TRUE(held);
    // The path changes while the probe runs: the answer is not shown as this connection's.
    h.probe().stats().selected = QStringLiteral("other-path");
    held->complete(true);
    // Two clocks are involved: the harness runs the controller's tasks, and the fixture's settle()
    // lets the view take up the outcome.
    h.settle();
    settle();
    // Any state but success will do, since the test is about not claiming success for another
    // connection.
    EXPECT_NE(button->result(), std::optional<bool>(true));
    delete panel;
}

// Opened through PageDialogs and not with the stub builders, so the speed test page is the real
// one and its start control can be looked for.
TEST_F(DetailsTest, SpeedRowOpensTheSpeedTestInThePanel) {
    test::connectHome(h);
    auto dialogs = std::make_shared<PageDialogs>(page());  // the tools library's pages
    spawn(dialogs->openDetails(h.home()));
    settle();
    ClientPanelState *panel = topPanel();
    ASSERT_TRUE(panel);
    panel->findChild<QAbstractButton *>(QStringLiteral("speed-test"))->click();
    settle();
    EXPECT_EQ(panel->innerPages(), 1);
    EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("speed-start")));
    screenshot(root(), QStringLiteral("details-speed-en-dark"));
    nav()->popToFirst();
    settle();
}

// Every row is as tall as its wrapped label and value, and the value stays inside its column, in
// languages whose labels wrap and in both directions.
TEST_F(DetailsTest, RowsGrowToWrappedLabelsAndValuesStayInTheirColumn) {
    test::connectHome(h);
    // Totals in the hundreds of billions give long texts, and the narrow window makes them compete
    // with the labels for room.
    h.probe().stats().downTotal = 987'654'321'098;
    h.probe().stats().upTotal = 123'456'789'012;
    root()->resize(340, 720);
    auto dialogs = std::make_shared<PageDialogs>(page());
    for (const char *lang : {"de", "ru", "hi", "ar", "fa"}) {
        SCOPED_TRACE(lang);
        setLanguage(lang);
        spawn(dialogs->openDetails(h.home()));
        settle();
        ClientPanelState *panel = topPanel();
        ASSERT_TRUE(panel);
        auto *list = panel->findChild<DetailsList *>();
        ASSERT_TRUE(list);
        const bool rtl = root()->layoutDirection() == Qt::RightToLeft;
        // Counts the labels that really wrap, so that the test can tell when the texts have become
        // too short to prove anything.
        int wrappedLabels = 0;
        for (DetailRowView *row : list->rows()) {
            SCOPED_TRACE(row->row().label.toStdString());
            Label *label = row->labelView();
            QWidget *value = row->valueView();
            // The height the label needs at its present width. The next line asks with the largest
            // width there is, where nothing has to wrap; a larger need than that means more than
            // one line.
            const int labelNeeds = label->heightForWidth(label->width());
            const int oneLine = label->heightForWidth(QWIDGETSIZE_MAX);
            if (labelNeeds > oneLine) ++wrappedLabels;
            EXPECT_GE(label->height(), labelNeeds);
            ASSERT_TRUE(value->hasHeightForWidth());
            EXPECT_GE(value->height(), value->heightForWidth(value->width()));
            // The row must hold the taller of the two and 20 px of space besides. With a label of
            // 40 and a value of 20, that is at least 60.
            EXPECT_GE(row->height(), std::max(labelNeeds, value->heightForWidth(value->width())) + 20);
            // The value's column: inside the row, on the end side of the label, not overlapping it.
            EXPECT_TRUE(row->rect().contains(value->geometry())) << value->geometry().x() << " " << value->width();
            EXPECT_FALSE(label->geometry().intersects(value->geometry()));
            if (rtl) {
                // The value stands on the end side, which is the left in a right-to-left language.
                // The strict comparison allows the two to touch but not to share a pixel column.
                EXPECT_LT(value->geometry().right(), label->geometry().left());
            } else {
                EXPECT_GT(value->geometry().left(), label->geometry().right());
            }
            // Below its minimum width the value would be cut off even if it lies within the row.
            EXPECT_GE(value->width(), value->minimumSizeHint().width());
        }
        // Persian labels fit on one line; there the traffic value is the long one.
        if (QString::fromLatin1(lang) != u"fa") {
            EXPECT_GT(wrappedLabels, 0) << "no label wraps at this width, the case is not exercised";
        }
        // The panel stays open while the theme changes, so both pictures show the same rows.
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            setBrightness(b);
            settle();
            screenshot(root(), u"details-long-"_s + QString::fromLatin1(lang) + u'-' + nameOf(b));
        }
        nav()->popToFirst();
        settle();
    }
}

// The traffic value takes a second line when its column is too narrow for both counts.
TEST_F(DetailsTest, TrafficValueWrapsInsteadOfSpillingOutOfItsColumn) {
    for (const char *lang : {"en", "fa"}) {
        SCOPED_TRACE(lang);
        setLanguage(lang);
        auto *list = new DetailsList(root());
        DetailsInput input;
        input.connected = true;
        input.stats.downTotal = 987'654'321'098;
        input.stats.upTotal = 123'456'789'012;
        list->setProps(input);
        DetailRowView *row = list->rowByLabel(ui().l10n().detailTraffic());
        ASSERT_TRUE(row);
        QWidget *value = row->valueView();
        const int wide = value->heightForWidth(QWIDGETSIZE_MAX);
        // At its minimum width the value needs exactly two lines, one for each count. Three would
        // mean that a count itself was broken.
        EXPECT_EQ(value->heightForWidth(value->minimumSizeHint().width()), 2 * wide);
        EXPECT_GT(value->minimumSizeHint().width(), 0);
        // The minimum has to be smaller than the preferred width, or the layout could never narrow
        // the column enough to make the value wrap.
        EXPECT_LT(value->minimumSizeHint().width(), value->sizeHint().width());
        delete list;
    }
}

// On a television the settings time stands as two lines, the date above the time.
TEST_F(DetailsTest, TvSettingsTimeIsTwoLines) {
    ui().setTv(true);
    for (const char *lang : {"en", "ar"}) {
        SCOPED_TRACE(lang);
        setLanguage(lang);
        auto *list = new DetailsList(root());
        DetailsInput input;
        input.profileFetchedAt = wallTimeFromMs(1'797'476'520'000);
        list->setProps(input);
        root()->resize(900, 600);
        // The height depends on the width, so it is asked for the same 900 that the list is given.
        list->resize(900, list->heightForWidth(900));
        DetailRowView *row = list->rowByLabel(ui().l10n().detailSettingsUpdated());
        ASSERT_TRUE(row);
        auto *value = qobject_cast<Label *>(row->valueView());
        ASSERT_TRUE(value);
        // Measured with unlimited width, so a second line can't come from wrapping; the text
        // itself has to ask for it.
        const int oneLine = value->heightForWidth(QWIDGETSIZE_MAX);
        Label::Props single = value->props();
        // A label with the same style and a single character gives the height of one line to
        // compare with.
        single.text = QStringLiteral("1");
        Label probe(single, root());
        EXPECT_EQ(oneLine, 2 * probe.heightForWidth(QWIDGETSIZE_MAX)) << value->text().toStdString();
        // The break has to be made by something other than a newline character.
        EXPECT_FALSE(value->text().contains(u'\n'));
        list->show();
        screenshot(list, u"details-tv-time-"_s + QString::fromLatin1(lang));
        delete list;
    }
    ui().setTv(false);
}

TEST_F(DetailsTest, Screenshots) {
    // The details need a connected session to show their figures; the page for no access is opened
    // from the same state.
    test::connectHome(h);
    auto dialogs = std::make_shared<PageDialogs>(page());
    shoot(QStringLiteral("details"), [&] { spawn(dialogs->openDetails(h.home())); });
    shoot(QStringLiteral("noaccess"), [&] { spawn(dialogs->openNoAccess()); });
}

}  // namespace
}  // namespace qorv

// The popup on the offscreen platform at 150 %, hosting the engine's test application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "fake_tray.h"
#include "runner/tray_popup_window.h"
#include "support/run_task.h"

using namespace qorv;
using namespace qorv::runner;
using namespace std::chrono_literals;

namespace {

// Builds the popup over a fake tray and records the calls the runner sends to the app, so that
// tests can drive both ends from one thread. Construction only prepares the window; create() makes
// it and attaches the recorder, and must succeed before a test uses the engine. Tests then send
// app-to-runner calls over a second channel and spin the event loop until the window or the
// recorded calls show the outcome. The platform and scale set in main hold for the whole run, so
// expected sizes convert by 1.5.
struct Popup {
    fakes::FakeTrayHost *host = nullptr;
    std::unique_ptr<TrayPopupWindow> window;
    std::vector<std::string> received;  // runner-to-app calls seen on the app end
    // Declared last, so it is destroyed first: the handler's captured state and the window with
    // its engine are still there when the channel goes.
    std::unique_ptr<engine::MethodChannel> appEnd;

    explicit Popup(bool trayAvailable = false) {
        TrayPopupWindow::Options options;
        auto tray = std::make_unique<fakes::FakeTrayHost>();
        tray->available = trayAvailable;
        // Taken before the move below empties `tray`. The window owns the object from then on, so
        // this pointer must not be used after the window is gone.
        host = tray.get();
        options.tray = std::move(tray);
        options.appLibrary = QStringLiteral("engine_test_app");
        window = std::make_unique<TrayPopupWindow>(std::move(options));
    }
    bool create() {
        if (!window->createTopLevelWindow(QStringLiteral("QORV"), QPoint(10, 10), QSize(340, 264))) return false;
        // Listen where the app would: the app end of the desktop channel.
        appEnd = std::make_unique<engine::MethodChannel>(window->engine()->appMessenger(), kDesktopChannel);
        // The handler keeps `this`, so a Popup must stay at one address once created.
        appEnd->setMethodCallHandler([this](engine::MethodCall call, engine::MethodResult result) {
            received.push_back(call.method);
            result.success();
        });
        return true;
    }
    int count(const std::string &m) const { return static_cast<int>(std::count(received.begin(), received.end(), m)); }
};

}  // namespace

TEST(PopupWindow, CreatedHiddenAtTheScaledOriginAndSize) {
    Popup p;
    ASSERT_TRUE(p.create()) << p.window->error().toStdString();
    // The figures below rest on this ratio: 10 * 1.5 = 15, 340 * 1.5 = 510, 264 * 1.5 = 396. All
    // come out whole, so QRect's integer coordinates cut nothing off.
    ASSERT_EQ(p.window->devicePixelRatioF(), 1.5);
    EXPECT_FALSE(p.window->isVisible());
    const QRect g = p.window->geometry();
    EXPECT_EQ(QRect(g.x() * 1.5, g.y() * 1.5, g.width() * 1.5, g.height() * 1.5), QRect(15, 15, 510, 396));
    EXPECT_TRUE(p.window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(p.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(p.window->windowFlags().testFlag(Qt::Tool));
}

TEST(PopupWindow, FirstShownAfterTheFirstFrameNextToTheTrayThenTellsTheApp) {
    Popup p;
    ASSERT_TRUE(p.create());
    EXPECT_FALSE(p.window->isVisible()) << "never blank: not before a frame";
    ASSERT_TRUE(test::waitUntil([&] { return p.window->isVisible() && p.count("placementChanged") == 1; }));
    // No tray icon here: bottom-right of the work area, 18 px (12 at 150 %) in, 510 px wide.
    const QScreen *s = p.window->screen();
    const QRect avail = s->availableGeometry();
    const QRect g = p.window->geometry();
    EXPECT_EQ(g.width() * 1.5, 510);
    // QRect::right() is x + width - 1, so the + 1 on both sides compares the true outer edges.
    EXPECT_EQ(g.right() + 1, avail.right() + 1 - 12);
    EXPECT_EQ(g.bottom() + 1, avail.bottom() + 1 - 12);
}

TEST(PopupWindow, ResizeThroughTheChannelKeepsTheWidthAndEchoesNoPlacementChange) {
    Popup p;
    ASSERT_TRUE(p.create());
    ASSERT_TRUE(test::waitUntil([&] { return p.count("placementChanged") == 1; }));
    // Same name and messenger as appEnd, but used only to call. It sets no handler, so appEnd goes
    // on recording.
    engine::MethodChannel app(p.window->engine()->appMessenger(), kDesktopChannel);
    test::runTask(app.invokeMethod("resize", engine::EncodableMap{{"height", 300.0}, {"edge", "bottom"}}));
    // An absent call can't be waited for, so the loop gets ten turns in which an unwanted report
    // could still arrive.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(p.window->height(), 300);
    EXPECT_EQ(p.window->width(), 340);
    EXPECT_EQ(p.count("placementChanged"), 1) << "the runner's own move is not reported";

    // A move the runner did not make is.
    p.window->move(p.window->pos() + QPoint(-40, -30));
    ASSERT_TRUE(test::waitUntil([&] { return p.count("placementChanged") == 2; }));
}

TEST(PopupWindow, ATinyResizeStillLeavesTheWholeWindowInsideTheWorkArea) {
    Popup p;
    ASSERT_TRUE(p.create());
    ASSERT_TRUE(test::waitUntil([&] { return p.count("placementChanged") == 1; }));
    engine::MethodChannel app(p.window->engine()->appMessenger(), kDesktopChannel);
    const QRect avail = p.window->screen()->availableGeometry();
    // Both heights are above zero yet under one pixel: a plain "> 0" check lets them through, and
    // 1e-300 rounds to 0.
    for (double h : {0.5, 1e-300}) {
        test::runTask(app.invokeMethod("resize", engine::EncodableMap{{"height", h}, {"edge", "bottom"}}));
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        const QRect g = p.window->geometry();
        EXPECT_GE(g.height(), p.window->minimumHeight()) << h;
        EXPECT_EQ(g.bottom() + 1, avail.bottom() + 1 - 12) << h << ": the margin above the work area's edge";
    }
}

TEST(PopupWindow, CloseHidesActivationFocusesTheViewsControlDeactivationHides) {
    Popup p;
    ASSERT_TRUE(p.create());
    ASSERT_TRUE(test::waitUntil([&] { return p.window->isVisible(); }));

    p.window->close();
    // Checked with no turn of the event loop, so close() has to hide at once.
    EXPECT_FALSE(p.window->isVisible());
    EXPECT_FALSE(p.window->destroyed());

    // (The offscreen platform keeps its focus window across a hide, so activation is re-made
    // through another window.)
    QWidget other;
    other.setGeometry(100, 100, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
    p.window->showNearTray();
    ASSERT_TRUE(test::waitUntil([&] { return p.window->isActiveWindow(); }));
    // The test application's view has no control: nothing has the focus (the view itself is an
    // unnamed box for assistive technology).
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // With a control that had the focus, the activation gives it back.
    auto *control = new QPushButton(QStringLiteral("Connect"), p.window->childView());
    control->show();
    control->setFocus();
    p.window->close();
    other.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
    p.window->showNearTray();
    ASSERT_TRUE(test::waitUntil([&] { return p.window->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), control);

    // With the tray menu open, losing the focus keeps the popup.
    p.host->events.menuOpen(true);
    other.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
    // A hide that is merely queued would run here, before the check.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(p.window->isVisible());
    p.host->events.menuOpen(false);

    // Hiding follows from losing activation, and `other` is still active from the step above.
    // Without this the next activation would change nothing.
    p.window->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return p.window->isActiveWindow(); }));
    other.activateWindow();
    EXPECT_TRUE(test::waitUntil([&] { return !p.window->isVisible(); })) << "another window took the focus";
}

TEST(PopupWindow, TrayStateDrivesTheIconAndQuitTearsDownAfterTheReply) {
    Popup p(/*trayAvailable=*/true);
    ASSERT_TRUE(p.create());
    // The checks on the fake's icon and tooltip need an icon that was really added; icons.back()
    // needs at least one entry.
    ASSERT_TRUE(p.window->tray().trayAdded());
    engine::MethodChannel app(p.window->engine()->appMessenger(), kDesktopChannel);
    test::runTask(app.invokeMethod("syncTrayState", engine::EncodableMap{{"phase", "connected"}, {"statusText", "Connected"}}));
    EXPECT_EQ(p.host->icons.back(), 205);
    EXPECT_EQ(p.host->toolTip, QStringLiteral("QORV \u2014 Connected"));

    // The reply arrives as a value, not as the missing-plug-in answer of a torn-down transport.
    auto quit = app.invokeMethod("quitApp");
    EXPECT_NO_THROW(test::runTask(std::move(quit)));
    // Teardown follows the reply, so the window may still stand when runTask returns.
    ASSERT_TRUE(test::waitUntil([&] { return p.window->destroyed(); }));
    EXPECT_EQ(p.window->engine(), nullptr);
    // Read through the raw pointer, so the window object must keep its tray even after teardown.
    EXPECT_EQ(p.host->removes, 1);

    // Without quit-on-destroy the loop goes on.
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(test::waitUntil([&] { return ticked; }));
}

TEST(PopupWindow, AMissingAppLibraryFailsCreation) {
    // Built by hand because Popup fixes the library name. The title, origin and size match
    // create(), which leaves the library as the cause of the failure.
    TrayPopupWindow::Options options;
    options.tray = std::make_unique<fakes::FakeTrayHost>();
    options.appLibrary = QStringLiteral("no_such_app");
    TrayPopupWindow window(std::move(options));
    EXPECT_FALSE(window.createTopLevelWindow(QStringLiteral("QORV"), QPoint(10, 10), QSize(340, 264)));
    EXPECT_TRUE(window.error().startsWith(QStringLiteral("application library not found"))) << window.error().toStdString();
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Both variables must be set before the QApplication below, which reads them while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

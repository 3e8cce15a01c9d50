// The status line's hold and cross-fade on a manual clock, every shown text recorded; the notice
// under it.
#include "app/widgets/connection_status.h"

#include <QSignalSpy>

#include "app/widgets/label.h"
#include "tests/connection/qstring_printer.h"
#include "tests/widgets/view_fixture.h"

namespace qorv {
namespace {

// Drives a ConnectionStatusLine on a clock moved by hand and checks which text is shown, when, and
// at what opacity. A test builds a state with props(), passes it to setProps() and calls run(),
// which steps through time and records texts and opacity in the members. These records add up over
// the whole test, so fadesToZero and minOpacity cover all its run() calls, while timeUntil() moves
// the clock without recording. The last tests also put a status line inside a ConnectionNotice.
class StatusLineTest : public testing::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        line = new ConnectionStatusLine(root());
        line->setGeometry(0, 100, 480, 30);
        line->show();
    }
    ConnectionStatusLine::Props props(const QString &key) {
        const L10n &t = ui().l10n();
        // The catalogue is read anew on each call, so props built after setLanguage() carry the
        // new language under the same key.
        const std::map<QString, QString> texts{{u"idle"_qs, t.statusIdle()},
                                               {u"connecting"_qs, t.statusConnecting()},
                                               {u"connected"_qs, t.statusConnected()},
                                               {u"reconnecting"_qs, t.statusReconnecting()},
                                               {u"disconnecting"_qs, t.statusDisconnecting()},
                                               {u"error"_qs, t.statusError()}};
        ConnectionStatusLine::Props p;
        // at() throws on a key missing from the table, so a mistyped key fails the test instead of
        // yielding an empty text.
        p.text = texts.at(key);
        p.idleText = t.statusIdle();
        // Only these two states are held back before they show; disconnecting is not among them.
        p.pending = key == u"connecting" || key == u"reconnecting";
        p.textsByKey = texts;
        p.statusKey = key;
        return p;
    }
    // Advances frame by frame, recording each new shown text and each fade to 0.
    void run(int ms) {
        // Time moves in whole frames, so a length that is not a multiple of 10 is rounded up:
        // run(15) advances 20 ms.
        for (int t = 0; t < ms; t += 10) {
            advance(10, 10);
            // Only a change from the last recorded text is added. A text set and replaced without
            // a frame in between leaves no trace.
            if (shown.isEmpty() || shown.back() != line->shownText()) shown << line->shownText();
            const bool dark = line->opacity() == 0.0;
            // Counting the step into darkness, not each dark frame, makes a fade that stays at 0
            // for several frames count once.
            if (dark && !wasDark) ++fadesToZero;
            wasDark = dark;
            minOpacity = std::min(minOpacity, line->opacity());
        }
    }
    // The time until the line shows `text`, frame by frame.
    int timeUntil(const QString &text, int limit = 1000) {
        // The text is checked before the clock moves, so a text already on show gives 0. Running
        // out of time gives -1, which fails a lower bound such as the 130 below.
        for (int t = 0; t <= limit; t += 10) {
            if (line->shownText() == text) return t;
            advance(10, 10);
        }
        return -1;
    }

    ConnectionStatusLine *line = nullptr;
    QStringList shown;
    int fadesToZero = 0;
    bool wasDark = false;
    double minOpacity = 1.0;
};

TEST_F(StatusLineTest, AQuickConnectNeverShowsConnecting) {
    line->setProps(props(u"idle"_qs));
    run(50);
    line->setProps(props(u"connecting"_qs));
    // 200 ms is shorter than the 300 ms hold, so "connected" replaces the waiting text before it
    // appears and a single fade is left.
    run(200);
    line->setProps(props(u"connected"_qs));
    run(600);
    EXPECT_EQ(shown, (QStringList{u"Not connected"_qs, u"Connected"_qs}));
    EXPECT_EQ(fadesToZero, 1);
    EXPECT_EQ(line->opacity(), 1.0);
    EXPECT_EQ(line->shownKey(), u"connected");
}

TEST_F(StatusLineTest, ASlowConnectFadesToConnectingAfterTheHold) {
    line->setProps(props(u"idle"_qs));
    run(50);
    line->setProps(props(u"connecting"_qs));
    EXPECT_TRUE(line->holding());
    run(290);
    EXPECT_EQ(line->shownText(), u"Not connected");
    // 300 ms hold, then 130 ms out: the new text appears, and 160 ms later it is fully shown.
    const int swap = timeUntil(u"Connecting\u2026"_qs);
    // 290 ms of the hold are already over, so about 10 + 130 = 140 ms remain until the swap; the
    // bounds leave room for frame steps.
    EXPECT_GE(swap, 130);
    EXPECT_LE(swap, 160);
    run(150);
    EXPECT_LT(line->opacity(), 1.0);
    run(30);
    EXPECT_EQ(line->opacity(), 1.0);
    run(1500);
    EXPECT_EQ(line->shownText(), u"Connecting\u2026");
}

TEST_F(StatusLineTest, CreatedPendingShowsTheIdleTextForTheHold) {
    line->setProps(props(u"connecting"_qs));
    // With no earlier text to keep, the line falls back on idleText, and its key says idle as
    // well.
    EXPECT_EQ(line->shownText(), u"Not connected");
    EXPECT_EQ(line->shownKey(), u"idle");
    run(290);
    EXPECT_EQ(line->shownText(), u"Not connected");
    run(500);
    EXPECT_EQ(line->shownText(), u"Connecting\u2026");
}

TEST_F(StatusLineTest, ALanguageChangeSwapsTheTextAtOnce) {
    line->setProps(props(u"connected"_qs));
    run(400);
    setLanguage("de");
    line->setProps(props(u"connected"_qs));
    // The key is unchanged and only its wording differs, so no time may pass and no fade may start
    // before the new text shows.
    EXPECT_EQ(line->shownText(), ui().l10n().statusConnected());
    EXPECT_EQ(line->opacity(), 1.0);
    run(400);
    EXPECT_EQ(fadesToZero, 0);
    EXPECT_EQ(minOpacity, 1.0);
}

TEST_F(StatusLineTest, ReducedMotionKeepsFullOpacity) {
    ui().setReduceMotion(true);
    line->setProps(props(u"idle"_qs));
    line->setProps(props(u"connecting"_qs));
    run(400);
    EXPECT_EQ(line->shownText(), u"Connecting\u2026");
    line->setProps(props(u"connected"_qs));
    // Checked without moving the clock: with reduced motion the new text is there as soon as
    // setProps() returns.
    EXPECT_EQ(line->shownText(), u"Connected");
    run(400);
    EXPECT_EQ(minOpacity, 1.0);
}

TEST_F(StatusLineTest, AnIdenticalRebuildStartsNothing) {
    line->setProps(props(u"connected"_qs));
    run(400);
    line->setProps(props(u"connected"_qs));
    EXPECT_FALSE(line->holding());
    run(400);
    EXPECT_EQ(minOpacity, 1.0);
    EXPECT_EQ(shown, QStringList{u"Connected"_qs});
}

TEST_F(StatusLineTest, TheShownTextIsAnnounced) {
    line->setProps(props(u"idle"_qs));
    EXPECT_EQ(line->accessibleName(), u"Not connected");
    line->setProps(props(u"error"_qs));
    run(400);
    EXPECT_EQ(line->accessibleName(), u"No connection");
}

TEST_F(StatusLineTest, DestroyedMidFadeNothingActsLater) {
    line->setProps(props(u"idle"_qs));
    line->setProps(props(u"connected"_qs));
    // "Connected" is not held, so 50 ms lands inside the 130 ms fade-out.
    run(50);
    delete line;
    line = nullptr;
    // Runs well past the rest of the fade; a callback still tied to the deleted line would touch
    // freed memory here.
    advance(1000);
    SUCCEED();
}

TEST_F(StatusLineTest, NoticeErrorIsKeyedAndDangerTheSlowHintMuted) {
    auto *status = new ConnectionStatusLine;
    // The notice is on the stack although root() is its parent; its destructor removes it from the
    // parent's children, so it is not deleted twice.
    ConnectionNotice notice(status, root());
    EXPECT_EQ(notice.noticeLabel(), nullptr);
    notice.setProps({QStringLiteral("No connection to the server."), true});
    // ASSERT and not EXPECT, because the next lines dereference the label.
    ASSERT_NE(notice.noticeLabel(), nullptr);
    EXPECT_EQ(notice.noticeLabel()->objectName(), u"connection-error");
    EXPECT_EQ(notice.noticeLabel()->props().tone, Tone::danger);
    EXPECT_EQ(notice.noticeLabel()->props().pixelSize, 14);
    EXPECT_NE(notice.findChild<QWidget *>(u"connection-notice-scroll"_qs), nullptr);
    notice.setProps({ui().l10n().connectSlow(), false});
    // The hint must not keep the error's object name, or a lookup by that name would find an error
    // where there is none.
    EXPECT_EQ(notice.noticeLabel()->objectName(), QString());
    EXPECT_EQ(notice.noticeLabel()->props().tone, Tone::muted);
    notice.setProps({std::nullopt, false});
    EXPECT_EQ(notice.noticeLabel(), nullptr);
}

TEST_F(StatusLineTest, ErrorTextIsDrawnInTheDangerColour) {
    auto p = props(u"error"_qs);
    p.style.pixelSize = 16;
    p.style.weight = 500;
    p.style.lineHeight = 1.25;
    p.style.color = ui().palette().danger;
    line->setProps(p);
    // 400 ms outlasts the fade of 130 + 160 = 290 ms, so the colour is no longer blended by
    // opacity.
    run(400);
    const QImage image = picture(line);
    int danger = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (testing::near(image.pixelColor(x, y), ui().palette().danger, 8)) ++danger;
    // Glyph edges are blended with the background, so only pixels close to the full colour count
    // and a modest number is enough.
    EXPECT_GT(danger, 20);
}

TEST_F(StatusLineTest, Screenshots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        setBrightness(b);
        const QString suffix = nameOf(b);
        auto *status = new ConnectionStatusLine;
        auto *notice = new ConnectionNotice(status, root());
        notice->setGeometry(40, 20, 400, 120);
        notice->show();
        for (const QString &key : {u"idle"_qs, u"connected"_qs}) {
            auto plain = props(key);
            plain.style = {16, 500, 1.25, {}};
            status->setProps(plain);
            // run() records `line`, not this local status line; here it only moves the clock.
            run(800);
            screenshot(root(), u"status-"_qs + key + u'-' + suffix);
        }
        auto p = props(u"error"_qs);
        p.style = {16, 500, 1.25, ui().palette().danger};
        status->setProps(p);
        notice->setProps({ui().l10n().errorNetwork(), true});
        run(400);
        screenshot(root(), u"status-error-"_qs + suffix);
        p = props(u"connecting"_qs);
        p.style = {16, 500, 1.25, {}};
        status->setProps(p);
        notice->setProps({ui().l10n().connectSlow(), false});
        // A pending text needs 300 + 130 + 160 = 590 ms to be fully shown, more than the 400 ms
        // that suffice for the error above.
        run(800);
        screenshot(root(), u"status-connecting-slow-"_qs + suffix);
        // Removed before the next brightness, so that its pictures do not contain the old notice.
        delete notice;
    }
}

}  // namespace
}  // namespace qorv

#pragma once
// Offscreen views on deterministic time: a manual animation driver (animations move only when a
// test advances it) and the virtual clock for timers, both advanced together in 16 ms frames.
// A root widget carries the UI context (English, dark theme unless a test changes it).
#include <memory>

#include <QAnimationDriver>
#include <QVariantAnimation>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/l10n/lookup.h"
#include "app/ui/theme.h"
#include "app/ui/ui_context.h"
#include "base/clock.h"

namespace qorv::testing {

class ManualAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return now_; }
    void step(int ms) {
        QCoreApplication::processEvents();  // animations start on the next event-loop turn
        now_ += ms;
        advance();
    }

private:
    qint64 now_ = 0;
};

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        driver_.install();
        // Qt's animation timer only keeps its time base current while some animation runs; an
        // animation started after an idle stretch would otherwise take the whole stretch as its
        // first step. One endless animation keeps the base moving with every frame.
        keepAlive_.setStartValue(0.0);
        keepAlive_.setEndValue(1.0);
        keepAlive_.setDuration(1000);
        keepAlive_.setLoopCount(-1);
        keepAlive_.start();
        root_ = std::make_unique<QWidget>();
        ui_ = new UiContext(root_.get());
        setLanguage("en");
        setBrightness(Brightness::dark);
        ui_->setClock(&clock_);
        ui_->setReduceMotion(false);
        ui_->setForeground(true);
        ui_->setTextScale(1.0);
        root_->resize(480, 360);
        root_->show();
    }
    void TearDown() override {
        root_.reset();
        keepAlive_.stop();
        driver_.uninstall();
    }

    void setLanguage(const char *code) {
        const QString c = QString::fromLatin1(code);
        const bool rtl = c == u"ar" || c == u"fa" || c == u"he" || c == u"ur";
        ui_->setL10n(std::shared_ptr<const L10n>(lookupL10n(c)), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root_->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
    // The theme, and the root filled with its background as the page would be.
    void setBrightness(Brightness b) {
        ui_->setTheme(buildTheme(Palette::forBrightness(b), b));
        QPalette fill;
        fill.setColor(QPalette::Window, ui_->palette().background);
        root_->setPalette(fill);
        root_->setAutoFillBackground(true);
    }
    static QString nameOf(Brightness b) { return b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"); }

    // Moves animations and timers forward together, frame by frame.
    void advance(int ms, int frame = 16) {
        while (ms > 0) {
            const int step = std::min(ms, frame);
            clock_.advance(std::chrono::milliseconds(step));
            driver_.step(step);
            ms -= step;
        }
    }

    QWidget *root() const { return root_.get(); }
    UiContext &ui() const { return *ui_; }
    VirtualClock &clock() { return clock_; }

    // The widget as painted now (device pixel ratio 1 offscreen).
    static QImage picture(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    // Writes a picture for people to look at (never compared).
    static void screenshot(QWidget *w, const QString &name) {
        QDir().mkpath(QStringLiteral(QORV_SCREENSHOT_DIR));
        w->grab().save(QStringLiteral(QORV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }

private:
    ManualAnimationDriver driver_;
    QVariantAnimation keepAlive_;
    VirtualClock clock_;
    std::unique_ptr<QWidget> root_;
    UiContext *ui_ = nullptr;
};

// Colour distance small enough to ignore anti-aliasing and rounding, large enough to tell apart
// the palette's colours.
inline bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace qorv::testing

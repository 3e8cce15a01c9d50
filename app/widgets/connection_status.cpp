/*
 * Draws a status line that fades from one text to the next, and stacks an optional scrolling
 * notice under a status widget. New props are compared with the old ones to choose between
 * rewording in place and making a new request; a request either replaces the text at once or waits
 * out the hold first. The line's state is the shown text with its key, the opacity and the
 * generation counter. Code here that stops a fade also drops what was to follow it, so a stale
 * step cannot overwrite newer text.
 */
#include "app/widgets/connection_status.h"

#include <cmath>

#include <QAccessible>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/ui_context.h"
#include "app/widgets/control_motion.h"
#include "app/widgets/label.h"

namespace qorv {

namespace {

constexpr auto kHold = std::chrono::milliseconds(300);
constexpr int kFadeInMs = 160;
constexpr int kFadeOutMs = 130;

}  // namespace

ConnectionStatusLine::ConnectionStatusLine(QWidget *parent) : QWidget(parent), motion_(new ControlMotion(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fade_.setStartValue(1.0);
    fade_.setEndValue(1.0);
    motion_->track(&fade_);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Setting the start and end values of a stopped animation emits too.
        if (fade_.state() != QAbstractAnimation::Running) return;
        opacity_ = v.toDouble();
        update();
    });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        opacity_ = fade_.endValue().toDouble();
        update();
        // The continuation is moved out before it runs, because it may call fadeTo, which clears
        // and refills afterFade_; run in place, it would destroy itself while executing.
        if (auto then = std::exchange(afterFade_, {})) then();
    });
    connect(motion_, &ControlMotion::motionChanged, this, [this] {
        if (created_) checkReduceMotion();
    });
}

ConnectionStatusLine::~ConnectionStatusLine() {
    // Nothing started before may act afterwards.
    cancelTimer();
    ++generation_;
    afterFade_ = {};
    fade_.stop();
}

// With the default style and a text scale of 1 this is 14 * 1.4 = 19.6, which the size hints round
// up to 20.
double ConnectionStatusLine::lineHeight() const {
    const UiContext &ui = UiContext::of(this);
    return props_.style.pixelSize * ui.textScale() * props_.style.lineHeight;
}

QSize ConnectionStatusLine::sizeHint() const {
    const UiContext &ui = UiContext::of(this);
    const QFontMetricsF fm(ui.font(props_.style.pixelSize, props_.style.weight));
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(shownText_))), static_cast<int>(std::ceil(lineHeight()))};
}

// The minimum width is zero so that a layout may squeeze the line; paintEvent then elides the text
// instead of forcing the window wider.
QSize ConnectionStatusLine::minimumSizeHint() const { return {0, static_cast<int>(std::ceil(lineHeight()))}; }

void ConnectionStatusLine::setProps(Props next) {
    if (!created_) {
        created_ = true;
        props_ = std::move(next);
        // The first text appears without a fade. A line created while pending starts from the idle
        // text, so the hold has something to show before props_.text takes over.
        if (props_.pending) showText(props_.idleText, props_.idleKey);
        else showText(props_.text, props_.statusKey);
        updateGeometry();
        checkReduceMotion();  // the first read makes a request
        return;
    }
    const Props old = std::exchange(props_, std::move(next));
    if (old.style != props_.style) {
        updateGeometry();
        update();
    }
    const bool mapChanged = old.textsByKey != props_.textsByKey;
    if (mapChanged) {
        // A language change: the shown state in the new words at once.
        const auto it = props_.textsByKey.find(shownKey_);
        if (it != props_.textsByKey.end()) showText(it->second, shownKey_);
    }
    // Only the language changed. Outside a hold, the new generation cancels a fade-out that would
    // still deliver the old words, and replace moves on to the current text. During a hold the
    // timer keeps running, since its callback reads the text from props_ when it fires.
    if (mapChanged && old.pending == props_.pending && old.statusKey == props_.statusKey) {
        readReduceMotion();
        if (!holding()) {
            afterFade_ = {};
            fade_.stop();
            ++generation_;
            replace(props_.text, generation_, props_.statusKey);
        } else {
            setOpacityNow(1.0);
        }
        return;
    }
    // A change of style or idle text alone makes no new request, so it restarts neither the hold
    // nor a fade.
    if (old.text == props_.text && old.statusKey == props_.statusKey && old.pending == props_.pending) {
        checkReduceMotion();
        return;
    }
    // Recording the setting first keeps a later checkReduceMotion from seeing this same value as a
    // change and requesting a second time.
    readReduceMotion();
    request();
}

void ConnectionStatusLine::readReduceMotion() { lastReduceMotion_ = motion_->reduceMotion(); }

// Requests again when the motion setting differs from the last one read; the very first read
// counts as different. If the setting changes during a hold, the line becomes fully opaque but the
// hold is left to run out.
void ConnectionStatusLine::checkReduceMotion() {
    const bool now = motion_->reduceMotion();
    if (lastReduceMotion_ == now) return;
    const bool seen = lastReduceMotion_.has_value();
    lastReduceMotion_ = now;
    if (holding() && seen) {
        setOpacityNow(1.0);
        return;
    }
    request();
}

void ConnectionStatusLine::cancelTimer() {
    if (debounce_) debounce_->stop();
}

void ConnectionStatusLine::request() {
    cancelTimer();
    const int generation = ++generation_;
    afterFade_ = {};
    fade_.stop();
    if (!props_.pending) {
        replace(props_.text, generation, props_.statusKey);
        return;
    }
    // The request may have stopped a fade-out halfway, so the held text is brought back to full
    // opacity while it waits.
    fadeTo(1.0, kFadeInMs, QEasingCurve::OutCubic, {});
    if (!debounce_) debounce_ = UiContext::of(this).clock().createTimer();
    QPointer<ConnectionStatusLine> self(this);
    debounce_->start(kHold, [self, generation] {
        // The fields as they are when the hold ends.
        if (self) self->replace(self->props_.text, generation, self->props_.statusKey);
    });
}

// Ends in one of three ways: a direct swap under reduced motion, a fade back to full opacity when
// the text is already shown, or a fade out, swap and fade in. The generation is tested on entry
// for the timer's sake and again after the fade-out, as a newer request can arrive during either
// wait.
void ConnectionStatusLine::replace(QString text, int generation, QString key) {
    if (generation != generation_) return;
    if (motion_->reduceMotion()) {
        afterFade_ = {};
        fade_.stop();
        showText(std::move(text), std::move(key));
        setOpacityNow(1.0);
        return;
    }
    if (text == shownText_) {
        shownKey_ = std::move(key);
        fadeTo(1.0, kFadeInMs, QEasingCurve::OutCubic, {});
        return;
    }
    QPointer<ConnectionStatusLine> self(this);
    fadeTo(0.0, kFadeOutMs, QEasingCurve::InCubic, [self, generation, text = std::move(text), key = std::move(key)] {
        if (!self || generation != self->generation_) return;
        self->showText(text, key);
        self->fadeTo(1.0, kFadeInMs, QEasingCurve::OutCubic, {});
    });
}

// Runs `then` once the target is reached. With no animation to play, that happens before fadeTo
// returns, so callers must have finished their own work by then.
void ConnectionStatusLine::fadeTo(double target, int ms, QEasingCurve::Type curve, std::function<void()> then) {
    // A fade overtaken by a newer one ends quietly: stop() emits no finished, and its continuation
    // is dropped here.
    afterFade_ = {};
    fade_.stop();
    const int length = motion_->live() ? motion_->duration(ms) : 0;
    if (length == 0 || opacity_ == target) {
        setOpacityNow(target);
        // setOpacityNow has just cleared afterFade_, so the continuation is called from the
        // parameter and never stored.
        if (then) then();
        return;
    }
    afterFade_ = std::move(then);
    fade_.setEasingCurve(curve);
    fade_.setDuration(length);
    // Starting from the current opacity avoids a jump: a fade-out overtaken at 0.4 turns into a
    // fade-in from 0.4 to 1.
    fade_.setStartValue(opacity_);
    fade_.setEndValue(target);
    fade_.start();
}

void ConnectionStatusLine::setOpacityNow(double value) {
    afterFade_ = {};
    fade_.stop();
    if (opacity_ == value) return;
    opacity_ = value;
    update();
}

void ConnectionStatusLine::showText(QString text, QString key) {
    // The key is stored even when the text is the same, because the next language change looks up
    // the shown words by it.
    shownKey_ = std::move(key);
    if (text == shownText_) return;
    shownText_ = std::move(text);
    setAccessibleName(shownText_);  // announced: Qt sends NameChanged
    updateGeometry();
    update();
}

void ConnectionStatusLine::paintEvent(QPaintEvent *) {
    if (opacity_ <= 0 || shownText_.isEmpty()) return;
    const UiContext &ui = UiContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacity_);
    const QFont font = ui.font(props_.style.pixelSize, props_.style.weight);
    p.setFont(font);
    p.setPen(props_.style.color.isValid() ? props_.style.color : ui.palette().muted);
    const QFontMetricsF fm(font);
    const QString line = fm.elidedText(shownText_, Qt::ElideRight, width());
    // The box is one line tall (size times line height), which some scripts' ascent and descent
    // exceed (Arabic, Nastaliq): where the centred line's ink would leave the box, move it back in,
    // or centre the ink itself when it is taller than the box.
    const double h = height();
    // The baseline as AlignCenter places it; the ink rectangle is relative to it, with negative
    // values above. In a box 20 high, a font of height 24 and ascent 17 puts it at 15, so ink
    // reaching 17 above starts at -2 and is moved down by 2.
    const double baseline = (h - fm.height()) / 2 + fm.ascent();
    const QRectF ink = fm.tightBoundingRect(line);
    double dy = 0;
    if (ink.height() >= h) dy = (h - ink.height()) / 2 - ink.top() - baseline;
    else if (baseline + ink.top() < 0) dy = -(baseline + ink.top());
    else if (baseline + ink.bottom() > h) dy = h - (baseline + ink.bottom());
    p.drawText(QRectF(rect()).translated(0, dy), Qt::AlignCenter | Qt::TextSingleLine, line);
}

ConnectionNotice::ConnectionNotice(QWidget *status, QWidget *parent)
    : QWidget(parent), status_(status), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    // The layout makes status a child of this widget, which therefore deletes it.
    layout_->addWidget(status_);
}

// The cast holds because setProps puts nothing but a Label into the scroll area.
Label *ConnectionNotice::noticeLabel() const { return scroll_ ? static_cast<Label *>(scroll_->widget()) : nullptr; }

void ConnectionNotice::setProps(Props props) {
    if (props == props_) return;
    props_ = std::move(props);
    if (!props_.notice) {
        if (scroll_) {
            // This also deletes the Label inside and removes the layout's entry. The pointer must
            // be reset, as noticeLabel and the next setProps test it.
            delete scroll_;
            scroll_ = nullptr;
        }
        return;
    }
    if (!scroll_) {
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("connection-notice-scroll"));
        scroll_->setFocusPolicy(Qt::NoFocus);  // the keyboard stops at controls, not at what scrolls them
        scroll_->setFrameShape(QFrame::NoFrame);
        // The label follows the viewport's width, so long text wraps and scrolls only vertically.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setAutoFillBackground(false);
        auto *label = new Label;
        label->setAccessibleDescription(QString());
        scroll_->setWidget(label);
        layout_->addWidget(scroll_, 1);
    }
    Label *label = noticeLabel();
    Label::Props lp;
    lp.text = *props_.notice;
    lp.tone = props_.error ? Tone::danger : Tone::muted;
    lp.pixelSize = 14;
    lp.lineHeight = 1.4;
    lp.alignment = Qt::AlignHCenter | Qt::AlignTop;
    lp.wrap = true;
    label->setProps(lp);
    label->setObjectName(props_.error ? QStringLiteral("connection-error") : QString());
    // The notice is its own live region.
    if (label->accessibleName() != lp.text) label->setAccessibleName(lp.text);
}

}  // namespace qorv

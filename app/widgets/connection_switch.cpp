/*
 * Paints a track with a sliding knob and turns pointer, keyboard and assistive input into calls of
 * one toggle callback. setProps stores the new state and passes it to sync, which starts the knob
 * and tint animations; painting then reads the knob's offset from its animation, and the tint from
 * the other while that runs. The switch never changes its own phase: activating it only calls the
 * toggle, and the look follows when new props arrive. Assistive technology reads its label and
 * checked state from the same props.
 */
#include "app/widgets/connection_switch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "app/l10n/l10n.h"
#include "app/ui/ui_context.h"
#include "app/widgets/control_motion.h"

namespace qorv {

namespace {

constexpr int kTrackMs = 300;
constexpr int kKnobMs = 320;
// Diameter of the ring's hole relative to the knob. At size 112 the knob is 25.55 wide and the
// hole 12.25.
constexpr double kHoleRatio = 1.75 / 3.65;

// One node for assistive technology: the label, a toggle marked checked while connecting or
// connected, pressed through the toggle action. The painted parts have no nodes of their own.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(ConnectionSwitch *w) : QAccessibleWidget(w, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return control()->props().accessibleLabel;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = control()->checked();
        return s;
    }
    QStringList actionNames() const override {
        // Without a toggle no action is offered, matching the disabled state of the widget.
        return control()->props().toggle ? QStringList{pressAction(), toggleAction()} : QStringList{};
    }
    void doAction(const QString &name) override {
        // Both names lead to the same activation, since the switch has one thing to do; activate
        // itself checks that a toggle exists.
        if (name == pressAction() || name == toggleAction()) control()->activate();
    }
    int childCount() const override { return 0; }

private:
    ConnectionSwitch *control() const { return static_cast<ConnectionSwitch *>(widget()); }
};

QAccessibleInterface *switchAccessibleFactory(const QString &className, QObject *object) {
    // Qt passes the class name from the meta object, namespace included, so renaming the class or
    // namespace means changing this string too, or the switch falls back to the generic widget
    // interface. Null for other classes lets Qt go on looking.
    if (className == QLatin1String("qorv::ConnectionSwitch") && object && object->isWidgetType())
        return new SwitchAccessible(static_cast<ConnectionSwitch *>(object));
    return nullptr;
}

// The phase decides before `ready` does: a connecting switch gets the `other` tone even if ready
// is still true.
SwitchTone toneOf(const ConnectionSwitch::Props &p) {
    if (p.phase == Phase::connected) return SwitchTone::connected;
    if (p.ready && p.phase == Phase::idle) return SwitchTone::ready;
    return SwitchTone::other;
}

}  // namespace

// If a language joins with ". ", the status "Connecting…" and the action "Disconnect" give
// "Connecting… Disconnect", while "Connected" keeps the stop and gives "Connected. Disconnect". An
// empty status leaves the action alone.
QString switchAccessibleLabel(const L10n &l10n, const QString &status, const QString &action) {
    // Full stops, ellipses, question and exclamation marks of the supported scripts.
    static const QString kEnds = QStringLiteral(".…!?。！？؟۔।");
    const QString head = status.trimmed();
    if (head.isEmpty()) return action;
    const QString joined = l10n.switchLabel(head, action);
    // The joiner can be cut out only when the joined text starts with the status and ends with the
    // action; a language that arranges them otherwise keeps its own result.
    if (!kEnds.contains(head.back()) || !joined.startsWith(head) || !joined.endsWith(action)) return joined;
    // The status ends its own sentence: the language's joiner without its stop (a space, or
    // nothing in a script written without spaces).
    QString joiner = joined.mid(head.size(), joined.size() - head.size() - action.size());
    while (!joiner.isEmpty() && joiner.front().isPunct()) joiner.remove(0, 1);
    return head + joiner + action;
}

ConnectionSwitch::ConnectionSwitch(QWidget *parent) : QWidget(parent), motion_(new ControlMotion(this)) {
    // Accessibility factories are process-wide, so the first switch installs it for all.
    static const bool installed = [] {
        QAccessible::installFactory(switchAccessibleFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("connect-toggle"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    knob_.setEasingCurve(QEasingCurve::OutCubic);
    knob_.setStartValue(0.0);
    knob_.setEndValue(0.0);
    track_.setStartValue(QColor());
    track_.setEndValue(QColor());
    motion_->track(&knob_);
    motion_->track(&track_);
    connect(&knob_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&track_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Disabled until setProps brings a toggle.
    setEnabled(false);
    setCursor(Qt::ArrowCursor);
}

ConnectionSwitch::~ConnectionSwitch() = default;

// Callbacks cannot be compared, so the look depends only on whether a toggle is present; the new
// callback is stored in either case. Comparisons with the old props must come before props_ is
// overwritten.
void ConnectionSwitch::setProps(Props props) {
    // The page pushes its props on every statistics event and clock tick: the same look again
    // repaints nothing.
    const bool sameLook = built_ && props.geometry == props_.geometry && props.phase == props_.phase &&
                          props.ready == props_.ready && static_cast<bool>(props.toggle) == static_cast<bool>(props_.toggle);
    const bool first = !built_;
    const bool resized = built_ && props.geometry.size != props_.geometry.size;
    const bool labelChanged = props.accessibleLabel != props_.accessibleLabel;
    const bool checkedBefore = checked();
    props_ = std::move(props);
    built_ = true;
    const bool enabled = static_cast<bool>(props_.toggle);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Cleared here so that the outline does not reappear by itself when a later toggle enables the
    // switch again.
    if (!enabled) highlight_ = false;
    if (resized) {
        // Until the next frame nothing slides: a resize never shows the knob travelling.
        instant_ = true;
        // Two resizes in one event loop turn queue two timers. The first holds generation 1 while
        // the counter is at 2, so it does nothing and only the second ends the instant state.
        const int generation = ++sizeGeneration_;
        QPointer<ConnectionSwitch> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (self && self->sizeGeneration_ == generation) self->instant_ = false;
        });
        updateGeometry();
    }
    // The first build shows the state as it is; later changes slide.
    if (!sameLook) sync(!instant_ && !first);
    if (labelChanged) {
        QAccessibleEvent e(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
    if (checkedBefore != checked()) {
        QAccessible::State s;
        // In this event the flag names which state changed, not its new value, so it is set for
        // switching off as well; the reader then asks state() for the value.
        s.checked = true;
        QAccessibleStateChangeEvent e(this, s);
        QAccessible::updateAccessibility(&e);
    }
}

// Looked up from the context on each call, so a theme change needs no stored colour to be
// refreshed.
SwitchColors ConnectionSwitch::colors() const {
    const UiContext &ui = UiContext::of(this);
    return switchColors(toneOf(props_), ui.tv(), ui.brightness() == Brightness::dark, ui.palette().success);
}

// At size 112 the knob rests at offset 0 or 42.
double ConnectionSwitch::knobTarget() const { return checked() ? props_.geometry.travel() : 0.0; }

void ConnectionSwitch::sync(bool animate) {
    const SwitchColors c = colors();
    const double target = knobTarget();
    // The comparison is with the animation's end, not its present position, so a second call
    // during a slide does not restart it. A reversal starts where the knob is: turned back at 20
    // of 42, it slides from 20 to 0.
    if (knob_.endValue().toDouble() != target || !knob_.currentValue().isValid()) {
        const double from = knob_.currentValue().isValid() ? knob_.currentValue().toDouble() : target;
        motion_->run(&knob_, from, target, animate ? kKnobMs : 0);
    } else if (!animate && knob_.state() != QAbstractAnimation::Stopped) {
        // The target is unchanged but no motion is wanted, as when the switch is resized while
        // sliding back to 0: the rest of the slide is skipped.
        motion_->run(&knob_, target, target, 0);
    }
    if (track_.endValue().value<QColor>() != c.track) {
        const QColor now = track_.currentValue().value<QColor>();
        motion_->run(&track_, now.isValid() ? now : c.track, c.track, animate ? kTrackMs : 0);
    }
    // Needed even if neither animation ran, because the ring and the knob's colour also depend on
    // the props.
    update();
}

// At least 48 by 48 for touch, plus the outline margin on each side. At size 112 the track is
// about 76.7 by 34.7, so the hint is 85 by 56.
QSize ConnectionSwitch::sizeHint() const {
    const auto &g = props_.geometry;
    const int w = static_cast<int>(std::ceil(std::max(g.width(), 48.0)));
    const int h = static_cast<int>(std::ceil(std::max(g.height(), 48.0)));
    return {w + 2 * kOutlineMargin, h + 2 * kOutlineMargin};
}

QRectF ConnectionSwitch::boxRect() const {
    const auto &g = props_.geometry;
    const QSizeF box(std::max(g.width(), 48.0), std::max(g.height(), 48.0));
    return QRectF(QPointF(width() - box.width(), height() - box.height()) / 2, box);
}

// Centred in the box, so a track 34.7 high has about 6.6 of touchable space above and below it.
QRectF ConnectionSwitch::trackRect() const {
    const auto &g = props_.geometry;
    const QRectF box = boxRect();
    return QRectF(box.center() - QPointF(g.width(), g.height()) / 2, QSizeF(g.width(), g.height()));
}

QRectF ConnectionSwitch::knobRect() const {
    // Measured from the left edge in every text direction: the knob always travels to the right.
    const auto &g = props_.geometry;
    const QRectF track = trackRect();
    const double offset = knob_.currentValue().toDouble();
    // The track's height is the knob plus two insets, so one inset from the top also centres the
    // knob vertically.
    return QRectF(track.left() + g.inset() + offset, track.top() + g.inset(), g.knob(), g.knob());
}

void ConnectionSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SwitchColors c = colors();
    const QRectF track = trackRect();
    p.setPen(Qt::NoPen);
    // The theme's colours as they are now, except while the tint is changing.
    p.setBrush(track_.state() == QAbstractAnimation::Running ? track_.currentValue().value<QColor>() : c.track);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const QRectF k = knobRect();
    const double d = std::min(k.width(), k.height());
    const QRectF disc(k.center() - QPointF(d, d) / 2, QSizeF(d, d));
    QPainterPath knob;
    knob.addEllipse(disc);
    if (props_.ready && props_.phase == Phase::idle) {
        const double hole = d * kHoleRatio;
        knob.addEllipse(QRectF(disc.center() - QPointF(hole, hole) / 2, QSizeF(hole, hole)));
        // With the odd-even rule the inner ellipse becomes a hole through which the track shows.
        knob.setFillRule(Qt::OddEvenFill);
    }
    p.setBrush(c.knob);
    p.drawPath(knob);

    const UiContext &ui = UiContext::of(this);
    if (highlight_ && props_.toggle && !ui.tv()) {
        // A pen 2 wide, centred 3 outside the box, reaches 4 outside it, exactly kOutlineMargin; a
        // wider pen or offset needs a larger margin or the outline is clipped.
        const QRectF box = boxRect().adjusted(-3, -3, 3, 3);
        const double radius = boxRect().height() / 2 + 3;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ui.palette().accent, 2));
        p.drawRoundedRect(box, radius, radius);
    }
}

bool ConnectionSwitch::activate() {
    if (!props_.toggle) return false;
    // A copy: the action may rebuild this switch with new props.
    auto toggle = props_.toggle;
    toggle();
    return true;
}

void ConnectionSwitch::setHighlight(bool on) {
    if (on == highlight_) return;
    highlight_ = on;
    update();
}

void ConnectionSwitch::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    setHighlight(false);
}

void ConnectionSwitch::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // Releasing outside the widget cancels the press. The whole widget counts as the target,
    // including the outline margin.
    if (rect().contains(event->position().toPoint())) activate();
}

void ConnectionSwitch::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return QWidget::keyPressEvent(event);
    // Accepted before the repeat check, so that a held key is swallowed here and does not reach
    // the parent.
    event->accept();
    if (event->isAutoRepeat() || !props_.toggle) return;
    // Must come before activate: the action may push props without a toggle, which clears the
    // highlight, and setting it afterwards would outline a disabled switch.
    setHighlight(true);
    activate();
}

void ConnectionSwitch::focusInEvent(QFocusEvent *event) {
    const Qt::FocusReason r = event->reason();
    // Other focus reasons, such as the window becoming active again, leave the highlight as it is.
    // Since losing focus cleared it, the outline stays hidden until a key is used.
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason) setHighlight(true);
    if (r == Qt::MouseFocusReason) setHighlight(false);
    QWidget::focusInEvent(event);
}

void ConnectionSwitch::focusOutEvent(QFocusEvent *event) {
    setHighlight(false);
    QWidget::focusOutEvent(event);
}

void ConnectionSwitch::changeEvent(QEvent *event) {
    // Colours are looked up while painting, so a repaint is enough to follow the palette.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace qorv

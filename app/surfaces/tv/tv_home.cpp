/*
 * Shows the television home page as one of three bodies, loading, enrollment or connection, chosen
 * from the controller's state. A change in the controller first selects the body, which a keyed
 * slot obtains from build(), and then pushes fresh values into the connection controls; ticks,
 * resizes and language or palette changes only do the second step. The connection controls are
 * kept as plain pointers that are valid only while surface_ is set, so surface_ guards every
 * access to them. Free functions turn phase, error and statistics into texts without touching any
 * widget.
 */
#include "app/surfaces/tv/tv_home.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

#include "app/connection/controller/home_controller.h"
#include "app/surfaces/tv/tv_onboarding.h"
#include "app/surfaces/tv/tv_surface.h"
#include "app/ui/focus_order.h"
#include "app/ui/ui_context.h"
#include "app/widgets/connection_control_geometry.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/connection_switch.h"
#include "app/widgets/label.h"
#include "app/widgets/presentation.h"
#include "app/widgets/route_mark.h"
#include "app/widgets/traffic_panel.h"
#include "app/widgets/traffic_reveal.h"
#include "app/widgets/tv_focus.h"

namespace qorv {

namespace {

const QString kDash = QStringLiteral("—");

// Both parameters are taken by value, so they live in the coroutine's frame while the action is
// suspended. A reference would dangle once the caller returned.
Task<> tvRunAndRefocus(std::function<Task<>()> action, QPointer<QWidget> opener) {
    // The opener may be destroyed while this waits; the QPointer then reads null and the focus is
    // left alone.
    co_await action();
    // A route that closed gave the focus back itself (or holds it for what its answer does next);
    // the opener takes it only when it rests on no control.
    if (opener && opener->isVisible() && opener->isEnabled() && !focusRestsOnControl(opener)) moveFocus(opener);
}

// Keeps 340 px of the height for everything else and offers the rest to the control, but at least
// 140: a height of 1080 offers 740, and 400 offers 140 instead of 60. Building and refreshing both
// go through here, so they agree on the size for the same height.
ConnectionControlGeometry tvGeometry(int availableHeight) {
    return ConnectionControlGeometry::forBounds(std::max(availableHeight - 340.0, 140.0), 208);
}

}  // namespace

TvConnectionTexts tvConnectionTexts(const L10n &l10n, Phase phase, const std::optional<ControllerMessage> &error,
                                    bool reconnecting, bool connectSlow) {
    // Fields are filled in the order status, action, pending, state key, notice. The notice stays
    // empty in the switch and is settled once after it.
    TvConnectionTexts t;
    switch (phase) {
    case Phase::idle:
        // An error replaces the status and turns the action into a retry only when idle. In the
        // other phases the status follows the phase and the error appears just as the notice.
        if (error) t = {l10n.statusError(), l10n.retry(), false, QStringLiteral("error"), {}};
        else t = {l10n.statusIdle(), l10n.connect(), false, QStringLiteral("idle"), {}};
        break;
    case Phase::connecting:
        if (reconnecting) t = {l10n.statusReconnecting(), l10n.disconnect(), true, QStringLiteral("reconnecting"), {}};
        else t = {l10n.statusConnecting(), l10n.cancel(), true, QStringLiteral("connecting"), {}};
        break;
    case Phase::connected:
        t = {l10n.statusConnected(), l10n.disconnect(), false, QStringLiteral("connected"), {}};
        break;
    case Phase::disconnecting:
        // A reconnect may pass through this phase as well. It reads the same as in the connecting
        // case, so the line does not flicker between two texts.
        if (reconnecting) t = {l10n.statusReconnecting(), l10n.disconnect(), true, QStringLiteral("reconnecting"), {}};
        else t = {l10n.statusDisconnecting(), l10n.disconnect(), false, QStringLiteral("disconnecting"), {}};
        break;
    }
    // An error wins over the slow-connection hint, and with neither the notice has no value.
    if (error) t.notice = messageText(l10n, *error);
    else if (connectSlow) t.notice = l10n.connectSlow();
    return t;
}

QStringList tvSessionSummaryParts(const L10n &l10n, const std::optional<ExitInfo> &exit, const CoreStats &stats,
                                  bool pathFresh, const std::optional<WallTime> &connectedAt, std::int64_t nowMs) {
    // A missing exit, a missing address and an empty address all show the dash.
    QString address = exit && exit->ip && !exit->ip->isEmpty() ? *exit->ip : kDash;
    QString delay = kDash;
    // Measured: a delay, or a check that answered 0 ms.
    if (auto path = stats.selectedPath();
        pathFresh && path && (path->delay > 0 || (path->delay == 0 && path->checkedAt > 0)))
        delay = formatDelay(l10n, path->delay);
    QString elapsed = kDash;
    // The core's own start time is preferred; the controller's connection time stands in when the
    // core reports none.
    std::optional<WallTime> since = stats.startedAt ? stats.startedAt : connectedAt;
    if (since) {
        const std::int64_t ms = nowMs - since->time_since_epoch().count();
        // If the clock was set back, the difference can be negative. A start at 8000 with now at
        // 5000 gives -3000, shown as zero elapsed time.
        elapsed = formatElapsed(std::chrono::milliseconds(std::max<std::int64_t>(0, ms)));
    }
    // The list has three entries in this order whatever is known, with dashes filling the gaps, so
    // positions stay stable.
    return {address, delay, elapsed};
}

QString tvSessionSummary(const L10n &l10n, const std::optional<ExitInfo> &exit, const CoreStats &stats,
                         bool pathFresh, const std::optional<WallTime> &connectedAt, std::int64_t nowMs) {
    return tvSessionSummaryParts(l10n, exit, stats, pathFresh, connectedAt, nowMs).join(QStringLiteral(" · "));
}

TvHome::TvHome(HomeController *controller, TvHomeActions actions, QWidget *parent)
    : QWidget(parent), controller_(controller), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("tv-home-page"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    slot_ = new KeyedSlot<QString>([this](const QString &mode) { return build(mode); }, this);
    fill->addWidget(slot_);
    // Without a controller nothing is connected and refresh settles on the loading body.
    if (controller_) {
        connect(controller_, &HomeController::changed, this, &TvHome::refresh);
        // Ticks change only values such as the elapsed time, so they skip the choice of body.
        connect(controller_, &HomeController::tickChanged, this, &TvHome::refreshConnection);
    }
    refresh();
}

TvHome::~TvHome() = default;

QString TvHome::mode() const { return slot_->key().value_or(QString()); }
QWidget *TvHome::body() const { return slot_->child(); }

void TvHome::refresh() {
    // Loading is the fallback until the controller has loaded. Choosing earlier could show
    // enrollment to someone whose link is merely not read yet.
    QString mode = QStringLiteral("loading");
    if (controller_ && controller_->isLoaded())
        mode = controller_->storedLink() ? QStringLiteral("connection") : QStringLiteral("enrollment");
    // The key is set before refreshConnection, which relies on the pointers that build() leaves
    // behind.
    slot_->setKey(mode);
    refreshConnection();
}

QWidget *TvHome::build(const QString &mode) {
    // Cleared before any body is made. The other control pointers keep their old values, so a null
    // surface_ is what stops refreshConnection from using controls of an earlier body.
    surface_ = nullptr;
    if (mode == QLatin1String("enrollment")) {
        // Each action gives the focus back to the control that ran it once its panel closed.
        auto runner = [](const std::function<Task<>()> &action, const char *what) {
            // The action is copied into the callback because the view may call it long after
            // build() has returned. The text pointer can be kept as it is, since the callers pass
            // string literals.
            return [action, what] {
                // The focused widget is read when the action runs, not when the view is built, so
                // it is the control that was just pressed. An empty action does nothing.
                if (action) spawn(tvRunAndRefocus(action, QApplication::focusWidget()), what);
            };
        };
        // The view's callback holds a guarded pointer, so a submit after the controller is gone is
        // dropped.
        QPointer<HomeController> controller = controller_;
        return new TvOnboardingView({.onSubmit = [controller](QString link) {
                                         if (controller) controller->importLink(std::move(link));
                                     },
                                     .onSettings = runner(actions_.openSettings, "tv settings"),
                                     .onPaste = runner(actions_.paste, "tv paste"),
                                     .onManual = runner(actions_.enterManually, "tv manual entry"),
                                     .onNoAccess = runner(actions_.openNoAccess, "tv no access"),
                                     .pairing = actions_.pairing},
                                    slot_);
    }
    if (mode == QLatin1String("connection")) return buildConnection();
    auto *box = new QWidget(slot_);
    auto *centre = new QVBoxLayout(box);
    auto *mark = new RouteMark(box);
    mark->setObjectName(QStringLiteral("client-loading"));
    mark->setProps({.phase = Phase::idle, .size = 72});
    mark->setAccessibleName(QStringLiteral("QORV"));
    centre->addWidget(mark, 0, Qt::AlignCenter);
    return box;
}

QWidget *TvHome::buildConnection() {
    const ConnectionControlGeometry geometry = tvGeometry(height());
    // The surface supplies the focus node and key handler and places the returned column. Running
    // this sets mark_, switch_, toggleFrame_, status_ and notice_, which must have happened before
    // refreshConnection finds surface_ set. The geometry is captured by value because the local
    // ends with this method.
    auto toggle = [this, geometry](const QString &focusNode, TvKeyHandler keys) -> QWidget * {
        auto *column = new QWidget(slot_);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        mark_ = new RouteMark(column);
        mark_->setObjectName(QStringLiteral("connection-mark"));
        layout->addWidget(mark_, 0, Qt::AlignHCenter);
        layout->addSpacing(int(std::lround(geometry.markToTrackGap())));
        switch_ = new ConnectionSwitch(column);
        switch_->setObjectName(QStringLiteral("connect-toggle"));
        toggleFrame_ = new TvFocusFrame(switch_, {.focusNode = focusNode,
                                                  .autofocus = true,
                                                  .followFocusedDescendant = false,
                                                  .scaleOnFocus = false,
                                                  .ringRadius = geometry.height(),
                                                  .onKey = std::move(keys)},
                                        column);
        toggleFrame_->setObjectName(QStringLiteral("tv-main-focus"));
        layout->addWidget(toggleFrame_, 0, Qt::AlignHCenter);
        layout->addSpacing(12);
        status_ = new ConnectionStatusLine(column);
        layout->addWidget(status_, 0, Qt::AlignHCenter);
        notice_ = new Label(Label::Props{.tone = Tone::muted, .pixelSize = 18, .alignment = Qt::AlignCenter}, column);
        notice_->setObjectName(QStringLiteral("tv-connection-notice"));
        notice_->setMinimumWidth(480);
        layout->addSpacing(6);
        layout->addWidget(notice_, 0, Qt::AlignHCenter);
        return column;
    };
    // Built in place: the controls read the UI context as they are made.
    speed_ = new SpeedPanel(slot_);
    reveal_ = new TrafficReveal(speed_, false, slot_);
    reveal_->setObjectName(QStringLiteral("tv-side-panel"));
    auto *surface = new TvHomeSurface({.toggleBuilder = toggle,
                                       .onDetails = actions_.openDetails,
                                       .onSettings = actions_.openSettings},
                                      reveal_, slot_);
    // Assigned only after the surface is constructed, so a refresh arriving during construction
    // returns early.
    surface_ = surface;
    return surface;
}

void TvHome::refreshConnection() {
    // Also the normal way out on the loading and enrollment bodies, since resize and language
    // events arrive there too.
    if (!surface_ || !controller_) return;
    const UiContext &ui = UiContext::of(this);
    const L10n &l10n = ui.l10n();
    const Palette &pal = ui.palette();
    HomeController &c = *controller_;
    const Phase phase = c.currentPhase();
    const auto &error = c.currentError();
    const bool connected = phase == Phase::connected;
    const TvConnectionTexts t = tvConnectionTexts(l10n, phase, error, c.isReconnecting(), c.isConnectSlow());
    // Computed again from the current height on each call, which is how a resize reaches the mark
    // and the switch.
    const ConnectionControlGeometry geometry = tvGeometry(height());

    mark_->setProps({.phase = phase, .size = geometry.size});
    mark_->setFixedSize(int(geometry.size), int(geometry.size));
    // Locked only during a real disconnect. While reconnecting, the disconnecting phase still
    // offers its action, so the user can stop the attempt.
    const bool enabled = !(phase == Phase::disconnecting && !c.isReconnecting());
    QPointer<HomeController> controller = controller_;
    // Stays empty while locked. The same function goes to the switch and to the focus frame, so
    // pointer and remote control gain and lose the action together.
    std::function<void()> toggle;
    if (enabled) toggle = [controller] {
        if (controller) controller->toggle();
    };
    switch_->setProps({.geometry = geometry,
                       .phase = phase,
                       .ready = phase == Phase::idle && !error,
                       .accessibleLabel = switchAccessibleLabel(l10n, t.status, t.action),
                       .toggle = toggle});
    toggleFrame_->setOnActivate(toggle);
    ConnectionStatusLine::Props status;
    status.text = t.status;
    status.idleText = l10n.statusIdle();
    status.pending = t.pending;
    // The colour follows the error in any phase, even where the status text itself does not
    // mention it.
    status.style = {.pixelSize = 32, .weight = 600, .lineHeight = 1.25, .color = error ? pal.danger : pal.text};
    // Covers the six state keys that tvConnectionTexts can return; a new key there needs an entry
    // here.
    status.textsByKey = {{QStringLiteral("idle"), l10n.statusIdle()},
                         {QStringLiteral("connecting"), l10n.statusConnecting()},
                         {QStringLiteral("connected"), l10n.statusConnected()},
                         {QStringLiteral("reconnecting"), l10n.statusReconnecting()},
                         {QStringLiteral("disconnecting"), l10n.statusDisconnecting()},
                         {QStringLiteral("error"), l10n.statusError()}};
    status.statusKey = t.stateKey;
    status_->setProps(status);
    notice_->setVisible(t.notice.has_value());
    notice_->setText(t.notice.value_or(QString()));

    const CoreStats &stats = c.currentStats();
    const SpeedHistory &history = c.currentSpeedHistory();
    SpeedPanel::Props speed;
    speed.stats = stats;
    speed.downloadHistory = history.down;
    speed.uploadHistory = history.up;
    speed.sampleCount = c.currentSampleCount();
    // The traffic flag needs the connected phase too, so statistics left from an ended session do
    // not count as live.
    speed.traffic = connected && stats.traffic;
    // At a width of 1280 this gives (1152 - 48) / 2 = 552 px for each reading. The bar width below
    // follows the mark instead: a size of 160 gives 9.5.
    speed.readingWidth = (width() * 0.9 - 48) / 2;
    speed.barWidth = geometry.size * 1.9 / 32;
    speed.chartHeight = 132;
    speed.chartMargin = 8;
    speed.balanced = true;
    speed_->setProps(speed);
    reveal_->setShown(connected);

    surface_->setConnected(connected);
    if (connected) {
        // Each part isolated, so an address, a delay in Arabic words and a time keep their order
        // in either direction.
        QStringList parts = tvSessionSummaryParts(l10n, c.currentExit(), stats, c.isPathFresh(), c.currentConnectedAt(),
                                                  ui.clock().nowMs());
        // U+2068 opens an isolate that takes its direction from its own first strong character,
        // and U+2069 closes it. The separators are joined afterwards and stay outside the
        // isolates.
        for (QString &part : parts) part = QChar(0x2068) + part + QChar(0x2069);
        surface_->setSummary(parts.join(QStringLiteral(" · ")));
    } else {
        // Leaving the connected phase removes the summary, so no address or time of the last
        // session remains on screen.
        surface_->setSummary(std::nullopt);
    }
}

void TvHome::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The control's size comes from the height and the reading width from the width, so both are
    // pushed again after a resize.
    refreshConnection();
}

void TvHome::changeEvent(QEvent *event) {
    // Texts and colours were handed to the controls as finished values, so a new language or
    // palette needs them sent again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refreshConnection();
    QWidget::changeEvent(event);
}

}  // namespace qorv

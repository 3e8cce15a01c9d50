/*
 * Shows one of four screens (update gate, loading, enrollment, connection) in a keyed slot and
 * keeps it in step with a HomeController. The constructor assembles the controller's collaborators
 * from small adapters over Qt, lets the caller adjust them, and only then creates the controller.
 * From there, changes in the controller, the update watcher or the navigator arrive at refresh(),
 * which picks the screen's key, lets the slot build through buildScreen(), and pushes fresh props
 * into the widgets. User actions travel the other way, through guarded callbacks into the
 * controller. Palette, locale and motion changes take shorter paths to the background colours, the
 * texts and the tray.
 */
#include "app/home/home_page.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "app/connection/controller/controller_deps.h"
#include "app/connection/controller/home_controller.h"
#include "app/home/app_links.h"
#include "app/home/app_update_watch.h"
#include "app/home/home_dialogs.h"
#include "app/screens/no_access.h"
#include "app/screens/report_sheet.h"
#include "app/screens/requests_page.h"
#include "app/support/support_stores.h"
#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_surface.h"
#include "app/surfaces/desktop_widgets.h"
#include "app/ui/app_lifecycle.h"
#include "app/ui/focus_order.h"
#include "app/ui/navigator.h"
#include "app/ui/theme_choice.h"
#include "app/ui/ui_context.h"
#include "app/updates/update_watch.h"
#include "app/widgets/buttons.h"
#include "app/widgets/connection_control_geometry.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/connection_switch.h"
#include "app/widgets/label.h"
#include "app/widgets/presentation.h"
#include "app/widgets/route_mark.h"
#include "app/widgets/route_mark_geometry.h"
#include "app/widgets/traffic_panel.h"

namespace qorv {

namespace {

// ---- the controller's collaborators over the view layer

class StreamLinks final : public LinkSource {
public:
    explicit StreamLinks(AppLinkStream *stream) : stream_(stream) {}
    // The listener's life is tied to a bare context object that the returned handle deletes. The
    // second callback is dropped: this source never calls it.
    ListenHandle listen(std::function<void(QUrl)> onLink, std::function<void()>) override {
        // A stream that is null or already destroyed gives an empty handle, so callers need no
        // check of their own.
        if (!stream_) return {};
        auto *context = new QObject;
        stream_->listen(context, std::move(onLink));
        return ListenHandle([context] { delete context; });
    }

private:
    QPointer<AppLinkStream> stream_;
};

// Translates the view layer's lifecycle phases into the controller's states, so the controller
// does not depend on the widget side's enum.
class ViewLifecycle final : public LifecycleSource {
public:
    explicit ViewLifecycle(AppLifecycle *source) : source_(source) {}
    std::optional<AppLifecycleState> state() const override {
        // No source and a source that does not know its phase yet look the same to the controller:
        // no state.
        if (!source_ || !source_->state()) return std::nullopt;
        return map(*source_->state());
    }
    ListenHandle listen(std::function<void(AppLifecycleState)> onChange) override {
        if (!source_) return {};
        auto *context = new QObject;
        // The context is the receiver of the connection, so deleting it through the handle
        // disconnects the callback. If the source dies first, Qt drops the connection and the
        // handle still frees the context.
        QObject::connect(source_, &AppLifecycle::stateChanged, context,
                         [onChange = std::move(onChange)](LifecyclePhase p) { onChange(map(p)); });
        return ListenHandle([context] { delete context; });
    }

private:
    static AppLifecycleState map(LifecyclePhase p) {
        switch (p) {
        case LifecyclePhase::resumed: return AppLifecycleState::resumed;
        case LifecyclePhase::inactive: return AppLifecycleState::inactive;
        case LifecyclePhase::hidden: return AppLifecycleState::hidden;
        case LifecyclePhase::paused: return AppLifecycleState::paused;
        case LifecyclePhase::detached: return AppLifecycleState::detached;
        }
        // Reached only by a value outside the enum; the cases above return for each listed phase.
        return AppLifecycleState::inactive;
    }
    QPointer<AppLifecycle> source_;
};

// The system clipboard's text (none when it holds none).
class SystemClipboard final : public ClipboardReader {
public:
    Task<std::optional<QString>> readText() override {
        // The clipboard belongs to the GUI application. Under a plain QCoreApplication, or with no
        // application at all, the cast gives null and the answer is none.
        QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                    ? QGuiApplication::clipboard()
                                    : nullptr;
        const QString text = clipboard ? clipboard->text() : QString();
        // An empty text counts as no text, so the caller never receives an empty string.
        if (text.isEmpty()) co_return std::nullopt;
        co_return std::optional<QString>(text);
    }
};

constexpr double kMarkSize = 112;
// Screen names, which are also the stem of the slot keys. refresh() may add ":number" behind or
// "tv-" in front and buildScreen() strips both again, so a name must contain no colon and must not
// begin with "tv-".
const QString kGate = QStringLiteral("update-gate");
const QString kLoading = QStringLiteral("loading");
const QString kEnrollment = QStringLiteral("enrollment");
const QString kConnection = QStringLiteral("connection");

// A named widget with a vertical layout and no margins or spacing. Callers rely on the layout
// being there and on its being a QVBoxLayout.
QWidget *column(QWidget *parent, const QString &name) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

// The plain gate: the offer's version and the install action, "Not now" unless it is a security
// update, over the header with the settings button.
QWidget *plainGate(const UpdateGateContext &context, QWidget *parent) {
    auto *surface = new DesktopPageSurface(parent);
    surface->setObjectName(QStringLiteral("update-gate"));
    auto *page = column(surface, QStringLiteral("update-gate-page"));
    const L10n &l10n = UiContext::of(parent).l10n();
    auto *header = new DesktopHeader({.onSettings = context.openSettings, .updateWatch = &context.watch}, page);
    auto *body = new QWidget(page);
    auto *box = new QVBoxLayout(body);
    box->setContentsMargins(20, 16, 20, 20);
    box->setSpacing(8);
    // The offer can be absent when the gate is built; the wording then takes an empty version and
    // the gate counts as an ordinary one.
    const std::optional<UpdateOffer> &offer = context.watch.view().offer;
    box->addWidget(new Label({.text = l10n.updateRequired(), .pixelSize = 17, .weight = 600,
                              .alignment = Qt::AlignHCenter | Qt::AlignTop},
                             body));
    box->addWidget(new Label({.text = offer && offer->security ? l10n.updateSecurity()
                                                               : l10n.updateRequiredBody(offer ? offer->version : QString()),
                              .tone = Tone::muted, .pixelSize = 13, .lineHeight = 1.35,
                              .alignment = Qt::AlignHCenter | Qt::AlignTop},
                             body));
    box->addSpacing(8);
    // The buttons hold the watcher weakly, so a click after it has gone does nothing.
    QPointer<UpdateWatch> watch(&context.watch);
    auto *install = new FilledButton({.label = l10n.updateNow(), .pixelSize = 14, .weight = 600, .height = 34, .radius = 8},
                                     body);
    install->setObjectName(QStringLiteral("update-install"));
    QObject::connect(install, &QAbstractButton::clicked, install, [watch] {
        // beginInstall() returns a task, which is spawned because a click handler cannot await it.
        if (watch) spawn(watch->beginInstall(), "update install");
    });
    box->addWidget(install);
    // Only a security offer withholds the dismiss button; a missing offer keeps it.
    if (!offer || !offer->security) {
        auto *later = new TextButton({.label = l10n.updateNotNow(), .pixelSize = 13, .height = 32}, body);
        later->setObjectName(QStringLiteral("update-dismiss"));
        QObject::connect(later, &QAbstractButton::clicked, later, [watch] {
            if (watch) watch->dismissGate();
        });
        box->addWidget(later);
    }
    page->layout()->addWidget(header);
    page->layout()->addWidget(body);
    surface->setPage(page);
    // activeChanged fires only on a change, and refresh() emits it before the slot builds the
    // gate. The present state therefore has to be read once here, or the surface would miss it.
    surface->setActive(context.page.pageActive());
    QObject::connect(&context.page, &QorvHomePage::activeChanged, surface, &DesktopPageSurface::setActive);
    return surface;
}

}  // namespace

QorvHomePage::QorvHomePage(Props props, QWidget *parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("home-page"));
    // The page's own provider: animations below run only while the app is in the foreground and
    // no panel covers the page.
    ui_ = new UiContext(this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    // The slot asks buildScreen() for the widget that belongs to a key; refresh() is where the key
    // is set.
    body_ = new KeyedSlot<QString>([this](const QString &key) { return buildScreen(key); }, this);
    fill->addWidget(body_);

    // The animation runs a plain 0 to 1 mixing factor; the colours come from interpolating between
    // ambientFrom_ and ambientTo_. Each step stores the result in ambientShown_, so an interrupted
    // change can go on from what is on the screen.
    ambientAnimation_.setStartValue(0.0);
    ambientAnimation_.setEndValue(1.0);
    ambientAnimation_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&ambientAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        ambientShown_ = lerpAmbient(ambientFrom_, ambientTo_, v.toDouble());
        update();
    });

    HomeControllerDeps deps;
    deps.links = std::make_shared<StreamLinks>(props_.links);
    deps.lifecycle = std::make_shared<ViewLifecycle>(props_.lifecycle ? props_.lifecycle : &AppLifecycle::instance());
    auto dialogs = std::make_shared<PageDialogs>(this);
    // The concrete pointer is kept besides the one in deps: requestsBoxHeight() needs PageDialogs
    // itself, even when adjustDeps puts other dialogs into deps.
    dialogs_ = dialogs;
    deps.dialogs = dialogs;
    deps.bridge = std::make_shared<DesktopWindowBridge>();
    deps.clipboard = std::make_shared<SystemClipboard>();
    if (props_.updateWatch) deps.updates = props_.updateWatch->gate();
    // Runs after the defaults are in place and before support and the controller are made, so the
    // hook can replace any collaborator and what follows is built from its choice.
    if (props_.adjustDeps) props_.adjustDeps(deps);
    std::shared_ptr<SupportStores> stores;
    // Stores made here are shared by the controller and the dialogs. Support supplied by the hook
    // reaches the dialogs only if it really is a SupportStores; otherwise the cast gives null and
    // the dialogs run without it.
    if (!deps.support) deps.support = stores = supportStoresFor(deps);
    else stores = std::dynamic_pointer_cast<SupportStores>(deps.support);
    // The callbacks installed here look controller_ up when they run, which is why they can be
    // wired before it exists.
    wireDialogs(*dialogs, std::move(stores));
    // deps is moved away here, so nothing below may read it.
    controller_ = new HomeController(std::move(deps), this);
    connect(controller_, &HomeController::changed, this, &QorvHomePage::refresh);
    if (UpdateWatch *watch = updateWatch()) connect(watch, &UpdateWatch::changed, this, &QorvHomePage::refresh);
    connect(ui_, &UiContext::paletteChanged, this, &QorvHomePage::pushAmbient);
    connect(ui_, &UiContext::localeChanged, this, &QorvHomePage::retranslate);
    // The tray map holds the look besides the connection.
    connect(ui_, &UiContext::paletteChanged, this, &QorvHomePage::syncTray);
    connect(ui_, &UiContext::localeChanged, this, &QorvHomePage::syncTray);
    connect(ui_, &UiContext::motionChanged, this, &QorvHomePage::syncTray);
    if (props_.themeChoice) connect(props_.themeChoice, &ThemeChoice::changed, this, &QorvHomePage::syncTray);
    // Started only after the signals are connected, so a change announced during initState() is
    // not lost. The explicit refresh() then builds the first screen even if nothing was announced.
    controller_->initState();
    refresh();
}

QorvHomePage::~QorvHomePage() {
    // The controller is a child object, which Qt deletes in the base destructor, after this
    // class's own members are gone. Disposing it here happens while those members still exist.
    if (controller_) controller_->dispose();
}

UpdateWatch *QorvHomePage::updateWatch() const { return props_.updateWatch ? props_.updateWatch->watch() : nullptr; }

// Goes by the controller's panel flag and drives the animations' foreground state and
// activeChanged. pageShowing() asks the navigator instead and drives the enrollment and connection
// surfaces. Both answer true when there is nobody to ask.
bool QorvHomePage::pageActive() const { return !controller_ || !controller_->isPanelOpen(); }

bool QorvHomePage::pageShowing() const {
    const Navigator *nav = Navigator::of(this);
    return !nav || nav->showsOnTop(this);
}

bool QorvHomePage::event(QEvent *event) {
    // A new parent can place the page under another navigator, so the watched one is looked up
    // again.
    if (event->type() == QEvent::ParentChange) watchNavigator();
    return QWidget::event(event);
}

void QorvHomePage::watchNavigator() {
    Navigator *nav = Navigator::of(this);
    // refresh() comes through here each time; without this return every call would add another
    // routesChanged connection, and each route change would refresh the page several times over.
    if (nav == watchedNavigator_) return;
    // Cuts every connection from the old navigator to this page, so its route changes no longer
    // cause a refresh.
    if (watchedNavigator_) disconnect(watchedNavigator_, nullptr, this, nullptr);
    watchedNavigator_ = nav;
    if (nav) connect(nav, &Navigator::routesChanged, this, &QorvHomePage::refresh);
}

int QorvHomePage::requestsBoxHeight() const { return PageDialogs::requestsBoxHeight(dialogs_->workArea()); }

void QorvHomePage::syncTray() {
    // One pending frame serves all requests. A theme change that raises the palette signal, the
    // choice's signal and a refresh within one frame leads to a single sync.
    if (!controller_ || trayFramePending_) return;
    trayFramePending_ = true;
    // Read after the frame, so several builds in one frame give one map, the newest.
    DesktopWindowBridge::afterFrame(this, [this] {
        // Cleared before the controller check, so that returning early does not block later
        // requests.
        trayFramePending_ = false;
        if (!controller_) return;
        const UiContext &ui = UiContext::of(this);
        HomeController::TrayLook look;
        // appearance is the chosen mode, dark the brightness in effect: with the system mode on a
        // dark desktop the look carries the system mode's name and dark = true. No theme choice
        // counts as the system mode.
        look.appearance = themeModeName(props_.themeChoice ? props_.themeChoice->mode() : ThemeMode::system);
        look.dark = ui.brightness() == Brightness::dark;
        look.reducedMotion = ui.reduceMotion();
        look.rtl = ui.layoutDirection() == Qt::RightToLeft;
        controller_->syncDesktopTray(ui.l10n(), look);
    });
}

QString QorvHomePage::screen() const {
    if (!controller_) return kLoading;
    // The gate comes before loading, so it can show while the stored link is still being read. It
    // needs an offer as well as the flag, because refresh() reads the offer's build number for
    // this screen.
    if (UpdateWatch *watch = updateWatch(); watch && watch->view().showGate && watch->view().offer) return kGate;
    if (!controller_->isLoaded()) return kLoading;
    return controller_->storedLink() ? kConnection : kEnrollment;
}

std::optional<QString> QorvHomePage::errorWords() const {
    if (!controller_ || !controller_->currentError()) return std::nullopt;
    return messageText(UiContext::of(this).l10n(), *controller_->currentError());
}

HomeStatus QorvHomePage::status() const {
    const L10n &l10n = UiContext::of(this).l10n();
    if (!controller_) return homeStatus(l10n, Phase::idle, std::nullopt, false, false);
    return homeStatus(l10n, controller_->currentPhase(), errorWords(), controller_->isReconnecting(),
                      controller_->isConnectSlow());
}

void QorvHomePage::refresh() {
    if (!controller_) return;
    watchNavigator();
    const bool active = pageActive();
    // Animations need both: the app in the foreground and no panel over the page. Either one
    // missing stops them.
    ui_->setForeground(controller_->isForeground() && active);
    // Emitted only on a real change, and before the key is set, so a screen built further down
    // reads the state for itself.
    if (active != lastActive_) {
        lastActive_ = active;
        emit activeChanged(active);
    }
    // Typical keys are "loading", "enrollment", "update-gate:42" and "connection:7". The number is
    // what makes the slot build anew when the screen's name stays the same.
    QString key = screen();
    if (key == kGate) {
        // A new offer builds the gate again; the gate follows the watcher's other changes itself.
        key += QLatin1Char(':') + QString::number(updateWatch()->view().offer->build);
    }
    if (key == kConnection) {
        // A new link identity: the four stateful views start fresh.
        key += QLatin1Char(':') + QString::number(controller_->currentViewKeys().mark);
    }
    // The prefix goes on after the number, giving "tv-connection:7". Enrollment is compared whole
    // while connection, which carries its number by now, is compared by its start. The gate and
    // the loading screen are the same on a television.
    if (UiContext::of(this).tv() && props_.tvHome && (key == kEnrollment || key.startsWith(kConnection)))
        key = QStringLiteral("tv-") + key;
    // Must come before the pushes below: they fill the widgets that this call may just have built.
    body_->setKey(key);
    pushAmbient();
    pushConnection();
    if (enrollment_) enrollment_->setActive(pageShowing());
    syncTray();
    // Sent on every refresh, also when the key stayed the same, so listeners cannot take it as
    // proof of a new screen.
    emit screenChanged();
}

QWidget *QorvHomePage::buildScreen(const QString &key) {
    QWidget *screen = nullptr;
    // Drops the number: "connection:7" gives "connection", and a key without a colon comes through
    // whole.
    const QString mode = key.section(QLatin1Char(':'), 0, 0);
    if (mode.startsWith(QLatin1String("tv-"))) {
        const QString tvMode = mode.mid(3);
        // tvHome is called without a check because refresh() adds the prefix only when it is set.
        // For "tv-connection:7" it receives "connection", and the widget is named
        // "home-connection", like the desktop's.
        screen = props_.tvHome(*this, tvMode, body_);
        if (screen) screen->setObjectName(QStringLiteral("home-") + tvMode);
        return screen;
    }
    if (mode == kGate) screen = buildGate(body_);
    else if (mode == kLoading) screen = buildLoading(body_);
    else if (mode == kEnrollment) screen = buildEnrollment(body_);
    else screen = buildConnection(body_);
    return screen;
}

QWidget *QorvHomePage::buildGate(QWidget *parent) {
    // The watcher can be dereferenced here because screen() names the gate only when there is one.
    UpdateGateContext context{*updateWatch(), [c = QPointer(controller_)] {
                                  if (c) c->openSettings();
                              },
                              *this};
    auto *holder = column(parent, QStringLiteral("home-update-gate"));
    QWidget *gate = props_.updateGate ? props_.updateGate(context, holder) : plainGate(context, holder);
    // A custom gate may decline by returning null; the slot then still gets a valid, empty holder.
    if (gate) holder->layout()->addWidget(gate);
    return holder;
}

QWidget *QorvHomePage::buildLoading(QWidget *parent) {
    auto *page = column(parent, QStringLiteral("home-loading"));
    auto *mark = new RouteMark(page);
    mark->setProps({.phase = Phase::idle, .size = 72});
    mark->setObjectName(QStringLiteral("client-loading"));
    mark->setAccessibleName(QStringLiteral("QORV"));
    // The cast holds because column() always installs a QVBoxLayout. The equal stretches above and
    // below keep the mark in the middle.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    layout->addStretch(1);
    layout->addWidget(mark, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

QWidget *QorvHomePage::buildEnrollment(QWidget *parent) {
    auto *holder = column(parent, QStringLiteral("home-enrollment"));
    auto *surface = new DesktopPageSurface(holder);
    surface->setObjectName(QStringLiteral("desktop-enrollment"));
    surface->setColor(std::nullopt);
    auto *page = column(surface, QStringLiteral("desktop-enrollment-page"));
    // The callbacks hold the controller weakly, so a press that comes after it has gone is
    // ignored.
    QPointer<HomeController> c = controller_;
    enrollmentHeader_ = new DesktopHeader({.onSettings = [c] {
                                               if (c) c->openSettings();
                                           },
                                           .updateWatch = updateWatch()},
                                          page);
    auto *view = new DesktopOnboardingView({.onPaste = [c] {
                                                if (c) c->paste();
                                            },
                                            .onManual = [c] {
                                                if (c) c->enterManually();
                                            },
                                            .onNoAccess = [this] { openNoAccess(); }},
                                           page);
    page->layout()->addWidget(enrollmentHeader_);
    page->layout()->addWidget(view);
    surface->setPage(page);
    // Only the starting value; later changes are pushed by refresh() through enrollment_.
    surface->setActive(pageShowing());
    enrollment_ = surface;
    holder->layout()->addWidget(surface);
    return holder;
}

QWidget *QorvHomePage::buildConnection(QWidget *parent) {
    auto *holder = column(parent, QStringLiteral("home-connection"));
    // All four view keys are recorded on their widgets as "viewKey" properties, but only the
    // mark's is part of the slot key. A change in that one is what builds these widgets again.
    const HomeViewKeys keys = controller_->currentViewKeys();
    QPointer<HomeController> c = controller_;
    header_ = new DesktopHeader({.onSettings = [c] {
                                     if (c) c->openSettings();
                                 },
                                 .updateWatch = updateWatch()},
                                holder);
    // Made inside the tree (they read the UI context); the surface and the column take them over.
    mark_ = new RouteMark(holder);
    mark_->setProperty("viewKey", QVariant::fromValue<qulonglong>(keys.mark));
    switch_ = new ConnectionSwitch(holder);
    switch_->setObjectName(QStringLiteral("connect-toggle"));
    markFirstFocus(switch_);  // the page's main control, ahead of the header's Settings
    switch_->setProperty("viewKey", QVariant::fromValue<qulonglong>(keys.connectionSwitch));
    statusLine_ = new ConnectionStatusLine(holder);
    statusLine_->setObjectName(QStringLiteral("status"));
    statusLine_->setProperty("viewKey", QVariant::fromValue<qulonglong>(keys.statusLine));
    notice_ = new ConnectionNotice(statusLine_, holder);
    // 24 px above the status, all in a slot of a fixed height that carries the notice as tooltip.
    noticeSlot_ = new QWidget(holder);
    noticeSlot_->setObjectName(QStringLiteral("connection-notice-slot"));
    auto *slotLayout = new QVBoxLayout(noticeSlot_);
    slotLayout->setContentsMargins(0, 24, 0, 0);
    slotLayout->setSpacing(0);
    slotLayout->addWidget(notice_);
    auto *controls = new DesktopConnectionControls(kMarkSize, mark_, switch_, noticeSlot_, holder);
    traffic_ = new SpeedPanel(holder);
    traffic_->setProperty("viewKey", QVariant::fromValue<qulonglong>(keys.trafficPanel));
    auto *footer = new QWidget(holder);
    footer->setObjectName(QStringLiteral("desktop-footer"));
    footer->setFixedHeight(32);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    auto *details = new TextButton({.label = UiContext::of(parent).l10n().detailsShow(), .pixelSize = 13, .height = 32,
                                    .minWidth = 0},
                                   footer);
    details->setObjectName(QStringLiteral("details-toggle"));
    connect(details, &QAbstractButton::clicked, this, [this] { openDetails(); });
    footerLayout->addWidget(details, 0, Qt::AlignCenter);
    // Assigned after the header, mark, switch, status line, notice and traffic panel, which lets
    // pushConnection() take a set surface_ as the sign that they all exist.
    surface_ = new DesktopSurface({.expanded = controller_->currentPhase() == Phase::connected, .active = pageShowing()},
                                  controls, traffic_, footer, header_, holder);
    holder->layout()->addWidget(surface_);
    // The switch can be pressed (so it takes the page's first focus) before the slot shows it.
    pushConnection();
    return holder;
}

void QorvHomePage::pushConnection() {
    // On the other desktop screens there may be no surface to fill, and the call from
    // buildConnection() relies on surface_ being set by then.
    if (!surface_ || !controller_) return;
    const UiContext &ui = UiContext::of(this);
    const L10n &l10n = ui.l10n();
    const Palette &pal = ui.palette();
    const HomeStatus s = status();
    const Phase phase = controller_->currentPhase();

    // An error wins over being connected; in any other state the header has no dot.
    std::optional<QColor> dot;
    if (s.error) dot = pal.danger;
    else if (s.connected) dot = pal.success;
    // setProps() takes a whole new set, so the settings action is copied from the present one;
    // leaving it out would take it away from the header.
    header_->setProps({.onSettings = header_->props().onSettings, .dotColor = dot, .updateWatch = updateWatch()});

    mark_->setProps({.phase = phase, .size = kMarkSize});

    ConnectionSwitch::Props sp;
    sp.geometry = ConnectionControlGeometry{kMarkSize};
    sp.phase = phase;
    sp.ready = s.idleReady;
    sp.accessibleLabel = s.switchLabel;
    // With no toggle set the switch has nothing to call, which is how a disabled state is
    // expressed here.
    if (s.switchEnabled) {
        QPointer<HomeController> c = controller_;
        sp.toggle = [c] {
            if (c) c->toggle();
        };
    }
    switch_->setProps(std::move(sp));

    ConnectionStatusLine::Props lp;
    lp.text = s.statusText;
    lp.idleText = l10n.statusIdle();
    lp.pending = s.pending;
    lp.textsByKey = statusTextsByKey(l10n);
    lp.statusKey = s.stateKey;
    lp.style = {.pixelSize = 16, .weight = 500, .lineHeight = 1.25, .color = s.error ? pal.danger : pal.muted};
    statusLine_->setProps(std::move(lp));
    // On the desktop the error or the slow notice shows only as the tooltip of the line.
    notice_->setProps({.notice = std::nullopt, .error = s.error});
    // Qt tooltips may read text as rich text, so the notice is escaped to keep its characters from
    // being taken as markup. No notice gives an empty tooltip.
    noticeSlot_->setToolTip(s.notice.value_or(QString()).toHtmlEscaped());
    // The slot grows with the text scale, not with the notice, so the controls do not shift when a
    // notice comes or goes. The height is rounded to whole pixels.
    noticeSlot_->setFixedHeight(int(std::lround(noticeSlotHeight(ui.textScale()))));

    const CoreStats &stats = controller_->currentStats();
    const SpeedHistory &history = controller_->currentSpeedHistory();
    SpeedPanel::Props tp;
    tp.stats = stats;
    tp.downloadHistory = history.down;
    tp.uploadHistory = history.up;
    tp.sampleCount = controller_->currentSampleCount();
    // The core's traffic reading counts only while the status says connected, so figures left from
    // an earlier connection are not shown as live traffic.
    tp.traffic = s.connected && stats.traffic;
    // Before the first layout the width can be 0, and the maximum is used instead. Otherwise the
    // width is capped at the maximum and loses 40: a page 360 wide, if under the cap, gives 320.
    tp.readingWidth = std::min(width() > 0 ? width() : DesktopContent::kMaxWidth, DesktopContent::kMaxWidth) - 40;
    // With the mark at 112 this is 112 × 1.9 / 32 = 6.65, so the bars scale with the mark.
    tp.barWidth = kMarkSize * 1.9 / 32;
    tp.chartHeight = 78;
    tp.chartMargin = 4;
    tp.balanced = false;
    traffic_->setProps(std::move(tp));

    surface_->setProps({.expanded = s.connected, .active = pageShowing()});
}

void QorvHomePage::pushAmbient() {
    const UiContext &ui = UiContext::of(this);
    const bool error = controller_ && controller_->currentError().has_value();
    const Phase phase = controller_ ? controller_->currentPhase() : Phase::idle;
    const AmbientColors target = ambientColors(ui.palette(), ui.brightness(), phase, error);
    // refresh() calls this on each change; without the return an unchanged target would restart
    // the running transition again and again.
    if (ambientSet_ && target == ambientTo_) return;
    // Starts from the colours now on the screen, not from the last target, so a change in the
    // middle of a transition does not jump.
    ambientFrom_ = ambientShown_;
    ambientTo_ = target;
    const int ms = motion(ui, kAmbientMs);
    // The first colours, a theme change (the palette already cross-fades) and reduced motion: at once.
    const bool themeOnly = ambientSet_ && ambientFrom_.outer != target.outer;
    // A different outer colour is taken as the sign of a theme change. Any of the three cases ends
    // a running transition and sets the target directly, and ambientSet_ makes later calls
    // eligible for animation.
    if (!ambientSet_ || ms == 0 || themeOnly) {
        ambientAnimation_.stop();
        ambientShown_ = target;
        ambientSet_ = true;
        update();
        return;
    }
    // Starting a running animation does nothing in Qt, so it is stopped first to begin again at 0.
    ambientAnimation_.stop();
    ambientAnimation_.setDuration(ms);
    ambientAnimation_.start();
}

void QorvHomePage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRectF box = rect();
    // For a box of 400 × 600, m is 400: the centre lies at x = 200, y = 300 − 1.16 × 300 = −48,
    // just above the top edge, and the radius is 520 before the ellipse transform.
    const double m = std::min(box.width(), box.height());
    // Centred at (0, −1.16) in alignment units, radius 1.3 of the shortest side, stretched into
    // the ambient ellipse.
    QRadialGradient gradient(QPointF(box.center().x(), box.center().y() - 1.16 * box.height() / 2), 1.3 * m);
    gradient.setColorAt(0, ambientShown_.inner);
    gradient.setColorAt(0.43, ambientShown_.middle);
    // The last two stops share one colour, so the gradient is already flat from 86 % of the radius
    // and, as Qt pads by default, stays so beyond it.
    gradient.setColorAt(0.86, ambientShown_.outer);
    gradient.setColorAt(1, ambientShown_.outer);
    QBrush brush(gradient);
    brush.setTransform(ambientEllipseTransform(box));
    // The plain outer colour goes down first, so gradient stops with transparency blend over it
    // and not over whatever lies behind the page.
    p.fillRect(box, ambientShown_.outer);
    p.fillRect(box, brush);
}

// The settings sheet's help pages and the route estimate's report go through the controller's
// support road; the version row comes from the app's entry (the update screens stand above this
// library).
void QorvHomePage::wireDialogs(PageDialogs &dialogs, std::shared_ptr<SupportStores> support) {
    PageDialogsOptions &options = dialogs.options();
    options.theme = props_.themeChoice;
    options.support = std::move(support);
    // The wrapper adds this page as the hook's first argument; the dialogs know only about the
    // parent widget.
    if (props_.versionRow)
        options.versionRow = [this, row = props_.versionRow](QWidget *parent) { return row(*this, parent); };
    options.reportPage = [this](ClientPanelState &panel, std::int64_t epoch) -> QWidget * {
        // The setup is fetched when the panel builds its content, for the epoch the caller passes,
        // not when the dialogs are wired.
        ReportSheetSetup setup = controller_->reportPage(epoch);
        // A sent report closes the panel itself.
        return new ReportSheet({std::move(setup.submit), std::move(setup.initialCategory),
                                std::move(setup.initialDomain)},
                               &panel);
    };
    // The client and link arguments are ignored: the controller supplies the setup from its own
    // state. It may have none, and then there is no page. The captured dialogs are the very object
    // that stores this callback.
    options.requestsPage = [this, &dialogs](ClientPanelState &panel, SupportClient, QString) -> QWidget * {
        std::optional<RequestsPageSetup> setup = controller_->requestsPage();
        if (!setup) return nullptr;
        return new RequestsPage(
            {.embedded = true, .setup = std::move(*setup), .boxHeight = PageDialogs::requestsBoxHeight(dialogs.workArea())},
            &panel);
    };
    // The requests box is 55 % of the work area of the last placement; on a television (no
    // placement) the screen's.
    options.workArea = [this]() -> QRectF {
        // An empty rectangle tells PageDialogs::workArea() to use the screen's area.
        if (UiContext::of(this).tv()) return {};
        return DesktopWindowBridge::lastPlacement().rect;
    };
    options.reportDomain = [this](QString host, std::int64_t epoch) {
        // openReport() is a task and this callback returns nothing, so it is spawned; the host is
        // moved into it.
        if (controller_) spawn(controller_->openReport(std::move(host), epoch), "report");
    };
}

// The controller's openers keep `panelOpen` set while their panel is up.
void QorvHomePage::openNoAccess() {
    if (!controller_) return;
    // A hook in the props replaces the controller's opener entirely, and it is given the
    // controller so that it can still go through it.
    if (props_.openNoAccess) props_.openNoAccess(*controller_);
    else controller_->openNoAccess();
}

void QorvHomePage::openDetails() {
    if (!controller_) return;
    if (props_.openDetails) props_.openDetails(*controller_);
    else controller_->openDetails();
}

void QorvHomePage::retranslate() {
    // Texts held in props are pushed again in the new language.
    pushConnection();
    // The details button's label lives in its own props, which pushConnection() does not touch.
    // The button is found by the object name given in buildConnection(), so the two strings must
    // stay equal; its props are copied so that only the label changes.
    if (surface_)
        if (auto *details = surface_->footer()->findChild<PaintedButton *>(QStringLiteral("details-toggle"))) {
            auto p = details->props();
            p.label = UiContext::of(this).l10n().detailsShow();
            details->setProps(p);
        }
    emit screenChanged();
}

}  // namespace qorv

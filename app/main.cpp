// The entry of the application library, called by the engine after it loaded data/app. It wires
// the engine's message transport into the core client and the device question, starts the
// application as a task and returns at once.
#include "app/connection/controller/home_controller.h"
#include "app/connection/core_client/qorv_core_platform.h"
#include "app/home/app_main.h"
#include "app/platform/json_file_preferences.h"
#include "app/screens/settings_version.h"
#include "app/screens/update_gate.h"
#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_surface.h"
#include "app/surfaces/tv/tv_home.h"
#include "app/ui/scroll_area_accessible.h"
#include "engine/app_loader.h"
#include "engine/event_channel.h"
#include "engine/view_host.h"

#include <string_view>

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>

#include <qorv/settings.h>

namespace {

std::shared_ptr<qorv::AppProcess> &process() {
    // Lives for the process, like the engine that loaded the library.
    static auto p = std::make_shared<qorv::AppProcess>();
    return p;
}

// Links forwarded by later starts arrive as text events on the runner's link channel.
void connectForwardedLinks(qorv::engine::BinaryMessenger messenger, qorv::AppLinkStream &links) {
    static qorv::engine::EventChannel *channel = nullptr;
    static qorv::engine::EventSubscription subscription;
    delete channel;
    channel = new qorv::engine::EventChannel(std::move(messenger), "vexil.client/links");
    QPointer<qorv::AppLinkStream> stream(&links);
    subscription = channel->receiveBroadcastStream().listen([stream](const qorv::engine::EncodableValue &event) {
        if (const std::string *text = event.getIf<std::string>(); text && stream)
            stream->deliver(QString::fromStdString(*text));
    });
}

qorv::Task<std::shared_ptr<qorv::Preferences>> openPreferences() { co_return qorv::applicationPreferences(); }

// Runs one of the home controller's openers and completes once what it opened has closed (the
// controller's panelOpen is off again), so the television home gives the focus back then.
qorv::Task<> openAndWait(QPointer<qorv::HomeController> home, void (qorv::HomeController::*open)()) {
    if (!home) co_return;
    (home.data()->*open)();
    if (!home || !home->isPanelOpen()) co_return;
    auto closed = std::make_shared<qorv::Completer<>>();
    auto *watch = new QObject(home.data());
    QObject::connect(home.data(), &qorv::HomeController::changed, watch, [home, closed, watch] {
        if (home && home->isPanelOpen()) return;
        closed->complete();
        watch->deleteLater();
    });
    // The controller going away ends the wait as well.
    QObject::connect(watch, &QObject::destroyed, [closed] { closed->complete(); });
    co_await closed->future();
}

// The views the home page is handed rather than building them itself: the update gate and the
// settings sheet's version row (the update screens), and the television home.
void completeHomePage(qorv::QorvHomePage::Props &props) {
    props.updateGate = [](const qorv::UpdateGateContext &context, QWidget *parent) -> QWidget * {
        auto *gate = new qorv::UpdateGateView({.watch = &context.watch, .openSettings = context.openSettings}, parent);
        gate->setActive(context.page.pageActive());
        QObject::connect(&context.page, &qorv::QorvHomePage::activeChanged, gate, &qorv::UpdateGateView::setActive);
        return gate;
    };
    props.versionRow = [](qorv::QorvHomePage &page, QWidget *parent) -> QWidget * {
        qorv::UpdateWatch *watch = page.updateWatch();
        return watch ? new qorv::SettingsVersion(*watch, parent) : nullptr;
    };
    props.tvHome = [](qorv::QorvHomePage &page, const QString &, QWidget *parent) -> QWidget * {
        QPointer<qorv::HomeController> home(page.controller());
        const auto opener = [home](void (qorv::HomeController::*open)()) {
            return [home, open] { return openAndWait(home, open); };
        };
        qorv::TvHomeActions actions;
        actions.openSettings = opener(&qorv::HomeController::openSettings);
        actions.openDetails = opener(&qorv::HomeController::openDetails);
        actions.openNoAccess = opener(&qorv::HomeController::openNoAccess);
        actions.paste = opener(&qorv::HomeController::paste);
        actions.enterManually = opener(&qorv::HomeController::enterManually);
        return new qorv::TvHome(page.controller(), std::move(actions), parent);
    };
}

// The sandbox build alone can be started as a television (scripts/demo --tv sets QORV_SANDBOX_TV=1):
// TV mode is on as if the device channel had answered "isTvDevice" with true, and the view shows
// on a 1920 × 1080 screen that stays up when it loses the focus. A production build ignores it.
bool sandboxTv() {
    if constexpr (std::string_view(qorv::settings::kProfile) != "sandbox") return false;
    else return qEnvironmentVariableIntValue("QORV_SANDBOX_TV") == 1;
}

class KeepPopupAway : public QObject {
public:
    KeepPopupAway(QWidget *screen, QObject *parent) : QObject(parent), screen_(screen) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            QPointer<QWidget> popup(qobject_cast<QWidget *>(watched));
            QPointer<QWidget> screen(screen_);
            QMetaObject::invokeMethod(this, [popup, screen] {
                if (popup) popup->hide();
                if (screen) screen->activateWindow();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> screen_;
};

// The television's screen: the view moves from the tray popup (which the runner sizes and places by
// the tray, and hides when it loses the focus) into a 1920 × 1080 window of its own that stays.
void showOnSandboxTvScreen(QWidget *view) {
    if (!view) return;
    QWidget *popup = view->window();
    auto *screen = new QWidget(nullptr, Qt::Window);
    screen->setObjectName(QStringLiteral("sandbox-tv-screen"));
    screen->setWindowTitle(QStringLiteral("QORV"));
    auto *fill = new QVBoxLayout(screen);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(view);
    screen->setGeometry(0, 0, 1920, 1080);
    screen->show();
    view->show();
    screen->activateWindow();
    // The popup is empty now: whenever the runner shows it, it goes again and the screen is active.
    if (popup && popup != view) {
        popup->installEventFilter(new KeepPopupAway(screen, popup));
        if (popup->isVisible()) QMetaObject::invokeMethod(popup, [popup] { popup->hide(); }, Qt::QueuedConnection);
    }
}

}  // namespace

QORV_APP_ENTRY(context) {
    qorv::MethodChannelQorvCore::setDefaultMessenger(context->messenger);
    // The desktop channel's bridges, and the page surface that sizes the popup for every panel.
    qorv::DesktopWindowBridge::setDefaultMessenger(context->messenger);
    qorv::DesktopWindowBridge::setFrameScheduler(context->frames);
    qorv::installDesktopPageSurfaces();
    // Scroll views answer assistive tools soundly while their scroll bars come and go.
    qorv::installScrollAreaAccessibility();
    qorv::AppMainDeps deps;
    QPointer<qorv::engine::ViewHost> view = context->view;
    deps.setRootView = [view](QWidget *root) {
        if (view) view->setRootView(root);
        else delete root;
    };
    // A named function: GCC 12 emits a coroutine lambda inside an extern "C" function twice.
    deps.preferences = openPreferences;
    deps.arguments = context->arguments;
    const qorv::engine::BinaryMessenger messenger = context->messenger;
    deps.connectLinks = [messenger](qorv::AppLinkStream &links) { connectForwardedLinks(messenger, links); };
    // The device channel's answer "isTvDevice" is true in the sandbox's TV mode.
    deps.tvMode = std::make_shared<qorv::DeviceChannelTvMode>(context->messenger, sandboxTv());
    deps.completeHomePage = completeHomePage;
    if (sandboxTv()) showOnSandboxTvScreen(context->view);
    qorv::spawn(qorv::appMain(std::move(deps), process()), "application start");
}

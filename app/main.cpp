// The entry of the application library, called by the engine after it loaded data/app. It wires
// the engine's message transport into the core client and the device question, starts the
// application as a task and returns at once.
#include "app/connection/core_client/qorv_core_platform.h"
#include "app/home/app_main.h"
#include "app/platform/json_file_preferences.h"
#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_surface.h"
#include "app/connection/controller/home_controller.h"
#include "app/surfaces/tv_home.h"
#include "app/ui/scroll_area_accessible.h"
#include "app/update_screens/settings_version.h"
#include "app/update_screens/update_gate.h"
#include "engine/app_loader.h"
#include "engine/event_channel.h"
#include "engine/view_host.h"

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

qorv::Task<> runNow(std::function<void()> action) {
    action();
    co_return;
}

// The views that stand above the home library: the update gate and the settings sheet's version
// row (the update screens), and the television home.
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
            return [home, open] { return runNow([home, open] { if (home) (home.data()->*open)(); }); };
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
    deps.tvMode = std::make_shared<qorv::DeviceChannelTvMode>(context->messenger);
    deps.completeHomePage = completeHomePage;
    qorv::spawn(qorv::appMain(std::move(deps), process()), "application start");
}

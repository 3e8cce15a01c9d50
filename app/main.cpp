// The entry of the application library, called by the engine after it loaded data/app. It wires
// the engine's message transport into the core client and the device question, starts the
// application as a task and returns at once.
#include "app/connection/core_client/qorv_core.h"
#include "app/home/app_main.h"
#include "app/platform/json_file_preferences.h"
#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_surface.h"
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

}  // namespace

QORV_APP_ENTRY(context) {
    qorv::MethodChannelQorvCore::setDefaultMessenger(context->messenger);
    // The desktop channel's bridges, and the page surface that sizes the popup for every panel.
    qorv::DesktopWindowBridge::setDefaultMessenger(context->messenger);
    qorv::installDesktopPageSurfaces();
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
    qorv::spawn(qorv::appMain(std::move(deps), process()), "application start");
}

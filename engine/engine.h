#pragma once
// The engine the runner hosts: the message transport, the view, the frame scheduler, one registrar
// per plug-in, and the application library started on them.
//
//   Engine engine(arguments);
//   window->setCentralWidget(engine.view());
//   engine.registerPlugin("QorvCorePlugin", QorvCorePluginCApiRegisterWithRegistrar);
//   engine.runApp();  // throws AppLoadError
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "engine/app_loader.h"
#include "engine/binary_messenger.h"
#include "engine/frame_scheduler.h"
#include "engine/plugin_registrar.h"
#include "engine/view_host.h"

namespace qorv::engine {

class Engine {
public:
    explicit Engine(QStringList arguments = {}, FrameScheduler::Mode frames = FrameScheduler::Mode::Automatic);
    // Shuts down, then deletes the view (and the application's root view) if nobody else did.
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // The native end: the runner's and the plug-ins' channels.
    const BinaryMessenger &messenger() const { return transport_.nativeMessenger(); }
    // The app end, as handed to the application.
    const BinaryMessenger &appMessenger() const { return transport_.appMessenger(); }
    // Parentless until the runner puts it into its window (which then owns it).
    ViewHost *view() const { return view_; }
    FrameScheduler &frames() { return *frames_; }

    // The registrar of a plug-in, made on first use.
    PluginRegistrar &registrar(const std::string &pluginName);
    // Calls the plug-in's C registration export with its registrar.
    void registerPlugin(const std::string &pluginName, QorvPluginRegisterFn registerWithRegistrar);

    // Loads the application library from the program's "data" folder and runs its entry.
    void runApp(const QString &libraryBaseName = QStringLiteral("app"));

    // For "quitApp" teardown (from a queued call, after the reply went out): the transport is shut
    // down, so the app's outstanding calls fail as a missing plug-in, and the plug-ins are destroyed.
    void shutdown();

private:
    MessageTransport transport_;
    QPointer<ViewHost> view_;
    std::unique_ptr<FrameScheduler> frames_;
    std::vector<std::pair<std::string, std::unique_ptr<PluginRegistrar>>> registrars_;
    EngineContext context_;
};

}  // namespace qorv::engine

/*
 * Builds the transport, view and scheduler, and collects them in the context that an application's
 * entry receives. Plug-ins get registrars on the native end of the transport, while the
 * application gets the app end. Teardown runs from the transport to the plug-ins, then the view,
 * then the scheduler.
 */
#include "engine.h"

#include <algorithm>

#include "base/async.h"

namespace qorv::engine {

Engine::Engine(QStringList arguments, FrameScheduler::Mode frames)
    : view_(new ViewHost), frames_(std::make_unique<FrameScheduler>(view_, frames)) {
    context_.messenger = transport_.appMessenger();
    context_.view = view_;
    context_.frames = frames_.get();
    context_.arguments = std::move(arguments);
}

Engine::~Engine() {
    shutdown();
    // Already null if the view's owner deleted it, which makes this a no-op.
    delete view_.data();
    frames_.reset();
}

PluginRegistrar &Engine::registrar(const std::string &pluginName) {
    auto it = std::find_if(registrars_.begin(), registrars_.end(), [&](const auto &r) { return r.first == pluginName; });
    if (it != registrars_.end()) return *it->second;
    // Held by unique_ptr, so references returned earlier stay valid when the vector grows.
    registrars_.emplace_back(pluginName, std::make_unique<PluginRegistrar>(transport_.nativeMessenger(), view_));
    return *registrars_.back().second;
}

void Engine::registerPlugin(const std::string &pluginName, QorvPluginRegisterFn registerWithRegistrar) {
    registerWithRegistrar(registrar(pluginName).ref());
}

void Engine::runApp(const QString &libraryBaseName) {
    AppEntryFn entry = AppLoader::load(libraryBaseName);
    try {
        entry(&context_);
    } catch (...) {
        logDetachedFailure("application entry", std::current_exception());
        throw AppLoadError(AppLoadError::Kind::EntryFailed, AppLoader::libraryPath(libraryBaseName));
    }
}

void Engine::shutdown() {
    transport_.shutdown();
    // Plug-ins go in reverse order of registration.
    while (!registrars_.empty()) registrars_.pop_back();
}

}  // namespace qorv::engine

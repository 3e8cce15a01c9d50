/*
 * Drives the core plug-in from the application's side of a test transport, with a service, UI
 * queue and thread starter supplied by the harness. Work posted to the UI queue runs here only
 * inside settle() and pump(), so a test goes through one of them before it looks at a probe or an
 * event log. create() has to come before the calls, as it connects the plug-in to the transport.
 */
#include "plugin_harness.h"

#include <chrono>

#include "base/async.h"
#include "core_plugin/value_conversion.h"

namespace qorv::test {

using namespace std::chrono_literals;

namespace {

// Only sleeps and checks. It runs no UI work, so it must not wait for anything that needs the UI
// queue to move.
template <typename P>
bool waitFor(P pred, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

bool TrackedThreads::waitIdle() const {
    return waitFor([&] { return state_->running.load() == 0; });
}

std::string describe(const engine::EncodableValue &value) { return plugin::writeJson(plugin::toJsonValue(value)); }

bool isLowerHex32(const std::string &text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

PluginHarness::PluginHarness() = default;

PluginHarness::~PluginHarness() {
    // Listeners cancel while the plug-in still serves the channels (it may be gone already).
    subscriptions_.clear();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    plugin.reset();
    // The plug-in is destroyed first. Then whatever the service still holds back is released so
    // that the workers can finish, and waitIdle() gives them up to 5s.
    service->releaseAll();
    threads.waitIdle();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void PluginHarness::create() {
    plugin = std::make_unique<plugin::QorvCorePlugin>(
        transport.nativeMessenger(), plugin::QorvCorePlugin::Dependencies{service, ui, threads.starter()});
}

// The probe is shared with the reply handler, so a late reply still has a place to write after the
// caller has gone.
std::shared_ptr<CallProbe> PluginHarness::call(const std::string &method, engine::EncodableValue args) {
    auto probe = std::make_shared<CallProbe>();
    transport.appMessenger().send(
        "qorv_core", engine::StandardMethodCodec::encodeMethodCall({method, std::move(args)}),
        [probe](engine::Bytes reply) {
            ++probe->replies;
            // An empty reply carries no envelope to decode, so it is recorded as "missing"
            // instead.
            if (reply.empty()) {
                probe->outcome = "missing";
                return;
            }
            auto envelope = engine::StandardMethodCodec::decodeEnvelope(reply);
            if (auto *value = std::get_if<engine::EncodableValue>(&envelope)) {
                probe->outcome = "ok:" + describe(*value);
            } else {
                auto &e = std::get<engine::ErrorEnvelope>(envelope);
                probe->outcome = "error:" + e.code + "|" + e.message.value_or("<null>") + "|" + describe(e.details);
            }
        });
    return probe;
}

std::shared_ptr<EventLog> PluginHarness::listen(const std::string &shortName) {
    auto log = std::make_shared<EventLog>();
    auto &channel = channels_[shortName];
    if (!channel) channel = std::make_unique<engine::EventChannel>(transport.appMessenger(), "qorv_core/" + shortName);
    auto stream = channel->receiveBroadcastStream();
    subscriptions_[shortName] = stream.listen(
        [log](const engine::EncodableValue &event) { log->events.push_back(describe(event)); },
        [log](const engine::PlatformError &error) { log->errors.push_back(error.code); });
    return log;
}

void PluginHarness::cancel(const std::string &shortName) {
    auto it = subscriptions_.find(shortName);
    if (it == subscriptions_.end()) return;
    auto task = it->second.cancel();
    auto future = SharedFuture<>::fromTask(std::move(task));
    subscriptions_.erase(it);
    settle([&] { return future.isReady(); });
}

bool PluginHarness::settle(const std::function<bool()> &pred) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        ui->runPosted();
        QCoreApplication::processEvents();
        // Tested after a round of work and ahead of the deadline, so the condition is looked at
        // least once.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

void PluginHarness::pump() {
    // Five rounds, because work run in one round may post more for the next.
    for (int i = 0; i < 5; ++i) {
        ui->runPosted();
        QCoreApplication::processEvents();
    }
}

void PluginHarness::quiesce() {
    pump();
    // The first pump runs what is already queued, which may start workers; the second delivers
    // what those workers posted before they ended.
    threads.waitIdle();
    pump();
}

void PluginHarness::tick() {
    clock.advance(plugin::QorvCorePlugin::kPollInterval);
    quiesce();
}

}  // namespace qorv::test

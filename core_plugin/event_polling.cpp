// The event channels of the plug-in and the status poll behind them.
#include <algorithm>
#include <exception>
#include <limits>

#include "base/log.h"
#include "core_plugin/qorv_core_plugin.h"
#include "core_plugin/service_commands.h"
#include "core_plugin/value_conversion.h"

namespace qorv::plugin {

namespace {

// Values read from the service always encode; should one not, that event alone is lost.
void sendEvent(engine::EventSink &sink, const engine::EncodableValue &event) {
    try {
        sink.success(event);
    } catch (...) {
        logDetachedFailure("core event", std::current_exception());
    }
}

}  // namespace

std::size_t newLogLineCount(std::int64_t sequence, std::int64_t lastSequence, std::size_t lines) {
    // sequence - lastSequence can leave int64; the unsigned difference of an ordered pair cannot.
    std::uint64_t fresh = 0;
    if (sequence >= lastSequence) {
        fresh = static_cast<std::uint64_t>(sequence) - static_cast<std::uint64_t>(lastSequence);
    } else if (sequence > 0) {
        fresh = static_cast<std::uint64_t>(sequence);  // the count went back: a restarted service
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(fresh, lines));
}

void QorvCorePlugin::onListen(const std::string &name, std::shared_ptr<engine::EventSink> sink) {
    if (name == "status") {
        statusSink_ = std::move(sink);
        lastStatus_.clear();  // the new listener gets the current state at the next poll
    } else if (name == "logs") {
        logsSink_ = std::move(sink);
    } else {
        statsSink_ = std::move(sink);
    }
    poll();
}

void QorvCorePlugin::onCancel(const std::string &name) {
    if (name == "status") statusSink_.reset();
    else if (name == "logs") logsSink_.reset();
    else statsSink_.reset();
}

void QorvCorePlugin::onTimer() {
    // Also a safety net for the queue: a result whose wake-up could not be posted runs now.
    dispatch_->drain();
    poll();
}

void QorvCorePlugin::poll() {
    if (polling_ || (!statusSink_ && !logsSink_ && !statsSink_)) return;
    polling_ = true;
    pollRunChanges_ = runChanges_;
    try {
        startThread_([alive = alive_, dispatch = dispatch_, service = service_]() mutable {
            pollWorker(std::move(alive), std::move(dispatch), std::move(service));
        });
    } catch (...) {
        // Left set, no poll would ever start again; the next tick retries.
        polling_ = false;
        logDetachedFailure("core status poll start", std::current_exception());
    }
}

void QorvCorePlugin::pollWorker(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<DispatchQueue> dispatch,
                                std::shared_ptr<const ServiceCaller> service) {
    DispatchQueue::Task task;
    try {
        // One command at a time, each only after the previous one succeeded.
        JsonValue status = service->callService(commands::kStatus, JsonValue::object());
        JsonValue traffic = service->callService(commands::kTrafficStats, JsonValue::object());
        JsonValue logs = service->callService(commands::kLogs, JsonValue::object());
        task = [status = std::move(status), traffic = std::move(traffic), logs = std::move(logs)](QorvCorePlugin &p) {
            p.deliverPoll(status, traffic, logs);
        };
    } catch (...) {
        task = [](QorvCorePlugin &p) { p.onPollFailed(); };
    }
    if (!alive->load()) return;
    try {
        dispatch->post(std::move(task));
    } catch (...) {
    }
}

void QorvCorePlugin::deliverPoll(const JsonValue &status, const JsonValue &traffic, const JsonValue &logs) {
    polling_ = false;

    const std::string *stateText = status["state"].asText();
    const std::string state = stateText ? *stateText : std::string();
    const bool current = pollRunChanges_ == runChanges_;
    if (statusSink_ && current && state != lastStatus_) {
        lastStatus_ = state;
        sendEvent(*statusSink_, engine::EncodableValue(state));
    }

    if (statsSink_) sendEvent(*statsSink_, toEncodableValue(traffic));

    const std::int64_t *sequenceValue = logs["sequence"].asInt();
    const std::int64_t sequence = sequenceValue ? *sequenceValue : 0;
    if (const JsonValue::Array *lines = logs["lines"].asArray(); lines && logsSink_) {
        const std::size_t k = newLogLineCount(sequence, lastLogSequence_, lines->size());
        for (std::size_t i = lines->size() - k; i < lines->size(); ++i)
            sendEvent(*logsSink_, toEncodableValue((*lines)[i]));
    }
    lastLogSequence_ = sequence;
}

void QorvCorePlugin::onPollFailed() {
    polling_ = false;
    if (statusSink_ && (lastStatus_ == "connecting" || lastStatus_ == "connected")) {
        lastStatus_ = "error";
        sendEvent(*statusSink_, engine::EncodableValue(std::string("error")));
    }
}

}  // namespace qorv::plugin

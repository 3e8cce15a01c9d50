/*
 * Forwards channel method calls to the core service without making the UI thread wait for the
 * reply. A call that method() does not answer itself is parked in pending_ under an id while a
 * worker calls the service; the outcome comes back through dispatch_ to finishCall(), which
 * removes the entry and answers it. Workers hold shared pointers and their own values, never the
 * plug-in, so it may be destroyed while they run. Event channels and a repeating timer share that
 * lifetime, which is why the destructor's order matters.
 */
#include "core_plugin/qorv_core_plugin.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include "base/digest.h"
#include "base/log.h"
#include "base/random.h"
#include "core_plugin/service_commands.h"
#include "core_plugin/value_conversion.h"

namespace qorv::plugin {

namespace {

constexpr char kChannel[] = "qorv_core";
constexpr const char *kEventNames[] = {"status", "logs", "stats"};

[[noreturn]] void invalid(const char *what) { throw std::runtime_error(what); }

// The "start" rules: the configuration's digest is computed here, on the UI thread, and a
// digest the caller gave must match it; a missing session id is drawn fresh.
void applyStartRules(JsonValue &args) {
    if (!args.isObject()) invalid("start arguments");
    const JsonValue *config = args.find("config");
    // Hashed where it lies: the configuration can be megabytes.
    const std::string digest = sha256Hex(config && config->isText() ? std::string_view(*config->asText())
                                                                     : std::string_view());
    // Only now, after hashing: set() may insert into the sorted member block and move the text
    // that config points at. A missing config is hashed as empty text and sent on as an explicit
    // null.
    if (!config) args.set("config", JsonValue());
    // An explicit null counts as no digest given. Any other non-text value, such as the number 5,
    // turns into empty text below and fails the exact, case-sensitive comparison.
    if (const JsonValue *given = args.find("configSha256"); given && !given->isNull()) {
        const std::string claimed = given->isText() ? *given->asText() : std::string();
        if (claimed != digest) invalid("digest mismatch");
    }
    args.set("configSha256", digest);
    const JsonValue *session = args.find("sessionId");
    // An empty or non-text session id is replaced just like a missing one.
    const bool haveSession = session && session->isText() && !session->asText()->empty();
    if (!haveSession) args.set("sessionId", secureRandomHex(16));
}

JsonValue commandArguments(const std::string &method, const engine::EncodableValue &arguments) {
    JsonValue args = toJsonValue(arguments);
    // A call without arguments goes out as an empty object. Other non-object values pass through
    // unchanged, except for start, whose rules refuse them.
    if (args.isNull()) args = JsonValue::object();
    if (method == commands::kStart) applyStartRules(args);
    return args;
}

bool isStartOrStop(std::string_view method) { return method == commands::kStart || method == commands::kStop; }

// Answers the methods the plug-in serves itself; false for everything else.
bool answerLocally(const std::string &method, engine::MethodResult &result) {
    if (method == "deviceInfo") {
        result.success(engine::EncodableMap{{engine::EncodableValue("os"), engine::EncodableValue(kOsName)}});
    } else if (method == "countryName") {
        result.success();
    } else if (method == "requestQuickTile" || method == "canInstallPackages" || method == "openLanguageSettings") {
        result.success(engine::EncodableValue(false));
    } else {
        return false;
    }
    return true;
}

// Fills only the dependencies the caller left empty, so a supplied service or UI loop is kept. The
// thread starter gets its default in the constructor that takes a messenger.
QorvCorePlugin::Dependencies withDefaults(engine::PluginRegistrar &registrar, QorvCorePlugin::Dependencies deps) {
    if (!deps.service) deps.service = std::make_shared<ServiceClientCaller>();
    if (!deps.ui) deps.ui = std::make_shared<RegistrarUiLoop>(registrar);
    return deps;
}

}  // namespace

// Nobody joins the thread, so the work must own all it touches. Creating the thread can throw,
// which method() turns into an error answer.
void startDetachedThread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

QorvCorePlugin::QorvCorePlugin(engine::PluginRegistrar &registrar, Dependencies deps)
    : QorvCorePlugin(registrar.messenger(), withDefaults(registrar, std::move(deps))) {}

QorvCorePlugin::QorvCorePlugin(engine::BinaryMessenger messenger, Dependencies deps)
    : service_(deps.service ? std::move(deps.service) : std::make_shared<ServiceClientCaller>()),
      ui_(std::move(deps.ui)),
      startThread_(deps.startThread ? std::move(deps.startThread) : ThreadStarter(startDetachedThread)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      dispatch_(std::make_shared<DispatchQueue>(ui_)) {
    if (!ui_) throw std::invalid_argument("QorvCorePlugin needs a UI loop");
    // Queued tasks receive the plug-in as a reference from the queue instead of capturing it, so
    // attach before any call can arrive.
    dispatch_->attach(this);

    methodChannel_ = std::make_unique<engine::MethodChannel>(messenger, kChannel);
    methodChannel_->setMethodCallHandler(
        [this](engine::MethodCall call, engine::MethodResult result) { method(std::move(call), std::move(result)); });

    for (const char *shortName : kEventNames) {
        // Both handlers copy this string because they outlive the loop pass. For "status" the
        // channel is named "qorv_core/status".
        const std::string name = shortName;
        auto channel = std::make_unique<engine::EventChannel>(messenger, std::string(kChannel) + "/" + name);
        channel->setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
            [this, name](const engine::EncodableValue &, std::shared_ptr<engine::EventSink> sink)
                -> std::optional<engine::StreamError> {
                onListen(name, std::move(sink));
                return std::nullopt;
            },
            [this, name](const engine::EncodableValue &) -> std::optional<engine::StreamError> {
                onCancel(name);
                return std::nullopt;
            }));
        eventChannels_.push_back(std::move(channel));
    }

    pollTimer_ = ui_->createTimer();
    pollTimer_->startRepeating(kPollInterval, [this] { onTimer(); });
}

QorvCorePlugin::~QorvCorePlugin() {
    // Workers see this before they post; tasks already queued are discarded with the queue.
    alive_->store(false);
    // Closed before any member is torn down, so that no queued finishCall() runs on a
    // half-destroyed plug-in. The timer goes next because its callback captures this.
    dispatch_->close();
    pollTimer_.reset();
    // The channels go first: no handler may run on what is torn down after them.
    eventChannels_.clear();
    methodChannel_.reset();
    statusSink_.reset();
    logsSink_.reset();
    statsSink_.reset();
    // Unanswered results answer as a missing plug-in when destroyed (at engine shutdown the
    // transport has already failed those calls).
    pending_.clear();
}

void QorvCorePlugin::method(engine::MethodCall call, engine::MethodResult result) {
    // Comes before the limit check, so local answers still work while kMaxInFlight calls are
    // pending.
    if (answerLocally(call.method, result)) return;
    // Checked before the arguments are converted, so a refused call costs no conversion or
    // hashing.
    if (inFlight() >= kMaxInFlight) {
        result.error(errors::kBusy, errors::kBusyMessage);
        return;
    }
    JsonValue args;
    try {
        args = commandArguments(call.method, call.arguments);
    } catch (...) {
        // The internal reason ("digest mismatch", "non-string key", ...) stays here.
        result.error(errors::kInvalidArgument, errors::kInvalidArgumentMessage);
        return;
    }

    const std::uint64_t id = nextCallId_++;
    // Parked before the worker starts, so the entry exists when the outcome arrives. The result
    // stays here and the worker carries only the id.
    pending_.emplace(id, std::move(result));
    // Counted once here and again in finishCall(): a start accepted at 4 makes it 5, and its
    // outcome makes it 6. This must precede the move of call.method below.
    if (isStartOrStop(call.method)) ++runChanges_;
    try {
        startThread_([alive = alive_, dispatch = dispatch_, service = service_, command = std::move(call.method),
                      args = std::move(args), id]() mutable {
            forwardedCallWorker(std::move(alive), std::move(dispatch), std::move(service), std::move(command),
                                std::move(args), id);
        });
    } catch (...) {
        // No worker will report for this id, so the entry is taken back and answered here;
        // otherwise it would keep its place in pending_.
        auto node = pending_.extract(id);
        if (!node.empty()) node.mapped().error(errors::kCoreError, errors::kCannotScheduleMessage);
    }
}

// Runs on the worker thread and takes no plug-in pointer. Every exception from the service is
// reduced to an Outcome, with ServiceUnavailable kept apart because it gets its own error code.
void QorvCorePlugin::forwardedCallWorker(std::shared_ptr<std::atomic<bool>> alive,
                                         std::shared_ptr<DispatchQueue> dispatch,
                                         std::shared_ptr<const ServiceCaller> service, std::string command,
                                         JsonValue args, std::uint64_t id) {
    Outcome outcome = Outcome::failed;
    JsonValue value;
    try {
        value = service->callService(command, std::move(args));
        outcome = Outcome::success;
    } catch (const ServiceUnavailable &) {
        outcome = Outcome::unavailable;
    } catch (...) {
        outcome = Outcome::failed;
    }
    if (!alive->load()) return;
    try {
        dispatch->post([id, outcome, value = std::move(value), startOrStop = isStartOrStop(command)](QorvCorePlugin &plugin) {
            plugin.finishCall(id, outcome, value, startOrStop);
        });
    } catch (...) {
        // Out of memory while queueing: nothing else can be done from here.
    }
}

void QorvCorePlugin::finishCall(std::uint64_t id, Outcome outcome, const JsonValue &value, bool startOrStop) {
    // Extracting takes the call out of pending_ before it is answered, so a second outcome for the
    // same id finds nothing and leaves runChanges_ alone.
    auto node = pending_.extract(id);
    if (node.empty()) return;
    if (startOrStop) ++runChanges_;
    engine::MethodResult &result = node.mapped();
    switch (outcome) {
    case Outcome::success:
        // Conversion or sending may throw before or after the answer is given, so answered() below
        // decides whether an error is still due.
        try {
            result.success(toEncodableValue(value));
        } catch (...) {
        }
        // A reply the codec refuses still gets an answer.
        if (!result.answered()) result.error(errors::kCoreError, errors::kRejectedMessage);
        break;
    case Outcome::unavailable:
        result.error(errors::kServiceUnavailable, errors::kServiceUnavailableMessage);
        break;
    case Outcome::failed:
        result.error(errors::kCoreError, errors::kRejectedMessage);
        break;
    }
}

// The registrar takes ownership of the plug-in.
void registerQorvCorePlugin(engine::PluginRegistrar &registrar, QorvCorePlugin::Dependencies deps) {
    registrar.addPlugin(std::make_unique<QorvCorePlugin>(registrar, std::move(deps)));
}

}  // namespace qorv::plugin

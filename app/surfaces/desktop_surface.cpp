/*
 * Links the app's views to the native runner over one method channel, with the shared pieces kept
 * in function-local statics: the default messenger, the frame scheduler, the last placement and
 * the event object. Outgoing calls are built on a method channel and awaited through neutral(),
 * which turns a missing or refusing runner into an empty result. Incoming calls land in
 * handleRunnerCall, which emits signals on the event object and then replies. The default
 * messenger has to be set before a bridge is built without one, since a bridge takes its messenger
 * at construction.
 */
#include "app/surfaces/desktop_surface.h"

#include <cmath>

#include <QPointer>
#include <QTimer>

#include "engine/codec.h"
#include "engine/frame_scheduler.h"
#include "engine/method_channel.h"

namespace qorv {
namespace {

// Built on first use, so no other static initialiser can reach it too early; the other slots work
// the same way.
engine::BinaryMessenger &defaultMessengerSlot() {
    static engine::BinaryMessenger messenger;  // detached: every send is answered as missing
    return messenger;
}

// A QPointer turns null when the scheduler is destroyed, and afterFrame then falls back to the
// timer.
QPointer<engine::FrameScheduler> &framesSlot() {
    static QPointer<engine::FrameScheduler> frames;
    return frames;
}

DesktopPlacement &lastPlacementSlot() {
    static DesktopPlacement placement;
    return placement;
}

// The one incoming handler: arguments are never read, every name gets success with null.
void handleRunnerCall(engine::Bytes message, engine::BinaryReply reply) {
    // Stays empty when the message can't be decoded; an empty name matches no branch below, and
    // the runner still gets its reply.
    std::string method;
    try {
        method = engine::StandardMethodCodec::decodeMethodCall(message).method;
    } catch (const engine::CodecError &) {
    }
    if (method == "placementChanged") emit DesktopWindowEvents::instance().placementChanged();
    else if (method == "openSettings" || method == "toggleConnection" || method == "quitApp")
        emit DesktopWindowEvents::instance().action(QString::fromStdString(method));
    reply.send(engine::StandardMethodCodec::encodeSuccessEnvelope());
}

// The standard codec carries integers as 32 or 64 bits and doubles as their own type, so one field
// may arrive in any of the three.
double numberOf(const engine::EncodableValue &map, const char *key) {
    const auto *v = map.member(key);
    if (!v) return 0;
    if (const auto *d = v->getIf<double>()) return *d;
    if (const auto *i = v->getIf<std::int32_t>()) return *i;
    if (const auto *l = v->getIf<std::int64_t>()) return static_cast<double>(*l);
    return 0;
}

// No runner, or a runner that refused: a quiet completion. Anything else is the caller's.
template <typename T>
Task<std::optional<T>> neutral(Task<T> call) {
    // The await sits inside the try because a failed call throws there. Other exceptions, such as
    // a codec error, pass through to whoever awaits this task.
    try {
        T value = co_await call;
        co_return std::optional<T>(std::move(value));
    } catch (const engine::MissingPluginError &) {
    } catch (const engine::PlatformError &) {
    }
    co_return std::nullopt;
}

}  // namespace

const char *name(DesktopEdge edge) { return edge == DesktopEdge::bottom ? "bottom" : "top"; }

QString toString(DesktopEdge edge) { return QStringLiteral("DesktopEdge.") + QLatin1String(name(edge)); }

DesktopPlacement DesktopPlacement::fromMap(const engine::EncodableValue &map) {
    DesktopPlacement p;
    if (!map.is<engine::EncodableMap>()) return p;
    const auto *edge = map.member("edge");
    const auto *text = edge ? edge->getIf<std::string>() : nullptr;
    p.edge = text && *text == "bottom" ? DesktopEdge::bottom : DesktopEdge::top;
    const double x = numberOf(map, "x"), y = numberOf(map, "y");
    const double w = numberOf(map, "width"), h = numberOf(map, "height");
    // Built from two corners: x 10, y 20, width 300, height 500 gives the corners (10, 20) and
    // (310, 520).
    p.rect = QRectF(QPointF(x, y), QPointF(x + w, y + h));
    return p;
}

DesktopWindowEvents &DesktopWindowEvents::instance() {
    static DesktopWindowEvents events;
    return events;
}

void DesktopWindowBridge::setDefaultMessenger(engine::BinaryMessenger messenger) {
    defaultMessengerSlot() = std::move(messenger);
}

engine::BinaryMessenger DesktopWindowBridge::defaultMessenger() { return defaultMessengerSlot(); }

void DesktopWindowBridge::setFrameScheduler(engine::FrameScheduler *frames) { framesSlot() = frames; }

void DesktopWindowBridge::afterFrame(QObject *context, std::function<void()> callback) {
    // The scheduler knows nothing of the context, so the callback checks it itself. The timer
    // below needs no such check: Qt drops a single shot whose context object is gone.
    QPointer<QObject> alive(context);
    if (engine::FrameScheduler *frames = framesSlot()) {
        frames->postFrame([alive, callback = std::move(callback)] {
            if (alive) callback();
        });
        return;
    }
    QTimer::singleShot(0, context, std::move(callback));
}

DesktopPlacement DesktopWindowBridge::lastPlacement() { return lastPlacementSlot(); }

DesktopWindowBridge::DesktopWindowBridge(engine::BinaryMessenger messenger) : messenger_(std::move(messenger)) {
    // Uses the member, as the parameter has already been moved from.
    messenger_.setMessageHandler(kDesktopChannelName, &handleRunnerCall);
}

ListenHandle DesktopWindowBridge::listenChanges(std::function<void()> onChange) {
    // The event object is sender and context at once, so Qt does not end this connection when the
    // listening view dies. It lasts until the returned handle disconnects it; a callback that
    // captures a view must not outlive that view.
    auto connection = QObject::connect(&DesktopWindowEvents::instance(), &DesktopWindowEvents::placementChanged,
                                       &DesktopWindowEvents::instance(), std::move(onChange), Qt::DirectConnection);
    return ListenHandle([connection] { QObject::disconnect(connection); });
}

ListenHandle DesktopWindowBridge::listenActions(std::function<void(QString)> onAction) {
    auto connection = QObject::connect(&DesktopWindowEvents::instance(), &DesktopWindowEvents::action,
                                       &DesktopWindowEvents::instance(), std::move(onAction), Qt::DirectConnection);
    return ListenHandle([connection] { QObject::disconnect(connection); });
}

// Sends nothing to the runner; quitApp() is the call that does.
void DesktopWindowBridge::requestQuit() { emit DesktopWindowEvents::instance().action(QStringLiteral("quitApp")); }

Task<> DesktopWindowBridge::invoke(std::string method, engine::EncodableValue arguments) {
    // The channel and the by-value parameters live in the coroutine's frame, so they last until
    // the reply arrives. The reply's value is dropped.
    engine::MethodChannel channel(messenger_, kDesktopChannelName);
    auto call = channel.invokeMethod(std::move(method), std::move(arguments));
    co_await neutral(std::move(call));
}

Task<> DesktopWindowBridge::quitApp() { return invoke("quitApp", {}); }

engine::EncodableMap DesktopWindowBridge::trayMap(const DesktopTrayState &state) {
    // toStdString gives UTF-8, the encoding the standard codec uses for strings.
    const auto text = [](const QString &value) { return engine::EncodableValue(value.toStdString()); };
    engine::EncodableMap map;
    map.append("phase", text(state.phase));
    map.append("hasSubscription", state.hasSubscription);
    map.append("statusText", text(state.statusText));
    map.append("toggleLabel", text(state.toggleLabel));
    map.append("settingsLabel", text(state.settingsLabel));
    map.append("quitLabel", text(state.quitLabel));
    map.append("appearance", text(state.appearance));
    map.append("dark", state.dark);
    map.append("reducedMotion", state.reducedMotion);
    map.append("rtl", state.rtl);
    return map;
}

Task<> DesktopWindowBridge::syncTrayState(DesktopTrayState state) {
    return invoke("syncTrayState", engine::EncodableValue(trayMap(state)));
}

Task<> DesktopWindowBridge::resize(DesktopEdge edge, double height) {
    // Always a float64: the runner refuses an integer-typed height.
    return invoke("resize", engine::EncodableValue(engine::EncodableMap{{"height", height}, {"edge", name(edge)}}));
}

Task<DesktopPlacement> DesktopWindowBridge::placement(double fullHeight) {
    engine::MethodChannel channel(messenger_, kDesktopChannelName);
    auto call = channel.invokeMethod("placement", engine::EncodableValue(engine::EncodableMap{{"fullHeight", fullHeight}}));
    std::optional<engine::EncodableValue> reply = co_await neutral(std::move(call));
    // Without an answer the caller gets the default placement, but the last known one stays
    // stored. A reply that is no map does count as an answer and stores the default. The slot is
    // shared by all bridges, so the reply handled last wins.
    if (!reply) co_return DesktopPlacement{};
    DesktopPlacement p = DesktopPlacement::fromMap(*reply);
    lastPlacementSlot() = p;
    co_return p;
}

}  // namespace qorv

#pragma once
// The app's end of the desktop channel "vexil.client/desktop": sends "resize", "placement",
// "syncTrayState" and "quitApp" to the runner, and turns the runner's calls into two app-wide
// streams: actions ("openSettings", "toggleConnection", "quitApp") and changes (one event per
// "placementChanged"). Where no runner serves the channel, or it answers with an error, every
// send completes quietly and "placement" gives the default placement, so the same views run
// without a runner.
//
// Bridges hold no state: every construction installs the same incoming handler again, and the
// handler is a free function over the process-wide streams, so bridges may come and go. Stream
// listeners run synchronously, before the handler's reply; an event nobody listens to is lost.
#include <functional>

#include <QObject>
#include <QRectF>
#include <QString>

#include "app/connection/controller/controller_deps.h"
#include "base/async.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"

namespace qorv::engine {
class FrameScheduler;
}

namespace qorv {

inline constexpr const char *kDesktopChannelName = "vexil.client/desktop";

enum class DesktopEdge { top, bottom };

// "top" / "bottom", as "resize" sends it.
const char *name(DesktopEdge edge);
// "DesktopEdge.top" / "DesktopEdge.bottom".
QString toString(DesktopEdge edge);

// The work area of the popup's screen as the runner reports it, in logical pixels.
struct DesktopPlacement {
    DesktopEdge edge = DesktopEdge::top;
    QRectF rect;  // (x, y, x + width, y + height); empty by default

    // Edge bottom only for exactly "bottom"; x, y, width, height as numbers (integers converted,
    // absent or not a number 0). Anything but a map gives the default placement.
    static DesktopPlacement fromMap(const engine::EncodableValue &map);
    bool operator==(const DesktopPlacement &) const = default;
};

// The process-wide streams; connect directly to the signals or through the listen helpers.
class DesktopWindowEvents : public QObject {
    Q_OBJECT
public:
    static DesktopWindowEvents &instance();

signals:
    void action(const QString &name);
    void placementChanged();
};

class DesktopWindowBridge final : public DesktopBridge {
public:
    // The messenger the app was handed; bridges made without one use it.
    static void setDefaultMessenger(engine::BinaryMessenger messenger);
    static engine::BinaryMessenger defaultMessenger();
    // The engine's frames, which the app was handed. afterFrame runs `callback` once after the
    // layout pass of the next frame while `context` lives; without frames (no engine), on the next
    // event-loop turn.
    static void setFrameScheduler(engine::FrameScheduler *frames);
    static void afterFrame(QObject *context, std::function<void()> callback);
    // The placement the runner answered last, process-wide (the default one before any answer):
    // its rectangle is the popup screen's work area.
    static DesktopPlacement lastPlacement();

    explicit DesktopWindowBridge(engine::BinaryMessenger messenger = defaultMessenger());

    static ListenHandle listenChanges(std::function<void()> onChange);
    // Puts "quitApp" on the actions stream, as the tray menu's quit does.
    static void requestQuit();

    // DesktopBridge
    ListenHandle listenActions(std::function<void(QString)> onAction) override;
    Task<> quitApp() override;

    Task<> resize(DesktopEdge edge, double height);
    Task<DesktopPlacement> placement(double fullHeight);
    Task<> syncTrayState(DesktopTrayState state) override;
    // The runner's "syncTrayState" map, its keys in the order the runner reads them.
    static engine::EncodableMap trayMap(const DesktopTrayState &state);

private:
    Task<> invoke(std::string method, engine::EncodableValue arguments);

    engine::BinaryMessenger messenger_;
};

}  // namespace qorv

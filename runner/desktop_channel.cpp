/*
 * Routes the app's desktop calls by method name to the host and replies through the result object.
 * serveDesktopChannel installs handleDesktopCall as the channel's handler, and resizeHeight turns
 * the requested logical height into physical pixels. The work happens before the reply, except
 * when quitting.
 */
#include "runner/desktop_channel.h"

#include <cmath>
#include <limits>

namespace qorv::runner {

std::optional<int> resizeHeight(const engine::EncodableValue &arguments, double scale) {
    const auto *value = arguments.member("height");
    const double *height = value ? value->getIf<double>() : nullptr;
    if (!height || !std::isfinite(*height) || *height <= 0) return std::nullopt;
    // Rounding up keeps the window from being shorter than asked: 100.5 at scale 1.25 is 125.625
    // and gives 126.
    const double physical = std::ceil(scale * *height);
    // Anything beyond int would not fit a screen anyway; the clamp keeps the cast defined.
    if (!(physical < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return static_cast<int>(physical);
}

void handleDesktopCall(DesktopHost &host, const engine::MethodCall &call, engine::MethodResult result) {
    // A non-map argument reads as an empty map: member() finds nothing in it.
    const engine::EncodableValue &arguments = call.arguments;
    const double scale = host.scale();

    if (call.method == "resize") {
        // An unusable height leaves the window as it is, and the call still succeeds.
        if (auto height = resizeHeight(arguments, scale)) host.placeNearTray(*height);
        result.success();
    } else if (call.method == "placement") {
        result.success(engine::EncodableValue(placementReply(scale, host.workArea(), host.trayIconRect())));
    } else if (call.method == "syncTrayState") {
        host.applyTrayState(readTrayState(arguments, host.trayState()));
        result.success();
    } else if (call.method == "quitApp") {
        // Replied first, while the window that serves the channel still exists.
        result.success();
        host.quitSoon();
    } else {
        result.notImplemented();
    }
}

void serveDesktopChannel(engine::MethodChannel &channel, DesktopHost &host) {
    // The handler holds the host by reference, so the host must outlive it.
    channel.setMethodCallHandler(
        [&host](engine::MethodCall call, engine::MethodResult result) {
            handleDesktopCall(host, call, std::move(result));
        },
        [](const std::string &method) {
            return method == "syncTrayState" ? engine::InvalidUtf8::Replace : engine::InvalidUtf8::Refuse;
        });
}

}  // namespace qorv::runner

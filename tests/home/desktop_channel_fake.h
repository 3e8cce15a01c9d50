#pragma once
// The runner's end of the desktop channel, on the real transport, for tests of what the app does
// with a placement: it becomes the default messenger of every desktop bridge made while it lives.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QWidget>

#include "app/surfaces/desktop_layout.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "support/run_task.h"

namespace qorv::test {

// The runner's end: records every call; "placement" answers with the work area given. With a
// window, "resize" gives it the height asked for, as far as the work area allows.
struct DesktopChannelFake {
    engine::MessageTransport transport;
    engine::MethodChannel channel{transport.nativeMessenger(), kDesktopChannelName};
    std::vector<engine::MethodCall> calls;
    engine::EncodableMap placement{{"edge", "top"}, {"x", 0.0}, {"y", 0.0}, {"width", 340.0}, {"height", 700.0}};
    QWidget *window = nullptr;
    DesktopChannelFake() {
        channel.setMethodCallHandler([this](engine::MethodCall call, engine::MethodResult result) {
            calls.push_back(call);
            if (call.method == "placement") result.success(placement);
            else result.success();
            if (call.method == "resize" && window) {
                const double limit = *placement.find("height")->getIf<double>();
                window->resize(window->width(), int(std::lround(std::min(*call.arguments.member("height")->getIf<double>(), limit))));
            }
        });
        DesktopWindowBridge::setDefaultMessenger(transport.appMessenger());
    }
    ~DesktopChannelFake() { DesktopWindowBridge::setDefaultMessenger(engine::BinaryMessenger{}); }
    std::vector<double> heights(const std::string &method) const {
        std::vector<double> out;
        for (const engine::MethodCall &c : calls)
            if (c.method == method) {
                const engine::EncodableValue *v = c.arguments.member(method == "resize" ? "height" : "fullHeight");
                out.push_back(v && v->getIf<double>() ? *v->getIf<double>() : -1);
            }
        return out;
    }
    // The app changes the placement without asking.
    void placementChanged() { test::runTask(channel.invokeMethod("placementChanged", engine::EncodableValue())); }
};

}  // namespace qorv::test

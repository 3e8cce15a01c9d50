#pragma once
// System notifications Qt does not turn into events: the window manager's colourisation change,
// a settings change (taskbar theme) and a restarted taskbar. Windows only; elsewhere the hook
// exists and never fires.
#include <functional>
#include <memory>

namespace qorv::runner {

struct NativeWindowEvents {
    std::function<void()> colorizationChanged;
    std::function<void()> settingChanged;
    std::function<void()> taskbarCreated;
};

class NativeEventHook {
public:
    virtual ~NativeEventHook() = default;
    // Installs on the application object; removed when the hook goes.
    static std::unique_ptr<NativeEventHook> install(NativeWindowEvents events);
};

}  // namespace qorv::runner

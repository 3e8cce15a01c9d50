/*
 * Turns three Windows messages into callbacks by filtering the native messages that Qt's event
 * dispatch sees. install() builds the hook, its constructor registers it as a filter and its
 * destructor takes it off, so listening lasts as long as the returned pointer. The application
 * object must exist before install() is called.
 */
#include "runner/native_events.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace qorv::runner {
namespace {

class WindowsEventHook final : public NativeEventHook, public QAbstractNativeEventFilter {
public:
    explicit WindowsEventHook(NativeWindowEvents events)
        : events_(std::move(events)), taskbarCreated_(::RegisterWindowMessageW(L"TaskbarCreated")) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowsEventHook() override {
        // The application object may be gone already, and its list of filters with it.
        if (auto *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "windows_generic_MSG") return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // Observe only: Qt and the tray go on handling each of these.
        if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) fire(events_.colorizationChanged);
        else if (msg->message == WM_SETTINGCHANGE) fire(events_.settingChanged);
        else if (taskbarCreated_ != 0 && msg->message == taskbarCreated_) fire(events_.taskbarCreated);
        return false;
    }

private:
    static void fire(const std::function<void()> &fn) {
        if (fn) fn();
    }

    NativeWindowEvents events_;
    // The system assigns this number at run time; 0 means the registration failed, and the filter
    // then skips the comparison because 0 is itself a valid message number (WM_NULL).
    UINT taskbarCreated_;
};

}  // namespace

std::unique_ptr<NativeEventHook> NativeEventHook::install(NativeWindowEvents events) {
    return std::make_unique<WindowsEventHook>(std::move(events));
}

}  // namespace qorv::runner

#pragma once
// Whether this device is a television, decided once at start over the device channel
// "vexil.client/device" ("isTvDevice", no argument, a bool). No handler (the desktop runner
// serves none) or a platform error means not a TV; any other failure propagates. On a television
// the TV language choice is loaded before the answer is given, so the first TV frame is already in
// its language. A forced flag answers true without asking (tests; the desktop program does not set
// it: its window is the tray popup, sized for the desktop layout).
#include <functional>

#include "base/async.h"
#include "engine/binary_messenger.h"

namespace qorv {

inline constexpr const char *kDeviceChannelName = "vexil.client/device";

class TvModeSource {
public:
    virtual ~TvModeSource() = default;
    // True for a television. A missing plug-in or a platform error is false; other failures raise.
    virtual Task<bool> detect() = 0;
};

class DeviceChannelTvMode final : public TvModeSource {
public:
    // Loads the TV language choice before a true answer; default: DesktopLocale::tv().load().
    using LocaleLoader = std::function<Task<>()>;

    explicit DeviceChannelTvMode(engine::BinaryMessenger messenger, bool forced = false, LocaleLoader loadTvLocale = {});

    Task<bool> detect() override;

private:
    engine::BinaryMessenger messenger_;
    bool forced_ = false;
    LocaleLoader loadTvLocale_;
};

}  // namespace qorv

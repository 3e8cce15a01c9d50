#pragma once
// Whether this device is a television, decided once at start over the device channel
// "vexil.client/device" ("isTvDevice", no argument, a bool). No handler (the desktop runner
// serves none) or a platform error means not a TV; any other failure propagates. Once on, TV
// mode never goes off again. A forced flag turns it on for tests and for trying the TV layout
// on a desktop. Widget-free: views read tv() and follow tvChanged().
#include <functional>

#include <QObject>

#include "base/async.h"
#include "engine/binary_messenger.h"

namespace qorv {

inline constexpr const char *kDeviceChannelName = "vexil.client/device";

class TvModeHost : public QObject {
    Q_OBJECT
public:
    // Loads the TV language choice before TV mode is announced; default: DesktopLocale::tv().load().
    using LocaleLoader = std::function<Task<>()>;

    explicit TvModeHost(engine::BinaryMessenger messenger, LocaleLoader loadTvLocale = {},
                        QObject *parent = nullptr);
    ~TvModeHost() override;

    bool tv() const { return tv_; }
    // Turns TV mode on without asking the device.
    void force();

    // Asks the device once; later calls do nothing.
    Task<> detect();

signals:
    void tvChanged(bool tv);

private:
    void setTv();

    engine::BinaryMessenger messenger_;
    LocaleLoader loadTvLocale_;
    bool tv_ = false;
    bool asked_ = false;
    Lifetime lifetime_;
};

}  // namespace qorv

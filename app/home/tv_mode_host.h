#pragma once
// Whether the device is a television, asked once at start over the device channel
// ("vexil.client/device", method "isTvDevice"). No runner serves that channel on the desktop, so
// the question fails there, which counts as not a television. On a television the TV language
// choice is loaded before the answer is given, so the first TV frame is already in its language.
#include "base/async.h"
#include "engine/binary_messenger.h"

namespace qorv {

class TvModeSource {
public:
    virtual ~TvModeSource() = default;
    // True for a television. A missing plug-in or a platform error is false; other failures raise.
    virtual Task<bool> detect() = 0;
};

class DeviceChannelTvMode final : public TvModeSource {
public:
    explicit DeviceChannelTvMode(engine::BinaryMessenger messenger) : messenger_(std::move(messenger)) {}
    Task<bool> detect() override;

private:
    engine::BinaryMessenger messenger_;
};

}  // namespace qorv

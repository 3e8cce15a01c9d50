#pragma once
// The watcher as the home controller's update gate.
#include <memory>

#include "app/connection/controller/controller_deps.h"

namespace qorv {

class UpdateWatch;

class UpdateWatchGate final : public UpdateGate {
public:
    explicit UpdateWatchGate(UpdateWatch &watch) : watch_(watch) {}
    bool blocksConnection() const override;
    void noteConnected() override;
    ListenHandle listen(std::function<void()> onChange) override;

private:
    UpdateWatch &watch_;
};

}  // namespace qorv

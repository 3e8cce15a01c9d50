#pragma once
// The update watcher as start-up and the home page need it, until the watcher itself exists:
// `main` creates one (not started), the home page reads its gate, and `main` starts it once the
// root view has been handed over (a check now, then every 86,400 s). The updates layer provides
// the real one; without it nothing is checked and nothing blocks connecting.
#include <memory>

namespace qorv {

class UpdateGate;
class UpdateWatch;

class AppUpdateWatch {
public:
    virtual ~AppUpdateWatch() = default;
    virtual void start() = 0;
    virtual bool started() const = 0;
    // What the home controller observes; null: no updates, nothing blocks.
    virtual std::shared_ptr<UpdateGate> gate() const = 0;
    // The watcher itself, for the views that show its offer; none without one.
    virtual UpdateWatch *watch() const { return nullptr; }
};

// The stand-in until the updates layer lands.
class NoUpdateWatch final : public AppUpdateWatch {
public:
    void start() override { started_ = true; }
    bool started() const override { return started_; }
    std::shared_ptr<UpdateGate> gate() const override { return nullptr; }

private:
    bool started_ = false;
};

}  // namespace qorv

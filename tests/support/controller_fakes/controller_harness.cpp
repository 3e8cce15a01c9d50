/*
 * Runs a home controller on fakes driven by a virtual clock. The constructor installs and scripts
 * the fake core and fills the dependency struct, which a test may still change until start()
 * builds the controller from it. From then on settle() delivers queued work at the current time,
 * while advance() moves the clock first and then settles.
 */
#include "app/connection/core_client/qorv_core_platform.h"
#include "support/controller_fakes/controller_harness.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace qorv::test {

namespace {

Task<QString> fixedUserAgent() { co_return QStringLiteral("QORVClient/0.0 (test)"); }

}  // namespace

ControllerHarness::ControllerHarness()
    : core(std::make_shared<FakeQorvCorePlatform>()),
      store(std::make_shared<FakeSecureStore>(clock)),
      updates(std::make_shared<FakeUpdateWatch>()),
      bridge(std::make_shared<FakeBridge>()),
      lifecycle(std::make_shared<FakeLifecycle>()),
      links(std::make_shared<FakeLinks>()),
      dialogs(std::make_shared<AutoDialogs>()),
      clipboard(std::make_shared<FakeClipboard>()),
      support(std::make_shared<FakeSupport>()),
      profiles(std::make_shared<FakeProfiles>()) {
    installed_.emplace(core);
    lifecycle->preset(AppLifecycleState::resumed);
    scriptDefaults();

    // This storage and the request context's wrap the same fake store, so both work on the same
    // values.
    deps.storage = ClientSecureStorage(store);
    deps.clock = &clock;
    deps.linkSettings = AccessLinkSettings::make(QStringLiteral("127.0.0.1:9"), origin());
    deps.requestContext.storage = ClientSecureStorage(store);
    deps.requestContext.userAgent = [] { return fixedUserAgent(); };
    deps.reporterOptions.context.userAgent = [] { return fixedUserAgent(); };
    deps.fetchProfile = profiles->fetchFn();
    deps.confirmProfile = profiles->confirmFn();
    deps.fetchExitInfo = profiles->exitFn();
    deps.updates = updates;
    deps.bridge = bridge;
    deps.lifecycle = lifecycle;
    deps.links = links;
    deps.dialogs = dialogs;
    deps.clipboard = clipboard;
    deps.support = support;
}

ControllerHarness::~ControllerHarness() {
    // The controller goes first, while the fake core is still installed; settling then lets work
    // it left queued run before the members are destroyed.
    destroy();
    settle();
}

QString ControllerHarness::link(int n) {
    // The number replaces %1, so link(0) contains "token0" and link(1) "token1", which gives a
    // test distinct links.
    return QStringLiteral("https://127.0.0.1:9/api/v1/sub/token%1AbCdEfGhIjKlMnOp").arg(n);
}

QString ControllerHarness::origin() { return QStringLiteral("https://127.0.0.1:9"); }

void ControllerHarness::scriptDefaults() {
    // These are standing replies: a once-reply or hold that a test adds for the same method is
    // used before them.
    core->reply("start", {});
    core->reply("stop", {});
    core->reply("forget", {});
    core->reply("urlTest", {});
}

HomeController &ControllerHarness::start() {
    controller = std::make_unique<HomeController>(deps);
    controller->initState();
    settle();
    return *controller;
}

void ControllerHarness::settle() {
    // Until two rounds in a row find nothing to do (bounded: work that keeps posting work must
    // not hang a test).
    QEventLoop loop;
    int idle = 0;
    for (int round = 0; round < 2000 && idle < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        const bool worked = loop.processEvents(QEventLoop::AllEvents);
        // A round is quiet only if the loop ran nothing and the core has nothing left to deliver.
        // Work in round one and none in the next two takes idle through 0, 1 and 2, which ends the
        // loop.
        idle = (worked || core->pendingDeliveries() > 0) ? 0 : idle + 1;
    }
}

void ControllerHarness::advance(std::chrono::milliseconds by) {
    clock.advance(by);
    settle();
}

void ControllerHarness::destroy() {
    // Lets the destructor run after a test has already called destroy().
    if (!controller) return;
    controller->dispose();
    controller.reset();
}

}  // namespace qorv::test

#pragma once
// A home controller with every collaborator faked, on a virtual clock.
//
//   test::ControllerHarness h;                 // link stored by default: h.storeLink()
//   h.storeLink();
//   auto &home = h.start();                    // constructs, initState(), settles
//   h.core->emitStatus("connected"); h.settle();
//   h.advance(30s);                            // fires the watchdog
//   auto p = h.probe();  p.phase(), p.pending(), co_await p._toggle() ...
//   h.destroy();                               // dispose + delete while things are pending
//
// Links are https links on 127.0.0.1, which the service's built-in origins do not include, so
// the connection reporter never sends anything; the refresh metadata is allowed for them through
// the harness's link settings.
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include "app/connection/core_client/qorv_core_platform.h"
#include "app/connection/controller/home_controller.h"
#include "base/clock.h"
#include "support/controller_fakes/controller_fakes.h"
#include "support/fake_core/fake_core.h"
#include "support/fake_secure_store/fake_secure_store.h"

namespace qorv::test {

// Reaches every member of the controller, for tests only.
class HomeControllerProbe {
public:
    explicit HomeControllerProbe(HomeController &c) : c_(c) {}
    HomeController &controller() { return c_; }

#define QORV_PROBE_FIELD(name) \
    auto &name() { return c_.name; }
#define QORV_PROBE_METHOD(name)                                      \
    template <typename... A>                                         \
    decltype(auto) name(A &&...args) {                               \
        return c_.name(std::forward<A>(args)...);                    \
    }
    QORV_PROBE_FIELD(core)
    QORV_PROBE_FIELD(secureStore)
    QORV_PROBE_FIELD(viewKeys)
    QORV_PROBE_FIELD(viewKeysEpoch)
    QORV_PROBE_FIELD(importEpoch)
    QORV_PROBE_FIELD(identityEpoch)
    QORV_PROBE_FIELD(identityChain)
    QORV_PROBE_FIELD(identityBusy)
    QORV_PROBE_FIELD(subscriptions)
    QORV_PROBE_FIELD(statsSubscription)
    QORV_PROBE_FIELD(statsCancel)
    QORV_PROBE_FIELD(statsGeneration)
    QORV_PROBE_FIELD(clockTimer)
    QORV_PROBE_FIELD(pathTimer)
    QORV_PROBE_FIELD(loadDone)
    QORV_PROBE_FIELD(loaded)
    QORV_PROBE_FIELD(foreground)
    QORV_PROBE_FIELD(panelOpen)
    QORV_PROBE_FIELD(phase)
    QORV_PROBE_FIELD(subscription)
    QORV_PROBE_FIELD(preferredCountry)
    QORV_PROBE_FIELD(cachedProfile)
    QORV_PROBE_FIELD(exitInfo)
    QORV_PROBE_FIELD(errorMessage)
    QORV_PROBE_FIELD(stage)
    QORV_PROBE_FIELD(lastFailure)
    QORV_PROBE_FIELD(_windowsReporter)
    QORV_PROBE_FIELD(reportTimer)
    QORV_PROBE_FIELD(connectSlow)
    QORV_PROBE_FIELD(reconnectPending)
    QORV_PROBE_FIELD(reconnecting)
    QORV_PROBE_FIELD(exitEpoch)
    QORV_PROBE_FIELD(profileFetchedAt)
    QORV_PROBE_FIELD(runningDigest)
    QORV_PROBE_FIELD(freshProfile)
    QORV_PROBE_FIELD(pending)
    QORV_PROBE_FIELD(applied)
    QORV_PROBE_FIELD(refreshRun)
    QORV_PROBE_FIELD(ownerRun)
    QORV_PROBE_FIELD(ownerRunKey)
    QORV_PROBE_FIELD(refreshEpoch)
    QORV_PROBE_FIELD(statusEpoch)
    QORV_PROBE_FIELD(connectEpoch)
    QORV_PROBE_FIELD(nativeRefreshOwned)
    QORV_PROBE_FIELD(refreshInterval)
    QORV_PROBE_FIELD(refreshTimer)
    QORV_PROBE_FIELD(refreshRetries)
    QORV_PROBE_FIELD(pathSeenAlive)
    QORV_PROBE_FIELD(lastPathRecheck)
    QORV_PROBE_FIELD(lastExitProbe)
    QORV_PROBE_FIELD(lastResumeUrlTest)
    QORV_PROBE_FIELD(stopRequested)
    QORV_PROBE_FIELD(stopSettled)
    QORV_PROBE_FIELD(slowTimer)
    QORV_PROBE_FIELD(timeoutTimer)
    QORV_PROBE_FIELD(exitRetryTimer)
    QORV_PROBE_FIELD(stats)
    QORV_PROBE_FIELD(routingOwner)
    QORV_PROBE_FIELD(routingOwnerGeneration)
    QORV_PROBE_FIELD(routingSummaryCache)
    QORV_PROBE_FIELD(connectedAt)
    QORV_PROBE_FIELD(speedHistory)
    QORV_PROBE_FIELD(sampleCount)
    QORV_PROBE_FIELD(tick)
    QORV_PROBE_FIELD(lastBlocksConnection)
    QORV_PROBE_FIELD(quitting)
    QORV_PROBE_FIELD(bridge)
    QORV_PROBE_FIELD(traySent)
    QORV_PROBE_FIELD(trayLatest)
    QORV_PROBE_FIELD(trayScheduled)

    QORV_PROBE_METHOD(_repaint)
    QORV_PROBE_METHOD(_bumpTick)
    QORV_PROBE_METHOD(_toast)
    QORV_PROBE_METHOD(_openSettings)
    QORV_PROBE_METHOD(_flushSupport)
    QORV_PROBE_METHOD(_readSubscription)
    QORV_PROBE_METHOD(_initialLoad)
    QORV_PROBE_METHOD(_onDesktopAction)
    QORV_PROBE_METHOD(_onLink)
    QORV_PROBE_METHOD(didChangeAppLifecycleState)
    QORV_PROBE_METHOD(_flushWindowsReport)
    QORV_PROBE_METHOD(_toggle)
    QORV_PROBE_METHOD(_startConnect)
    QORV_PROBE_METHOD(_recordConnectFailure)
    QORV_PROBE_METHOD(_reportWindowsConnection)
    QORV_PROBE_METHOD(_armWatchdog)
    QORV_PROBE_METHOD(_stopWatchdog)
    QORV_PROBE_METHOD(_abandonConnect)
    QORV_PROBE_METHOD(_reconnect)
    QORV_PROBE_METHOD(_onStatus)
    QORV_PROBE_METHOD(_acceptPendingConnected)
    QORV_PROBE_METHOD(_applyStatus)
    QORV_PROBE_METHOD(_checkNativeRevocation)
    QORV_PROBE_METHOD(_onUpdate)
    QORV_PROBE_METHOD(_quitDesktop)
    QORV_PROBE_METHOD(_tryPromotePendingSession)
    QORV_PROBE_METHOD(_confirmAppliedSession)
    QORV_PROBE_METHOD(_saveAppliedProfileCache)
    QORV_PROBE_METHOD(_refreshProfile)
    QORV_PROBE_METHOD(_doRefreshProfile)
    QORV_PROBE_METHOD(_armProfileRetry)
    QORV_PROBE_METHOD(_armProfileRefresh)
    QORV_PROBE_METHOD(_resolveAuthoritativeRunningDigest)
    QORV_PROBE_METHOD(_ensureNativeRefreshOwner)
    QORV_PROBE_METHOD(_adoptNativeRefreshOwner)
    QORV_PROBE_METHOD(_acceptNativeRefresh)
    QORV_PROBE_METHOD(_syncRunningSessionFromOwner)
    QORV_PROBE_METHOD(_scheduleAttachedProfileRefresh)
    QORV_PROBE_METHOD(_scheduleAttachedRefresh)
    QORV_PROBE_METHOD(_updateRoutingOwner)
    QORV_PROBE_METHOD(_clearProfileCache)
    QORV_PROBE_METHOD(_mutateIdentity)
    QORV_PROBE_METHOD(_import)
    QORV_PROBE_METHOD(_paste)
    QORV_PROBE_METHOD(_enterManually)
    QORV_PROBE_METHOD(_scan)
    QORV_PROBE_METHOD(_forgetSubscription)
    QORV_PROBE_METHOD(_handleRevoked)
    QORV_PROBE_METHOD(_observeStats)
    QORV_PROBE_METHOD(_stopObservingStats)
    QORV_PROBE_METHOD(_onStats)
    QORV_PROBE_METHOD(_pathSilent)
    QORV_PROBE_METHOD(_considerPathRecheck)
    QORV_PROBE_METHOD(_invalidateExit)
    QORV_PROBE_METHOD(_probeExit)
    QORV_PROBE_METHOD(_syncUiClock)
#undef QORV_PROBE_FIELD
#undef QORV_PROBE_METHOD

private:
    HomeController &c_;
};

class ControllerHarness {
public:
    ControllerHarness();
    ~ControllerHarness();
    ControllerHarness(const ControllerHarness &) = delete;
    ControllerHarness &operator=(const ControllerHarness &) = delete;

    // The default access link (https on 127.0.0.1) and others of the same form.
    static QString link(int n = 0);
    // The origin of those links, as the harness's link settings allow it.
    static QString origin();

    void storeLink(const QString &accessLink = link()) { store->set(QStringLiteral("subscription"), accessLink); }

    // Deps wired to the fakes; change them before start() through `deps`.
    HomeControllerDeps deps;

    // Constructs the controller with `deps`, runs initState() and settles.
    HomeController &start();
    HomeController &home() { return *controller; }
    HomeControllerProbe probe() { return HomeControllerProbe(*controller); }
    bool started() const { return static_cast<bool>(controller); }

    // Delivers everything pending (core replies and events, posted work) without moving time.
    void settle();
    // Moves virtual time, firing due timers, and settles.
    void advance(std::chrono::milliseconds by);
    // Disposes and deletes the controller (whatever is pending).
    void destroy();

    // Scripts the core: "start" and "stop" succeed; runningSession gives none.
    void scriptDefaults();

    VirtualClock clock;
    std::shared_ptr<FakeQorvCorePlatform> core;
    std::shared_ptr<FakeSecureStore> store;
    std::shared_ptr<FakeUpdateWatch> updates;
    std::shared_ptr<FakeBridge> bridge;
    std::shared_ptr<FakeLifecycle> lifecycle;
    std::shared_ptr<FakeLinks> links;
    std::shared_ptr<AutoDialogs> dialogs;
    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<FakeSupport> support;
    std::shared_ptr<FakeProfiles> profiles;

private:
    std::optional<ScopedQorvCorePlatform> installed_;
    std::unique_ptr<HomeController> controller;
};

}  // namespace qorv::test

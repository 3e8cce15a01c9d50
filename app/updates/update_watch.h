#pragma once
// The update watcher: everything the client knows about updates. It runs the signed-manifest
// check at start, once a day, when the application becomes active and after a connection comes
// up (all through one joined check: never two at once), turns the newest verified release into
// an UpdateView with decideUpdate, remembers "Later" in the preferences, hides a declined
// mandatory gate until restart (unless the update closes a security problem) and runs one
// installation at a time.
//
// Widget-free and injectable (clock, fetch, install, preferences). Created once by the
// application entry, started after the root view runs, never disposed; views and the connection
// controller read view() synchronously and follow changed().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "app/updates/release_fetch.h"
#include "app/updates/update_decision.h"
#include "base/async.h"
#include "base/clock.h"
#include "qorv/settings.h"

namespace qorv {

class Preferences;

inline constexpr char kPrefUpdateSeen[] = "qorv.update.seen";
inline constexpr char kPrefUpdateSnoozeUntil[] = "qorv.update.snoozeUntil";
inline constexpr char kPrefUpdateSnoozeBuild[] = "qorv.update.snoozeBuild";

inline constexpr std::int64_t kUpdateCheckIntervalMs = 86'400'000;
inline constexpr std::int64_t kUpdateConnectThrottleMs = 900'000;
inline constexpr std::int64_t kUpdateSnoozeMs = 259'200'000;

// A stored snooze end ("...T..:..:..(.fff[fff])Z"); none when absent, unparsable, or further
// ahead than one snooze (a clock that was wrong when it was written).
std::optional<QDateTime> readSnoozeEnd(const std::optional<QString> &stored, const QDateTime &now);

class UpdateWatch final : public QObject {
    Q_OBJECT
public:
    using FetchFn = std::function<Task<Fetched>(std::optional<QString> seenReleasedAt)>;
    using InstallFn = std::function<Task<std::optional<UpdateProblem>>(UpdateOffer offer, std::int64_t installedBuild)>;

    struct Deps {
        std::shared_ptr<Preferences> preferences;  // the application's preferences store
        Clock *clock = &Clock::system();
        FetchFn fetch;      // default: fetchSignedRelease with the floor
        InstallFn install;  // default: installRelease
        std::int64_t installedBuild = settings::kBuild;
    };

    // The real watcher: the application's preferences, the system clock, the built-in bases and key.
    static std::unique_ptr<UpdateWatch> create(QObject *parent = nullptr);

    explicit UpdateWatch(Deps deps, QObject *parent = nullptr);
    ~UpdateWatch() override;

    const UpdateView &view() const { return view_; }

    // Once: follows the application's activation, checks now and then every 86,400 s.
    void start();
    // Only Qt::ApplicationActive counts (the application came to the foreground).
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // A tunnel came up: checks unless the last check succeeded less than 900 s ago.
    SharedFuture<> noteConnected();
    // The user asked; nothing while an installation runs.
    SharedFuture<> checkNow();
    // Snoozes a non-mandatory offer for 259,200 s (stored, survives restarts).
    Task<> later();
    // Hides the gate of a mandatory non-security offer until the client restarts.
    void dismissGate();
    // Installs the current offer; nothing while busy, checking or with a check in flight.
    Task<> beginInstall();
    // The gate shows a security offer: connecting must wait.
    bool blocksConnection() const;

signals:
    void changed();

private:
    SharedFuture<> check();
    Task<> runCheck(std::shared_ptr<Completer<>> done);
    Task<> checkBody();
    // Ends a check without a verified release.
    void failed();
    void publish(UpdateView view);

    Deps deps_;
    UpdateView view_;
    bool started_ = false;
    SharedFuture<> inFlight_;
    std::optional<std::int64_t> dismissedBuild_;
    std::optional<std::int64_t> lastSuccessMono_;
    std::unique_ptr<Timer> dailyTimer_;
    Lifetime lifetime_;
};

}  // namespace qorv

#pragma once
// Fakes of the home controller's collaborators. Each records what it was asked and answers as
// scripted; a `hold...()` makes the next call wait until the test completes the returned
// completer (or drops it, which fails the call).
//
//   auto updates = std::make_shared<test::FakeUpdateWatch>();
//   updates->setBlocks(true);                  // listeners run at once
//   bridge->emitAction("toggleConnection");
//   lifecycle->set(AppLifecycleState::inactive);
//   profiles->failFetch(SubscriptionError(SubscriptionProblem::network));
//   auto held = profiles->holdFetch();  ...  held->complete(ProfileResponse{body, 12h});
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QUrl>

#include "app/connection/controller/controller_deps.h"
#include "app/connection/records/connection_records.h"
#include "base/async.h"

namespace qorv::test {

// A list of listeners that can be cancelled while they run.
template <typename... A>
class Listeners {
public:
    ListenHandle add(std::function<void(A...)> fn) {
        const int id = ++next_;
        (*fns_)[id] = std::move(fn);
        std::weak_ptr<std::map<int, std::function<void(A...)>>> weak = fns_;
        return ListenHandle([weak, id] {
            if (auto fns = weak.lock()) fns->erase(id);
        });
    }
    void fire(A... args) {
        auto copy = *fns_;
        for (auto &[id, fn] : copy)
            if (fns_->count(id)) fn(args...);
    }
    int count() const { return static_cast<int>(fns_->size()); }

private:
    int next_ = 0;
    std::shared_ptr<std::map<int, std::function<void(A...)>>> fns_ =
        std::make_shared<std::map<int, std::function<void(A...)>>>();
};

class FakeUpdateWatch final : public UpdateGate {
public:
    bool blocksConnection() const override { return blocks_; }
    void noteConnected() override { ++noteConnectedCalls; }
    ListenHandle listen(std::function<void()> onChange) override { return listeners_.add(std::move(onChange)); }

    // Changes the gate and notifies (also when unchanged, as a watcher does on any change).
    void setBlocks(bool blocks) {
        blocks_ = blocks;
        listeners_.fire();
    }
    void notify() { listeners_.fire(); }
    int listenerCount() const { return listeners_.count(); }

    int noteConnectedCalls = 0;

private:
    bool blocks_ = false;
    Listeners<> listeners_;
};

class FakeBridge final : public DesktopBridge {
public:
    ListenHandle listenActions(std::function<void(QString)> onAction) override {
        return actions_.add(std::move(onAction));
    }
    Task<> quitApp() override;

    void emitAction(const QString &action) { actions_.fire(action); }
    int listenerCount() const { return actions_.count(); }

    // Every quit fails with this error while set.
    std::exception_ptr quitFailure;
    std::shared_ptr<Completer<>> holdQuit();
    int quitCalls = 0;

private:
    Listeners<QString> actions_;
    std::deque<std::shared_ptr<Completer<>>> holds_;
};

class FakeLifecycle final : public LifecycleSource {
public:
    std::optional<AppLifecycleState> state() const override { return state_; }
    ListenHandle listen(std::function<void(AppLifecycleState)> onChange) override {
        return listeners_.add(std::move(onChange));
    }
    // Sets the state without telling anyone (before the controller starts).
    void preset(std::optional<AppLifecycleState> state) { state_ = state; }
    void set(AppLifecycleState state) {
        state_ = state;
        listeners_.fire(state);
    }
    int listenerCount() const { return listeners_.count(); }

private:
    std::optional<AppLifecycleState> state_;
    Listeners<AppLifecycleState> listeners_;
};

class FakeLinks final : public LinkSource {
public:
    ListenHandle listen(std::function<void(QUrl)> onLink, std::function<void()> onError) override;
    void emitLink(const QUrl &link) { links_.fire(link); }
    void emitError() { errors_.fire(); }
    int listenerCount() const { return links_.count(); }

private:
    Listeners<QUrl> links_;
    Listeners<> errors_;
};

// Dialogs that answer at once with the scripted value, unless held.
class AutoDialogs final : public HomeDialogs {
public:
    Task<bool> confirmReplace() override;
    Task<bool> confirmRemove() override;
    Task<std::optional<QString>> enterManually() override;
    Task<std::optional<QString>> scan() override;
    Task<std::optional<QString>> openSettings() override;
    void closeRoutesAboveFirst() override { ++closeRoutesCalls; }
    void toast(ControllerMessage message) override { toasts.push_back(message); }

    bool replaceAnswer = true;
    bool removeAnswer = true;
    std::optional<QString> manualAnswer;
    std::optional<QString> scanAnswer;
    std::optional<QString> settingsAnswer;

    // The next dialog of that kind waits for the completer.
    std::shared_ptr<Completer<bool>> holdReplace();
    std::shared_ptr<Completer<bool>> holdRemove();
    std::shared_ptr<Completer<std::optional<QString>>> holdManual();
    std::shared_ptr<Completer<std::optional<QString>>> holdScan();
    std::shared_ptr<Completer<std::optional<QString>>> holdSettings();

    int replaceCalls = 0;
    int removeCalls = 0;
    int manualCalls = 0;
    int scanCalls = 0;
    int settingsCalls = 0;
    int closeRoutesCalls = 0;
    std::vector<ControllerMessage> toasts;

private:
    std::deque<std::shared_ptr<Completer<bool>>> replaceHolds_, removeHolds_;
    std::deque<std::shared_ptr<Completer<std::optional<QString>>>> manualHolds_, scanHolds_, settingsHolds_;
};

class FakeClipboard final : public ClipboardReader {
public:
    Task<std::optional<QString>> readText() override;
    std::optional<QString> text;
    int reads = 0;
};

class FakeSupport final : public SupportFlush {
public:
    Task<> flush(QString accessLink) override;
    void drop(QString accessLink) override { dropped.push_back(accessLink); }
    std::vector<QString> flushed;
    std::vector<QString> dropped;
};

// The page's profile functions: download, confirmation and exit lookup.
class FakeProfiles : public std::enable_shared_from_this<FakeProfiles> {
public:
    // A profile that builds a tunnel configuration.
    static QString validBody(const QString &tag = QStringLiteral("direct"));

    QString body = validBody();
    std::chrono::milliseconds interval{std::chrono::hours(12)};
    // Fails every download while set (unless a once-failure or a hold comes first).
    std::exception_ptr fetchFailure;
    void failFetchOnce(std::exception_ptr error) { fetchFailuresOnce_.push_back(std::move(error)); }
    std::shared_ptr<Completer<ProfileResponse>> holdFetch();
    std::vector<QUrl> fetchUrls;

    std::exception_ptr confirmFailure;
    std::shared_ptr<Completer<>> holdConfirm();
    std::vector<QString> confirmedRaw;

    std::optional<ExitInfo> exitInfo = ExitInfo{QStringLiteral("203.0.113.7")};
    std::shared_ptr<Completer<std::optional<ExitInfo>>> holdExit();
    int exitCalls = 0;

    FetchProfileFn fetchFn();
    ConfirmProfileFn confirmFn();
    FetchExitInfoFn exitFn();

private:
    static Task<ProfileResponse> doFetch(std::shared_ptr<FakeProfiles> self, QUrl url);
    static Task<> doConfirm(std::shared_ptr<FakeProfiles> self, QUrl url, QString raw);
    static Task<std::optional<ExitInfo>> doExit(std::shared_ptr<FakeProfiles> self);

    std::deque<std::exception_ptr> fetchFailuresOnce_;
    std::deque<std::shared_ptr<Completer<ProfileResponse>>> fetchHolds_;
    std::deque<std::shared_ptr<Completer<>>> confirmHolds_;
    std::deque<std::shared_ptr<Completer<std::optional<ExitInfo>>>> exitHolds_;
};

}  // namespace qorv::test

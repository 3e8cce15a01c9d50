#pragma once
// What the home controller talks to besides the core and the secure store. Each collaborator is an
// interface so the controller runs without a window, an update watcher or a desktop runner; the
// real ones (update watcher, desktop window bridge, lifecycle, clipboard, panels) implement these,
// and tests use the fakes in tests/support/controller_fakes/. Every member may be null: the
// controller then behaves as if the collaborator had nothing to say.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QString>
#include <QUrl>

#include "app/connection/core_client/qorv_core.h"
#include "app/connection/records/access_link.h"
#include "app/connection/records/connection_records.h"
#include "app/connection/records/tray_state.h"
#include "app/connection/service/client_secure_storage.h"
#include "app/connection/service/connection_report.h"
#include "app/connection/service/exit_probe.h"
#include "app/connection/service/profile_fetch.h"
#include "app/connection/service/request_context.h"
#include "app/connection/controller/support_road.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv {

class HomeController;

// An active listener; destroying or cancelling it stops the callbacks. Move-only.
class ListenHandle {
public:
    ListenHandle() = default;
    explicit ListenHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ListenHandle(ListenHandle &&other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    ListenHandle &operator=(ListenHandle &&other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    ListenHandle(const ListenHandle &) = delete;
    ListenHandle &operator=(const ListenHandle &) = delete;
    ~ListenHandle() { cancel(); }

    void cancel() {
        if (auto fn = std::exchange(cancel_, {})) fn();
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// The catalogue texts the controller shows. Held as a key (and, for errorStatus, the status code)
// and turned into words by the view in the language in effect, so a language change re-renders
// a message that is already showing.
enum class MessageKey {
    errorCore,
    errorConnectTimeout,
    errorNetwork,
    errorNotProfile,
    errorRevoked,
    errorStatus,
    manualInvalid,
    permissionDenied,
    linkNoAccess,
    accessAlready,
    accessAdded,
    clipboardEmpty,
    quickTileAdded,
    quickTileManual,
};

struct ControllerMessage {
    MessageKey key = MessageKey::errorCore;
    std::optional<qint64> code;  // errorStatus only

    bool operator==(const ControllerMessage &) const = default;
};

// The catalogue key of the name (as the catalogue spells it, e.g. "errorCore").
const char *name(MessageKey key);

// What a failed import or connect shows: a SubscriptionError by its problem (status with its
// code, 0 without one), a platform error "VPN_DENIED" as permissionDenied, anything else errorCore.
ControllerMessage errorMessageOf(std::exception_ptr error);

// The update watcher as the controller sees it.
class UpdateGate {
public:
    virtual ~UpdateGate() = default;
    // A security update is offered and connecting must wait for it.
    virtual bool blocksConnection() const = 0;
    // A tunnel came up (the watcher may check now).
    virtual void noteConnected() = 0;
    // Runs on every change of the watcher's state.
    virtual ListenHandle listen(std::function<void()> onChange) = 0;
};

// The app's end of the desktop channel.
class DesktopBridge {
public:
    virtual ~DesktopBridge() = default;
    // Tray commands and the settings sheet's quit request: "openSettings", "toggleConnection",
    // "quitApp", and whatever else the runner may send.
    virtual ListenHandle listenActions(std::function<void(QString)> onAction) = 0;
    // Asks the runner to end the program.
    virtual Task<> quitApp() = 0;
    // The tray's icon, tooltip and menu texts ("syncTrayState"); the reply is not used.
    virtual Task<> syncTrayState(DesktopTrayState state) {
        (void)state;
        co_return;
    }
};

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class LifecycleSource {
public:
    virtual ~LifecycleSource() = default;
    // None before the app was first active.
    virtual std::optional<AppLifecycleState> state() const = 0;
    virtual ListenHandle listen(std::function<void(AppLifecycleState)> onChange) = 0;
};

// Incoming deep links of the app's own scheme.
class LinkSource {
public:
    virtual ~LinkSource() = default;
    virtual ListenHandle listen(std::function<void(QUrl)> onLink, std::function<void()> onError = {}) = 0;
};

// Dialogs, panels and toasts of the home page, each an awaited result (no nested event loop).
class HomeDialogs {
public:
    virtual ~HomeDialogs() = default;
    // "Replace connection?": true for Replace.
    virtual Task<bool> confirmReplace() = 0;
    // "Remove connection?": true for Remove.
    virtual Task<bool> confirmRemove() = 0;
    // The manual-entry panel: the extracted access link, or none.
    virtual Task<std::optional<QString>> enterManually() = 0;
    // The scanner page: the first scanned access link, or none.
    virtual Task<std::optional<QString>> scan() = 0;
    // The settings panel: its result text ("scan", "manual", "paste", "forget", ...), or none.
    virtual Task<std::optional<QString>> openSettings() = 0;
    // Closes every route above the first (panels, sheets, dialogs).
    virtual void closeRoutesAboveFirst() = 0;
    virtual void toast(ControllerMessage message) = 0;

    // ---- the openers of the home page's panels
    // What the settings sheet is opened with.
    struct SettingsRequest {
        // The stored access link (the rows that need one show); the sheet offers the requests
        // page only when the link's support client exists (its device token can be derived).
        std::optional<QString> link;
        // The identity epoch at opening, which the report page expects.
        std::int64_t identityEpoch = 0;
    };
    // The settings panel with what the sheet needs; without an override, the plain one.
    virtual Task<std::optional<QString>> openSettings(SettingsRequest request) {
        (void)request;
        return openSettings();
    }
    // The details panel over the controller's state; completes when it closes.
    virtual Task<> openDetails(HomeController &home) {
        (void)home;
        co_return;
    }
    // The no-access panel; completes when it closes.
    virtual Task<> openNoAccess() { co_return; }
    // The language page in a panel of its own; completes when it closes.
    virtual Task<> openLanguage() { co_return; }

    // ---- the support pages
    // The "Report a problem" panel holding the report sheet; completes when it closes.
    virtual Task<> showReport(ReportSheetSetup setup) {
        (void)setup;
        co_return;
    }
    // The full "My requests" page; completes when it is closed.
    virtual Task<> showRequests(RequestsPageSetup setup) {
        (void)setup;
        co_return;
    }
    virtual void supportToast(SupportNotice notice) { (void)notice; }
    // The language code of the app's current catalogue, and a message in its words, for reports.
    virtual QString supportLanguage() { return QStringLiteral("en"); }
    virtual QString supportMessageText(ControllerMessage message) { return QString::fromLatin1(name(message.key)); }
};

class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;
    // The clipboard's text; none when it holds none.
    virtual Task<std::optional<QString>> readText() = 0;
};

// The per-link support stores, owned by the support layer above this library.
class SupportFlush {
public:
    virtual ~SupportFlush() = default;
    // Sends what the link's queue and journal hold.
    virtual Task<> flush(QString accessLink) = 0;
    // The link is gone: drop its stores from memory (their secure keys are deleted by the caller).
    virtual void drop(QString accessLink) = 0;
    // The link is forgotten: its stores refuse every later write at once, each deletes its secure
    // key under its own lock (after the operations in flight, so none writes it back), and they
    // are dropped. The default only drops them; the caller deletes the keys again afterwards.
    virtual Task<> retire(QString accessLink) {
        drop(std::move(accessLink));
        co_return;
    }
};

using FetchProfileFn = std::function<Task<ProfileResponse>(QUrl)>;
using ConfirmProfileFn = std::function<Task<>(QUrl, QString)>;
using FetchExitInfoFn = std::function<Task<std::optional<ExitInfo>>()>;

struct HomeControllerDeps {
    QorvCore core;
    // None: ClientSecureStorage::shared().
    std::optional<ClientSecureStorage> storage;
    Clock *clock = &Clock::system();
    AccessLinkSettings linkSettings = AccessLinkSettings::builtIn();
    // Install id and user agent of the refresh metadata handed to the core.
    RequestContext requestContext;
    // The reporter's own; its store is the controller's and its clock the controller's.
    ConnectionReporterOptions reporterOptions;

    FetchProfileFn fetchProfile = [](QUrl url) { return qorv::fetchProfile(std::move(url)); };
    ConfirmProfileFn confirmProfile = [](QUrl url, QString raw) {
        return qorv::confirmProfile(std::move(url), std::move(raw));
    };
    FetchExitInfoFn fetchExitInfo = [] { return qorv::fetchExitInfo(); };

    std::shared_ptr<UpdateGate> updates;
    std::shared_ptr<DesktopBridge> bridge;
    std::shared_ptr<LifecycleSource> lifecycle;
    std::shared_ptr<LinkSource> links;
    std::shared_ptr<HomeDialogs> dialogs;
    std::shared_ptr<ClipboardReader> clipboard;
    // The app passes supportStoresFor(deps) (app/support/support_stores.h).
    std::shared_ptr<SupportFlush> support;
    // Calls back whenever the keychain may have become available (its service appeared on the
    // bus). Empty: the platform keychain is watched when the shared store is used.
    std::function<ListenHandle(std::function<void()>)> watchKeychain;
};

}  // namespace qorv

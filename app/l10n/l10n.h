#pragma once
// The message catalogue: one text per key, one class per language (l10n_<code>.cpp).
// Every key exists in every language; there is no fallback between languages. A catalogue never
// changes after construction and is used on the UI thread only.
//
// Rules every catalogue keeps:
// - Texts are exact literals with their typographic characters (’ … “ ” « » „ · №, full-width
//   colon); invisible characters are written as escapes (\u200E, \u200C, \u05BE) so they show.
// - No text contains U+00A0 (callers that need unbreakable units make them themselves).
// - ar and fa put U+200E directly before the bot handle in noAccessBot and noAccessBody.
// - In ar, fa, he and ur every command, path, link, handle or other Latin run with punctuation
//   of its own stands inside a directional isolate (\u2066 … \u2069), so that the bidi algorithm
//   keeps its order; their digits are those the language's locale formats numbers with.
// - Unit texts of the size and speed operations begin with a space (callers that want the bare
//   unit pass an empty value and trim).
// - delayMs writes its number with the catalogue's own locale (localeNumber); errorStatus,
//   supportNumber and supportSent write plain ASCII decimal (plainNumber): a request number is
//   quoted to support as it stands.
// - Text arguments are inserted once and unchanged: no trimming, no escaping, no second
//   substitution pass (place()).
#include <utility>

#include <QLocale>
#include <QString>
#include <QStringView>

#include <qorv/settings.h>

namespace qorv {

class L10n {
public:
    virtual ~L10n() = default;
    L10n(const L10n&) = delete;
    L10n& operator=(const L10n&) = delete;

    // The canonical locale name of the catalogue's language: the bare code ("ar" … "zh").
    const QString& localeName() const { return localeName_; }

    // Operations with arguments.
    virtual QString delayMs(qint64 ms) const = 0;  // "{ms} ms" (number via localeNumber)
    virtual QString errorStatus(qint64 code) const = 0;  // "The server responded with code {code}"
    virtual QString routeEstimateCountry(const QString& region) const = 0;  // "Configured exit region: {region}"
    virtual QString sizeB(const QString& value) const = 0;  // "{value} B"
    virtual QString sizeKB(const QString& value) const = 0;  // "{value} KB"
    virtual QString sizeMB(const QString& value) const = 0;  // "{value} MB"
    virtual QString sizeGB(const QString& value) const = 0;  // "{value} GB"
    virtual QString speedKB(const QString& value) const = 0;  // "{value} KB/s"
    virtual QString speedMB(const QString& value) const = 0;  // "{value} MB/s"
    virtual QString supportIncident(const QString& title) const = 0;  // "Known problem: {title}"
    virtual QString supportNumber(qint64 id) const = 0;  // "Request #{id}"
    virtual QString supportSent(qint64 id) const = 0;  // "Request #{id} has been sent. The reply will appear in “My requests”."
    virtual QString updateAvailable(const QString& version) const = 0;  // "Version {version} is available"
    virtual QString updateRequiredBody(const QString& version) const = 0;  // "Update to version {version}."
    // The only caller passes false; true yields the same text.
    virtual QString updateVersionLine(const QString& version, bool flag) const = 0;  // "QORV Client {version}"
    // The connection switch's name for assistive technology: its state, then its action, joined
    // with the language's own punctuation.
    virtual QString switchLabel(const QString& status, const QString& action) const = 0;  // "{status}. {action}"

    // Texts without arguments.
    virtual QString accessAdded() const = 0;  // "Access added"
    virtual QString accessAlready() const = 0;  // "This access is already added"
    virtual QString add() const = 0;  // "Add"
    virtual QString cameraDenied() const = 0;  // "No camera access. Allow it in the system settings or paste the link."
    virtual QString cameraUnavailable() const = 0;  // "Camera unavailable. Paste your access link."
    virtual QString cancel() const = 0;  // "Cancel"
    virtual QString catAccess() const = 0;  // "Access or a new device"
    virtual QString catCannotConnect() const = 0;  // "Won’t connect"
    virtual QString catDomain() const = 0;  // "Domain access"
    virtual QString catOther() const = 0;  // "Something else"
    virtual QString catService() const = 0;  // "A work service won’t open"
    virtual QString catSlow() const = 0;  // "It’s slow"
    virtual QString clipboardEmpty() const = 0;  // "No access link in the clipboard"
    virtual QString connect() const = 0;  // "Connect"
    virtual QString connectSlow() const = 0;  // "Connecting is taking longer than usual…"
    virtual QString deepLinkHint() const = 0;  // "A qorv://… link from an email or the bot opens the app and adds the access by itself."
    virtual QString delayNone() const = 0;  // "no response"
    virtual QString desktopOpen() const = 0;  // "Open QORV"
    virtual QString desktopQuit() const = 0;  // "Quit QORV"
    virtual QString desktopResetAccess() const = 0;  // "Reset access"
    virtual QString desktopSystem() const = 0;  // "System"
    virtual QString desktopVersion() const = 0;  // "Version and updates"
    virtual QString detailAddress() const = 0;  // "IP seen by Cloudflare"
    virtual QString detailDelay() const = 0;  // "Latency"
    virtual QString detailDuration() const = 0;  // "Connection time"
    virtual QString detailPrivateNetworks() const = 0;  // "Private networks"
    virtual QString detailRouting() const = 0;  // "Routing"
    virtual QString detailSettingsUpdated() const = 0;  // "Settings updated"
    virtual QString detailState() const = 0;  // "State"
    virtual QString detailTraffic() const = 0;  // "Session traffic"
    virtual QString detailVpnEntry() const = 0;  // "VPN entry"
    virtual QString detailsShow() const = 0;  // "Details"
    virtual QString disconnect() const = 0;  // "Disconnect"
    virtual QString enterManually() const = 0;  // "Enter manually"
    virtual QString errorConnectTimeout() const = 0;  // "Could not connect within 30 seconds. Check your internet and try again."
    virtual QString errorCore() const = 0;  // "Could not start the connection. Try again or report a problem."
    virtual QString errorNetwork() const = 0;  // "No connection to the server. Check the internet and try again."
    virtual QString errorNotProfile() const = 0;  // "The server did not return a connection profile"
    virtual QString errorRevoked() const = 0;  // "Access not found or revoked"
    virtual QString helpTitle() const = 0;  // "Help"
    virtual QString installedVersion() const = 0;  // "Installed version"
    virtual QString linkNoAccess() const = 0;  // "The link has no QORV access"
    virtual QString manualHint() const = 0;  // "https://…/sub/… or token"
    virtual QString manualInvalid() const = 0;  // "Enter an access link https://…/sub/<token> or the token itself"
    virtual QString manualTitle() const = 0;  // "Access link"
    virtual QString networksTitle() const = 0;  // "My networks"
    virtual QString noAccess() const = 0;  // "No access yet?"
    virtual QString noAccessBody() const = 0;  // "Ask your organization’s administrator for a QR code or link. Send invitation codes or support questions to " + bot handle + "."
    virtual QString noAccessBot() const = 0;  // "Open " + bot handle
    virtual QString noAccessSite() const = 0;  // "How it works"
    virtual QString onboardBody() const = 0;  // "You’ll need your QORV access QR code or link."
    virtual QString onboardTitle() const = 0;  // "Add connection"
    virtual QString pasteLink() const = 0;  // "Paste link"
    virtual QString permissionDenied() const = 0;  // "Try connecting again and allow the VPN connection in the system dialog."
    virtual QString quickTileAdded() const = 0;  // "The QORV button is in quick settings."
    virtual QString quickTileManual() const = 0;  // "Swipe down from the top of the screen, tap Edit and drag the QORV tile into the panel."
    virtual QString releaseNotes() const = 0;  // "What’s new"
    virtual QString removeAction() const = 0;  // "Remove"
    virtual QString removeBody() const = 0;  // "This stops QORV and removes this connection only from this device."
    virtual QString removeTitle() const = 0;  // "Remove connection?"
    virtual QString replace() const = 0;  // "Replace"
    virtual QString replaceBody() const = 0;  // "This stops the current connection and replaces it on this device."
    virtual QString replaceTitle() const = 0;  // "Replace connection?"
    virtual QString retry() const = 0;  // "Try again"
    virtual QString routeEstimateAddress() const = 0;  // "Domain or public IP"
    virtual QString routeEstimateBlocked() const = 0;  // "Blocked by policy"
    virtual QString routeEstimateCheck() const = 0;  // "Check policy"
    virtual QString routeEstimateDirect() const = 0;  // "Direct from the VPN server"
    virtual QString routeEstimateHint() const = 0;  // "Estimate for VPN internet traffic. The actual exit may differ."
    virtual QString routeEstimateInvalid() const = 0;  // "Enter a valid domain or public IP address."
    virtual QString routeEstimateManaged() const = 0;  // "Managed exit"
    virtual QString routeEstimateTitle() const = 0;  // "Exit by policy"
    virtual QString routeEstimateUnavailable() const = 0;  // "Policy check unavailable. Try again."
    virtual QString routeEstimateUnknown() const = 0;  // "The policy does not give a definite exit."
    virtual QString routingAllowedOnly() const = 0;  // "Allowed destinations only"
    virtual QString routingSeparateVpn() const = 0;  // "Separate VPN routes"
    virtual QString routingVpnDefault() const = 0;  // "VPN by default"
    virtual QString scanAim() const = 0;  // "Scan a QORV connection QR code"
    virtual QString scanForeign() const = 0;  // "This is not a QORV access QR code"
    virtual QString scannerTitle() const = 0;  // "Access QR code"
    virtual QString settings() const = 0;  // "Settings"
    virtual QString settingsForget() const = 0;  // "Remove connection"
    virtual QString settingsLanguage() const = 0;  // "Language"
    virtual QString settingsTheme() const = 0;  // "Appearance"
    virtual QString speedDown() const = 0;  // "Download"
    virtual QString speedTestApproximate() const = 0;  // "Short test: results are approximate."
    virtual QString speedTestAverage() const = 0;  // "Average speed"
    virtual QString speedTestConnect() const = 0;  // "Connect to test the speed."
    virtual QString speedTestFailed() const = 0;  // "Could not finish the test. Please try again."
    virtual QString speedTestInfo() const = 0;  // "Test to QORV · about 25 s · up to 512 MB"
    virtual QString speedTestMbps() const = 0;  // "Mbps"
    virtual QString speedTestRunning() const = 0;  // "Measuring…"
    virtual QString speedTestStart() const = 0;  // "Start test"
    virtual QString speedTestStopped() const = 0;  // "Test stopped"
    virtual QString speedTestTitle() const = 0;  // "Check speed"
    virtual QString speedUp() const = 0;  // "Upload"
    virtual QString statusConnected() const = 0;  // "Connected"
    virtual QString statusConnecting() const = 0;  // "Connecting…"
    virtual QString statusDisconnecting() const = 0;  // "Disconnecting…"
    virtual QString statusError() const = 0;  // "No connection"
    virtual QString statusIdle() const = 0;  // "Not connected"
    virtual QString statusReconnecting() const = 0;  // "Restoring…"
    virtual QString supportChoose() const = 0;  // "What happened?"
    virtual QString supportComment() const = 0;  // "Describe the problem (optional)"
    virtual QString supportDiagnostics() const = 0;  // "Includes connection diagnostics, without browsing history or traffic content."
    virtual QString supportDiscardReply() const = 0;  // "Discard saved reply"
    virtual QString supportDomain() const = 0;  // "Domain or link"
    virtual QString supportDomainDiagnostics() const = 0;  // "Share whether QORV is connected"
    virtual QString supportDomainInvalid() const = 0;  // "Enter a valid domain, such as " + example domain + "."
    virtual QString supportEmpty() const = 0;  // "No requests yet."
    virtual QString supportFailed() const = 0;  // "Could not send. Please try again later."
    virtual QString supportLimit() const = 0;  // "Too many requests in an hour. Please try again later."
    virtual QString supportLoadFailed() const = 0;  // "Could not load requests. Pull down to retry."
    virtual QString supportMine() const = 0;  // "My requests"
    virtual QString supportPending() const = 0;  // "Waiting to send"
    virtual QString supportQueueFull() const = 0;  // "Five requests are waiting. Try again after they are sent."
    virtual QString supportQueued() const = 0;  // "No connection. The request will be sent when the internet is back."
    virtual QString supportRate() const = 0;  // "Did this help?"
    virtual QString supportRateDown() const = 0;  // "No, it didn’t help"
    virtual QString supportRateUp() const = 0;  // "Yes, it helped"
    virtual QString supportRated() const = 0;  // "Thank you for the rating!"
    virtual QString supportReplyHint() const = 0;  // "Add a message"
    virtual QString supportReplySaved() const = 0;  // "Saved reply"
    virtual QString supportReport() const = 0;  // "Report a problem"
    virtual QString supportResumeReply() const = 0;  // "Continue reply"
    virtual QString supportSend() const = 0;  // "Send"
    virtual QString supportSolved() const = 0;  // "Solved"
    virtual QString supportStateAnswered() const = 0;  // "Answered"
    virtual QString supportStateClosed() const = 0;  // "Closed"
    virtual QString supportStateOpen() const = 0;  // "Open"
    virtual QString supportTeam() const = 0;  // "Support"
    virtual QString supportYou() const = 0;  // "You"
    virtual QString targetProbeConnect() const = 0;  // "Check connection"
    virtual QString targetProbeFailed() const = 0;  // "Check failed"
    virtual QString targetProbeSuccess() const = 0;  // "Check succeeded"
    virtual QString targetProbeTcp() const = 0;  // "Test TCP on port 443"
    virtual QString targetProbeUnavailable() const = 0;  // "Couldn’t run the check. Try again."
    virtual QString themeDark() const = 0;  // "Dark"
    virtual QString themeLight() const = 0;  // "Light"
    virtual QString torch() const = 0;  // "Flashlight"
    virtual QString tvNetworkRequired() const = 0;  // "Connect to Wi-Fi or Ethernet"
    virtual QString tvPairingExpired() const = 0;  // "Pairing code expired"
    virtual QString tvPairingInstructions() const = 0;  // "Scan with a phone on the same network."
    virtual QString tvRefreshCode() const = 0;  // "Refresh code"
    virtual QString tvRequestsLoadFailed() const = 0;  // "Could not load requests."
    virtual QString updateCheck() const = 0;  // "Check for updates"
    virtual QString updateCheckFailed() const = 0;  // "Could not check for updates. Try again."
    virtual QString updateChecking() const = 0;  // "Checking for updates…"
    virtual QString updateCurrent() const = 0;  // "Latest version"
    virtual QString updateDownloading() const = 0;  // "Downloading the update…"
    virtual QString updateFailed() const = 0;  // "The update could not be installed."
    virtual QString updateLater() const = 0;  // "Later"
    virtual QString updateManualInstall() const = 0;  // "Archive downloaded. Extract it and run sudo ./install.sh."
    virtual QString updateNotNow() const = 0;  // "Not now"
    virtual QString updateNow() const = 0;  // "Update"
    virtual QString updatePermission() const = 0;  // "Allow QORV to install updates, then tap Update again."
    virtual QString updateReady() const = 0;  // "Ready to install"
    virtual QString updateRequired() const = 0;  // "The app needs an update"
    virtual QString updateSecurity() const = 0;  // "This update closes a security problem. The connection stays off until the app is updated."

protected:
    explicit L10n(QString localeName) : localeName_(std::move(localeName)) {}

    // The number in this catalogue's locale: its digits, grouping and separators.
    QString localeNumber(qint64 value) const { return QLocale(localeName_).toString(value); }
    // ASCII digits, no grouping: request numbers and status codes.
    static QString plainNumber(qint64 value) { return QString::number(value); }
    // before + argument + after in one pass, so an argument holding "{x}" or "%1" stays as it is.
    static QString place(QStringView before, QStringView argument, QStringView after = {}) {
        QString out;
        out.reserve(before.size() + argument.size() + after.size());
        out.append(before).append(argument).append(after);
        return out;
    }
    // The support chat bot's handle (compiled-in setting) and the example domain shown in
    // supportDomainInvalid.
    static QString botHandle() { return QString::fromUtf8(settings::kBotHandle); }
    static QString exampleDomain() { return QStringLiteral("example.com"); }

private:
    QString localeName_;
};

}  // namespace qorv

// English texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the English wording behind the L10n interface: each override returns one text, and
// callers reach it through the base class. Texts with no inserted value come straight from a _s
// literal, which yields a QString over static data without copying the characters. Texts with an
// inserted value go through place, which takes the words before the value, the value itself and,
// where needed, the words after it. The class sits in an unnamed namespace, so other source files
// cannot name it and have to obtain it from makeL10nEn. It adds no fields of its own.
class L10nEn final : public L10n {
public:
    // The language tag goes to the base constructor and has to match the texts below. A class
    // copied for another language must change both, or the base would be told the wrong language.
    L10nEn() : L10n(u"en"_s) {}

    // The empty first argument means that no words precede the value, and the unit carries its own
    // leading space. A delay is an amount and goes through localeNumber, unlike the codes and ids
    // below, which use plainNumber. For 1250 the pieces are nothing, localeNumber(1250) and " ms".
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    QString errorStatus(qint64 code) const override { return place(u"The server responded with code ", plainNumber(code)); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"Configured exit region: ", region); }
    // The value arrives as text, so scaling, rounding and the choice of unit are settled before
    // the call. Nothing is converted here: sizeKB given "1.5" only adds " KB", and whether a KB
    // means 1000 or 1024 bytes is up to the caller.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // KB/s is the smallest speed unit in this class, so a slower rate has to be scaled by the
    // caller. With 1000 bytes to a KB, 500 bytes per second would be passed as "0.5".
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Known problem: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Request #", plainNumber(id)); }
    // The quoted “My requests” repeats the text of supportMine, so that the user can find the
    // screen by its title. Change both together. The words before the id match supportNumber, so
    // request 1234 reads the same here and wherever supportNumber shows it.
    QString supportSent(qint64 id) const override { return place(u"Request #", plainNumber(id), u" has been sent. The reply will appear in “My requests”."); }
    QString updateAvailable(const QString& version) const override { return place(u"Version ", version, u" is available"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"Update to version ", version, u"."); }
    // The bool has no name because the English line is the same for true and false. The parameter
    // itself has to stay, since without it the signature would no longer override the base method.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Joins a state and the action on offer into one label. For "Connected" and "Disconnect" the
    // pieces are the status, ". " and the action. Only the status passes through place; the action
    // is appended afterwards, so an empty action would leave the label ending in the separator.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Access added"_s; }
    QString accessAlready() const override { return u"This access is already added"_s; }
    QString add() const override { return u"Add"_s; }
    // This text covers a refused permission and so names the system settings as the remedy.
    // cameraUnavailable covers a camera that cannot be used at all and offers just the link.
    // Swapping them would send users to a setting that does not help.
    QString cameraDenied() const override { return u"No camera access. Allow it in the system settings or paste the link."_s; }
    QString cameraUnavailable() const override { return u"Camera unavailable. Paste your access link."_s; }
    QString cancel() const override { return u"Cancel"_s; }
    QString catAccess() const override { return u"Access or a new device"_s; }
    QString catCannotConnect() const override { return u"Won’t connect"_s; }
    QString catDomain() const override { return u"Domain access"_s; }
    QString catOther() const override { return u"Something else"_s; }
    QString catService() const override { return u"A work service won’t open"_s; }
    QString catSlow() const override { return u"It’s slow"_s; }
    QString clipboardEmpty() const override { return u"No access link in the clipboard"_s; }
    QString connect() const override { return u"Connect"_s; }
    QString connectSlow() const override { return u"Connecting is taking longer than usual…"_s; }
    QString deepLinkHint() const override { return u"A qorv://… link from an email or the bot opens the app and adds the access by itself."_s; }
    QString delayNone() const override { return u"no response"_s; }
    QString desktopOpen() const override { return u"Open QORV"_s; }
    QString desktopQuit() const override { return u"Quit QORV"_s; }
    QString desktopResetAccess() const override { return u"Reset access"_s; }
    QString desktopSystem() const override { return u"System"_s; }
    QString desktopVersion() const override { return u"Version and updates"_s; }
    // The label promises the address as an outside service sees it. The value shown beside it
    // therefore has to come from there, not from a local network interface, which may report a
    // different address.
    QString detailAddress() const override { return u"IP seen by Cloudflare"_s; }
    QString detailDelay() const override { return u"Latency"_s; }
    QString detailDuration() const override { return u"Connection time"_s; }
    QString detailPrivateNetworks() const override { return u"Private networks"_s; }
    QString detailRouting() const override { return u"Routing"_s; }
    QString detailSettingsUpdated() const override { return u"Settings updated"_s; }
    QString detailState() const override { return u"State"_s; }
    QString detailTraffic() const override { return u"Session traffic"_s; }
    QString detailVpnEntry() const override { return u"VPN entry"_s; }
    QString detailsShow() const override { return u"Details"_s; }
    QString disconnect() const override { return u"Disconnect"_s; }
    QString enterManually() const override { return u"Enter manually"_s; }
    // The 30 seconds are fixed in the sentence and not passed in. If the connection timeout
    // changes, this text has to change with it, in each language.
    QString errorConnectTimeout() const override { return u"Could not connect within 30 seconds. Check your internet and try again."_s; }
    QString errorCore() const override { return u"Could not start the connection. Try again or report a problem."_s; }
    QString errorNetwork() const override { return u"No connection to the server. Check the internet and try again."_s; }
    QString errorNotProfile() const override { return u"The server did not return a connection profile"_s; }
    QString errorRevoked() const override { return u"Access not found or revoked"_s; }
    QString helpTitle() const override { return u"Help"_s; }
    QString installedVersion() const override { return u"Installed version"_s; }
    QString linkNoAccess() const override { return u"The link has no QORV access"_s; }
    QString manualHint() const override { return u"https://…/sub/… or token"_s; }
    // Describes the same two accepted inputs as manualHint, a full link with /sub/ in it or the
    // bare token, so the two texts should change together. The placeholder in angle brackets is
    // meant to be read literally; a view that parses rich text could take it for a tag, so show
    // this as plain text.
    QString manualInvalid() const override { return u"Enter an access link https://…/sub/<token> or the token itself"_s; }
    QString manualTitle() const override { return u"Access link"_s; }
    QString networksTitle() const override { return u"My networks"_s; }
    QString noAccess() const override { return u"No access yet?"_s; }
    // The handle comes from botHandle at the time of the call instead of being written into the
    // sentence. noAccessBot uses the same source, so the instruction and the button text name the
    // same bot.
    QString noAccessBody() const override { return place(u"Ask your organization’s administrator for a QR code or link. Send invitation codes or support questions to ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Open ", botHandle()); }
    QString noAccessSite() const override { return u"How it works"_s; }
    QString onboardBody() const override { return u"You’ll need your QORV access QR code or link."_s; }
    QString onboardTitle() const override { return u"Add connection"_s; }
    QString pasteLink() const override { return u"Paste link"_s; }
    QString permissionDenied() const override { return u"Try connecting again and allow the VPN connection in the system dialog."_s; }
    QString quickTileAdded() const override { return u"The QORV button is in quick settings."_s; }
    QString quickTileManual() const override { return u"Swipe down from the top of the screen, tap Edit and drag the QORV tile into the panel."_s; }
    QString releaseNotes() const override { return u"What’s new"_s; }
    QString removeAction() const override { return u"Remove"_s; }
    // The text makes two promises, that the connection stops and that the removal is local to this
    // device. The action behind the dialog has to keep both. Access on other devices must not be
    // affected by it.
    QString removeBody() const override { return u"This stops QORV and removes this connection only from this device."_s; }
    QString removeTitle() const override { return u"Remove connection?"_s; }
    QString replace() const override { return u"Replace"_s; }
    QString replaceBody() const override { return u"This stops the current connection and replaces it on this device."_s; }
    QString replaceTitle() const override { return u"Replace connection?"_s; }
    QString retry() const override { return u"Try again"_s; }
    QString routeEstimateAddress() const override { return u"Domain or public IP"_s; }
    QString routeEstimateBlocked() const override { return u"Blocked by policy"_s; }
    QString routeEstimateCheck() const override { return u"Check policy"_s; }
    QString routeEstimateDirect() const override { return u"Direct from the VPN server"_s; }
    QString routeEstimateHint() const override { return u"Estimate for VPN internet traffic. The actual exit may differ."_s; }
    QString routeEstimateInvalid() const override { return u"Enter a valid domain or public IP address."_s; }
    QString routeEstimateManaged() const override { return u"Managed exit"_s; }
    QString routeEstimateTitle() const override { return u"Exit by policy"_s; }
    // Unavailable means that the check itself did not run, so trying again makes sense.
    // routeEstimateUnknown below is for a check that did run but gave no definite exit, where
    // repeating it is not suggested.
    QString routeEstimateUnavailable() const override { return u"Policy check unavailable. Try again."_s; }
    QString routeEstimateUnknown() const override { return u"The policy does not give a definite exit."_s; }
    QString routingAllowedOnly() const override { return u"Allowed destinations only"_s; }
    QString routingSeparateVpn() const override { return u"Separate VPN routes"_s; }
    QString routingVpnDefault() const override { return u"VPN by default"_s; }
    QString scanAim() const override { return u"Scan a QORV connection QR code"_s; }
    QString scanForeign() const override { return u"This is not a QORV access QR code"_s; }
    QString scannerTitle() const override { return u"Access QR code"_s; }
    QString settings() const override { return u"Settings"_s; }
    QString settingsForget() const override { return u"Remove connection"_s; }
    QString settingsLanguage() const override { return u"Language"_s; }
    QString settingsTheme() const override { return u"Appearance"_s; }
    QString speedDown() const override { return u"Download"_s; }
    QString speedTestApproximate() const override { return u"Short test: results are approximate."_s; }
    QString speedTestAverage() const override { return u"Average speed"_s; }
    QString speedTestConnect() const override { return u"Connect to test the speed."_s; }
    QString speedTestFailed() const override { return u"Could not finish the test. Please try again."_s; }
    // Both limits are fixed in the text and have to follow the settings of the speed test. They
    // meet at 512 / 25 = 20.48 MB/s, about 164 Mbps, so on a faster line the data limit would be
    // reached before the 25 seconds are over.
    QString speedTestInfo() const override { return u"Test to QORV · about 25 s · up to 512 MB"_s; }
    // This unit counts bits, while speedMB counts bytes. A rate of 5 MB/s is 40 Mbps, so a number
    // prepared for one label cannot be shown under the other without the factor of 8.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"Measuring…"_s; }
    QString speedTestStart() const override { return u"Start test"_s; }
    QString speedTestStopped() const override { return u"Test stopped"_s; }
    QString speedTestTitle() const override { return u"Check speed"_s; }
    QString speedUp() const override { return u"Upload"_s; }
    QString statusConnected() const override { return u"Connected"_s; }
    QString statusConnecting() const override { return u"Connecting…"_s; }
    QString statusDisconnecting() const override { return u"Disconnecting…"_s; }
    // Kept apart from statusIdle: this one reports a failed connection, while "Not connected"
    // describes the ordinary state when nothing is running.
    QString statusError() const override { return u"No connection"_s; }
    QString statusIdle() const override { return u"Not connected"_s; }
    QString statusReconnecting() const override { return u"Restoring…"_s; }
    QString supportChoose() const override { return u"What happened?"_s; }
    QString supportComment() const override { return u"Describe the problem (optional)"_s; }
    // This is a statement about privacy, so it limits what a report may contain. If the
    // diagnostics ever gather more, the text has to be changed in the same step.
    // supportDomainDiagnostics below promises less still: just whether QORV is connected.
    QString supportDiagnostics() const override { return u"Includes connection diagnostics, without browsing history or traffic content."_s; }
    QString supportDiscardReply() const override { return u"Discard saved reply"_s; }
    QString supportDomain() const override { return u"Domain or link"_s; }
    QString supportDomainDiagnostics() const override { return u"Share whether QORV is connected"_s; }
    QString supportDomainInvalid() const override { return place(u"Enter a valid domain, such as ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"No requests yet."_s; }
    QString supportFailed() const override { return u"Could not send. Please try again later."_s; }
    QString supportLimit() const override { return u"Too many requests in an hour. Please try again later."_s; }
    QString supportLoadFailed() const override { return u"Could not load requests. Pull down to retry."_s; }
    QString supportMine() const override { return u"My requests"_s; }
    QString supportPending() const override { return u"Waiting to send"_s; }
    // "Five" is written out here and does not come from the queue. A different queue size needs a
    // new text in each language.
    QString supportQueueFull() const override { return u"Five requests are waiting. Try again after they are sent."_s; }
    // Tells the user that the request is kept and goes out later, so it fits only when the request
    // really was queued. supportFailed is the text for a request that the user has to send again.
    QString supportQueued() const override { return u"No connection. The request will be sent when the internet is back."_s; }
    QString supportRate() const override { return u"Did this help?"_s; }
    QString supportRateDown() const override { return u"No, it didn’t help"_s; }
    QString supportRateUp() const override { return u"Yes, it helped"_s; }
    QString supportRated() const override { return u"Thank you for the rating!"_s; }
    QString supportReplyHint() const override { return u"Add a message"_s; }
    QString supportReplySaved() const override { return u"Saved reply"_s; }
    QString supportReport() const override { return u"Report a problem"_s; }
    QString supportResumeReply() const override { return u"Continue reply"_s; }
    QString supportSend() const override { return u"Send"_s; }
    QString supportSolved() const override { return u"Solved"_s; }
    QString supportStateAnswered() const override { return u"Answered"_s; }
    QString supportStateClosed() const override { return u"Closed"_s; }
    // Here "Open" is the state of a request, whereas desktopOpen and noAccessBot use it as a verb.
    // They need separate methods because other languages have different words for the two senses.
    QString supportStateOpen() const override { return u"Open"_s; }
    QString supportTeam() const override { return u"Support"_s; }
    QString supportYou() const override { return u"You"_s; }
    QString targetProbeConnect() const override { return u"Check connection"_s; }
    QString targetProbeFailed() const override { return u"Check failed"_s; }
    QString targetProbeSuccess() const override { return u"Check succeeded"_s; }
    QString targetProbeTcp() const override { return u"Test TCP on port 443"_s; }
    QString targetProbeUnavailable() const override { return u"Couldn’t run the check. Try again."_s; }
    QString themeDark() const override { return u"Dark"_s; }
    QString themeLight() const override { return u"Light"_s; }
    QString torch() const override { return u"Flashlight"_s; }
    QString tvNetworkRequired() const override { return u"Connect to Wi-Fi or Ethernet"_s; }
    QString tvPairingExpired() const override { return u"Pairing code expired"_s; }
    QString tvPairingInstructions() const override { return u"Scan with a phone on the same network."_s; }
    QString tvRefreshCode() const override { return u"Refresh code"_s; }
    // Leaves out the pull-down gesture that supportLoadFailed mentions, since a television remote
    // has no such gesture.
    QString tvRequestsLoadFailed() const override { return u"Could not load requests."_s; }
    QString updateCheck() const override { return u"Check for updates"_s; }
    QString updateCheckFailed() const override { return u"Could not check for updates. Try again."_s; }
    QString updateChecking() const override { return u"Checking for updates…"_s; }
    QString updateCurrent() const override { return u"Latest version"_s; }
    QString updateDownloading() const override { return u"Downloading the update…"_s; }
    QString updateFailed() const override { return u"The update could not be installed."_s; }
    QString updateLater() const override { return u"Later"_s; }
    // The command is meant to be typed exactly as shown, so it stays the same in each language.
    // The full stop after it ends the sentence and is not part of the command.
    QString updateManualInstall() const override { return u"Archive downloaded. Extract it and run sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Not now"_s; }
    QString updateNow() const override { return u"Update"_s; }
    // "Update" in this sentence is the button text from updateNow. If that label changes, this
    // instruction has to follow it.
    QString updatePermission() const override { return u"Allow QORV to install updates, then tap Update again."_s; }
    QString updateReady() const override { return u"Ready to install"_s; }
    QString updateRequired() const override { return u"The app needs an update"_s; }
    // The method only returns the words. Keeping the connection off until the update is installed
    // is the job of the code that shows them.
    QString updateSecurity() const override { return u"This update closes a security problem. The connection stays off until the app is updated."_s; }
};

}  // namespace

// Each call creates a new object that the caller owns. The pointer is converted to the base type
// and later deletes through it, which requires a virtual destructor in L10n. If a pure virtual
// text of the base has no override above, the build stops here, because an abstract class cannot
// be created.
std::unique_ptr<L10n> makeL10nEn() { return std::make_unique<L10nEn>(); }

}  // namespace qorv

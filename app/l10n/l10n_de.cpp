// German texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the German wording of the app's screens through the L10n interface, addressing the user
// formally with "Sie". Callers get the object from the factory at the end and ask it for one text
// at a time. Fixed texts are QString literals; the others hand their wording to place() as a part
// before the value, the value and a part after it, which lets each sentence put the value where
// German grammar wants it. No state is kept here between calls, so they need no order. Because the
// methods are marked override, a renamed or changed base signature stops the build instead of
// silently leaving a text unused.
class L10nDe final : public L10n {
public:
    // The code "de" goes to the base class and is the only set-up step. A copy of this class made
    // for another language must change it along with the texts.
    L10nDe() : L10n(u"de"_s) {}

    // The space before the unit belongs to the suffix, so 250 reads "250 ms". There is no special
    // case for a missing measurement: zero would be shown as a real delay, and the caller has to
    // choose delayNone() instead.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // Status codes and request ids use plainNumber(), unlike the delay above. They are identifiers
    // to be quoted or looked up, not amounts, so they should not pick up number formatting meant
    // for quantities.
    QString errorStatus(qint64 code) const override { return place(u"Der Server antwortete mit Code ", plainNumber(code)); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"Konfigurierte Ausgangsregion: ", region); }
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    // The caller has already scaled and formatted the value; this only adds the unit. "1,5"
    // becomes "1,5 GB", and the same string given to sizeMB() would become "1,5 MB" with no
    // complaint.
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Bekanntes Problem: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Anfrage Nr. ", plainNumber(id)); }
    // For id 42 the text starts "Anfrage Nr. 42 wurde gesendet." The name in the German quotation
    // marks is the text of supportMine(), so both have to be changed together.
    QString supportSent(qint64 id) const override { return place(u"Anfrage Nr. ", plainNumber(id), u" wurde gesendet. Die Antwort erscheint unter „Meine Anfragen“."); }
    QString updateAvailable(const QString& version) const override { return place(u"Version ", version, u" ist verfügbar"); }
    // The full stop is a separate last part, placed straight after the version: "2.4.0" gives
    // "Aktualisieren Sie auf Version 2.4.0." A version passed in with its own trailing dot would
    // show two.
    QString updateRequiredBody(const QString& version) const override { return place(u"Aktualisieren Sie auf Version ", version, u"."); }
    // The second parameter is required by the inherited signature but has no effect on the German
    // line, hence the commented-out name.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Joins status and action as two short sentences, for example "Verbunden. Trennen" from
    // statusConnected() and disconnect(). The separator is supplied here, so neither argument
    // should bring its own closing punctuation.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Zugang hinzugefügt"_s; }
    QString accessAlready() const override { return u"Dieser Zugang ist bereits hinzugefügt"_s; }
    QString add() const override { return u"Hinzufügen"_s; }
    QString cameraDenied() const override { return u"Kein Kamerazugriff. Erlauben Sie ihn in den Systemeinstellungen oder fügen Sie den Link ein."_s; }
    QString cameraUnavailable() const override { return u"Kamera nicht verfügbar. Fügen Sie Ihren Zugangslink ein."_s; }
    QString cancel() const override { return u"Abbrechen"_s; }
    QString catAccess() const override { return u"Zugang oder neues Gerät"_s; }
    QString catCannotConnect() const override { return u"Keine Verbindung möglich"_s; }
    QString catDomain() const override { return u"Zugriff auf eine Domain"_s; }
    QString catOther() const override { return u"Etwas anderes"_s; }
    QString catService() const override { return u"Ein Arbeitsdienst öffnet nicht"_s; }
    QString catSlow() const override { return u"Es ist langsam"_s; }
    QString clipboardEmpty() const override { return u"Kein Zugangslink in der Zwischenablage"_s; }
    QString connect() const override { return u"Verbinden"_s; }
    // Shown wording for an attempt that is still running, as the ellipsis signals.
    // errorConnectTimeout() is the counterpart for an attempt that has been given up, so the two
    // must not be exchanged.
    QString connectSlow() const override { return u"Die Verbindung dauert länger als üblich…"_s; }
    QString deepLinkHint() const override { return u"Ein qorv://…-Link aus einer E-Mail oder vom Bot öffnet die App und fügt den Zugang selbst hinzu."_s; }
    // Begins in lower case, unlike the sentences and labels around it, so that it can stand where
    // delayMs() would otherwise give a figure.
    QString delayNone() const override { return u"keine Antwort"_s; }
    QString desktopOpen() const override { return u"QORV öffnen"_s; }
    QString desktopQuit() const override { return u"QORV beenden"_s; }
    QString desktopResetAccess() const override { return u"Zugang zurücksetzen"_s; }
    QString desktopSystem() const override { return u"System"_s; }
    QString desktopVersion() const override { return u"Version und Updates"_s; }
    QString detailAddress() const override { return u"Von Cloudflare erkannte IP"_s; }
    QString detailDelay() const override { return u"Latenz"_s; }
    QString detailDuration() const override { return u"Verbindungsdauer"_s; }
    QString detailPrivateNetworks() const override { return u"Private Netzwerke"_s; }
    QString detailRouting() const override { return u"Routing"_s; }
    QString detailSettingsUpdated() const override { return u"Einstellungen aktualisiert"_s; }
    QString detailState() const override { return u"Status"_s; }
    QString detailTraffic() const override { return u"Datenverkehr der Sitzung"_s; }
    QString detailVpnEntry() const override { return u"VPN-Eingang"_s; }
    QString detailsShow() const override { return u"Details"_s; }
    QString disconnect() const override { return u"Trennen"_s; }
    QString enterManually() const override { return u"Manuell eingeben"_s; }
    // The 30 seconds are part of the literal. Nothing links them to the timer that ends the
    // attempt, so a change to one has to be carried over to the other by hand.
    QString errorConnectTimeout() const override { return u"Innerhalb von 30 Sekunden konnte keine Verbindung hergestellt werden. Prüfen Sie Ihre Internetverbindung und versuchen Sie es erneut."_s; }
    // The advice to report a problem refers to the action labelled by supportReport(), "Problem
    // melden". Keep the verb the same in both so the user recognises it.
    QString errorCore() const override { return u"Die Verbindung konnte nicht gestartet werden. Versuchen Sie es erneut oder melden Sie ein Problem."_s; }
    QString errorNetwork() const override { return u"Keine Verbindung zum Server. Prüfen Sie die Internetverbindung und versuchen Sie es erneut."_s; }
    QString errorNotProfile() const override { return u"Der Server hat kein Verbindungsprofil geliefert"_s; }
    QString errorRevoked() const override { return u"Zugang nicht gefunden oder widerrufen"_s; }
    QString helpTitle() const override { return u"Hilfe"_s; }
    QString installedVersion() const override { return u"Installierte Version"_s; }
    QString linkNoAccess() const override { return u"Der Link enthält keinen QORV-Zugang"_s; }
    QString manualHint() const override { return u"https://…/sub/… oder Token"_s; }
    // "<token>" is a placeholder for the reader and is returned with its angle brackets. The text
    // therefore needs a plain-text control, since one that parses markup would treat it as a tag
    // and drop it.
    QString manualInvalid() const override { return u"Geben Sie einen Zugangslink https://…/sub/<token> oder das Token selbst ein"_s; }
    QString manualTitle() const override { return u"Zugangslink"_s; }
    QString networksTitle() const override { return u"Meine Netzwerke"_s; }
    QString noAccess() const override { return u"Noch kein Zugang?"_s; }
    QString noAccessBody() const override { return place(u"Bitten Sie die Administration Ihrer Organisation um einen QR-Code oder Link. Einladungscodes und Supportfragen senden Sie an ", botHandle(), u"."); }
    // The handle comes first and the verb last, as German word order demands, so the leading part
    // is empty and the suffix carries its own space.
    QString noAccessBot() const override { return place({}, botHandle(), u" öffnen"); }
    QString noAccessSite() const override { return u"So funktioniert es"_s; }
    QString onboardBody() const override { return u"Sie benötigen den QR-Code oder Link Ihres QORV-Zugangs."_s; }
    QString onboardTitle() const override { return u"Verbindung hinzufügen"_s; }
    QString pasteLink() const override { return u"Link einfügen"_s; }
    QString permissionDenied() const override { return u"Verbinden Sie sich erneut und erlauben Sie die VPN-Verbindung im Systemdialog."_s; }
    QString quickTileAdded() const override { return u"Die QORV-Schaltfläche befindet sich jetzt in den Schnelleinstellungen."_s; }
    // "Bearbeiten" is the label of a button in the system's quick settings, not one defined in
    // this class. It has to match what the system shows in German.
    QString quickTileManual() const override { return u"Wischen Sie vom oberen Bildschirmrand nach unten, tippen Sie auf „Bearbeiten“ und ziehen Sie die QORV-Kachel in das Feld."_s; }
    QString releaseNotes() const override { return u"Neuerungen"_s; }
    QString removeAction() const override { return u"Entfernen"_s; }
    // Promises two things: the connection is stopped, and only this device is affected. Code that
    // acts on the confirmation has to keep to both, or the wording must change.
    QString removeBody() const override { return u"QORV wird beendet und diese Verbindung nur von diesem Gerät entfernt."_s; }
    QString removeTitle() const override { return u"Verbindung entfernen?"_s; }
    QString replace() const override { return u"Ersetzen"_s; }
    QString replaceBody() const override { return u"Die aktuelle Verbindung wird beendet und auf diesem Gerät ersetzt."_s; }
    QString replaceTitle() const override { return u"Verbindung ersetzen?"_s; }
    QString retry() const override { return u"Erneut versuchen"_s; }
    QString routeEstimateAddress() const override { return u"Domain oder öffentliche IP"_s; }
    QString routeEstimateBlocked() const override { return u"Durch Richtlinie blockiert"_s; }
    QString routeEstimateCheck() const override { return u"Richtlinie prüfen"_s; }
    QString routeEstimateDirect() const override { return u"Direkt vom VPN-Server"_s; }
    QString routeEstimateHint() const override { return u"Schätzung für den Internetverkehr über VPN. Der tatsächliche Ausgang kann abweichen."_s; }
    QString routeEstimateInvalid() const override { return u"Geben Sie eine gültige Domain oder öffentliche IP-Adresse ein."_s; }
    QString routeEstimateManaged() const override { return u"Verwalteter Ausgang"_s; }
    QString routeEstimateTitle() const override { return u"Ausgang laut Richtlinie"_s; }
    // Means the check itself could not be made, so it suggests another try. An unusable address
    // belongs to routeEstimateInvalid(), and a policy without a clear exit to
    // routeEstimateUnknown().
    QString routeEstimateUnavailable() const override { return u"Richtlinienprüfung nicht verfügbar. Versuchen Sie es erneut."_s; }
    QString routeEstimateUnknown() const override { return u"Die Richtlinie legt keinen eindeutigen Ausgang fest."_s; }
    QString routingAllowedOnly() const override { return u"Nur erlaubte Ziele"_s; }
    QString routingSeparateVpn() const override { return u"Getrennte VPN-Routen"_s; }
    QString routingVpnDefault() const override { return u"Standardmäßig über VPN"_s; }
    QString scanAim() const override { return u"Scannen Sie einen QR-Code für eine QORV-Verbindung"_s; }
    QString scanForeign() const override { return u"Das ist kein QR-Code für einen QORV-Zugang"_s; }
    QString scannerTitle() const override { return u"QR-Code für den Zugang"_s; }
    QString settings() const override { return u"Einstellungen"_s; }
    QString settingsForget() const override { return u"Verbindung entfernen"_s; }
    QString settingsLanguage() const override { return u"Sprache"_s; }
    QString settingsTheme() const override { return u"Darstellung"_s; }
    QString speedDown() const override { return u"Download"_s; }
    QString speedTestApproximate() const override { return u"Kurzer Test: Die Ergebnisse sind Näherungswerte."_s; }
    QString speedTestAverage() const override { return u"Durchschnittliche Geschwindigkeit"_s; }
    QString speedTestConnect() const override { return u"Verbinden Sie sich, um die Geschwindigkeit zu testen."_s; }
    QString speedTestFailed() const override { return u"Der Test konnte nicht abgeschlossen werden. Bitte versuchen Sie es erneut."_s; }
    // Duration and data limit are fixed wording, not values taken from the speed test. The limit
    // matters to users on metered connections, so update it whenever the test's cap changes.
    QString speedTestInfo() const override { return u"Test zu QORV · ca. 25 s · bis zu 512 MB"_s; }
    // Megabits per second, while speedMB() labels megabytes per second. A byte has eight bits, so
    // 80 Mbit/s equals 10 MB/s; a figure must be converted before it moves from one label to the
    // other.
    QString speedTestMbps() const override { return u"Mbit/s"_s; }
    QString speedTestRunning() const override { return u"Wird gemessen…"_s; }
    QString speedTestStart() const override { return u"Test starten"_s; }
    QString speedTestStopped() const override { return u"Test angehalten"_s; }
    QString speedTestTitle() const override { return u"Geschwindigkeit prüfen"_s; }
    QString speedUp() const override { return u"Upload"_s; }
    QString statusConnected() const override { return u"Verbunden"_s; }
    QString statusConnecting() const override { return u"Verbindung wird hergestellt…"_s; }
    QString statusDisconnecting() const override { return u"Verbindung wird getrennt…"_s; }
    QString statusError() const override { return u"Keine Verbindung"_s; }
    QString statusIdle() const override { return u"Nicht verbunden"_s; }
    QString statusReconnecting() const override { return u"Wird wiederhergestellt…"_s; }
    QString supportChoose() const override { return u"Was ist passiert?"_s; }
    QString supportComment() const override { return u"Beschreiben Sie das Problem (optional)"_s; }
    // Tells the user what a report contains and what it leaves out. If the diagnostics ever gather
    // more, this sentence has to be revised with them.
    QString supportDiagnostics() const override { return u"Enthält Verbindungsdiagnosen, ohne Browserverlauf oder Inhalte des Datenverkehrs."_s; }
    QString supportDiscardReply() const override { return u"Gespeicherte Antwort verwerfen"_s; }
    QString supportDomain() const override { return u"Domain oder Link"_s; }
    QString supportDomainDiagnostics() const override { return u"Mitteilen, ob QORV verbunden ist"_s; }
    // The sample comes from exampleDomain() instead of being typed into the sentence, so the
    // translation does not carry its own copy of it.
    QString supportDomainInvalid() const override { return place(u"Geben Sie eine gültige Domain ein, zum Beispiel ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Noch keine Anfragen."_s; }
    QString supportFailed() const override { return u"Senden fehlgeschlagen. Bitte versuchen Sie es später erneut."_s; }
    QString supportLimit() const override { return u"Zu viele Anfragen in einer Stunde. Bitte versuchen Sie es später erneut."_s; }
    // The second sentence describes pulling the list down, so it only fits a screen with that
    // gesture. tvRequestsLoadFailed() gives the same message without it.
    QString supportLoadFailed() const override { return u"Anfragen konnten nicht geladen werden. Zum Wiederholen nach unten ziehen."_s; }
    QString supportMine() const override { return u"Meine Anfragen"_s; }
    QString supportPending() const override { return u"Wartet auf Versand"_s; }
    // "Fünf" spells out the queue limit as a word. Raising or lowering the limit in the queue code
    // leaves this sentence unchanged, so it needs its own edit.
    QString supportQueueFull() const override { return u"Fünf Anfragen warten bereits. Versuchen Sie es erneut, wenn sie gesendet wurden."_s; }
    QString supportQueued() const override { return u"Keine Verbindung. Die Anfrage wird gesendet, sobald das Internet wieder da ist."_s; }
    QString supportRate() const override { return u"Hat das geholfen?"_s; }
    QString supportRateDown() const override { return u"Nein, hat nicht geholfen"_s; }
    QString supportRateUp() const override { return u"Ja, hat geholfen"_s; }
    QString supportRated() const override { return u"Danke für Ihre Bewertung!"_s; }
    QString supportReplyHint() const override { return u"Nachricht hinzufügen"_s; }
    QString supportReplySaved() const override { return u"Gespeicherte Antwort"_s; }
    QString supportReport() const override { return u"Problem melden"_s; }
    QString supportResumeReply() const override { return u"Antwort fortsetzen"_s; }
    QString supportSend() const override { return u"Senden"_s; }
    QString supportSolved() const override { return u"Gelöst"_s; }
    QString supportStateAnswered() const override { return u"Beantwortet"_s; }
    QString supportStateClosed() const override { return u"Geschlossen"_s; }
    QString supportStateOpen() const override { return u"Offen"_s; }
    QString supportTeam() const override { return u"Support"_s; }
    QString supportYou() const override { return u"Sie"_s; }
    QString targetProbeConnect() const override { return u"Verbindung prüfen"_s; }
    QString targetProbeFailed() const override { return u"Prüfung fehlgeschlagen"_s; }
    QString targetProbeSuccess() const override { return u"Prüfung erfolgreich"_s; }
    QString targetProbeTcp() const override { return u"TCP auf Port 443 testen"_s; }
    // For a check that could not be run at all. targetProbeFailed() is the wording for a check
    // with a negative result, and mixing them up would blame the target for a local problem.
    QString targetProbeUnavailable() const override { return u"Die Prüfung konnte nicht ausgeführt werden. Versuchen Sie es erneut."_s; }
    QString themeDark() const override { return u"Dunkel"_s; }
    QString themeLight() const override { return u"Hell"_s; }
    QString torch() const override { return u"Taschenlampe"_s; }
    QString tvNetworkRequired() const override { return u"Mit WLAN oder Ethernet verbinden"_s; }
    QString tvPairingExpired() const override { return u"Kopplungscode abgelaufen"_s; }
    QString tvPairingInstructions() const override { return u"Scannen Sie mit einem Smartphone im selben Netzwerk."_s; }
    QString tvRefreshCode() const override { return u"Code erneuern"_s; }
    QString tvRequestsLoadFailed() const override { return u"Anfragen konnten nicht geladen werden."_s; }
    QString updateCheck() const override { return u"Nach Updates suchen"_s; }
    QString updateCheckFailed() const override { return u"Die Suche nach Updates ist fehlgeschlagen. Versuchen Sie es erneut."_s; }
    QString updateChecking() const override { return u"Suche nach Updates…"_s; }
    QString updateCurrent() const override { return u"Neueste Version"_s; }
    QString updateDownloading() const override { return u"Update wird heruntergeladen…"_s; }
    QString updateFailed() const override { return u"Das Update konnte nicht installiert werden."_s; }
    QString updateLater() const override { return u"Später"_s; }
    // Names the script and the command to run it, so it depends on the downloaded archive holding
    // install.sh at its top level. The command must stay untranslated.
    QString updateManualInstall() const override { return u"Archiv heruntergeladen. Entpacken Sie es und führen Sie sudo ./install.sh aus."_s; }
    QString updateNotNow() const override { return u"Nicht jetzt"_s; }
    QString updateNow() const override { return u"Aktualisieren"_s; }
    // The quoted "Aktualisieren" is the text of updateNow(), because the user has to press that
    // button a second time after granting permission. Rename them together.
    QString updatePermission() const override { return u"Erlauben Sie QORV, Updates zu installieren, und tippen Sie dann erneut auf „Aktualisieren“."_s; }
    QString updateReady() const override { return u"Bereit zur Installation"_s; }
    QString updateRequired() const override { return u"Die App muss aktualisiert werden"_s; }
    // States that the connection stays off until the update is installed. The text enforces
    // nothing itself, so it should be shown only where the caller really holds the connection
    // back.
    QString updateSecurity() const override { return u"Dieses Update behebt ein Sicherheitsproblem. Die Verbindung bleibt aus, bis die App aktualisiert ist."_s; }
};

}  // namespace

// Returns the object as a pointer to its base type, since the concrete class is invisible outside
// this source file. The caller becomes the sole owner, and each call creates a separate instance.
std::unique_ptr<L10n> makeL10nDe() { return std::make_unique<L10nDe>(); }

}  // namespace qorv

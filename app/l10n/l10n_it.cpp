// Italian texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Gives the VPN client's interface its Italian wording by overriding the text methods of L10n. An
// object is obtained from makeL10nIt and used through the base class, so calling code never
// depends on this type. Sentences with a variable part hand place the leading words, the value and
// optional trailing words, with numbers first turned into text by localeNumber or plainNumber.
// Sentences without one are returned as constant strings. No data is stored here beyond what the
// base holds, and several texts quote or echo one another, so a label and the messages that
// mention it have to be edited as a group.
class L10nIt final : public L10n {
public:
    // "it" is the ISO 639-1 code for Italian and is handed to the base class once, at
    // construction. The class offers no way to change it later, so another language means another
    // object.
    L10nIt() : L10n(u"it"_s) {}

    // The space before "ms" belongs to the suffix, because the number is passed on its own. A
    // delay of 1200 is formatted by localeNumber first and then joined to " ms"; there is no
    // switch to seconds for large values.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    QString errorStatus(qint64 code) const override { return place(u"Il server ha risposto con il codice ", plainNumber(code)); }
    // The region is inserted exactly as the caller supplies it. It follows a colon, so the
    // sentence needs no article or preposition that would have to agree with the name, which
    // Italian would otherwise require.
    QString routeEstimateCountry(const QString& region) const override { return place(u"Regione di uscita configurata: ", region); }
    // Each of the four size methods adds a fixed unit to text that is already scaled. The caller
    // must pair them correctly: 1536 bytes may be given as "1536" to sizeB or, counting 1024 to
    // the kilobyte, as "1,5" to sizeKB.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // Seconds are written "s" in Italian, so the rate is "KB/s" here, and speedTestInfo
    // abbreviates them in the same way.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Problema noto: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Richiesta n. ", plainNumber(id)); }
    // The prefix differs from the one in supportNumber because a full sentence needs the article
    // "La", while the bare title does not. The name in guillemets repeats supportMine, "Le mie
    // richieste", and must follow any change to it. The verb "è stata inviata" is feminine to
    // agree with "richiesta".
    QString supportSent(qint64 id) const override { return place(u"La richiesta n. ", plainNumber(id), u" è stata inviata. La risposta apparirà in «Le mie richieste»."); }
    QString updateAvailable(const QString& version) const override { return place(u"È disponibile la versione ", version); }
    QString updateRequiredBody(const QString& version) const override { return place(u"Aggiorna alla versione ", version, u"."); }
    // The second argument has no effect on the Italian text: true and false give the same line.
    // The parameter remains so that the signature still overrides the base method.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The separator ". " is given to place as the suffix of the status, and the action is then
    // added outside it. "Connesso" with "Disconnetti" therefore reads as two short sentences,
    // state first. An empty action would leave the trailing separator in view.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Accesso aggiunto"_s; }
    QString accessAlready() const override { return u"Questo accesso è già stato aggiunto"_s; }
    QString add() const override { return u"Aggiungi"_s; }
    // Italian instructions use the informal "tu" form, as in "Consentilo" and "incolla". The same
    // form runs through the other prompts, so new ones should not use the formal "Lei".
    QString cameraDenied() const override { return u"Nessun accesso alla fotocamera. Consentilo nelle impostazioni di sistema o incolla il link."_s; }
    QString cameraUnavailable() const override { return u"Fotocamera non disponibile. Incolla il tuo link di accesso."_s; }
    QString cancel() const override { return u"Annulla"_s; }
    QString catAccess() const override { return u"Accesso o nuovo dispositivo"_s; }
    QString catCannotConnect() const override { return u"Non si connette"_s; }
    QString catDomain() const override { return u"Accesso a un dominio"_s; }
    QString catOther() const override { return u"Altro"_s; }
    QString catService() const override { return u"Un servizio di lavoro non si apre"_s; }
    QString catSlow() const override { return u"È lento"_s; }
    QString clipboardEmpty() const override { return u"Nessun link di accesso negli appunti"_s; }
    QString connect() const override { return u"Connetti"_s; }
    QString connectSlow() const override { return u"La connessione richiede più tempo del solito…"_s; }
    // The apostrophes in "l’app" and "l’accesso" are the typographic character, not the ASCII one.
    // Other Italian strings here do the same, so a search for a phrase has to use that character
    // to find it.
    QString deepLinkHint() const override { return u"Un link qorv://… ricevuto via email o dal bot apre l’app e aggiunge l’accesso da solo."_s; }
    QString delayNone() const override { return u"nessuna risposta"_s; }
    QString desktopOpen() const override { return u"Apri QORV"_s; }
    QString desktopQuit() const override { return u"Esci da QORV"_s; }
    QString desktopResetAccess() const override { return u"Reimposta accesso"_s; }
    QString desktopSystem() const override { return u"Sistema"_s; }
    QString desktopVersion() const override { return u"Versione e aggiornamenti"_s; }
    QString detailAddress() const override { return u"IP visto da Cloudflare"_s; }
    QString detailDelay() const override { return u"Latenza"_s; }
    QString detailDuration() const override { return u"Durata della connessione"_s; }
    QString detailPrivateNetworks() const override { return u"Reti private"_s; }
    QString detailRouting() const override { return u"Instradamento"_s; }
    QString detailSettingsUpdated() const override { return u"Impostazioni aggiornate"_s; }
    QString detailState() const override { return u"Stato"_s; }
    QString detailTraffic() const override { return u"Traffico della sessione"_s; }
    QString detailVpnEntry() const override { return u"Ingresso VPN"_s; }
    QString detailsShow() const override { return u"Dettagli"_s; }
    QString disconnect() const override { return u"Disconnetti"_s; }
    QString enterManually() const override { return u"Inserisci manualmente"_s; }
    // The limit of 30 seconds is part of the wording. It describes a timeout applied elsewhere, so
    // changing that timeout calls for an edit here as well.
    QString errorConnectTimeout() const override { return u"Impossibile connettersi entro 30 secondi. Controlla la connessione a internet e riprova."_s; }
    QString errorCore() const override { return u"Impossibile avviare la connessione. Riprova o segnala un problema."_s; }
    QString errorNetwork() const override { return u"Nessuna connessione al server. Controlla internet e riprova."_s; }
    QString errorNotProfile() const override { return u"Il server non ha restituito un profilo di connessione"_s; }
    // One message covers two cases, access that was not found and access that was withdrawn. The
    // user is therefore not told which of them applies, and the text should not be narrowed to
    // one.
    QString errorRevoked() const override { return u"Accesso non trovato o revocato"_s; }
    QString helpTitle() const override { return u"Aiuto"_s; }
    QString installedVersion() const override { return u"Versione installata"_s; }
    QString linkNoAccess() const override { return u"Il link non contiene un accesso QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… o token"_s; }
    // Two forms of input are named as acceptable, a full link with "/sub/" in its path or the
    // token alone, as in manualHint. The characters < and > are literal, so the string needs a
    // view that does not parse markup.
    QString manualInvalid() const override { return u"Inserisci un link di accesso https://…/sub/<token> o il token stesso"_s; }
    QString manualTitle() const override { return u"Link di accesso"_s; }
    QString networksTitle() const override { return u"Le mie reti"_s; }
    QString noAccess() const override { return u"Non hai ancora un accesso?"_s; }
    // botHandle provides the contact name, and noAccessBot uses the same source, so the advice and
    // the button agree. The sentence is cut right after "a " so that the handle can follow the
    // preposition, with the full stop added as the suffix.
    QString noAccessBody() const override { return place(u"Chiedi all’amministratore della tua organizzazione un codice QR o un link. Invia i codici di invito o le domande per l’assistenza a ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Apri ", botHandle()); }
    QString noAccessSite() const override { return u"Come funziona"_s; }
    QString onboardBody() const override { return u"Ti servirà il codice QR o il link del tuo accesso QORV."_s; }
    QString onboardTitle() const override { return u"Aggiungi connessione"_s; }
    QString pasteLink() const override { return u"Incolla link"_s; }
    QString permissionDenied() const override { return u"Riprova a connetterti e consenti la connessione VPN nella finestra di sistema."_s; }
    QString quickTileAdded() const override { return u"Il pulsante QORV è nelle impostazioni rapide."_s; }
    QString quickTileManual() const override { return u"Scorri verso il basso dalla parte superiore dello schermo, tocca Modifica e trascina il riquadro QORV nel pannello."_s; }
    QString releaseNotes() const override { return u"Novità"_s; }
    QString removeAction() const override { return u"Rimuovi"_s; }
    // "Solo da questo dispositivo" tells the user that removal is local. Keep that limit when
    // rewording, because the question in removeTitle does not mention it and the user decides on
    // the strength of both.
    QString removeBody() const override { return u"QORV verrà arrestato e questa connessione verrà rimossa solo da questo dispositivo."_s; }
    QString removeTitle() const override { return u"Rimuovere la connessione?"_s; }
    QString replace() const override { return u"Sostituisci"_s; }
    // Replacing stops the current connection before the new one takes its place. The text has to
    // say so, since the title only asks whether to replace it and the user would not expect to be
    // disconnected.
    QString replaceBody() const override { return u"La connessione attuale verrà arrestata e sostituita su questo dispositivo."_s; }
    QString replaceTitle() const override { return u"Sostituire la connessione?"_s; }
    QString retry() const override { return u"Riprova"_s; }
    QString routeEstimateAddress() const override { return u"Dominio o IP pubblico"_s; }
    QString routeEstimateBlocked() const override { return u"Bloccato dal criterio"_s; }
    QString routeEstimateCheck() const override { return u"Verifica il criterio"_s; }
    QString routeEstimateDirect() const override { return u"Diretto dal server VPN"_s; }
    QString routeEstimateHint() const override { return u"Stima per il traffico internet tramite VPN. L’uscita effettiva può essere diversa."_s; }
    QString routeEstimateInvalid() const override { return u"Inserisci un dominio o un indirizzo IP pubblico valido."_s; }
    QString routeEstimateManaged() const override { return u"Uscita gestita"_s; }
    QString routeEstimateTitle() const override { return u"Uscita secondo il criterio"_s; }
    QString routeEstimateUnavailable() const override { return u"Verifica del criterio non disponibile. Riprova."_s; }
    // This is the answer for a policy that names no definite exit. It differs from
    // routeEstimateUnavailable, where the check itself could not be made and trying again may
    // help, so only that one ends with "Riprova".
    QString routeEstimateUnknown() const override { return u"Il criterio non indica un’uscita precisa."_s; }
    QString routingAllowedOnly() const override { return u"Solo destinazioni consentite"_s; }
    QString routingSeparateVpn() const override { return u"Percorsi VPN separati"_s; }
    QString routingVpnDefault() const override { return u"VPN come predefinita"_s; }
    QString scanAim() const override { return u"Scansiona un codice QR di connessione QORV"_s; }
    QString scanForeign() const override { return u"Questo non è un codice QR di accesso QORV"_s; }
    QString scannerTitle() const override { return u"Codice QR di accesso"_s; }
    QString settings() const override { return u"Impostazioni"_s; }
    QString settingsForget() const override { return u"Rimuovi connessione"_s; }
    QString settingsLanguage() const override { return u"Lingua"_s; }
    QString settingsTheme() const override { return u"Aspetto"_s; }
    QString speedDown() const override { return u"Download"_s; }
    QString speedTestApproximate() const override { return u"Test breve: i risultati sono approssimativi."_s; }
    QString speedTestAverage() const override { return u"Velocità media"_s; }
    QString speedTestConnect() const override { return u"Connettiti per misurare la velocità."_s; }
    QString speedTestFailed() const override { return u"Impossibile completare il test. Riprova."_s; }
    // The figures "circa 25 s" and "fino a 512 MB" are typed into the string. The second warns
    // about data use, which matters on a metered connection, so it must not fall below what a test
    // can really transfer.
    QString speedTestInfo() const override { return u"Test verso QORV · circa 25 s · fino a 512 MB"_s; }
    // Megabits per second are not the MB/s of speedMB. A test result of 100 Mbps corresponds to
    // 12.5 MB/s, since a byte has eight bits.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"Misurazione in corso…"_s; }
    QString speedTestStart() const override { return u"Avvia test"_s; }
    QString speedTestStopped() const override { return u"Test interrotto"_s; }
    QString speedTestTitle() const override { return u"Verifica velocità"_s; }
    QString speedUp() const override { return u"Upload"_s; }
    QString statusConnected() const override { return u"Connesso"_s; }
    QString statusConnecting() const override { return u"Connessione in corso…"_s; }
    QString statusDisconnecting() const override { return u"Disconnessione in corso…"_s; }
    QString statusError() const override { return u"Nessuna connessione"_s; }
    QString statusIdle() const override { return u"Non connesso"_s; }
    // Recovery of a dropped connection has its own wording, separate from statusConnecting, so the
    // user can tell a first attempt from a repeated one. Both end in the single ellipsis character
    // used for actions still in progress.
    QString statusReconnecting() const override { return u"Ripristino in corso…"_s; }
    QString supportChoose() const override { return u"Che cosa è successo?"_s; }
    QString supportComment() const override { return u"Descrivi il problema (facoltativo)"_s; }
    QString supportDiagnostics() const override { return u"Include la diagnostica della connessione, senza cronologia di navigazione né contenuto del traffico."_s; }
    QString supportDiscardReply() const override { return u"Elimina la risposta salvata"_s; }
    QString supportDomain() const override { return u"Dominio o link"_s; }
    QString supportDomainDiagnostics() const override { return u"Comunica se QORV è connesso"_s; }
    QString supportDomainInvalid() const override { return place(u"Inserisci un dominio valido, ad esempio ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Ancora nessuna richiesta."_s; }
    QString supportFailed() const override { return u"Invio non riuscito. Riprova più tardi."_s; }
    QString supportLimit() const override { return u"Troppe richieste in un’ora. Riprova più tardi."_s; }
    // The suggestion to drag down fits a list operated by touch. The television text,
    // tvRequestsLoadFailed, leaves it out because a remote control has no such gesture.
    QString supportLoadFailed() const override { return u"Impossibile caricare le richieste. Trascina verso il basso per riprovare."_s; }
    QString supportMine() const override { return u"Le mie richieste"_s; }
    QString supportPending() const override { return u"In attesa di invio"_s; }
    // "Cinque" states the size of the waiting queue in words, and the verbs are plural to match. A
    // limit of one would need a new sentence, not just another number.
    QString supportQueueFull() const override { return u"Cinque richieste sono in attesa. Riprova dopo che saranno state inviate."_s; }
    // This tells the user that the request is kept and will go out later, so nothing has to be
    // typed again. supportFailed is the opposite case, where the user is asked to try again.
    QString supportQueued() const override { return u"Nessuna connessione. La richiesta verrà inviata quando tornerà internet."_s; }
    QString supportRate() const override { return u"Ti è stato utile?"_s; }
    QString supportRateDown() const override { return u"No, non mi è stato utile"_s; }
    QString supportRateUp() const override { return u"Sì, mi è stato utile"_s; }
    QString supportRated() const override { return u"Grazie per la valutazione!"_s; }
    QString supportReplyHint() const override { return u"Aggiungi un messaggio"_s; }
    QString supportReplySaved() const override { return u"Risposta salvata"_s; }
    QString supportReport() const override { return u"Segnala un problema"_s; }
    QString supportResumeReply() const override { return u"Continua la risposta"_s; }
    QString supportSend() const override { return u"Invia"_s; }
    QString supportSolved() const override { return u"Risolto"_s; }
    QString supportStateAnswered() const override { return u"Con risposta"_s; }
    // The states "Chiusa" and "Aperta" are feminine because they describe "richiesta". Reusing
    // them for a masculine noun would break the agreement.
    QString supportStateClosed() const override { return u"Chiusa"_s; }
    QString supportStateOpen() const override { return u"Aperta"_s; }
    QString supportTeam() const override { return u"Assistenza"_s; }
    QString supportYou() const override { return u"Tu"_s; }
    QString targetProbeConnect() const override { return u"Verifica connessione"_s; }
    QString targetProbeFailed() const override { return u"Verifica non riuscita"_s; }
    QString targetProbeSuccess() const override { return u"Verifica riuscita"_s; }
    QString targetProbeTcp() const override { return u"Testa TCP sulla porta 443"_s; }
    QString targetProbeUnavailable() const override { return u"Impossibile eseguire la verifica. Riprova."_s; }
    QString themeDark() const override { return u"Scuro"_s; }
    QString themeLight() const override { return u"Chiaro"_s; }
    QString torch() const override { return u"Torcia"_s; }
    QString tvNetworkRequired() const override { return u"Connettiti al Wi-Fi o a Ethernet"_s; }
    QString tvPairingExpired() const override { return u"Codice di abbinamento scaduto"_s; }
    QString tvPairingInstructions() const override { return u"Scansiona con un telefono connesso alla stessa rete."_s; }
    QString tvRefreshCode() const override { return u"Aggiorna codice"_s; }
    QString tvRequestsLoadFailed() const override { return u"Impossibile caricare le richieste."_s; }
    QString updateCheck() const override { return u"Cerca aggiornamenti"_s; }
    QString updateCheckFailed() const override { return u"Impossibile cercare aggiornamenti. Riprova."_s; }
    QString updateChecking() const override { return u"Ricerca di aggiornamenti…"_s; }
    QString updateCurrent() const override { return u"Versione più recente"_s; }
    QString updateDownloading() const override { return u"Download dell’aggiornamento…"_s; }
    QString updateFailed() const override { return u"Impossibile installare l’aggiornamento."_s; }
    QString updateLater() const override { return u"Più tardi"_s; }
    // The shell command "sudo ./install.sh" must stay untranslated and exact. The relative path
    // works only from the directory that holds the extracted script, which is why extraction is
    // mentioned first.
    QString updateManualInstall() const override { return u"Archivio scaricato. Estrailo ed esegui sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Non ora"_s; }
    QString updateNow() const override { return u"Aggiorna"_s; }
    // The button named at the end is the one labelled by updateNow, "Aggiorna". The permission has
    // to be granted before it is tapped again, so the order of the two clauses matters.
    QString updatePermission() const override { return u"Consenti a QORV di installare aggiornamenti, poi tocca di nuovo Aggiorna."_s; }
    QString updateReady() const override { return u"Pronto per l’installazione"_s; }
    QString updateRequired() const override { return u"L’app deve essere aggiornata"_s; }
    // The text says that the connection stays off until the app is updated, so it suits only an
    // update that really blocks connecting. For an optional one it would be misleading.
    QString updateSecurity() const override { return u"Questo aggiornamento risolve un problema di sicurezza. La connessione resta disattivata finché l’app non viene aggiornata."_s; }
};

}  // namespace

// This is the entry point for code outside this source file, as the class has internal linkage.
// The new object is returned as a unique_ptr to the base, so ownership passes to the caller and
// the object lives as long as that pointer keeps it.
std::unique_ptr<L10n> makeL10nIt() { return std::make_unique<L10nIt>(); }

}  // namespace qorv

// French texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the French wording of the app through the L10n interface, with a new object for each
// call to makeL10nFr. Texts without a variable part are returned as ready literals; the others
// pass their value to place along with the French words around it, and switchLabel then appends a
// second text. The object has no fields of its own and its methods are const, so they can be
// called in any order. Some texts quote another text or state a limit of the app as a number, and
// nothing in the code ties the two together, so they have to be edited by hand as a pair.
class L10nFr final : public L10n {
public:
    // The base class receives "fr", the ISO 639 code for French. Nothing else needs setting up,
    // since this class holds no data.
    L10nFr() : L10n(u"fr"_s) {}

    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // A French sentence can end on the number, so no suffix is passed: 503 gives a text ending in
    // "le code 503". The Persian counterpart needs words after the code, which is why the sentence
    // is built per language and not from shared pieces.
    QString errorStatus(qint64 code) const override { return place(u"Le serveur a répondu avec le code ", plainNumber(code)); }
    // The space before the colon is French typography, and the one after it parts the label from
    // the region. Both belong to the literal, so trimming it would run the region into the colon.
    // The same spacing stands before question and exclamation marks further down.
    QString routeEstimateCountry(const QString& region) const override { return place(u"Région de sortie configurée : ", region); }
    // The "o" is short for octet, the French word for byte, which also gives Ko, Mo and Go. The
    // value arrives as finished text, so choosing the unit, dividing and rounding must happen
    // before the call. A value of "1.5" passed to sizeMB is shown as 1.5 megabytes, with no check
    // that the scale fits.
    QString sizeB(const QString& value) const override { return place({}, value, u" o"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" Ko"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" Mo"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" Go"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" Ko/s"); }
    // This is octets per second, while speedTestMbps() names megabits per second. The two differ
    // by a factor of 8: 80 Mbit/s is 10 Mo/s. A number worked out for one unit must not be shown
    // with the other.
    QString speedMB(const QString& value) const override { return place({}, value, u" Mo/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Problème connu : ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Demande n° ", plainNumber(id)); }
    // "Mes demandes" repeats the text of supportMine(). If that title is reworded, this sentence
    // must follow, because it tells the user where the answer will appear.
    QString supportSent(qint64 id) const override { return place(u"La demande n° ", plainNumber(id), u" a été envoyée. La réponse apparaîtra dans « Mes demandes »."); }
    QString updateAvailable(const QString& version) const override { return place(u"La version ", version, u" est disponible"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"Mettez à jour vers la version ", version, u"."); }
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The separator is a full stop and a space, so state and action read as two sentences:
    // statusConnected() with disconnect() reads "Connecté. Se déconnecter". That suits action
    // texts that begin with a capital letter, as connect() and disconnect() do here.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Accès ajouté"_s; }
    QString accessAlready() const override { return u"Cet accès est déjà ajouté"_s; }
    QString add() const override { return u"Ajouter"_s; }
    // The French texts use the typographic apostrophe ’ and not the ASCII one. Code or tests that
    // compare or search for a text must use the same character, or nothing will match.
    QString cameraDenied() const override { return u"Pas d’accès à la caméra. Autorisez-le dans les réglages du système ou collez le lien."_s; }
    QString cameraUnavailable() const override { return u"Caméra indisponible. Collez votre lien d’accès."_s; }
    QString cancel() const override { return u"Annuler"_s; }
    QString catAccess() const override { return u"Accès ou nouvel appareil"_s; }
    QString catCannotConnect() const override { return u"Impossible de se connecter"_s; }
    QString catDomain() const override { return u"Accès à un domaine"_s; }
    QString catOther() const override { return u"Autre chose"_s; }
    QString catService() const override { return u"Un service professionnel ne s’ouvre pas"_s; }
    QString catSlow() const override { return u"C’est lent"_s; }
    // Says that the clipboard holds no access link, not that it is empty, so the text also fits a
    // clipboard that contains something else.
    QString clipboardEmpty() const override { return u"Aucun lien d’accès dans le presse-papiers"_s; }
    QString connect() const override { return u"Se connecter"_s; }
    QString connectSlow() const override { return u"La connexion prend plus de temps que d’habitude…"_s; }
    QString deepLinkHint() const override { return u"Un lien qorv://… reçu par e-mail ou du bot ouvre l’application et ajoute l’accès tout seul."_s; }
    QString delayNone() const override { return u"pas de réponse"_s; }
    QString desktopOpen() const override { return u"Ouvrir QORV"_s; }
    QString desktopQuit() const override { return u"Quitter QORV"_s; }
    QString desktopResetAccess() const override { return u"Réinitialiser l’accès"_s; }
    QString desktopSystem() const override { return u"Système"_s; }
    QString desktopVersion() const override { return u"Version et mises à jour"_s; }
    QString detailAddress() const override { return u"IP vue par Cloudflare"_s; }
    QString detailDelay() const override { return u"Latence"_s; }
    QString detailDuration() const override { return u"Durée de connexion"_s; }
    QString detailPrivateNetworks() const override { return u"Réseaux privés"_s; }
    QString detailRouting() const override { return u"Routage"_s; }
    QString detailSettingsUpdated() const override { return u"Paramètres mis à jour"_s; }
    QString detailState() const override { return u"État"_s; }
    QString detailTraffic() const override { return u"Trafic de la session"_s; }
    QString detailVpnEntry() const override { return u"Entrée VPN"_s; }
    QString detailsShow() const override { return u"Détails"_s; }
    QString disconnect() const override { return u"Se déconnecter"_s; }
    QString enterManually() const override { return u"Saisir manuellement"_s; }
    // The limit of 30 seconds is written into the sentence. It does not follow the timeout used
    // for connecting, so the two have to be kept equal by hand.
    QString errorConnectTimeout() const override { return u"Connexion impossible en 30 secondes. Vérifiez votre connexion Internet et réessayez."_s; }
    QString errorCore() const override { return u"Impossible de démarrer la connexion. Réessayez ou signalez un problème."_s; }
    QString errorNetwork() const override { return u"Pas de connexion au serveur. Vérifiez Internet et réessayez."_s; }
    QString errorNotProfile() const override { return u"Le serveur n’a pas renvoyé de profil de connexion"_s; }
    QString errorRevoked() const override { return u"Accès introuvable ou révoqué"_s; }
    QString helpTitle() const override { return u"Aide"_s; }
    QString installedVersion() const override { return u"Version installée"_s; }
    QString linkNoAccess() const override { return u"Le lien ne contient aucun accès QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… ou jeton"_s; }
    // <token> is shown as it stands, as a placeholder for the user to read. Unlike the Persian
    // text, this one needs no direction marks, because French and the link both run from left to
    // right.
    QString manualInvalid() const override { return u"Saisissez un lien d’accès https://…/sub/<token> ou le jeton lui-même"_s; }
    QString manualTitle() const override { return u"Lien d’accès"_s; }
    QString networksTitle() const override { return u"Mes réseaux"_s; }
    QString noAccess() const override { return u"Pas encore d’accès ?"_s; }
    QString noAccessBody() const override { return place(u"Demandez un code QR ou un lien à l’administrateur de votre organisation. Envoyez les codes d’invitation et les questions au support à ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Ouvrir ", botHandle()); }
    QString noAccessSite() const override { return u"Comment ça marche"_s; }
    QString onboardBody() const override { return u"Vous aurez besoin du code QR ou du lien de votre accès QORV."_s; }
    QString onboardTitle() const override { return u"Ajouter une connexion"_s; }
    QString pasteLink() const override { return u"Coller le lien"_s; }
    QString permissionDenied() const override { return u"Réessayez de vous connecter et autorisez la connexion VPN dans la boîte de dialogue du système."_s; }
    QString quickTileAdded() const override { return u"Le bouton QORV est dans les réglages rapides."_s; }
    QString quickTileManual() const override { return u"Balayez l’écran vers le bas depuis le haut, touchez Modifier et faites glisser la vignette QORV dans le panneau."_s; }
    QString releaseNotes() const override { return u"Nouveautés"_s; }
    QString removeAction() const override { return u"Supprimer"_s; }
    QString removeBody() const override { return u"QORV sera arrêté et cette connexion sera supprimée de cet appareil uniquement."_s; }
    QString removeTitle() const override { return u"Supprimer la connexion ?"_s; }
    QString replace() const override { return u"Remplacer"_s; }
    QString replaceBody() const override { return u"La connexion actuelle sera arrêtée et remplacée sur cet appareil."_s; }
    QString replaceTitle() const override { return u"Remplacer la connexion ?"_s; }
    QString retry() const override { return u"Réessayer"_s; }
    QString routeEstimateAddress() const override { return u"Domaine ou IP publique"_s; }
    QString routeEstimateBlocked() const override { return u"Bloqué par la règle"_s; }
    QString routeEstimateCheck() const override { return u"Vérifier la règle"_s; }
    QString routeEstimateDirect() const override { return u"En direct depuis le serveur VPN"_s; }
    QString routeEstimateHint() const override { return u"Estimation pour le trafic Internet passant par le VPN. La sortie réelle peut être différente."_s; }
    QString routeEstimateInvalid() const override { return u"Saisissez un domaine ou une adresse IP publique valide."_s; }
    QString routeEstimateManaged() const override { return u"Sortie gérée"_s; }
    QString routeEstimateTitle() const override { return u"Sortie selon la règle"_s; }
    QString routeEstimateUnavailable() const override { return u"Vérification de la règle indisponible. Réessayez."_s; }
    // For a check that worked while the policy names no definite exit. routeEstimateUnavailable()
    // is for a check that could not be made, which is why that text alone suggests a retry.
    QString routeEstimateUnknown() const override { return u"La règle ne donne pas de sortie précise."_s; }
    QString routingAllowedOnly() const override { return u"Destinations autorisées uniquement"_s; }
    QString routingSeparateVpn() const override { return u"Routes VPN séparées"_s; }
    QString routingVpnDefault() const override { return u"VPN par défaut"_s; }
    QString scanAim() const override { return u"Scannez un code QR de connexion QORV"_s; }
    QString scanForeign() const override { return u"Ce n’est pas un code QR d’accès QORV"_s; }
    QString scannerTitle() const override { return u"Code QR d’accès"_s; }
    QString settings() const override { return u"Réglages"_s; }
    QString settingsForget() const override { return u"Supprimer la connexion"_s; }
    QString settingsLanguage() const override { return u"Langue"_s; }
    QString settingsTheme() const override { return u"Apparence"_s; }
    QString speedDown() const override { return u"Réception"_s; }
    QString speedTestApproximate() const override { return u"Test court : les résultats sont approximatifs."_s; }
    QString speedTestAverage() const override { return u"Débit moyen"_s; }
    QString speedTestConnect() const override { return u"Connectez-vous pour tester le débit."_s; }
    QString speedTestFailed() const override { return u"Impossible de terminer le test. Veuillez réessayer."_s; }
    // Duration and data volume are fixed words here, 25 s and 512 Mo. They tell the user what a
    // test may cost in traffic, so they must match what the test really does.
    QString speedTestInfo() const override { return u"Test vers QORV · environ 25 s · jusqu’à 512 Mo"_s; }
    QString speedTestMbps() const override { return u"Mbit/s"_s; }
    QString speedTestRunning() const override { return u"Mesure en cours…"_s; }
    QString speedTestStart() const override { return u"Lancer le test"_s; }
    QString speedTestStopped() const override { return u"Test arrêté"_s; }
    QString speedTestTitle() const override { return u"Tester le débit"_s; }
    // A noun for the sending direction, paired with "Réception" in speedDown(). supportSend() is
    // the verb "Envoyer". Persian has one word for both, so the two methods look redundant there,
    // but merging them would give French a wrong label.
    QString speedUp() const override { return u"Envoi"_s; }
    QString statusConnected() const override { return u"Connecté"_s; }
    QString statusConnecting() const override { return u"Connexion…"_s; }
    QString statusDisconnecting() const override { return u"Déconnexion…"_s; }
    QString statusError() const override { return u"Pas de connexion"_s; }
    QString statusIdle() const override { return u"Non connecté"_s; }
    QString statusReconnecting() const override { return u"Rétablissement…"_s; }
    QString supportChoose() const override { return u"Que s’est-il passé ?"_s; }
    QString supportComment() const override { return u"Décrivez le problème (facultatif)"_s; }
    QString supportDiagnostics() const override { return u"Inclut un diagnostic de la connexion, sans historique de navigation ni contenu du trafic."_s; }
    QString supportDiscardReply() const override { return u"Supprimer la réponse enregistrée"_s; }
    QString supportDomain() const override { return u"Domaine ou lien"_s; }
    QString supportDomainDiagnostics() const override { return u"Indiquer si QORV est connecté"_s; }
    QString supportDomainInvalid() const override { return place(u"Saisissez un domaine valide, par exemple ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Aucune demande pour l’instant."_s; }
    QString supportFailed() const override { return u"Envoi impossible. Veuillez réessayer plus tard."_s; }
    QString supportLimit() const override { return u"Trop de demandes en une heure. Veuillez réessayer plus tard."_s; }
    // Asks the user to pull down to retry, a touch gesture. tvRequestsLoadFailed() reports the
    // same failure without it, so the two texts should stay separate.
    QString supportLoadFailed() const override { return u"Impossible de charger les demandes. Tirez vers le bas pour réessayer."_s; }
    QString supportMine() const override { return u"Mes demandes"_s; }
    QString supportPending() const override { return u"En attente d’envoi"_s; }
    // The queue limit appears as the word "Cinq", which a search for the digit 5 won't find when
    // the limit changes.
    QString supportQueueFull() const override { return u"Cinq demandes sont déjà en attente. Réessayez une fois qu’elles auront été envoyées."_s; }
    QString supportQueued() const override { return u"Pas de connexion. La demande sera envoyée dès le retour d’Internet."_s; }
    QString supportRate() const override { return u"Cela vous a-t-il aidé ?"_s; }
    QString supportRateDown() const override { return u"Non, cela ne m’a pas aidé"_s; }
    QString supportRateUp() const override { return u"Oui, cela m’a aidé"_s; }
    QString supportRated() const override { return u"Merci pour votre évaluation !"_s; }
    QString supportReplyHint() const override { return u"Ajouter un message"_s; }
    QString supportReplySaved() const override { return u"Réponse enregistrée"_s; }
    QString supportReport() const override { return u"Signaler un problème"_s; }
    QString supportResumeReply() const override { return u"Reprendre la réponse"_s; }
    QString supportSend() const override { return u"Envoyer"_s; }
    QString supportSolved() const override { return u"Résolu"_s; }
    QString supportStateAnswered() const override { return u"Répondu"_s; }
    // Feminine, like "Ouverte" below, because it describes "la demande". These labels can't be
    // reused for a masculine noun.
    QString supportStateClosed() const override { return u"Fermée"_s; }
    QString supportStateOpen() const override { return u"Ouverte"_s; }
    QString supportTeam() const override { return u"Support"_s; }
    QString supportYou() const override { return u"Vous"_s; }
    QString targetProbeConnect() const override { return u"Vérifier la connexion"_s; }
    QString targetProbeFailed() const override { return u"Échec de la vérification"_s; }
    QString targetProbeSuccess() const override { return u"Vérification réussie"_s; }
    QString targetProbeTcp() const override { return u"Tester TCP sur le port 443"_s; }
    // The check could not be carried out, so it says nothing about the target. targetProbeFailed()
    // reports a failed check and offers no retry in its wording.
    QString targetProbeUnavailable() const override { return u"Impossible d’effectuer la vérification. Réessayez."_s; }
    QString themeDark() const override { return u"Sombre"_s; }
    QString themeLight() const override { return u"Clair"_s; }
    QString torch() const override { return u"Lampe torche"_s; }
    QString tvNetworkRequired() const override { return u"Connectez-vous au Wi-Fi ou à Ethernet"_s; }
    QString tvPairingExpired() const override { return u"Le code d’association a expiré"_s; }
    QString tvPairingInstructions() const override { return u"Scannez avec un téléphone connecté au même réseau."_s; }
    QString tvRefreshCode() const override { return u"Actualiser le code"_s; }
    QString tvRequestsLoadFailed() const override { return u"Impossible de charger les demandes."_s; }
    QString updateCheck() const override { return u"Rechercher des mises à jour"_s; }
    QString updateCheckFailed() const override { return u"Impossible de rechercher des mises à jour. Réessayez."_s; }
    QString updateChecking() const override { return u"Recherche de mises à jour…"_s; }
    QString updateCurrent() const override { return u"Dernière version"_s; }
    QString updateDownloading() const override { return u"Téléchargement de la mise à jour…"_s; }
    QString updateFailed() const override { return u"La mise à jour n’a pas pu être installée."_s; }
    QString updateLater() const override { return u"Plus tard"_s; }
    // The path ./install.sh is relative, so the command works just in the directory that holds the
    // script, after unpacking. The last full stop ends the sentence and is not part of the
    // command.
    QString updateManualInstall() const override { return u"Archive téléchargée. Extrayez-la et exécutez sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Pas maintenant"_s; }
    QString updateNow() const override { return u"Mettre à jour"_s; }
    // Ends with the exact wording of updateNow(). The label has no quotation marks here, so the
    // link between the two texts is easy to miss when either is reworded.
    QString updatePermission() const override { return u"Autorisez QORV à installer des mises à jour, puis touchez à nouveau Mettre à jour."_s; }
    QString updateReady() const override { return u"Prête à être installée"_s; }
    QString updateRequired() const override { return u"L’application doit être mise à jour"_s; }
    // States that the connection stays off until the app is updated. It therefore fits an update
    // that blocks connecting, not one the user may put off with updateLater() or updateNotNow().
    QString updateSecurity() const override { return u"Cette mise à jour corrige un problème de sécurité. La connexion reste coupée jusqu’à la mise à jour de l’application."_s; }
};

}  // namespace

// The one function here with external linkage; the class itself is local to this source file. The
// unique_ptr passes ownership to the caller, and two calls give two independent objects. The
// conversion to a base pointer works because L10nFr derives publicly from L10n.
std::unique_ptr<L10n> makeL10nFr() { return std::make_unique<L10nFr>(); }

}  // namespace qorv

// Spanish texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Spanish wording behind the L10n interface, method for method alongside the English
// class, so a text added to one needs its counterpart in the other. Fixed texts are returned as _s
// literals, and texts with a value are put together by place. The sentences address the user
// informally, with forms such as "Comprueba" and "Inténtalo", and new texts should keep that tone.
// Accented letters, "¿" and "«" are written directly in the literals, so the file has to be saved
// and compiled as UTF-8. Other source files get the class through makeL10nEs.
class L10nEs final : public L10n {
public:
    // The tag names the language without a region, so the texts below should suit Spanish readers
    // in general. It is passed to the base once and is not changed by this class afterwards.
    L10nEs() : L10n(u"es"_s) {}

    // The unit is the same as in English, but the number still goes through localeNumber instead
    // of being joined on directly, because digit grouping depends on the language. Spanish
    // commonly groups thousands with a point or a space where English uses a comma.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // The code follows the words, so place gets two arguments and no closing text. As with request
    // ids, plainNumber is used because the digits identify something and are not an amount to be
    // grouped.
    QString errorStatus(qint64 code) const override { return place(u"El servidor respondió con el código ", plainNumber(code)); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"Región de salida configurada: ", region); }
    // The unit symbols match the English ones, so only the value can differ between languages.
    // Since it arrives as text, a decimal comma, as in "1,5", has to be in place before the call;
    // this method does not rewrite the number.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Problema conocido: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Solicitud n.º ", plainNumber(id)); }
    // Spanish puts the verb first, so the id lands in the middle of the sentence. This is why the
    // whole sentence belongs to one method and is not built from supportNumber plus an ending. For
    // id 1234 the pieces are the opening words, plainNumber(1234) and the closing text. The quoted
    // «Mis solicitudes» has to stay equal to supportMine.
    QString supportSent(qint64 id) const override { return place(u"Se ha enviado la solicitud n.º ", plainNumber(id), u". La respuesta aparecerá en «Mis solicitudes»."); }
    QString updateAvailable(const QString& version) const override { return place(u"La versión ", version, u" está disponible"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"Actualiza a la versión ", version, u"."); }
    // The product name is not translated, so this line matches the English one. The unnamed bool
    // does not affect the result and is there to match the signature of the base method.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The order of state, full stop and action is the same as in English. Both parts should come
    // from this same object, for example statusConnected with disconnect, giving "Conectado" and
    // "Desconectar"; texts taken from two language objects would mix languages in one label.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Acceso añadido"_s; }
    QString accessAlready() const override { return u"Este acceso ya está añadido"_s; }
    QString add() const override { return u"Añadir"_s; }
    // "Permítelo" refers to the camera access named in the first sentence, so the two sentences
    // have to be reworded together. The second remedy, pasting the link, works without a camera
    // and is the one that cameraUnavailable offers too.
    QString cameraDenied() const override { return u"Sin acceso a la cámara. Permítelo en los ajustes del sistema o pega el enlace."_s; }
    QString cameraUnavailable() const override { return u"Cámara no disponible. Pega tu enlace de acceso."_s; }
    QString cancel() const override { return u"Cancelar"_s; }
    QString catAccess() const override { return u"Acceso o dispositivo nuevo"_s; }
    QString catCannotConnect() const override { return u"No se conecta"_s; }
    QString catDomain() const override { return u"Acceso a un dominio"_s; }
    QString catOther() const override { return u"Otra cosa"_s; }
    QString catService() const override { return u"Un servicio de trabajo no abre"_s; }
    QString catSlow() const override { return u"Va lento"_s; }
    QString clipboardEmpty() const override { return u"No hay ningún enlace de acceso en el portapapeles"_s; }
    QString connect() const override { return u"Conectar"_s; }
    QString connectSlow() const override { return u"La conexión está tardando más de lo habitual…"_s; }
    QString deepLinkHint() const override { return u"Un enlace qorv://… de un correo o del bot abre la aplicación y añade el acceso por sí solo."_s; }
    QString delayNone() const override { return u"sin respuesta"_s; }
    QString desktopOpen() const override { return u"Abrir QORV"_s; }
    QString desktopQuit() const override { return u"Salir de QORV"_s; }
    QString desktopResetAccess() const override { return u"Restablecer acceso"_s; }
    QString desktopSystem() const override { return u"Sistema"_s; }
    QString desktopVersion() const override { return u"Versión y actualizaciones"_s; }
    QString detailAddress() const override { return u"IP vista por Cloudflare"_s; }
    QString detailDelay() const override { return u"Latencia"_s; }
    QString detailDuration() const override { return u"Tiempo de conexión"_s; }
    QString detailPrivateNetworks() const override { return u"Redes privadas"_s; }
    QString detailRouting() const override { return u"Enrutamiento"_s; }
    QString detailSettingsUpdated() const override { return u"Configuración actualizada"_s; }
    QString detailState() const override { return u"Estado"_s; }
    QString detailTraffic() const override { return u"Tráfico de la sesión"_s; }
    QString detailVpnEntry() const override { return u"Entrada VPN"_s; }
    QString detailsShow() const override { return u"Detalles"_s; }
    QString disconnect() const override { return u"Desconectar"_s; }
    QString enterManually() const override { return u"Introducir manualmente"_s; }
    // The limit of 30 seconds is repeated here as plain text. It has to agree with both the
    // English sentence and the real timeout.
    QString errorConnectTimeout() const override { return u"No se pudo conectar en 30 segundos. Comprueba tu conexión a internet e inténtalo de nuevo."_s; }
    QString errorCore() const override { return u"No se pudo iniciar la conexión. Inténtalo de nuevo o informa de un problema."_s; }
    QString errorNetwork() const override { return u"No hay conexión con el servidor. Comprueba internet e inténtalo de nuevo."_s; }
    QString errorNotProfile() const override { return u"El servidor no devolvió un perfil de conexión"_s; }
    QString errorRevoked() const override { return u"Acceso no encontrado o revocado"_s; }
    QString helpTitle() const override { return u"Ayuda"_s; }
    QString installedVersion() const override { return u"Versión instalada"_s; }
    QString linkNoAccess() const override { return u"El enlace no contiene un acceso de QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… o token"_s; }
    // The link pattern is the same as in the English text because it describes an address format.
    // Only the words around it are translated, and /sub/ has to remain as it is.
    QString manualInvalid() const override { return u"Introduce un enlace de acceso https://…/sub/<token> o el propio token"_s; }
    QString manualTitle() const override { return u"Enlace de acceso"_s; }
    QString networksTitle() const override { return u"Mis redes"_s; }
    QString noAccess() const override { return u"¿Todavía no tienes acceso?"_s; }
    // The full stop is passed as the closing text and is not part of the handle. That keeps
    // botHandle reusable in noAccessBot, where nothing follows it.
    QString noAccessBody() const override { return place(u"Pide al administrador de tu organización un código QR o un enlace. Envía los códigos de invitación o las preguntas de soporte a ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Abrir ", botHandle()); }
    QString noAccessSite() const override { return u"Cómo funciona"_s; }
    QString onboardBody() const override { return u"Necesitarás el código QR o el enlace de tu acceso a QORV."_s; }
    QString onboardTitle() const override { return u"Añadir conexión"_s; }
    QString pasteLink() const override { return u"Pegar enlace"_s; }
    QString permissionDenied() const override { return u"Vuelve a conectarte y permite la conexión VPN en el cuadro de diálogo del sistema."_s; }
    QString quickTileAdded() const override { return u"El botón de QORV está en los ajustes rápidos."_s; }
    // "Editar" stands for a button of the system's own quick settings panel, not for a text of
    // this app, so no method here supplies it.
    QString quickTileManual() const override { return u"Desliza hacia abajo desde la parte superior de la pantalla, toca Editar y arrastra el icono de QORV al panel."_s; }
    QString releaseNotes() const override { return u"Novedades"_s; }
    QString removeAction() const override { return u"Eliminar"_s; }
    QString removeBody() const override { return u"QORV se detendrá y esta conexión se eliminará solo de este dispositivo."_s; }
    QString removeTitle() const override { return u"¿Eliminar la conexión?"_s; }
    QString replace() const override { return u"Reemplazar"_s; }
    QString replaceBody() const override { return u"La conexión actual se detendrá y se reemplazará en este dispositivo."_s; }
    QString replaceTitle() const override { return u"¿Reemplazar la conexión?"_s; }
    // The button uses one verb, while the messages say "Inténtalo de nuevo". In English both read
    // "Try again", so a search for the English words finds more places than this label covers.
    QString retry() const override { return u"Reintentar"_s; }
    QString routeEstimateAddress() const override { return u"Dominio o IP pública"_s; }
    QString routeEstimateBlocked() const override { return u"Bloqueado por la política"_s; }
    QString routeEstimateCheck() const override { return u"Comprobar la política"_s; }
    QString routeEstimateDirect() const override { return u"Directo desde el servidor VPN"_s; }
    QString routeEstimateHint() const override { return u"Estimación para el tráfico de internet por la VPN. La salida real puede ser distinta."_s; }
    // "Válidos" is plural because it covers both the domain and the address. If one of the two is
    // dropped from the sentence, the ending has to change as well.
    QString routeEstimateInvalid() const override { return u"Introduce un dominio o una dirección IP pública válidos."_s; }
    QString routeEstimateManaged() const override { return u"Salida gestionada"_s; }
    QString routeEstimateTitle() const override { return u"Salida según la política"_s; }
    QString routeEstimateUnavailable() const override { return u"La comprobación de la política no está disponible. Inténtalo de nuevo."_s; }
    // This is an outcome of a completed check, next to blocked, direct and managed. It should not
    // be used for a check that failed, which routeEstimateUnavailable covers with advice to try
    // again.
    QString routeEstimateUnknown() const override { return u"La política no indica una salida concreta."_s; }
    QString routingAllowedOnly() const override { return u"Solo destinos permitidos"_s; }
    QString routingSeparateVpn() const override { return u"Rutas VPN separadas"_s; }
    QString routingVpnDefault() const override { return u"VPN por defecto"_s; }
    QString scanAim() const override { return u"Escanea un código QR de conexión de QORV"_s; }
    QString scanForeign() const override { return u"Este no es un código QR de acceso a QORV"_s; }
    QString scannerTitle() const override { return u"Código QR de acceso"_s; }
    QString settings() const override { return u"Ajustes"_s; }
    QString settingsForget() const override { return u"Eliminar conexión"_s; }
    QString settingsLanguage() const override { return u"Idioma"_s; }
    QString settingsTheme() const override { return u"Apariencia"_s; }
    QString speedDown() const override { return u"Descarga"_s; }
    QString speedTestApproximate() const override { return u"Prueba corta: los resultados son aproximados."_s; }
    QString speedTestAverage() const override { return u"Velocidad media"_s; }
    QString speedTestConnect() const override { return u"Conéctate para medir la velocidad."_s; }
    QString speedTestFailed() const override { return u"No se pudo completar la prueba. Inténtalo de nuevo."_s; }
    // The figures of 25 s and 512 MB are copied into this text just as in English. When the test
    // settings change, both languages need the new numbers, or users would see different data
    // limits depending on their language.
    QString speedTestInfo() const override { return u"Prueba hasta QORV · unos 25 s · hasta 512 MB"_s; }
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"Midiendo…"_s; }
    QString speedTestStart() const override { return u"Iniciar prueba"_s; }
    QString speedTestStopped() const override { return u"Prueba detenida"_s; }
    QString speedTestTitle() const override { return u"Comprobar velocidad"_s; }
    QString speedUp() const override { return u"Subida"_s; }
    QString statusConnected() const override { return u"Conectado"_s; }
    QString statusConnecting() const override { return u"Conectando…"_s; }
    QString statusDisconnecting() const override { return u"Desconectando…"_s; }
    // Describes a failure, as opposed to "No conectado" in statusIdle. The two look alike in
    // Spanish too, so take care not to merge them.
    QString statusError() const override { return u"Sin conexión"_s; }
    QString statusIdle() const override { return u"No conectado"_s; }
    QString statusReconnecting() const override { return u"Restableciendo…"_s; }
    QString supportChoose() const override { return u"¿Qué ha pasado?"_s; }
    QString supportComment() const override { return u"Describe el problema (opcional)"_s; }
    // Makes the same privacy statement as the English text: neither browsing history nor traffic
    // content is included. A translation must not promise more or less than the report actually
    // contains.
    QString supportDiagnostics() const override { return u"Incluye el diagnóstico de la conexión, sin historial de navegación ni contenido del tráfico."_s; }
    QString supportDiscardReply() const override { return u"Descartar la respuesta guardada"_s; }
    QString supportDomain() const override { return u"Dominio o enlace"_s; }
    QString supportDomainDiagnostics() const override { return u"Indicar si QORV está conectado"_s; }
    // The sample domain comes from exampleDomain, so it is the same in each language and can be
    // changed in one place. The closing full stop is passed separately to keep it out of the
    // domain.
    QString supportDomainInvalid() const override { return place(u"Introduce un dominio válido, como ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Todavía no hay solicitudes."_s; }
    QString supportFailed() const override { return u"No se pudo enviar. Inténtalo de nuevo más tarde."_s; }
    QString supportLimit() const override { return u"Demasiadas solicitudes en una hora. Inténtalo de nuevo más tarde."_s; }
    // Mentions the gesture of swiping down, so it suits touch screens with a list that reloads
    // that way. tvRequestsLoadFailed gives the same failure without the gesture.
    QString supportLoadFailed() const override { return u"No se pudieron cargar las solicitudes. Desliza hacia abajo para reintentar."_s; }
    QString supportMine() const override { return u"Mis solicitudes"_s; }
    QString supportPending() const override { return u"Pendiente de envío"_s; }
    // The number of waiting requests is a word in the sentence, as in English. Because the noun
    // and the verb are plural, a limit of one would need a different sentence and not just another
    // number.
    QString supportQueueFull() const override { return u"Hay cinco solicitudes en espera. Inténtalo de nuevo cuando se hayan enviado."_s; }
    QString supportQueued() const override { return u"Sin conexión. La solicitud se enviará cuando vuelva internet."_s; }
    // The two answers below repeat the verb of this question, "servido". Rewording the question
    // means rewording supportRateDown and supportRateUp as well, or they would no longer answer
    // it.
    QString supportRate() const override { return u"¿Te ha servido de ayuda?"_s; }
    QString supportRateDown() const override { return u"No, no me ha servido"_s; }
    QString supportRateUp() const override { return u"Sí, me ha servido"_s; }
    QString supportRated() const override { return u"¡Gracias por tu valoración!"_s; }
    QString supportReplyHint() const override { return u"Añade un mensaje"_s; }
    QString supportReplySaved() const override { return u"Respuesta guardada"_s; }
    QString supportReport() const override { return u"Informar de un problema"_s; }
    QString supportResumeReply() const override { return u"Continuar la respuesta"_s; }
    QString supportSend() const override { return u"Enviar"_s; }
    QString supportSolved() const override { return u"Resuelto"_s; }
    // The three request states are feminine because they describe "la solicitud". Reusing
    // "Abierta" or "Cerrada" for a masculine noun would be wrong, and so would filling in a
    // masculine form here.
    QString supportStateAnswered() const override { return u"Respondida"_s; }
    QString supportStateClosed() const override { return u"Cerrada"_s; }
    QString supportStateOpen() const override { return u"Abierta"_s; }
    QString supportTeam() const override { return u"Soporte"_s; }
    QString supportYou() const override { return u"Tú"_s; }
    QString targetProbeConnect() const override { return u"Comprobar la conexión"_s; }
    QString targetProbeFailed() const override { return u"La comprobación falló"_s; }
    QString targetProbeSuccess() const override { return u"Comprobación correcta"_s; }
    QString targetProbeTcp() const override { return u"Probar TCP en el puerto 443"_s; }
    QString targetProbeUnavailable() const override { return u"No se pudo realizar la comprobación. Inténtalo de nuevo."_s; }
    QString themeDark() const override { return u"Oscuro"_s; }
    QString themeLight() const override { return u"Claro"_s; }
    QString torch() const override { return u"Linterna"_s; }
    QString tvNetworkRequired() const override { return u"Conéctate a una red wifi o Ethernet"_s; }
    QString tvPairingExpired() const override { return u"El código de vinculación ha caducado"_s; }
    // "Escanéalo" is masculine and refers to the pairing code, which the sentence itself does not
    // name. The text therefore has to be shown together with the code.
    QString tvPairingInstructions() const override { return u"Escanéalo con un teléfono conectado a la misma red."_s; }
    // Spanish uses "Actualizar" both for refreshing this code and for installing an update in
    // updateNow. The noun "código" keeps the two apart, so it should not be shortened away.
    QString tvRefreshCode() const override { return u"Actualizar código"_s; }
    QString tvRequestsLoadFailed() const override { return u"No se pudieron cargar las solicitudes."_s; }
    QString updateCheck() const override { return u"Buscar actualizaciones"_s; }
    QString updateCheckFailed() const override { return u"No se pudieron buscar actualizaciones. Inténtalo de nuevo."_s; }
    QString updateChecking() const override { return u"Buscando actualizaciones…"_s; }
    QString updateCurrent() const override { return u"Última versión"_s; }
    QString updateDownloading() const override { return u"Descargando la actualización…"_s; }
    QString updateFailed() const override { return u"No se pudo instalar la actualización."_s; }
    QString updateLater() const override { return u"Más tarde"_s; }
    // The command stays untranslated because it has to be typed as it stands. "Archivo" here means
    // the downloaded archive, which must be extracted before the script can be run from its
    // folder.
    QString updateManualInstall() const override { return u"Archivo descargado. Descomprímelo y ejecuta sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Ahora no"_s; }
    QString updateNow() const override { return u"Actualizar"_s; }
    // Repeats the label of updateNow, "Actualizar", with its capital letter, so that the user
    // recognises the button. Both have to change together.
    QString updatePermission() const override { return u"Permite que QORV instale actualizaciones y vuelve a tocar Actualizar."_s; }
    // "Lista" is feminine to agree with "la actualización", which the text leaves unsaid. It fits
    // an update and not, for example, a downloaded file.
    QString updateReady() const override { return u"Lista para instalar"_s; }
    QString updateRequired() const override { return u"La aplicación necesita una actualización"_s; }
    QString updateSecurity() const override { return u"Esta actualización corrige un problema de seguridad. La conexión seguirá desactivada hasta que se actualice la aplicación."_s; }
};

}  // namespace

// Hands the caller sole ownership of a new Spanish object under the base type. The class name
// stays hidden, so texts can be added or reworded above without touching the code that uses them,
// as long as the L10n interface stays the same. An override whose signature does not match the
// base is rejected by the compiler.
std::unique_ptr<L10n> makeL10nEs() { return std::make_unique<L10nEs>(); }

}  // namespace qorv

// Portuguese texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Portuguese interface texts as overrides of the L10n methods, in a class that code
// outside this source file reaches as a plain L10n from makeL10nPt. Most methods return a constant
// QString; those with a number, name or version in them give place a prefix, the value and, where
// the sentence continues, a suffix. Numbers are first turned into text by localeNumber or
// plainNumber, and the bot name and sample domain come from shared helpers. No method changes the
// object, so the order of calls doesn't matter. The wording is Brazilian, with words such as
// "tela" and "celular", and new texts should keep to it.
class L10nPt final : public L10n {
public:
    // The code names the language without a region, although the wording is Brazilian. It is
    // passed to the base and not stored here.
    L10nPt() : L10n(u"pt"_s) {}

    // There is no prefix, hence the empty braces, and the space before the unit belongs to the
    // suffix. A delay is a quantity, so it uses localeNumber, whereas the identifiers in
    // errorStatus, supportNumber and supportSent use plainNumber.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // The number closes the sentence, so no suffix is passed. A code of 404 gives place this
    // prefix and plainNumber(404); the method accepts whatever value it gets without checking that
    // it is a real status code.
    QString errorStatus(qint64 code) const override { return place(u"O servidor respondeu com o código ", plainNumber(code)); }
    // Putting the region after a colon avoids an article or a contraction before it. Portuguese
    // would need "no", "na" or "em" depending on the name, which isn't known here.
    QString routeEstimateCountry(const QString& region) const override { return place(u"Região de saída configurada: ", region); }
    // The value is text that the caller has already divided and rounded; these four methods only
    // attach the unit. With "2,4" sizeMB supplies "2,4" and " MB", and choosing the wrong method
    // mislabels the size without any error.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // Only the suffix sets these apart from the sizes. The number must already be a rate in
    // kilobytes or megabytes per second, since no elapsed time is available here to work one out.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Problema conhecido: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Solicitação nº ", plainNumber(id)); }
    // The number sits in the middle of the text, so both neighbours carry the spaces around it.
    // The quoted section name is the text of supportMine and has to be changed with it. The curly
    // quotes don't end the literal, as an ASCII quote would.
    QString supportSent(qint64 id) const override { return place(u"A solicitação nº ", plainNumber(id), u" foi enviada. A resposta aparecerá em “Minhas solicitações”."); }
    // Here the sentence goes on after the version, so a suffix is needed, with a leading space.
    // This is why the whole sentence is built per language: a caller that joined a label and a
    // version itself would fix the word order for all of them.
    QString updateAvailable(const QString& version) const override { return place(u"A versão ", version, u" está disponível"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"Atualize para a versão ", version, u"."); }
    // Both values of the flag give the same line. Leaving the parameter unnamed avoids an
    // unused-parameter warning, but its type must stay for the method to override the base one.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The action is joined on after place returns, so whatever place does to its value applies to
    // the status alone. "Conectado" and "Desconectar" come out in that order, with the full stop
    // and space from the suffix between them.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Acesso adicionado"_s; }
    QString accessAlready() const override { return u"Este acesso já foi adicionado"_s; }
    QString add() const override { return u"Adicionar"_s; }
    // A refused permission can be reversed in the system settings, so that route is named before
    // pasting the link. The following text, for a camera that can't be used, offers just the link.
    QString cameraDenied() const override { return u"Sem acesso à câmera. Permita o acesso nas configurações do sistema ou cole o link."_s; }
    QString cameraUnavailable() const override { return u"Câmera indisponível. Cole seu link de acesso."_s; }
    QString cancel() const override { return u"Cancelar"_s; }
    QString catAccess() const override { return u"Acesso ou novo dispositivo"_s; }
    QString catCannotConnect() const override { return u"Não conecta"_s; }
    QString catDomain() const override { return u"Acesso a um domínio"_s; }
    QString catOther() const override { return u"Outro assunto"_s; }
    QString catService() const override { return u"Um serviço de trabalho não abre"_s; }
    QString catSlow() const override { return u"Está lento"_s; }
    QString clipboardEmpty() const override { return u"Nenhum link de acesso na área de transferência"_s; }
    QString connect() const override { return u"Conectar"_s; }
    QString connectSlow() const override { return u"A conexão está demorando mais que o normal…"_s; }
    // The scheme at the start of the link is fixed text. It has to match the one the app is
    // registered for, or the hint would describe links that don't open it.
    QString deepLinkHint() const override { return u"Um link qorv://… recebido por e-mail ou pelo bot abre o app e adiciona o acesso automaticamente."_s; }
    QString delayNone() const override { return u"sem resposta"_s; }
    QString desktopOpen() const override { return u"Abrir o QORV"_s; }
    QString desktopQuit() const override { return u"Sair do QORV"_s; }
    QString desktopResetAccess() const override { return u"Redefinir acesso"_s; }
    QString desktopSystem() const override { return u"Sistema"_s; }
    QString desktopVersion() const override { return u"Versão e atualizações"_s; }
    QString detailAddress() const override { return u"IP visto pela Cloudflare"_s; }
    QString detailDelay() const override { return u"Latência"_s; }
    QString detailDuration() const override { return u"Tempo de conexão"_s; }
    QString detailPrivateNetworks() const override { return u"Redes privadas"_s; }
    QString detailRouting() const override { return u"Roteamento"_s; }
    QString detailSettingsUpdated() const override { return u"Configurações atualizadas"_s; }
    QString detailState() const override { return u"Estado"_s; }
    QString detailTraffic() const override { return u"Tráfego da sessão"_s; }
    QString detailVpnEntry() const override { return u"Entrada da VPN"_s; }
    QString detailsShow() const override { return u"Detalhes"_s; }
    QString disconnect() const override { return u"Desconectar"_s; }
    QString enterManually() const override { return u"Digitar manualmente"_s; }
    // The limit of 30 seconds is part of the sentence. It doesn't follow the actual timeout, so
    // both have to be changed together.
    QString errorConnectTimeout() const override { return u"Não foi possível conectar em 30 segundos. Verifique sua internet e tente novamente."_s; }
    // The advice to report a problem echoes supportReport. The network error below suggests
    // checking the internet instead, so swapping the two would send the user to the wrong step.
    QString errorCore() const override { return u"Não foi possível iniciar a conexão. Tente novamente ou relate um problema."_s; }
    QString errorNetwork() const override { return u"Sem conexão com o servidor. Verifique a internet e tente novamente."_s; }
    QString errorNotProfile() const override { return u"O servidor não retornou um perfil de conexão"_s; }
    QString errorRevoked() const override { return u"Acesso não encontrado ou revogado"_s; }
    QString helpTitle() const override { return u"Ajuda"_s; }
    QString installedVersion() const override { return u"Versão instalada"_s; }
    QString linkNoAccess() const override { return u"O link não contém um acesso QORV"_s; }
    // A pattern for the expected input, not a usable address: the ellipses stand for the parts the
    // user fills in. It should show the same form as manualInvalid, which explains the rule after
    // a wrong entry.
    QString manualHint() const override { return u"https://…/sub/… ou token"_s; }
    QString manualInvalid() const override { return u"Digite um link de acesso https://…/sub/<token> ou apenas o token"_s; }
    QString manualTitle() const override { return u"Link de acesso"_s; }
    QString networksTitle() const override { return u"Minhas redes"_s; }
    QString noAccess() const override { return u"Ainda não tem acesso?"_s; }
    // The handle comes from botHandle, as in noAccessBot, so a renamed account needs no change to
    // the translations. The prefix ends in "em " and the suffix is the full stop, which keeps the
    // handle free of punctuation in the argument.
    QString noAccessBody() const override { return place(u"Peça ao administrador da sua organização um código QR ou um link. Envie códigos de convite ou dúvidas para o suporte em ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Abrir ", botHandle()); }
    QString noAccessSite() const override { return u"Como funciona"_s; }
    QString onboardBody() const override { return u"Você vai precisar do código QR ou do link de acesso ao QORV."_s; }
    QString onboardTitle() const override { return u"Adicionar conexão"_s; }
    QString pasteLink() const override { return u"Colar link"_s; }
    QString permissionDenied() const override { return u"Tente conectar novamente e permita a conexão VPN na caixa de diálogo do sistema."_s; }
    QString quickTileAdded() const override { return u"O botão do QORV está nas configurações rápidas."_s; }
    // "Editar" is a label of the system's panel and can't be checked against anything in this
    // class. It is written without quotes, so the capital letter is what marks it as a button.
    QString quickTileManual() const override { return u"Deslize para baixo a partir do topo da tela, toque em Editar e arraste o bloco do QORV para o painel."_s; }
    QString releaseNotes() const override { return u"Novidades"_s; }
    QString removeAction() const override { return u"Remover"_s; }
    QString removeBody() const override { return u"Isso interrompe o QORV e remove esta conexão apenas deste dispositivo."_s; }
    QString removeTitle() const override { return u"Remover conexão?"_s; }
    QString replace() const override { return u"Substituir"_s; }
    // The text tells the user that the current connection stops as well as being replaced, so
    // confirming it while connected means losing the connection.
    QString replaceBody() const override { return u"Isso interrompe a conexão atual e a substitui neste dispositivo."_s; }
    QString replaceTitle() const override { return u"Substituir conexão?"_s; }
    QString retry() const override { return u"Tentar novamente"_s; }
    QString routeEstimateAddress() const override { return u"Domínio ou IP público"_s; }
    QString routeEstimateBlocked() const override { return u"Bloqueado pela política"_s; }
    QString routeEstimateCheck() const override { return u"Verificar política"_s; }
    QString routeEstimateDirect() const override { return u"Direto do servidor VPN"_s; }
    // Says plainly that the result is an estimate. The texts for direct, managed and blocked exits
    // state their outcome without reservation, so they rely on this hint to qualify them.
    QString routeEstimateHint() const override { return u"Estimativa para o tráfego de internet pela VPN. A saída real pode ser diferente."_s; }
    QString routeEstimateInvalid() const override { return u"Digite um domínio ou endereço IP público válido."_s; }
    QString routeEstimateManaged() const override { return u"Saída gerenciada"_s; }
    QString routeEstimateTitle() const override { return u"Saída pela política"_s; }
    QString routeEstimateUnavailable() const override { return u"Verificação da política indisponível. Tente novamente."_s; }
    // An answer was obtained but names no exact exit, so the text doesn't suggest trying again.
    // The one above does, because there the check itself was unavailable.
    QString routeEstimateUnknown() const override { return u"A política não define uma saída exata."_s; }
    QString routingAllowedOnly() const override { return u"Somente destinos permitidos"_s; }
    QString routingSeparateVpn() const override { return u"Rotas VPN separadas"_s; }
    QString routingVpnDefault() const override { return u"VPN por padrão"_s; }
    QString scanAim() const override { return u"Escaneie um código QR de conexão do QORV"_s; }
    QString scanForeign() const override { return u"Este não é um código QR de acesso do QORV"_s; }
    QString scannerTitle() const override { return u"Código QR de acesso"_s; }
    QString settings() const override { return u"Configurações"_s; }
    QString settingsForget() const override { return u"Remover conexão"_s; }
    QString settingsLanguage() const override { return u"Idioma"_s; }
    QString settingsTheme() const override { return u"Aparência"_s; }
    QString speedDown() const override { return u"Download"_s; }
    QString speedTestApproximate() const override { return u"Teste curto: os resultados são aproximados."_s; }
    QString speedTestAverage() const override { return u"Velocidade média"_s; }
    QString speedTestConnect() const override { return u"Conecte-se para testar a velocidade."_s; }
    QString speedTestFailed() const override { return u"Não foi possível concluir o teste. Tente novamente."_s; }
    // The duration and the data limit are written by hand and need updating whenever the test
    // changes. The limit matters to users on metered connections, since up to 512 MB may be used
    // by a single run.
    QString speedTestInfo() const override { return u"Teste até o QORV · cerca de 25 s · até 512 MB"_s; }
    // Megabits per second, while speedMB shows megabytes: 100 Mbps is 12.5 MB/s. The value shown
    // next to this unit must be in bits already, as the text converts nothing.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"Medindo…"_s; }
    QString speedTestStart() const override { return u"Iniciar teste"_s; }
    QString speedTestStopped() const override { return u"Teste interrompido"_s; }
    QString speedTestTitle() const override { return u"Testar velocidade"_s; }
    QString speedUp() const override { return u"Upload"_s; }
    QString statusConnected() const override { return u"Conectado"_s; }
    QString statusConnecting() const override { return u"Conectando…"_s; }
    QString statusDisconnecting() const override { return u"Desconectando…"_s; }
    // Kept distinct from statusIdle, which means the connection is off; using one word for both
    // would hide a failure. The ellipsis is kept for the passing states, such as "Conectando…".
    QString statusError() const override { return u"Sem conexão"_s; }
    QString statusIdle() const override { return u"Desconectado"_s; }
    QString statusReconnecting() const override { return u"Restaurando…"_s; }
    QString supportChoose() const override { return u"O que aconteceu?"_s; }
    QString supportComment() const override { return u"Descreva o problema (opcional)"_s; }
    // States what is left out of a report as well as what goes in. Whoever extends the diagnostics
    // has to keep this sentence true.
    QString supportDiagnostics() const override { return u"Inclui diagnóstico da conexão, sem histórico de navegação nem conteúdo do tráfego."_s; }
    QString supportDiscardReply() const override { return u"Descartar resposta salva"_s; }
    QString supportDomain() const override { return u"Domínio ou link"_s; }
    QString supportDomainDiagnostics() const override { return u"Informar se o QORV está conectado"_s; }
    QString supportDomainInvalid() const override { return place(u"Digite um domínio válido, como ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Nenhuma solicitação ainda."_s; }
    QString supportFailed() const override { return u"Não foi possível enviar. Tente novamente mais tarde."_s; }
    // The one-hour window is fixed wording and the allowed number isn't mentioned, so changing
    // that number needs no new text but changing the window does.
    QString supportLimit() const override { return u"Muitas solicitações em uma hora. Tente novamente mais tarde."_s; }
    QString supportLoadFailed() const override { return u"Não foi possível carregar as solicitações. Puxe para baixo para tentar de novo."_s; }
    QString supportMine() const override { return u"Minhas solicitações"_s; }
    QString supportPending() const override { return u"Aguardando envio"_s; }
    // The limit is written as a word in the sentence and must follow the real size of the queue.
    // Plural forms such as "estão" and "enviadas" suit any limit above one.
    QString supportQueueFull() const override { return u"Cinco solicitações estão aguardando envio. Tente novamente depois que forem enviadas."_s; }
    QString supportQueued() const override { return u"Sem conexão. A solicitação será enviada quando a internet voltar."_s; }
    QString supportRate() const override { return u"Isso ajudou?"_s; }
    QString supportRateDown() const override { return u"Não, não ajudou"_s; }
    QString supportRateUp() const override { return u"Sim, ajudou"_s; }
    QString supportRated() const override { return u"Obrigado pela avaliação!"_s; }
    QString supportReplyHint() const override { return u"Adicionar mensagem"_s; }
    QString supportReplySaved() const override { return u"Resposta salva"_s; }
    QString supportReport() const override { return u"Relatar um problema"_s; }
    QString supportResumeReply() const override { return u"Continuar resposta"_s; }
    QString supportSend() const override { return u"Enviar"_s; }
    QString supportSolved() const override { return u"Resolvido"_s; }
    // Feminine, like the two states after it, because they describe "solicitação". Translating the
    // word for a request differently would mean changing the three endings as well.
    QString supportStateAnswered() const override { return u"Respondida"_s; }
    QString supportStateClosed() const override { return u"Fechada"_s; }
    QString supportStateOpen() const override { return u"Aberta"_s; }
    QString supportTeam() const override { return u"Suporte"_s; }
    QString supportYou() const override { return u"Você"_s; }
    QString targetProbeConnect() const override { return u"Verificar conexão"_s; }
    QString targetProbeFailed() const override { return u"Falha na verificação"_s; }
    QString targetProbeSuccess() const override { return u"Verificação bem-sucedida"_s; }
    QString targetProbeTcp() const override { return u"Testar TCP na porta 443"_s; }
    QString targetProbeUnavailable() const override { return u"Não foi possível fazer a verificação. Tente novamente."_s; }
    QString themeDark() const override { return u"Escuro"_s; }
    QString themeLight() const override { return u"Claro"_s; }
    QString torch() const override { return u"Lanterna"_s; }
    QString tvNetworkRequired() const override { return u"Conecte-se ao Wi-Fi ou à Ethernet"_s; }
    QString tvPairingExpired() const override { return u"O código de pareamento expirou"_s; }
    QString tvPairingInstructions() const override { return u"Escaneie com um celular na mesma rede."_s; }
    QString tvRefreshCode() const override { return u"Atualizar código"_s; }
    // Repeats the first sentence of supportLoadFailed but drops the pull-down hint, which makes no
    // sense without a touch screen.
    QString tvRequestsLoadFailed() const override { return u"Não foi possível carregar as solicitações."_s; }
    QString updateCheck() const override { return u"Verificar atualizações"_s; }
    QString updateCheckFailed() const override { return u"Não foi possível verificar atualizações. Tente novamente."_s; }
    QString updateChecking() const override { return u"Verificando atualizações…"_s; }
    QString updateCurrent() const override { return u"Versão mais recente"_s; }
    QString updateDownloading() const override { return u"Baixando a atualização…"_s; }
    QString updateFailed() const override { return u"Não foi possível instalar a atualização."_s; }
    QString updateLater() const override { return u"Mais tarde"_s; }
    // The leading dot means the current directory, so the command has to be run where the archive
    // was extracted. The script name must match the file packed in it.
    QString updateManualInstall() const override { return u"Arquivo baixado. Extraia o conteúdo e execute sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Agora não"_s; }
    QString updateNow() const override { return u"Atualizar"_s; }
    // "Atualizar" is the text of updateNow, repeated here without quotes. If that label changes,
    // this instruction has to change with it.
    QString updatePermission() const override { return u"Permita que o QORV instale atualizações e toque em Atualizar novamente."_s; }
    QString updateReady() const override { return u"Pronto para instalar"_s; }
    QString updateRequired() const override { return u"O app precisa ser atualizado"_s; }
    // Tells the user that the connection stays off until the app is updated, so the text is only
    // right where connecting really is blocked. An optional update should use updateAvailable
    // instead.
    QString updateSecurity() const override { return u"Esta atualização corrige um problema de segurança. A conexão fica desativada até o app ser atualizado."_s; }
};

}  // namespace

// The caller becomes the sole owner of a newly built object, and nothing is cached between calls.
// The conversion to a base pointer works because L10nPt derives publicly from L10n.
std::unique_ptr<L10n> makeL10nPt() { return std::make_unique<L10nPt>(); }

}  // namespace qorv

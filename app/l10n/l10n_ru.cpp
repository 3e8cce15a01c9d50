// Russian texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Russian wording of the interface through the L10n base, so callers hold an L10n and
// never name this class. The constructor gives the base the language code; after that the object
// adds no fields of its own and its overrides are const, so calls need no particular order. A
// method returns either a fixed QString literal or Russian text joined around a value by the
// inherited place, with integers first turned into text by localeNumber or plainNumber. Because
// the class sits in an unnamed namespace, makeL10nRu is how the rest of the program gets an
// instance, and it hands over ownership.
class L10nRu final : public L10n {
public:
    // The texts below do not read this code. A wrong one would leave the words Russian while
    // whatever the base derives from the code changed.
    L10nRu() : L10n(u"ru"_s) {}

    // place takes the text before the value, the value, and the text after it; {} means nothing
    // comes before. The space belongs to the suffix, so 12 reads as "12 мс" and not "12мс". The
    // abbreviation also avoids Russian plural endings, which would change with the number.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" мс"); }
    // Status codes and request ids go through plainNumber, while the delay above goes through
    // localeNumber: a code is an identifier to be quoted, not a quantity. 503 reads as "Сервер
    // ответил с кодом 503".
    QString errorStatus(qint64 code) const override { return place(u"Сервер ответил с кодом ", plainNumber(code)); }
    // The region follows a colon, so its name can stay in the nominative case whatever it is.
    // There is no branch for an empty region; the caller decides whether there is one to show.
    QString routeEstimateCountry(const QString& region) const override { return place(u"Настроенный регион выхода: ", region); }
    // The size and speed methods get a number that is already text and only add the unit. Scaling,
    // rounding and the choice between Б, КБ, МБ and ГБ are therefore the caller's work: passing
    // "1,5" to sizeMB gives "1,5 МБ" with no check of the magnitude.
    QString sizeB(const QString& value) const override { return place({}, value, u" Б"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" КБ"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" МБ"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" ГБ"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" КБ/с"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" МБ/с"); }
    QString supportIncident(const QString& title) const override { return place(u"Известная проблема: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Обращение №", plainNumber(id)); }
    // The section name in quotes repeats the text of supportMine, and users look for it on screen
    // by that name. Change both together.
    QString supportSent(qint64 id) const override { return place(u"Обращение №", plainNumber(id), u" отправлено. Ответ появится в разделе «Мои обращения»."); }
    QString updateAvailable(const QString& version) const override { return place(u"Доступна версия ", version); }
    // The word "версии" carries the case ending, so the version string goes in unchanged. The
    // final full stop is passed as the suffix, because the sentence ends after the value.
    QString updateRequiredBody(const QString& version) const override { return place(u"Обновите приложение до версии ", version, u"."); }
    // The flag is left unnamed because both of its values give the same line here; it stays in the
    // signature so that the method still overrides the base one.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Only the status passes through place; the action is appended afterwards as it is. With
    // "Подключено" and "Отключиться" the result reads "Подключено. Отключиться", so neither
    // argument should bring its own full stop.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Доступ добавлен"_s; }
    QString accessAlready() const override { return u"Этот доступ уже добавлен"_s; }
    QString add() const override { return u"Добавить"_s; }
    // A refused permission can be undone, so this text sends the user to the system settings
    // first. The next one covers a camera that cannot be used at all and offers just the link.
    QString cameraDenied() const override { return u"Нет доступа к камере. Разрешите его в настройках системы или вставьте ссылку."_s; }
    QString cameraUnavailable() const override { return u"Камера недоступна. Вставьте ссылку доступа."_s; }
    QString cancel() const override { return u"Отмена"_s; }
    QString catAccess() const override { return u"Доступ или новое устройство"_s; }
    QString catCannotConnect() const override { return u"Не подключается"_s; }
    QString catDomain() const override { return u"Доступ к домену"_s; }
    QString catOther() const override { return u"Другое"_s; }
    QString catService() const override { return u"Не открывается рабочий сервис"_s; }
    QString catSlow() const override { return u"Медленно работает"_s; }
    // Kept apart from linkNoAccess: here the clipboard holds no access link, there a link exists
    // but carries no QORV access.
    QString clipboardEmpty() const override { return u"В буфере обмена нет ссылки доступа"_s; }
    QString connect() const override { return u"Подключиться"_s; }
    QString connectSlow() const override { return u"Подключение занимает больше времени, чем обычно…"_s; }
    QString deepLinkHint() const override { return u"Ссылка qorv://… из письма или от бота откроет приложение и автоматически добавит доступ."_s; }
    QString delayNone() const override { return u"нет ответа"_s; }
    QString desktopOpen() const override { return u"Открыть QORV"_s; }
    QString desktopQuit() const override { return u"Выйти из QORV"_s; }
    QString desktopResetAccess() const override { return u"Сбросить доступ"_s; }
    QString desktopSystem() const override { return u"Как в системе"_s; }
    QString desktopVersion() const override { return u"Версия и обновления"_s; }
    QString detailAddress() const override { return u"IP, который видит Cloudflare"_s; }
    QString detailDelay() const override { return u"Задержка"_s; }
    QString detailDuration() const override { return u"Время подключения"_s; }
    QString detailPrivateNetworks() const override { return u"Частные сети"_s; }
    QString detailRouting() const override { return u"Маршрутизация"_s; }
    QString detailSettingsUpdated() const override { return u"Настройки обновлены"_s; }
    QString detailState() const override { return u"Состояние"_s; }
    QString detailTraffic() const override { return u"Трафик сеанса"_s; }
    QString detailVpnEntry() const override { return u"Точка входа VPN"_s; }
    QString detailsShow() const override { return u"Подробнее"_s; }
    QString disconnect() const override { return u"Отключиться"_s; }
    QString enterManually() const override { return u"Ввести вручную"_s; }
    // The 30 is part of the sentence, not an argument, so a different timeout needs an edit here.
    // The noun must then agree as well: 30 takes "секунд", but 31 would take "секунду" and 32
    // "секунды".
    QString errorConnectTimeout() const override { return u"Не удалось подключиться за 30 секунд. Проверьте интернет и повторите попытку."_s; }
    QString errorCore() const override { return u"Не удалось установить подключение. Повторите попытку или сообщите о проблеме."_s; }
    // Separates an unreachable server from errorStatus, where the server did reply and its code is
    // shown. Advice to check the internet fits just the first case.
    QString errorNetwork() const override { return u"Нет связи с сервером. Проверьте интернет и повторите попытку."_s; }
    QString errorNotProfile() const override { return u"Сервер не вернул профиль подключения"_s; }
    // One text covers both an unknown and a revoked access, so the user is not told which of the
    // two happened.
    QString errorRevoked() const override { return u"Доступ не найден или отозван"_s; }
    QString helpTitle() const override { return u"Помощь"_s; }
    QString installedVersion() const override { return u"Установленная версия"_s; }
    QString linkNoAccess() const override { return u"В ссылке нет доступа QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… или токен"_s; }
    // The angle brackets around the token are ordinary characters meant to be seen. A view that
    // treats the string as rich text would read them as a tag and drop the word.
    QString manualInvalid() const override { return u"Введите ссылку доступа https://…/sub/<token> или сам токен"_s; }
    QString manualTitle() const override { return u"Ссылка доступа"_s; }
    QString networksTitle() const override { return u"Мои сети"_s; }
    QString noAccess() const override { return u"Ещё нет доступа?"_s; }
    // The bot's name comes from botHandle rather than being typed into the sentence, so this text
    // and noAccessBot show the same one. Since it is put in at run time, place is used instead of
    // a plain literal.
    QString noAccessBody() const override { return place(u"Попросите QR-код или ссылку у администратора вашей организации. Коды приглашения и вопросы в поддержку отправляйте боту ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Открыть ", botHandle()); }
    QString noAccessSite() const override { return u"Как это работает"_s; }
    QString onboardBody() const override { return u"Понадобится QR-код или ссылка доступа QORV."_s; }
    QString onboardTitle() const override { return u"Добавить подключение"_s; }
    QString pasteLink() const override { return u"Вставить ссылку"_s; }
    QString permissionDenied() const override { return u"Попробуйте подключиться снова и разрешите VPN-подключение в системном окне."_s; }
    QString quickTileAdded() const override { return u"Кнопка QORV добавлена в быстрые настройки."_s; }
    // "Изменить" stands for a button in the system's own panel, not for a text of this class, so
    // searching here for a matching method finds none.
    QString quickTileManual() const override { return u"Проведите вниз от верхнего края экрана, нажмите «Изменить» и перетащите плитку QORV на панель."_s; }
    QString releaseNotes() const override { return u"Что нового"_s; }
    QString removeAction() const override { return u"Удалить"_s; }
    // The words "только с этого устройства" set the limit of the action: the access itself is not
    // described as revoked, and other devices are not affected.
    QString removeBody() const override { return u"QORV остановится, а это подключение будет удалено только с этого устройства."_s; }
    QString removeTitle() const override { return u"Удалить подключение?"_s; }
    QString replace() const override { return u"Заменить"_s; }
    QString replaceBody() const override { return u"Текущее подключение будет остановлено и заменено на этом устройстве."_s; }
    QString replaceTitle() const override { return u"Заменить подключение?"_s; }
    QString retry() const override { return u"Повторить"_s; }
    QString routeEstimateAddress() const override { return u"Домен или публичный IP"_s; }
    QString routeEstimateBlocked() const override { return u"Заблокировано политикой"_s; }
    QString routeEstimateCheck() const override { return u"Проверить политику"_s; }
    QString routeEstimateDirect() const override { return u"Напрямую с VPN-сервера"_s; }
    // States that the result is an estimate. The other routeEstimate texts sound definite, such as
    // "Напрямую с VPN-сервера", and depend on this sentence for the reservation.
    QString routeEstimateHint() const override { return u"Оценка для интернет-трафика через VPN. Фактическая точка выхода может отличаться."_s; }
    QString routeEstimateInvalid() const override { return u"Введите корректный домен или публичный IP-адрес."_s; }
    QString routeEstimateManaged() const override { return u"Управляемый выход"_s; }
    QString routeEstimateTitle() const override { return u"Точка выхода по политике"_s; }
    QString routeEstimateUnavailable() const override { return u"Проверка политики недоступна. Повторите попытку."_s; }
    // Means that the check ran but the policy gave no single answer, so a retry is not suggested.
    // routeEstimateUnavailable is for a check that could not run, and does suggest one.
    QString routeEstimateUnknown() const override { return u"Политика не определяет точку выхода однозначно."_s; }
    QString routingAllowedOnly() const override { return u"Только разрешённые адреса"_s; }
    QString routingSeparateVpn() const override { return u"Отдельные маршруты VPN"_s; }
    QString routingVpnDefault() const override { return u"VPN по умолчанию"_s; }
    QString scanAim() const override { return u"Отсканируйте QR-код подключения QORV"_s; }
    QString scanForeign() const override { return u"Это не QR-код доступа QORV"_s; }
    QString scannerTitle() const override { return u"QR-код доступа"_s; }
    QString settings() const override { return u"Настройки"_s; }
    QString settingsForget() const override { return u"Удалить подключение"_s; }
    QString settingsLanguage() const override { return u"Язык"_s; }
    QString settingsTheme() const override { return u"Оформление"_s; }
    // "Получение" and its partner "Отправка" name the direction of traffic. "Загрузка" would be
    // ambiguous, since in Russian it can mean either direction, and updateDownloading already uses
    // it for fetching an update.
    QString speedDown() const override { return u"Получение"_s; }
    QString speedTestApproximate() const override { return u"Короткий тест: результаты приблизительные."_s; }
    QString speedTestAverage() const override { return u"Средняя скорость"_s; }
    QString speedTestConnect() const override { return u"Подключитесь, чтобы проверить скорость."_s; }
    QString speedTestFailed() const override { return u"Не удалось завершить тест. Повторите попытку."_s; }
    // The duration and the data limit are fixed words in the text. If the test is made longer or
    // its volume changes, this line must follow, as users on metered connections rely on it.
    QString speedTestInfo() const override { return u"Тест до QORV · около 25 с · до 512 МБ"_s; }
    // Megabits, unlike speedMB, which labels megabytes. The two differ by a factor of eight: 80
    // Мбит/с equals 10 МБ/с, so the labels cannot be swapped without converting the number.
    QString speedTestMbps() const override { return u"Мбит/с"_s; }
    QString speedTestRunning() const override { return u"Измерение…"_s; }
    QString speedTestStart() const override { return u"Начать тест"_s; }
    QString speedTestStopped() const override { return u"Тест остановлен"_s; }
    QString speedTestTitle() const override { return u"Проверка скорости"_s; }
    QString speedUp() const override { return u"Отправка"_s; }
    QString statusConnected() const override { return u"Подключено"_s; }
    QString statusConnecting() const override { return u"Подключение…"_s; }
    QString statusDisconnecting() const override { return u"Отключение…"_s; }
    // Describes a connection that is missing because of a failure, while statusIdle, "Не
    // подключено", is the neutral state. The two look alike, yet merging them would hide the
    // failure.
    QString statusError() const override { return u"Нет подключения"_s; }
    QString statusIdle() const override { return u"Не подключено"_s; }
    QString statusReconnecting() const override { return u"Восстановление…"_s; }
    QString supportChoose() const override { return u"Что случилось?"_s; }
    QString supportComment() const override { return u"Опишите проблему (необязательно)"_s; }
    // This is a promise about what a report contains. Any change to the collected data has to be
    // checked against it, and the wording changed when it no longer holds.
    QString supportDiagnostics() const override { return u"Включает диагностику подключения, без истории посещений и содержимого трафика."_s; }
    QString supportDiscardReply() const override { return u"Удалить сохранённый ответ"_s; }
    QString supportDomain() const override { return u"Домен или ссылка"_s; }
    QString supportDomainDiagnostics() const override { return u"Сообщить, подключён ли QORV"_s; }
    QString supportDomainInvalid() const override { return place(u"Введите корректный домен, например ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Обращений пока нет."_s; }
    QString supportFailed() const override { return u"Не удалось отправить. Повторите попытку позже."_s; }
    // Concerns the number of requests within an hour, so waiting helps. supportQueueFull is about
    // requests still waiting on the way out, which clears once they have been sent.
    QString supportLimit() const override { return u"Слишком много обращений за час. Повторите попытку позже."_s; }
    // Names the pull gesture as the way to retry, so it suits touch screens. tvRequestsLoadFailed
    // gives the same failure without the gesture.
    QString supportLoadFailed() const override { return u"Не удалось загрузить обращения. Потяните вниз, чтобы повторить."_s; }
    QString supportMine() const override { return u"Мои обращения"_s; }
    QString supportPending() const override { return u"Ожидает отправки"_s; }
    // The limit is spelled out as a word and governs the noun: "пять обращений", but "три
    // обращения". A new limit needs the grammar adjusted as well as the number.
    QString supportQueueFull() const override { return u"Уже пять обращений ждут отправки. Повторите попытку, когда они будут отправлены."_s; }
    QString supportQueued() const override { return u"Нет подключения. Обращение будет отправлено, когда появится интернет."_s; }
    QString supportRate() const override { return u"Это помогло?"_s; }
    QString supportRateDown() const override { return u"Нет, не помогло"_s; }
    QString supportRateUp() const override { return u"Да, помогло"_s; }
    QString supportRated() const override { return u"Спасибо за оценку!"_s; }
    QString supportReplyHint() const override { return u"Добавить сообщение"_s; }
    QString supportReplySaved() const override { return u"Сохранённый ответ"_s; }
    QString supportReport() const override { return u"Сообщить о проблеме"_s; }
    QString supportResumeReply() const override { return u"Продолжить ответ"_s; }
    QString supportSend() const override { return u"Отправить"_s; }
    QString supportSolved() const override { return u"Решено"_s; }
    QString supportStateAnswered() const override { return u"Есть ответ"_s; }
    QString supportStateClosed() const override { return u"Закрыто"_s; }
    QString supportStateOpen() const override { return u"Открыто"_s; }
    QString supportTeam() const override { return u"Поддержка"_s; }
    QString supportYou() const override { return u"Вы"_s; }
    QString targetProbeConnect() const override { return u"Проверить подключение"_s; }
    // The probe ran and the result was negative. targetProbeUnavailable says that no result was
    // obtained, which tells the user nothing about the target.
    QString targetProbeFailed() const override { return u"Проверка не пройдена"_s; }
    QString targetProbeSuccess() const override { return u"Проверка пройдена"_s; }
    QString targetProbeTcp() const override { return u"Проверить TCP на порту 443"_s; }
    QString targetProbeUnavailable() const override { return u"Не удалось выполнить проверку. Повторите попытку."_s; }
    // Feminine, as is "Светлая", to agree with an implied "тема", although the heading in
    // settingsTheme is the neuter "Оформление".
    QString themeDark() const override { return u"Тёмная"_s; }
    QString themeLight() const override { return u"Светлая"_s; }
    QString torch() const override { return u"Фонарик"_s; }
    QString tvNetworkRequired() const override { return u"Подключитесь к Wi-Fi или Ethernet"_s; }
    QString tvPairingExpired() const override { return u"Срок действия кода сопряжения истёк"_s; }
    QString tvPairingInstructions() const override { return u"Отсканируйте телефоном, подключённым к той же сети."_s; }
    QString tvRefreshCode() const override { return u"Обновить код"_s; }
    QString tvRequestsLoadFailed() const override { return u"Не удалось загрузить обращения."_s; }
    QString updateCheck() const override { return u"Проверить обновления"_s; }
    QString updateCheckFailed() const override { return u"Не удалось проверить обновления. Повторите попытку."_s; }
    QString updateChecking() const override { return u"Проверка обновлений…"_s; }
    QString updateCurrent() const override { return u"Последняя версия"_s; }
    QString updateDownloading() const override { return u"Загрузка обновления…"_s; }
    QString updateFailed() const override { return u"Не удалось установить обновление."_s; }
    QString updateLater() const override { return u"Позже"_s; }
    // The command is to be typed exactly as shown, so it stays untranslated and must match the
    // script name inside the archive.
    QString updateManualInstall() const override { return u"Архив загружен. Распакуйте его и выполните sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Не сейчас"_s; }
    QString updateNow() const override { return u"Обновить"_s; }
    // The quoted button name is the text of updateNow. If that label changes, this instruction
    // would point to a button that is no longer there.
    QString updatePermission() const override { return u"Разрешите QORV устанавливать обновления, затем снова нажмите «Обновить»."_s; }
    QString updateReady() const override { return u"Готово к установке"_s; }
    QString updateRequired() const override { return u"Приложению нужно обновление"_s; }
    // Tells the user that the connection stays off until the update is done, so it fits just those
    // updates for which the application really blocks connecting.
    QString updateSecurity() const override { return u"Это обновление устраняет проблему безопасности. Подключение останется выключенным, пока приложение не будет обновлено."_s; }
};

}  // namespace

// Each call builds a separate object and the caller owns it. Destruction goes through an L10n
// pointer, which relies on the base having a virtual destructor.
std::unique_ptr<L10n> makeL10nRu() { return std::make_unique<L10nRu>(); }

}  // namespace qorv

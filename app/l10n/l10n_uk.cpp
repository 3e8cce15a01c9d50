// Ukrainian texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Ukrainian wording of the app's interface, one overriding method per text, so that
// callers can work through the L10n base without knowing the language. Texts with no variable part
// return a fixed literal, while those that carry a number, a name or a version hand literal
// fragments and the value to the inherited place. The class adds no data of its own and its
// methods are const, so they can be called in any order. It lives in an unnamed namespace, and the
// factory at the end of the file is the way to obtain an instance.
class L10nUk final : public L10n {
public:
    // The argument is the ISO 639 language code uk, not the country code ua. The number helpers
    // used below are called without a language argument, so this is the one point where the base
    // class is told which language it serves.
    L10nUk() : L10n(u"uk"_s) {}

    // A duration is a quantity, so its digits come from localeNumber. The empty first argument
    // means nothing precedes the value, and the unit literal brings its own leading space: 42
    // reads as "42 мс".
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" мс"); }
    // A status code is an identifier rather than an amount, so it goes through plainNumber. Code
    // 503 ends the sentence, which is why no third fragment is passed.
    QString errorStatus(qint64 code) const override { return place(u"Сервер відповів із кодом ", plainNumber(code)); }
    // The region is inserted as received. This method translates nothing, so the language of the
    // region name is decided by the caller.
    QString routeEstimateCountry(const QString& region) const override { return place(u"Налаштований регіон виходу: ", region); }
    // The size methods take text, not a number: scaling and rounding must be done before the call,
    // and the caller must pick the method for the matching unit. "1,5" reads as "1,5 МБ" through
    // sizeMB and as "1,5 КБ" through sizeKB, and nothing here would notice the mix-up.
    QString sizeB(const QString& value) const override { return place({}, value, u" Б"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" КБ"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" МБ"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" ГБ"); }
    // Rates here are in bytes per second and start at КБ/с, with no text for plain bytes per
    // second. speedTestMbps names bits instead, so 8 Мбіт/с equals 1 МБ/с and the two units must
    // not be swapped.
    QString speedKB(const QString& value) const override { return place({}, value, u" КБ/с"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" МБ/с"); }
    QString supportIncident(const QString& title) const override { return place(u"Відома проблема: ", title); }
    // The № sign ends the prefix without a space, so request 1024 reads as "Звернення №1024".
    QString supportNumber(qint64 id) const override { return place(u"Звернення №", plainNumber(id)); }
    // Opens with the same words as supportNumber, so the user meets one form of the request
    // number. The section name in quotes is a hand-made copy of supportMine; rename one and the
    // other has to follow.
    QString supportSent(qint64 id) const override { return place(u"Звернення №", plainNumber(id), u" надіслано. Відповідь з’явиться в розділі «Мої звернення»."); }
    QString updateAvailable(const QString& version) const override { return place(u"Доступна версія ", version); }
    // The full stop is a fragment of its own because the version stands last in the sentence.
    // Version 2.4.0 gives "…до версії 2.4.0.", so the caller should not pass a version that
    // already ends in a dot.
    QString updateRequiredBody(const QString& version) const override { return place(u"Оновіть застосунок до версії ", version, u"."); }
    // The flag has no effect on the Ukrainian line: true and false give the same text. The
    // parameter must stay for the override to match the base signature, and leaving its name
    // commented out avoids an unused-parameter warning.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // place is given the status and the separator, and the action is then appended with a plain +.
    // "Підключено" and "Відключитися" become "Підключено. Відключитися".
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    // From here on most texts are fixed. The _s suffix makes a QString over static literal data,
    // so returning one needs no heap allocation. The source has to be compiled as UTF-8, or the
    // Cyrillic letters would be garbled.
    QString accessAdded() const override { return u"Доступ додано"_s; }
    QString accessAlready() const override { return u"Цей доступ уже додано"_s; }
    QString add() const override { return u"Додати"_s; }
    // Separate from cameraUnavailable because a denied permission can be repaired in the system
    // settings. Both texts offer pasting the link as the way on without a camera.
    QString cameraDenied() const override { return u"Немає доступу до камери. Дозвольте його в налаштуваннях системи або вставте посилання."_s; }
    QString cameraUnavailable() const override { return u"Камера недоступна. Вставте посилання доступу."_s; }
    QString cancel() const override { return u"Скасувати"_s; }
    QString catAccess() const override { return u"Доступ або новий пристрій"_s; }
    QString catCannotConnect() const override { return u"Не підключається"_s; }
    QString catDomain() const override { return u"Доступ до домену"_s; }
    QString catOther() const override { return u"Інше"_s; }
    QString catService() const override { return u"Не відкривається робочий сервіс"_s; }
    QString catSlow() const override { return u"Працює повільно"_s; }
    QString clipboardEmpty() const override { return u"У буфері обміну немає посилання доступу"_s; }
    QString connect() const override { return u"Підключитися"_s; }
    QString connectSlow() const override { return u"Підключення триває довше, ніж зазвичай…"_s; }
    QString deepLinkHint() const override { return u"Посилання qorv://… з листа або від бота відкриє застосунок і автоматично додасть доступ."_s; }
    QString delayNone() const override { return u"немає відповіді"_s; }
    QString desktopOpen() const override { return u"Відкрити QORV"_s; }
    QString desktopQuit() const override { return u"Вийти з QORV"_s; }
    QString desktopResetAccess() const override { return u"Скинути доступ"_s; }
    QString desktopSystem() const override { return u"Як у системі"_s; }
    QString desktopVersion() const override { return u"Версія та оновлення"_s; }
    QString detailAddress() const override { return u"IP, який бачить Cloudflare"_s; }
    QString detailDelay() const override { return u"Затримка"_s; }
    QString detailDuration() const override { return u"Час підключення"_s; }
    QString detailPrivateNetworks() const override { return u"Приватні мережі"_s; }
    QString detailRouting() const override { return u"Маршрутизація"_s; }
    QString detailSettingsUpdated() const override { return u"Налаштування оновлено"_s; }
    QString detailState() const override { return u"Стан"_s; }
    QString detailTraffic() const override { return u"Трафік сеансу"_s; }
    QString detailVpnEntry() const override { return u"Точка входу VPN"_s; }
    QString detailsShow() const override { return u"Докладніше"_s; }
    QString disconnect() const override { return u"Відключитися"_s; }
    QString enterManually() const override { return u"Ввести вручну"_s; }
    // The 30 seconds are typed into the sentence and not derived from a timeout value, so a
    // changed timeout needs an edit here too.
    QString errorConnectTimeout() const override { return u"Не вдалося підключитися за 30 секунд. Перевірте інтернет і спробуйте ще раз."_s; }
    QString errorCore() const override { return u"Не вдалося встановити підключення. Спробуйте ще раз або повідомте про проблему."_s; }
    // Ukrainian words such as зв’язку take the typographic apostrophe U+2019, as in the other
    // texts here. An ASCII apostrophe would compile but look different and escape a text search.
    QString errorNetwork() const override { return u"Немає зв’язку із сервером. Перевірте інтернет і спробуйте ще раз."_s; }
    QString errorNotProfile() const override { return u"Сервер не повернув профіль підключення"_s; }
    // One message covers two causes, access not found and access revoked, so the user cannot tell
    // from it which one applies.
    QString errorRevoked() const override { return u"Доступ не знайдено або відкликано"_s; }
    QString helpTitle() const override { return u"Довідка"_s; }
    QString installedVersion() const override { return u"Встановлена версія"_s; }
    QString linkNoAccess() const override { return u"У посиланні немає доступу QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… або токен"_s; }
    // The angle brackets around token are literal characters. The text needs a plain-text display,
    // since a rich-text view would take <token> for a tag and not show it.
    QString manualInvalid() const override { return u"Введіть посилання доступу https://…/sub/<token> або сам токен"_s; }
    QString manualTitle() const override { return u"Посилання доступу"_s; }
    QString networksTitle() const override { return u"Мої мережі"_s; }
    QString noAccess() const override { return u"Ще немає доступу?"_s; }
    // The bot name comes from botHandle, so it is not repeated in the translation. The prefix ends
    // with a space and the suffix is the closing full stop; the text is put together on each call.
    QString noAccessBody() const override { return place(u"Попросіть QR-код або посилання в адміністратора вашої організації. Коди запрошення та питання до підтримки надсилайте боту ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Відкрити ", botHandle()); }
    QString noAccessSite() const override { return u"Як це працює"_s; }
    QString onboardBody() const override { return u"Знадобиться QR-код або посилання доступу QORV."_s; }
    QString onboardTitle() const override { return u"Додати підключення"_s; }
    QString pasteLink() const override { return u"Вставити посилання"_s; }
    QString permissionDenied() const override { return u"Спробуйте підключитися ще раз і дозвольте VPN-підключення в системному вікні."_s; }
    QString quickTileAdded() const override { return u"Кнопку QORV додано до швидких налаштувань."_s; }
    // «Змінити» refers to a button of the system panel and matches no text in this class, so its
    // wording has to follow the system and not the app.
    QString quickTileManual() const override { return u"Проведіть униз від верхнього краю екрана, натисніть «Змінити» і перетягніть плитку QORV на панель."_s; }
    QString releaseNotes() const override { return u"Що нового"_s; }
    QString removeAction() const override { return u"Видалити"_s; }
    // The word лише limits the removal to this device. Dropping it while shortening the text would
    // suggest that the access itself is withdrawn.
    QString removeBody() const override { return u"QORV зупиниться, а це підключення буде видалено лише з цього пристрою."_s; }
    QString removeTitle() const override { return u"Видалити підключення?"_s; }
    QString replace() const override { return u"Замінити"_s; }
    QString replaceBody() const override { return u"Поточне підключення буде зупинено й замінено на цьому пристрої."_s; }
    QString replaceTitle() const override { return u"Замінити підключення?"_s; }
    QString retry() const override { return u"Повторити"_s; }
    QString routeEstimateAddress() const override { return u"Домен або публічна IP-адреса"_s; }
    QString routeEstimateBlocked() const override { return u"Заблоковано політикою"_s; }
    QString routeEstimateCheck() const override { return u"Перевірити політику"_s; }
    QString routeEstimateDirect() const override { return u"Напряму з VPN-сервера"_s; }
    QString routeEstimateHint() const override { return u"Оцінка для інтернет-трафіку через VPN. Фактична точка виходу може відрізнятися."_s; }
    QString routeEstimateInvalid() const override { return u"Введіть правильний домен або публічну IP-адресу."_s; }
    QString routeEstimateManaged() const override { return u"Керований вихід"_s; }
    QString routeEstimateTitle() const override { return u"Точка виходу за політикою"_s; }
    QString routeEstimateUnavailable() const override { return u"Перевірка політики недоступна. Спробуйте ще раз."_s; }
    // Here the policy gave no single answer, so the text does not suggest trying again.
    // routeEstimateUnavailable is for a check that could not be made, and does suggest it.
    QString routeEstimateUnknown() const override { return u"Політика не визначає точку виходу однозначно."_s; }
    QString routingAllowedOnly() const override { return u"Лише дозволені адреси"_s; }
    QString routingSeparateVpn() const override { return u"Окремі маршрути VPN"_s; }
    QString routingVpnDefault() const override { return u"VPN за замовчуванням"_s; }
    QString scanAim() const override { return u"Відскануйте QR-код підключення QORV"_s; }
    QString scanForeign() const override { return u"Це не QR-код доступу QORV"_s; }
    QString scannerTitle() const override { return u"QR-код доступу"_s; }
    QString settings() const override { return u"Налаштування"_s; }
    QString settingsForget() const override { return u"Видалити підключення"_s; }
    QString settingsLanguage() const override { return u"Мова"_s; }
    QString settingsTheme() const override { return u"Оформлення"_s; }
    QString speedDown() const override { return u"Отримання"_s; }
    QString speedTestApproximate() const override { return u"Короткий тест: результати приблизні."_s; }
    QString speedTestAverage() const override { return u"Середня швидкість"_s; }
    QString speedTestConnect() const override { return u"Підключіться, щоб перевірити швидкість."_s; }
    QString speedTestFailed() const override { return u"Не вдалося завершити тест. Спробуйте ще раз."_s; }
    // Duration and data limit are part of the literal. If the test's real limits change, 25 с and
    // 512 МБ must be edited by hand.
    QString speedTestInfo() const override { return u"Тест до QORV · близько 25 с · до 512 МБ"_s; }
    QString speedTestMbps() const override { return u"Мбіт/с"_s; }
    QString speedTestRunning() const override { return u"Вимірювання…"_s; }
    QString speedTestStart() const override { return u"Почати тест"_s; }
    QString speedTestStopped() const override { return u"Тест зупинено"_s; }
    QString speedTestTitle() const override { return u"Перевірка швидкості"_s; }
    QString speedUp() const override { return u"Надсилання"_s; }
    QString statusConnected() const override { return u"Підключено"_s; }
    // A closing ellipsis, the single character U+2026, marks a state still in progress, as in
    // speedTestRunning and updateChecking. Settled states such as statusConnected have none.
    QString statusConnecting() const override { return u"Підключення…"_s; }
    QString statusDisconnecting() const override { return u"Відключення…"_s; }
    QString statusError() const override { return u"Немає підключення"_s; }
    QString statusIdle() const override { return u"Не підключено"_s; }
    QString statusReconnecting() const override { return u"Відновлення…"_s; }
    QString supportChoose() const override { return u"Що сталося?"_s; }
    QString supportComment() const override { return u"Опишіть проблему (необов’язково)"_s; }
    // This sentence is a promise to the user about what a report contains, so it has to be reread
    // whenever the contents of the diagnostics change.
    QString supportDiagnostics() const override { return u"Містить діагностику підключення, без історії переглядів і вмісту трафіку."_s; }
    QString supportDiscardReply() const override { return u"Видалити збережену відповідь"_s; }
    QString supportDomain() const override { return u"Домен або посилання"_s; }
    QString supportDomainDiagnostics() const override { return u"Повідомити, чи підключено QORV"_s; }
    QString supportDomainInvalid() const override { return place(u"Введіть правильний домен, наприклад ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Звернень поки немає."_s; }
    QString supportFailed() const override { return u"Не вдалося надіслати. Спробуйте пізніше."_s; }
    QString supportLimit() const override { return u"Забагато звернень за годину. Спробуйте пізніше."_s; }
    QString supportLoadFailed() const override { return u"Не вдалося завантажити звернення. Потягніть униз, щоб повторити."_s; }
    QString supportMine() const override { return u"Мої звернення"_s; }
    QString supportPending() const override { return u"Очікує надсилання"_s; }
    // The limit is spelled out as a word and governs the grammar: five takes звернень, while two
    // would take звернення. A new limit therefore means rewording the sentence, not just replacing
    // the numeral.
    QString supportQueueFull() const override { return u"П’ять звернень уже чекають на надсилання. Спробуйте ще раз, коли їх буде надіслано."_s; }
    QString supportQueued() const override { return u"Немає підключення. Звернення буде надіслано, щойно з’явиться інтернет."_s; }
    QString supportRate() const override { return u"Це допомогло?"_s; }
    QString supportRateDown() const override { return u"Ні, не допомогло"_s; }
    QString supportRateUp() const override { return u"Так, допомогло"_s; }
    QString supportRated() const override { return u"Дякуємо за оцінку!"_s; }
    QString supportReplyHint() const override { return u"Додати повідомлення"_s; }
    QString supportReplySaved() const override { return u"Збережена відповідь"_s; }
    QString supportReport() const override { return u"Повідомити про проблему"_s; }
    QString supportResumeReply() const override { return u"Продовжити відповідь"_s; }
    QString supportSend() const override { return u"Надіслати"_s; }
    QString supportSolved() const override { return u"Вирішено"_s; }
    QString supportStateAnswered() const override { return u"Є відповідь"_s; }
    QString supportStateClosed() const override { return u"Закрито"_s; }
    QString supportStateOpen() const override { return u"Відкрито"_s; }
    QString supportTeam() const override { return u"Підтримка"_s; }
    QString supportYou() const override { return u"Ви"_s; }
    QString targetProbeConnect() const override { return u"Перевірити підключення"_s; }
    QString targetProbeFailed() const override { return u"Перевірка не вдалася"_s; }
    QString targetProbeSuccess() const override { return u"Перевірка успішна"_s; }
    QString targetProbeTcp() const override { return u"Перевірити TCP на порту 443"_s; }
    QString targetProbeUnavailable() const override { return u"Не вдалося виконати перевірку. Спробуйте ще раз."_s; }
    // Both theme names are feminine because they agree with an implied тема, not with the neuter
    // heading in settingsTheme.
    QString themeDark() const override { return u"Темна"_s; }
    QString themeLight() const override { return u"Світла"_s; }
    QString torch() const override { return u"Ліхтарик"_s; }
    QString tvNetworkRequired() const override { return u"Підключіться до Wi-Fi або Ethernet"_s; }
    QString tvPairingExpired() const override { return u"Термін дії коду спряження минув"_s; }
    QString tvPairingInstructions() const override { return u"Відскануйте телефоном, підключеним до тієї самої мережі."_s; }
    QString tvRefreshCode() const override { return u"Оновити код"_s; }
    // Reports the same failure as supportLoadFailed but leaves out the pull-down gesture, which
    // makes no sense without a touch screen.
    QString tvRequestsLoadFailed() const override { return u"Не вдалося завантажити звернення."_s; }
    QString updateCheck() const override { return u"Перевірити оновлення"_s; }
    QString updateCheckFailed() const override { return u"Не вдалося перевірити оновлення. Спробуйте ще раз."_s; }
    QString updateChecking() const override { return u"Перевірка оновлень…"_s; }
    QString updateCurrent() const override { return u"Остання версія"_s; }
    QString updateDownloading() const override { return u"Завантаження оновлення…"_s; }
    QString updateFailed() const override { return u"Не вдалося встановити оновлення."_s; }
    QString updateLater() const override { return u"Пізніше"_s; }
    // The command is meant to be typed as shown, so it stays untranslated. The final full stop
    // belongs to the sentence, not to the file name.
    QString updateManualInstall() const override { return u"Архів завантажено. Розпакуйте його й виконайте sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Не зараз"_s; }
    QString updateNow() const override { return u"Оновити"_s; }
    // «Оновити» repeats the text of updateNow, the button the user is sent back to. Keep the two
    // identical.
    QString updatePermission() const override { return u"Дозвольте QORV встановлювати оновлення, а потім знову натисніть «Оновити»."_s; }
    QString updateReady() const override { return u"Готово до встановлення"_s; }
    QString updateRequired() const override { return u"Застосунок потрібно оновити"_s; }
    // The text tells the user that connecting stays off until the update; this method only words
    // that rule and does not enforce it.
    QString updateSecurity() const override { return u"Це оновлення усуває проблему безпеки. Підключення залишатиметься вимкненим, доки застосунок не буде оновлено."_s; }
};

}  // namespace

// Returns a new object on each call, owned by the caller; a failed allocation throws, so the
// result is not null. The object is destroyed through an L10n pointer, which requires a virtual
// destructor in the base.
std::unique_ptr<L10n> makeL10nUk() { return std::make_unique<L10nUk>(); }

}  // namespace qorv

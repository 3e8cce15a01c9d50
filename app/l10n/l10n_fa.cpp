// Persian texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Persian wording of the app as one class behind the L10n interface. A caller gets an
// object from makeL10nFa and asks it for a text: fixed texts come back as string literals, while
// texts with a number, version, title or handle are passed to place as the words before the value,
// the value and the words after it. The class adds no fields and its methods are const, so no call
// depends on an earlier one. Since Persian runs right to left, Latin links and commands inside a
// sentence are wrapped in Unicode direction isolates.
class L10nFa final : public L10n {
public:
    L10nFa() : L10n(u"fa"_s) {}

    // A delay is a quantity and goes through localeNumber, while the status code and request ids
    // below go through plainNumber. The empty first argument means that no words stand before the
    // number, and the space at the start of the suffix is what parts the number from the unit.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" میلیثانیه"); }
    // Persian puts the verb last, so the sentence needs words on both sides of the code: for 503
    // the parts are "سرور با کد ", 503 and " پاسخ داد". Dropping the suffix would leave a sentence
    // without a verb.
    QString errorStatus(qint64 code) const override { return place(u"سرور با کد ", plainNumber(code), u" پاسخ داد"); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"منطقه\u200Cی خروجی تنظیم\u200Cشده: ", region); }
    QString sizeB(const QString& value) const override { return place({}, value, u" بایت"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" کیلوبایت"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" مگابایت"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" گیگابایت"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" کیلوبایت/ث"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" مگابایت/ث"); }
    QString supportIncident(const QString& title) const override { return place(u"مشکل شناخته\u200Cشده: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"درخواست شماره ", plainNumber(id)); }
    // The guillemets quote the name of the request list, so the words between them must stay equal
    // to supportMine(), or the user is sent to a title that is not on screen. The id uses
    // plainNumber as in supportNumber(), so both texts write one request's number the same way.
    QString supportSent(qint64 id) const override { return place(u"درخواست شماره ", plainNumber(id), u" فرستاده شد. پاسخ در «درخواست\u200Cهای من» نمایش داده می\u200Cشود."); }
    QString updateAvailable(const QString& version) const override { return place(u"نسخه\u200Cی ", version, u" در دسترس است"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"به نسخه\u200Cی ", version, u" به\u200Cروزرسانی کنید."); }
    // The second parameter is unnamed because it isn't used: the line is the same for true and
    // false. It stays in the signature since override needs the same parameter types as the base
    // method.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Puts a state and an action into one label, split by the Persian comma and a space. The
    // status goes through place as the value; the action is appended as it is. With
    // statusConnected() and disconnect() the parts are "وصل است", "، " and "قطع اتصال".
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u"، ") + action; }

    QString accessAdded() const override { return u"دسترسی افزوده شد"_s; }
    QString accessAlready() const override { return u"این دسترسی قبلاً افزوده شده است"_s; }
    QString add() const override { return u"افزودن"_s; }
    QString cameraDenied() const override { return u"دسترسی به دوربین وجود ندارد. آن را در تنظیمات سیستم مجاز کنید یا پیوند را جای\u200Cگذاری کنید."_s; }
    QString cameraUnavailable() const override { return u"دوربین در دسترس نیست. پیوند دسترسی خود را جای\u200Cگذاری کنید."_s; }
    QString cancel() const override { return u"لغو"_s; }
    QString catAccess() const override { return u"دسترسی یا دستگاه جدید"_s; }
    QString catCannotConnect() const override { return u"وصل نمی\u200Cشود"_s; }
    QString catDomain() const override { return u"دسترسی به دامنه"_s; }
    QString catOther() const override { return u"مورد دیگر"_s; }
    QString catService() const override { return u"یک سرویس کاری باز نمی\u200Cشود"_s; }
    QString catSlow() const override { return u"کند است"_s; }
    QString clipboardEmpty() const override { return u"هیچ پیوند دسترسی در بریده\u200Cدان نیست"_s; }
    QString connect() const override { return u"اتصال"_s; }
    QString connectSlow() const override { return u"اتصال بیشتر از معمول طول می\u200Cکشد…"_s; }
    QString deepLinkHint() const override { return u"پیوند \u2066qorv://…\u2069 از ایمیل یا بات، برنامه را باز می\u200Cکند و دسترسی را خودکار می\u200Cافزاید."_s; }
    QString delayNone() const override { return u"بدون پاسخ"_s; }
    QString desktopOpen() const override { return u"باز کردن QORV"_s; }
    QString desktopQuit() const override { return u"خروج از QORV"_s; }
    QString desktopResetAccess() const override { return u"بازنشانی دسترسی"_s; }
    QString desktopSystem() const override { return u"سیستم"_s; }
    QString desktopVersion() const override { return u"نسخه و به\u200Cروزرسانی\u200Cها"_s; }
    QString detailAddress() const override { return u"IP از دید Cloudflare"_s; }
    QString detailDelay() const override { return u"تأخیر"_s; }
    QString detailDuration() const override { return u"مدت اتصال"_s; }
    QString detailPrivateNetworks() const override { return u"شبکه\u200Cهای خصوصی"_s; }
    QString detailRouting() const override { return u"مسیریابی"_s; }
    QString detailSettingsUpdated() const override { return u"به\u200Cروزرسانی تنظیمات"_s; }
    QString detailState() const override { return u"وضعیت"_s; }
    QString detailTraffic() const override { return u"ترافیک نشست"_s; }
    QString detailVpnEntry() const override { return u"ورودی VPN"_s; }
    QString detailsShow() const override { return u"جزئیات"_s; }
    QString disconnect() const override { return u"قطع اتصال"_s; }
    QString enterManually() const override { return u"ورود دستی"_s; }
    // The 30 seconds are part of the text, in Persian digits. Nothing here reads the real limit,
    // so a new timeout means editing this string and its counterpart in the other language files.
    QString errorConnectTimeout() const override { return u"اتصال در ۳۰ ثانیه برقرار نشد. اینترنت خود را بررسی کنید و دوباره تلاش کنید."_s; }
    QString errorCore() const override { return u"شروع اتصال ممکن نشد. دوباره تلاش کنید یا مشکل را گزارش دهید."_s; }
    QString errorNetwork() const override { return u"اتصال به سرور برقرار نیست. اینترنت را بررسی کنید و دوباره تلاش کنید."_s; }
    QString errorNotProfile() const override { return u"سرور نمایه\u200Cی اتصال را برنگرداند"_s; }
    QString errorRevoked() const override { return u"دسترسی پیدا نشد یا لغو شده است"_s; }
    QString helpTitle() const override { return u"راهنما"_s; }
    QString installedVersion() const override { return u"نسخه\u200Cی نصب\u200Cشده"_s; }
    QString linkNoAccess() const override { return u"این پیوند دسترسی QORV ندارد"_s; }
    QString manualHint() const override { return u"\u2066https://…/sub/…\u2069 یا توکن"_s; }
    // The angle brackets and the word token are literal text; nothing is substituted. The isolate
    // also holds the last bracket in place: Persian text follows it, so without the isolate ">"
    // would take the right-to-left direction, be mirrored and move to the other end of the link.
    QString manualInvalid() const override { return u"پیوند دسترسی \u2066https://…/sub/<token>\u2069 یا خود توکن را وارد کنید"_s; }
    QString manualTitle() const override { return u"پیوند دسترسی"_s; }
    QString networksTitle() const override { return u"شبکه\u200Cهای من"_s; }
    QString noAccess() const override { return u"هنوز دسترسی ندارید؟"_s; }
    QString noAccessBody() const override { return place(u"از مدیر سازمان خود کد QR یا پیوند بخواهید. کدهای دعوت یا پرسش\u200Cهای پشتیبانی را به \u2066\u200E", botHandle(), u"\u2069 بفرستید."); }
    QString noAccessBot() const override { return place(u"باز کردن \u2066\u200E", botHandle(), u"\u2069"); }
    QString noAccessSite() const override { return u"چگونه کار می\u200Cکند"_s; }
    QString onboardBody() const override { return u"به کد QR یا پیوند دسترسی QORV خود نیاز دارید."_s; }
    QString onboardTitle() const override { return u"افزودن اتصال"_s; }
    QString pasteLink() const override { return u"جای\u200Cگذاری پیوند"_s; }
    QString permissionDenied() const override { return u"دوباره وصل شوید و در پنجره\u200Cی سیستم به اتصال VPN اجازه دهید."_s; }
    QString quickTileAdded() const override { return u"دکمه\u200Cی QORV در تنظیمات سریع قرار گرفت."_s; }
    QString quickTileManual() const override { return u"از بالای صفحه به پایین بکشید، روی «ویرایش» بزنید و کاشی QORV را به پنل بکشید."_s; }
    QString releaseNotes() const override { return u"تازه\u200Cها"_s; }
    QString removeAction() const override { return u"حذف"_s; }
    QString removeBody() const override { return u"با این کار QORV متوقف می\u200Cشود و این اتصال فقط از این دستگاه حذف می\u200Cشود."_s; }
    QString removeTitle() const override { return u"اتصال حذف شود؟"_s; }
    QString replace() const override { return u"جایگزینی"_s; }
    QString replaceBody() const override { return u"با این کار اتصال فعلی متوقف و در این دستگاه جایگزین می\u200Cشود."_s; }
    QString replaceTitle() const override { return u"اتصال جایگزین شود؟"_s; }
    QString retry() const override { return u"تلاش دوباره"_s; }
    QString routeEstimateAddress() const override { return u"دامنه یا IP عمومی"_s; }
    QString routeEstimateBlocked() const override { return u"مسدود به دلیل سیاست"_s; }
    QString routeEstimateCheck() const override { return u"بررسی سیاست"_s; }
    QString routeEstimateDirect() const override { return u"مستقیم از سرور VPN"_s; }
    // Tells the user that the result is an estimate and that the real exit may differ. The other
    // routeEstimate texts should keep to that: wording that promises a certain exit would
    // contradict this one.
    QString routeEstimateHint() const override { return u"برآوردی برای ترافیک اینترنت از طریق VPN. خروجی واقعی ممکن است متفاوت باشد."_s; }
    QString routeEstimateInvalid() const override { return u"یک دامنه یا نشانی IP عمومی معتبر وارد کنید."_s; }
    QString routeEstimateManaged() const override { return u"خروجی مدیریت\u200Cشده"_s; }
    QString routeEstimateTitle() const override { return u"خروجی طبق سیاست"_s; }
    QString routeEstimateUnavailable() const override { return u"بررسی سیاست در دسترس نیست. دوباره تلاش کنید."_s; }
    QString routeEstimateUnknown() const override { return u"سیاست، خروجی مشخصی تعیین نمی\u200Cکند."_s; }
    QString routingAllowedOnly() const override { return u"فقط مقصدهای مجاز"_s; }
    QString routingSeparateVpn() const override { return u"مسیرهای جداگانه\u200Cی VPN"_s; }
    QString routingVpnDefault() const override { return u"VPN به\u200Cطور پیش\u200Cفرض"_s; }
    QString scanAim() const override { return u"کد QR اتصال QORV را اسکن کنید"_s; }
    QString scanForeign() const override { return u"این کد QR دسترسی QORV نیست"_s; }
    QString scannerTitle() const override { return u"کد QR دسترسی"_s; }
    QString settings() const override { return u"تنظیمات"_s; }
    QString settingsForget() const override { return u"حذف اتصال"_s; }
    QString settingsLanguage() const override { return u"زبان"_s; }
    QString settingsTheme() const override { return u"ظاهر"_s; }
    QString speedDown() const override { return u"دریافت"_s; }
    QString speedTestApproximate() const override { return u"آزمون کوتاه: نتایج تقریبی است."_s; }
    QString speedTestAverage() const override { return u"میانگین سرعت"_s; }
    QString speedTestConnect() const override { return u"برای آزمودن سرعت وصل شوید."_s; }
    QString speedTestFailed() const override { return u"آزمون کامل نشد. لطفاً دوباره تلاش کنید."_s; }
    // About 25 seconds and up to 512 megabytes are typed in with Persian digits. They have to be
    // changed by hand when the duration or data limit of the test changes.
    QString speedTestInfo() const override { return u"آزمون تا QORV · حدود ۲۵ ثانیه · تا ۵۱۲ مگابایت"_s; }
    QString speedTestMbps() const override { return u"مگابیت/ث"_s; }
    QString speedTestRunning() const override { return u"در حال اندازه\u200Cگیری…"_s; }
    QString speedTestStart() const override { return u"شروع آزمون"_s; }
    QString speedTestStopped() const override { return u"آزمون متوقف شد"_s; }
    QString speedTestTitle() const override { return u"بررسی سرعت"_s; }
    QString speedUp() const override { return u"ارسال"_s; }
    QString statusConnected() const override { return u"وصل است"_s; }
    QString statusConnecting() const override { return u"در حال اتصال…"_s; }
    QString statusDisconnecting() const override { return u"در حال قطع اتصال…"_s; }
    QString statusError() const override { return u"اتصال برقرار نیست"_s; }
    QString statusIdle() const override { return u"وصل نیست"_s; }
    QString statusReconnecting() const override { return u"در حال بازیابی…"_s; }
    QString supportChoose() const override { return u"چه اتفاقی افتاد؟"_s; }
    QString supportComment() const override { return u"مشکل را شرح دهید (اختیاری)"_s; }
    QString supportDiagnostics() const override { return u"شامل عیب\u200Cیابی اتصال است، بدون تاریخچه\u200Cی مرور یا محتوای ترافیک."_s; }
    QString supportDiscardReply() const override { return u"دور انداختن پاسخ ذخیره\u200Cشده"_s; }
    QString supportDomain() const override { return u"دامنه یا پیوند"_s; }
    QString supportDomainDiagnostics() const override { return u"اعلام وصل بودن یا نبودن QORV"_s; }
    QString supportDomainInvalid() const override { return place(u"یک دامنه\u200Cی معتبر وارد کنید، مثلاً \u2066", exampleDomain(), u"\u2069."); }
    QString supportEmpty() const override { return u"هنوز درخواستی نیست."_s; }
    QString supportFailed() const override { return u"ارسال نشد. لطفاً بعداً دوباره تلاش کنید."_s; }
    QString supportLimit() const override { return u"درخواست\u200Cها در یک ساعت بیش از حد است. لطفاً بعداً دوباره تلاش کنید."_s; }
    QString supportLoadFailed() const override { return u"بارگیری درخواست\u200Cها ممکن نشد. برای تلاش دوباره به پایین بکشید."_s; }
    QString supportMine() const override { return u"درخواست\u200Cهای من"_s; }
    QString supportPending() const override { return u"در انتظار ارسال"_s; }
    QString supportQueueFull() const override { return u"پنج درخواست در انتظارند. پس از ارسال آن\u200Cها دوباره تلاش کنید."_s; }
    // Promises that the request goes out once the Internet is back, with nothing left for the user
    // to do. supportFailed() asks for another try instead, so this text fits just a request that
    // has really been kept for later sending.
    QString supportQueued() const override { return u"اتصال برقرار نیست. درخواست پس از وصل شدن اینترنت فرستاده می\u200Cشود."_s; }
    QString supportRate() const override { return u"این کمک کرد؟"_s; }
    QString supportRateDown() const override { return u"نه، کمک نکرد"_s; }
    QString supportRateUp() const override { return u"بله، کمک کرد"_s; }
    QString supportRated() const override { return u"از امتیاز شما سپاسگزاریم!"_s; }
    QString supportReplyHint() const override { return u"پیامی بنویسید"_s; }
    QString supportReplySaved() const override { return u"پاسخ ذخیره\u200Cشده"_s; }
    QString supportReport() const override { return u"گزارش مشکل"_s; }
    QString supportResumeReply() const override { return u"ادامه\u200Cی پاسخ"_s; }
    QString supportSend() const override { return u"ارسال"_s; }
    QString supportSolved() const override { return u"حل شد"_s; }
    QString supportStateAnswered() const override { return u"پاسخ داده شد"_s; }
    QString supportStateClosed() const override { return u"بسته"_s; }
    QString supportStateOpen() const override { return u"باز"_s; }
    QString supportTeam() const override { return u"پشتیبانی"_s; }
    QString supportYou() const override { return u"شما"_s; }
    QString targetProbeConnect() const override { return u"بررسی اتصال"_s; }
    QString targetProbeFailed() const override { return u"بررسی ناموفق بود"_s; }
    QString targetProbeSuccess() const override { return u"بررسی موفق بود"_s; }
    QString targetProbeTcp() const override { return u"آزمون TCP روی درگاه ۴۴۳"_s; }
    QString targetProbeUnavailable() const override { return u"بررسی انجام نشد. دوباره تلاش کنید."_s; }
    QString themeDark() const override { return u"تیره"_s; }
    QString themeLight() const override { return u"روشن"_s; }
    QString torch() const override { return u"چراغ قوه"_s; }
    QString tvNetworkRequired() const override { return u"به \u2066Wi-Fi\u2069 یا Ethernet وصل شوید"_s; }
    QString tvPairingExpired() const override { return u"کد جفت\u200Cسازی منقضی شد"_s; }
    QString tvPairingInstructions() const override { return u"با تلفنی که به همین شبکه وصل است اسکن کنید."_s; }
    QString tvRefreshCode() const override { return u"تازه\u200Cسازی کد"_s; }
    QString tvRequestsLoadFailed() const override { return u"بارگیری درخواست\u200Cها ممکن نشد."_s; }
    QString updateCheck() const override { return u"بررسی به\u200Cروزرسانی\u200Cها"_s; }
    QString updateCheckFailed() const override { return u"بررسی به\u200Cروزرسانی ممکن نشد. دوباره تلاش کنید."_s; }
    QString updateChecking() const override { return u"در حال بررسی به\u200Cروزرسانی\u200Cها…"_s; }
    QString updateCurrent() const override { return u"آخرین نسخه"_s; }
    QString updateDownloading() const override { return u"در حال بارگیری به\u200Cروزرسانی…"_s; }
    QString updateFailed() const override { return u"به\u200Cروزرسانی نصب نشد."_s; }
    QString updateLater() const override { return u"بعداً"_s; }
    // The isolate keeps the command one left-to-right unit, so "sudo" stays before the script
    // path, in typing order. The Persian words around it may be moved, but the two marks must move
    // with the command.
    QString updateManualInstall() const override { return u"بایگانی بارگیری شد. آن را باز کنید و \u2066sudo ./install.sh\u2069 را اجرا کنید."_s; }
    QString updateNotNow() const override { return u"اکنون نه"_s; }
    QString updateNow() const override { return u"به\u200Cروزرسانی"_s; }
    // Quotes the label of updateNow() between guillemets. Change both together, so that the word
    // the user is told to tap is the one on screen.
    QString updatePermission() const override { return u"به QORV اجازه دهید به\u200Cروزرسانی\u200Cها را نصب کند، سپس دوباره روی «به\u200Cروزرسانی» بزنید."_s; }
    QString updateReady() const override { return u"آماده\u200Cی نصب"_s; }
    // The doubled "به" is not a slip: the first is the preposition "to", the second is the start
    // of the Persian word for update.
    QString updateRequired() const override { return u"برنامه نیاز به به\u200Cروزرسانی دارد"_s; }
    QString updateSecurity() const override { return u"این به\u200Cروزرسانی یک مشکل امنیتی را برطرف می\u200Cکند. تا به\u200Cروزرسانی برنامه، اتصال خاموش می\u200Cماند."_s; }
};

}  // namespace

// L10nFa sits in an unnamed namespace, so other source files can't name it and get an object
// through this function. Each call makes a new object owned by the caller. A failed allocation
// throws std::bad_alloc, so the result is never null. The object is later deleted through an L10n
// pointer, which requires a virtual destructor in the base class.
std::unique_ptr<L10n> makeL10nFa() { return std::make_unique<L10nFa>(); }

}  // namespace qorv

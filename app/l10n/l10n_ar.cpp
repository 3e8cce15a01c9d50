// Arabic texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Arabic wording of the app's screens as one object behind the L10n interface, which
// the factory at the end creates. Fixed texts come back as QString literals, while texts with a
// number, name or version pass their parts to place() in the order before, value, after. The class
// adds no fields, so its own part of a result depends only on the arguments. Links and commands
// are wrapped in the Unicode isolates U+2066 and U+2069, because right-to-left layout would
// otherwise move their punctuation. Some texts quote another label or spell out a limit, and must
// change together with it.
class L10nAr final : public L10n {
public:
    // Gives the base class the language code. It has to match the language of the texts below, as
    // it is the only thing this class tells the base about itself.
    L10nAr() : L10n(u"ar"_s) {}

    // A duration goes through localeNumber(), while ids and status codes go through plainNumber().
    // Keep that split when adding texts: a duration is a quantity to read, but an id or code has
    // to match what the user or support sees elsewhere.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ملّي ثانية"); }
    QString errorStatus(qint64 code) const override { return place(u"استجاب الخادم بالرمز ", plainNumber(code)); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"منطقة المخرج المضبوطة: ", region); }
    // The value arrives as finished text, so rounding, digits and the choice between the four size
    // units are the caller's work. Passing "1.5" here labels it as bytes without any conversion.
    // The empty first argument means nothing stands before the value.
    QString sizeB(const QString& value) const override { return place({}, value, u" بايت"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" ك.ب"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" م.ب"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" غ.ب"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" ك.ب/ث"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" م.ب/ث"); }
    QString supportIncident(const QString& title) const override { return place(u"مشكلة معروفة: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"الطلب رقم ", plainNumber(id)); }
    // The quoted word «طلباتي» is the exact text of supportMine(). If that label changes, change
    // it here too, or the message points to a heading the user cannot find.
    QString supportSent(qint64 id) const override { return place(u"تم إرسال الطلب رقم ", plainNumber(id), u". سيظهر الرد في «طلباتي»."); }
    QString updateAvailable(const QString& version) const override { return place(u"الإصدار ", version, u" متاح"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"حدّث التطبيق إلى الإصدار ", version, u"."); }
    // The flag is part of the inherited signature and is left unnamed because Arabic does not use
    // it: true and false give the same line. The product name stays in Latin letters.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Only the status and the Arabic comma go through place(); the action is appended afterwards
    // by plain concatenation, so nothing place() does applies to it. With statusConnected() and
    // disconnect() the result reads "متصل، قطع الاتصال".
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u"، ") + action; }

    QString accessAdded() const override { return u"تمت إضافة الوصول"_s; }
    QString accessAlready() const override { return u"هذا الوصول مُضاف بالفعل"_s; }
    QString add() const override { return u"إضافة"_s; }
    QString cameraDenied() const override { return u"لا يوجد إذن بالوصول إلى الكاميرا. اسمح به في إعدادات النظام أو الصق الرابط."_s; }
    // Offers pasting as the only way out, whereas cameraDenied() also points to the system
    // settings. A refused permission can be granted there, but a camera that is not available
    // cannot, so the two texts are not interchangeable.
    QString cameraUnavailable() const override { return u"الكاميرا غير متاحة. الصق رابط الوصول الخاص بك."_s; }
    QString cancel() const override { return u"إلغاء"_s; }
    QString catAccess() const override { return u"الوصول أو جهاز جديد"_s; }
    QString catCannotConnect() const override { return u"لا يتصل"_s; }
    QString catDomain() const override { return u"الوصول إلى نطاق"_s; }
    QString catOther() const override { return u"شيء آخر"_s; }
    QString catService() const override { return u"خدمة عمل لا تفتح"_s; }
    QString catSlow() const override { return u"الاتصال بطيء"_s; }
    QString clipboardEmpty() const override { return u"لا يوجد رابط وصول في الحافظة"_s; }
    QString connect() const override { return u"اتصال"_s; }
    QString connectSlow() const override { return u"يستغرق الاتصال وقتًا أطول من المعتاد…"_s; }
    // The isolate pair keeps the link in one left-to-right run. Without it the trailing "://…" has
    // Latin on one side and Arabic on the other, takes the sentence's direction and jumps to the
    // wrong side of "qorv".
    QString deepLinkHint() const override { return u"رابط \u2066qorv://…\u2069 من بريد إلكتروني أو من البوت يفتح التطبيق ويضيف الوصول تلقائيًا."_s; }
    QString delayNone() const override { return u"لا توجد استجابة"_s; }
    QString desktopOpen() const override { return u"فتح QORV"_s; }
    QString desktopQuit() const override { return u"إنهاء QORV"_s; }
    QString desktopResetAccess() const override { return u"إعادة تعيين الوصول"_s; }
    QString desktopSystem() const override { return u"النظام"_s; }
    QString desktopVersion() const override { return u"الإصدار والتحديثات"_s; }
    QString detailAddress() const override { return u"عنوان IP كما يراه Cloudflare"_s; }
    QString detailDelay() const override { return u"زمن الاستجابة"_s; }
    QString detailDuration() const override { return u"مدة الاتصال"_s; }
    QString detailPrivateNetworks() const override { return u"الشبكات الخاصة"_s; }
    QString detailRouting() const override { return u"التوجيه"_s; }
    QString detailSettingsUpdated() const override { return u"تحديث الإعدادات"_s; }
    QString detailState() const override { return u"الحالة"_s; }
    QString detailTraffic() const override { return u"حركة بيانات الجلسة"_s; }
    QString detailVpnEntry() const override { return u"مدخل VPN"_s; }
    QString detailsShow() const override { return u"التفاصيل"_s; }
    QString disconnect() const override { return u"قطع الاتصال"_s; }
    QString enterManually() const override { return u"إدخال يدوي"_s; }
    // The limit of 30 seconds is written into the sentence in Arabic-Indic digits (٣٠). It is not
    // read from any setting, so a different timeout needs an edit here as well.
    QString errorConnectTimeout() const override { return u"تعذّر الاتصال خلال ٣٠ ثانية. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى."_s; }
    QString errorCore() const override { return u"تعذّر بدء الاتصال. حاول مرة أخرى أو أبلغ عن مشكلة."_s; }
    QString errorNetwork() const override { return u"لا يوجد اتصال بالخادم. تحقّق من الإنترنت وحاول مرة أخرى."_s; }
    QString errorNotProfile() const override { return u"لم يُرجع الخادم ملف تعريف للاتصال"_s; }
    QString errorRevoked() const override { return u"الوصول غير موجود أو تم إلغاؤه"_s; }
    QString helpTitle() const override { return u"المساعدة"_s; }
    QString installedVersion() const override { return u"الإصدار المثبّت"_s; }
    QString linkNoAccess() const override { return u"لا يحتوي الرابط على وصول إلى QORV"_s; }
    // The text starts with an isolated link. The Unicode rule that takes paragraph direction from
    // the first strong letter skips isolated content, so the Arabic words after it still decide
    // and the hint lays out right to left.
    QString manualHint() const override { return u"\u2066https://…/sub/…\u2069 أو الرمز المميز"_s; }
    // Here the isolate also protects the closing ">" of the placeholder. Next to Arabic it would
    // become right-to-left, be drawn mirrored and move away from "token". The angle brackets are
    // literal, so the text needs plain display: a rich-text control would take them for a tag.
    QString manualInvalid() const override { return u"أدخل رابط وصول \u2066https://…/sub/<token>\u2069 أو الرمز المميز نفسه"_s; }
    QString manualTitle() const override { return u"رابط الوصول"_s; }
    QString networksTitle() const override { return u"شبكاتي"_s; }
    QString noAccess() const override { return u"ليس لديك وصول بعد؟"_s; }
    // The isolate opens at the end of the first part and closes at the start of the last, so the
    // handle from botHandle() lies inside it. Both halves must stay: an unclosed U+2066 would run
    // on to the end of the paragraph. The full stop comes after U+2069 so that it follows the
    // Arabic sentence.
    QString noAccessBody() const override { return place(u"اطلب من مسؤول مؤسستك رمز QR أو رابطًا. أرسل رموز الدعوة أو أسئلة الدعم إلى \u2066\u200E", botHandle(), u"\u2069."); }
    QString noAccessBot() const override { return place(u"افتح \u2066\u200E", botHandle(), u"\u2069"); }
    QString noAccessSite() const override { return u"كيف يعمل"_s; }
    QString onboardBody() const override { return u"ستحتاج إلى رمز QR أو رابط الوصول إلى QORV الخاص بك."_s; }
    QString onboardTitle() const override { return u"إضافة اتصال"_s; }
    QString pasteLink() const override { return u"لصق الرابط"_s; }
    QString permissionDenied() const override { return u"حاول الاتصال مرة أخرى واسمح باتصال VPN في نافذة النظام."_s; }
    QString quickTileAdded() const override { return u"أصبح زر QORV في الإعدادات السريعة."_s; }
    // «تعديل» names a button of the system's quick settings panel, not a text of this class, so it
    // has to follow the system's own Arabic wording.
    QString quickTileManual() const override { return u"اسحب لأسفل من أعلى الشاشة، ثم اضغط على «تعديل» واسحب مربع QORV إلى اللوحة."_s; }
    QString releaseNotes() const override { return u"الجديد"_s; }
    QString removeAction() const override { return u"إزالة"_s; }
    QString removeBody() const override { return u"سيؤدي هذا إلى إيقاف QORV وإزالة هذا الاتصال من هذا الجهاز فقط."_s; }
    QString removeTitle() const override { return u"إزالة الاتصال؟"_s; }
    QString replace() const override { return u"استبدال"_s; }
    QString replaceBody() const override { return u"سيؤدي هذا إلى إيقاف الاتصال الحالي واستبداله على هذا الجهاز."_s; }
    QString replaceTitle() const override { return u"استبدال الاتصال؟"_s; }
    QString retry() const override { return u"إعادة المحاولة"_s; }
    QString routeEstimateAddress() const override { return u"النطاق أو عنوان IP العام"_s; }
    QString routeEstimateBlocked() const override { return u"محظور بموجب السياسة"_s; }
    QString routeEstimateCheck() const override { return u"التحقق من السياسة"_s; }
    QString routeEstimateDirect() const override { return u"مباشرةً من خادم VPN"_s; }
    QString routeEstimateHint() const override { return u"تقدير لحركة الإنترنت عبر VPN. قد يختلف المخرج الفعلي."_s; }
    QString routeEstimateInvalid() const override { return u"أدخل نطاقًا صالحًا أو عنوان IP عامًا صالحًا."_s; }
    QString routeEstimateManaged() const override { return u"مخرج مُدار"_s; }
    QString routeEstimateTitle() const override { return u"المخرج حسب السياسة"_s; }
    // Covers a check that could not be made. routeEstimateInvalid() is for input that must be
    // corrected, and routeEstimateUnknown() for a policy that names no particular exit, where
    // trying again would not help.
    QString routeEstimateUnavailable() const override { return u"التحقق من السياسة غير متاح. حاول مرة أخرى."_s; }
    QString routeEstimateUnknown() const override { return u"لا تحدّد السياسة مخرجًا معيّنًا."_s; }
    QString routingAllowedOnly() const override { return u"الوجهات المسموح بها فقط"_s; }
    QString routingSeparateVpn() const override { return u"مسارات VPN منفصلة"_s; }
    QString routingVpnDefault() const override { return u"VPN افتراضيًا"_s; }
    QString scanAim() const override { return u"امسح رمز QR لاتصال QORV"_s; }
    QString scanForeign() const override { return u"هذا ليس رمز QR للوصول إلى QORV"_s; }
    QString scannerTitle() const override { return u"رمز QR للوصول"_s; }
    QString settings() const override { return u"الإعدادات"_s; }
    QString settingsForget() const override { return u"إزالة الاتصال"_s; }
    QString settingsLanguage() const override { return u"اللغة"_s; }
    QString settingsTheme() const override { return u"المظهر"_s; }
    QString speedDown() const override { return u"التنزيل"_s; }
    QString speedTestApproximate() const override { return u"اختبار قصير: النتائج تقريبية."_s; }
    QString speedTestAverage() const override { return u"متوسط السرعة"_s; }
    QString speedTestConnect() const override { return u"اتصل لاختبار السرعة."_s; }
    QString speedTestFailed() const override { return u"تعذّر إكمال الاختبار. يُرجى المحاولة مرة أخرى."_s; }
    // The Arabic-Indic digits stand for about 25 seconds and up to 512 MB. Both are fixed text, so
    // they have to be kept in step with the length and data cap of the test itself.
    QString speedTestInfo() const override { return u"اختبار إلى QORV · نحو ٢٥ ثانية · حتى ٥١٢ م.ب"_s; }
    // Megabits, written "بت", as against the megabytes "ب" in speedMB(). The two differ by a
    // factor of eight: 80 megabits per second is 10 megabytes per second, so the labels must not
    // be swapped.
    QString speedTestMbps() const override { return u"م.بت/ث"_s; }
    QString speedTestRunning() const override { return u"جارٍ القياس…"_s; }
    QString speedTestStart() const override { return u"بدء الاختبار"_s; }
    QString speedTestStopped() const override { return u"توقّف الاختبار"_s; }
    QString speedTestTitle() const override { return u"فحص السرعة"_s; }
    QString speedUp() const override { return u"الرفع"_s; }
    QString statusConnected() const override { return u"متصل"_s; }
    QString statusConnecting() const override { return u"جارٍ الاتصال…"_s; }
    QString statusDisconnecting() const override { return u"جارٍ قطع الاتصال…"_s; }
    QString statusError() const override { return u"لا يوجد اتصال"_s; }
    QString statusIdle() const override { return u"غير متصل"_s; }
    QString statusReconnecting() const override { return u"جارٍ الاستعادة…"_s; }
    QString supportChoose() const override { return u"ماذا حدث؟"_s; }
    QString supportComment() const override { return u"صِف المشكلة (اختياري)"_s; }
    QString supportDiagnostics() const override { return u"يتضمن تشخيص الاتصال، دون سجل التصفح أو محتوى حركة البيانات."_s; }
    QString supportDiscardReply() const override { return u"تجاهل الرد المحفوظ"_s; }
    QString supportDomain() const override { return u"النطاق أو الرابط"_s; }
    QString supportDomainDiagnostics() const override { return u"مشاركة ما إذا كان QORV متصلًا"_s; }
    QString supportDomainInvalid() const override { return place(u"أدخل نطاقًا صالحًا، مثل \u2066", exampleDomain(), u"\u2069."); }
    QString supportEmpty() const override { return u"لا توجد طلبات بعد."_s; }
    QString supportFailed() const override { return u"تعذّر الإرسال. يُرجى المحاولة لاحقًا."_s; }
    QString supportLimit() const override { return u"طلبات كثيرة جدًا خلال ساعة. يُرجى المحاولة لاحقًا."_s; }
    QString supportLoadFailed() const override { return u"تعذّر تحميل الطلبات. اسحب لأسفل لإعادة المحاولة."_s; }
    QString supportMine() const override { return u"طلباتي"_s; }
    QString supportPending() const override { return u"في انتظار الإرسال"_s; }
    // The number five is spelled out as a word and agrees grammatically with the noun. A different
    // queue limit means rewording the phrase, not just replacing a digit.
    QString supportQueueFull() const override { return u"هناك خمسة طلبات في الانتظار. حاول مرة أخرى بعد إرسالها."_s; }
    QString supportQueued() const override { return u"لا يوجد اتصال. سيُرسل الطلب عند عودة الإنترنت."_s; }
    QString supportRate() const override { return u"هل ساعدك هذا؟"_s; }
    QString supportRateDown() const override { return u"لا، لم يساعدني"_s; }
    QString supportRateUp() const override { return u"نعم، ساعدني"_s; }
    QString supportRated() const override { return u"شكرًا على تقييمك!"_s; }
    QString supportReplyHint() const override { return u"أضف رسالة"_s; }
    QString supportReplySaved() const override { return u"رد محفوظ"_s; }
    QString supportReport() const override { return u"الإبلاغ عن مشكلة"_s; }
    QString supportResumeReply() const override { return u"متابعة الرد"_s; }
    QString supportSend() const override { return u"إرسال"_s; }
    QString supportSolved() const override { return u"تم الحل"_s; }
    QString supportStateAnswered() const override { return u"تم الرد"_s; }
    QString supportStateClosed() const override { return u"مغلق"_s; }
    QString supportStateOpen() const override { return u"مفتوح"_s; }
    QString supportTeam() const override { return u"الدعم"_s; }
    QString supportYou() const override { return u"أنت"_s; }
    QString targetProbeConnect() const override { return u"التحقق من الاتصال"_s; }
    QString targetProbeFailed() const override { return u"فشل التحقق"_s; }
    QString targetProbeSuccess() const override { return u"نجح التحقق"_s; }
    // ٤٤٣ is port 443 in Arabic-Indic digits. A search for "443" will not find this line when the
    // probed port changes.
    QString targetProbeTcp() const override { return u"اختبار TCP على المنفذ ٤٤٣"_s; }
    QString targetProbeUnavailable() const override { return u"تعذّر إجراء التحقق. حاول مرة أخرى."_s; }
    QString themeDark() const override { return u"داكن"_s; }
    QString themeLight() const override { return u"فاتح"_s; }
    QString torch() const override { return u"المصباح"_s; }
    QString tvNetworkRequired() const override { return u"اتصل بشبكة \u2066Wi-Fi\u2069 أو Ethernet"_s; }
    QString tvPairingExpired() const override { return u"انتهت صلاحية رمز الإقران"_s; }
    QString tvPairingInstructions() const override { return u"امسح الرمز بهاتف متصل بالشبكة نفسها."_s; }
    QString tvRefreshCode() const override { return u"تحديث الرمز"_s; }
    // Says the same as the first half of supportLoadFailed() but leaves out the advice to pull
    // down, a touch gesture.
    QString tvRequestsLoadFailed() const override { return u"تعذّر تحميل الطلبات."_s; }
    QString updateCheck() const override { return u"البحث عن تحديثات"_s; }
    QString updateCheckFailed() const override { return u"تعذّر البحث عن تحديثات. حاول مرة أخرى."_s; }
    QString updateChecking() const override { return u"جارٍ البحث عن تحديثات…"_s; }
    QString updateCurrent() const override { return u"أحدث إصدار"_s; }
    QString updateDownloading() const override { return u"جارٍ تنزيل التحديث…"_s; }
    QString updateFailed() const override { return u"تعذّر تثبيت التحديث."_s; }
    QString updateLater() const override { return u"لاحقًا"_s; }
    // The isolate holds only the command, so the sentence's full stop stays outside and is not
    // read as part of it.
    QString updateManualInstall() const override { return u"تم تنزيل الأرشيف. فكّ ضغطه وشغّل \u2066sudo ./install.sh\u2069."_s; }
    QString updateNotNow() const override { return u"ليس الآن"_s; }
    QString updateNow() const override { return u"تحديث"_s; }
    // «تحديث» repeats the text of updateNow(), the button to press again once permission is given.
    // Change both together.
    QString updatePermission() const override { return u"اسمح لـ QORV بتثبيت التحديثات، ثم اضغط على «تحديث» مرة أخرى."_s; }
    QString updateReady() const override { return u"جاهز للتثبيت"_s; }
    QString updateRequired() const override { return u"يحتاج التطبيق إلى تحديث"_s; }
    QString updateSecurity() const override { return u"يعالج هذا التحديث مشكلة أمنية. سيبقى الاتصال متوقفًا حتى يتم تحديث التطبيق."_s; }
};

}  // namespace

// The class sits in an unnamed namespace, so this function is the way for other source files to
// get it. Each call builds a new object owned by the caller. It is later destroyed through an L10n
// pointer, which requires a virtual destructor in L10n.
std::unique_ptr<L10n> makeL10nAr() { return std::make_unique<L10nAr>(); }

}  // namespace qorv

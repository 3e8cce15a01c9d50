// Urdu texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Provides the Urdu interface texts as overrides of the L10n base, with the whole translation held
// in the method bodies. Fixed texts are returned as literals, and variable ones are assembled by
// the inherited place from a prefix, a value and often a suffix, since Urdu word order tends to
// put words after the value. Because Urdu runs right to left, several texts wrap Latin links,
// commands and handles in a pair of invisible direction marks, which must be kept together when
// editing. The type is local to this file and reaches the rest of the program through the factory
// at the end.
class L10nUr final : public L10n {
public:
    // ur is the ISO 639 code for Urdu. It is handed to the base at construction and the class
    // offers no way to change it, so another language means another object.
    L10nUr() : L10n(u"ur"_s) {}

    // The unit is written out as Urdu words instead of an abbreviation, with a leading space that
    // separates it from the digits produced by localeNumber.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ملی سیکنڈ"); }
    // The Urdu verb closes the sentence, so the code sits in the middle and a suffix is required.
    // With 503 the parts are "server", "code 503", "sent", and both literals carry the spaces
    // around the number.
    QString errorStatus(qint64 code) const override { return place(u"سرور نے کوڈ ", plainNumber(code), u" بھیجا"); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"ترتیب دیا گیا ایگزٹ علاقہ: ", region); }
    // Size units stay in Latin letters, so "1.5" through sizeMB reads as "1.5 MB". The value is
    // inserted as ready text: no method here converts between units or checks that the number
    // suits the one chosen.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // Rates begin at KB/s, so a slower speed has to arrive as a small KB value. The capital B
    // means bytes, unlike the bits in speedTestMbps.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"معلوم مسئلہ: ", title); }
    // A request number is an identifier, so plainNumber is used and the digits follow the #
    // directly, as in #1024.
    QString supportNumber(qint64 id) const override { return place(u"درخواست #", plainNumber(id)); }
    // The quoted section title is the text of supportMine typed in again. If that title changes,
    // this sentence would send users to a name that no longer appears.
    QString supportSent(qint64 id) const override { return place(u"درخواست #", plainNumber(id), u" بھیج دی گئی ہے۔ جواب “میری درخواستیں” میں نظر آئے گا۔"); }
    // The version stands between the word for version and the words for "is available", so both
    // fragments are needed and each holds the space on its side of the value.
    QString updateAvailable(const QString& version) const override { return place(u"ورژن ", version, u" دستیاب ہے"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"ورژن ", version, u" پر اپ ڈیٹ کریں۔"); }
    // The unnamed flag is accepted to match the base signature and then ignored, so both of its
    // values yield the same line. The version comes last, with no suffix.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV کلائنٹ ", version); }
    // The separator is the Urdu full stop U+06D4 and a space, not an ASCII dot. The action is
    // joined on afterwards with +, so it ends the label without punctuation of its own from here.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u"۔ ") + action; }

    QString accessAdded() const override { return u"رسائی شامل ہو گئی"_s; }
    QString accessAlready() const override { return u"یہ رسائی پہلے سے شامل ہے"_s; }
    QString add() const override { return u"شامل کریں"_s; }
    QString cameraDenied() const override { return u"کیمرے تک رسائی نہیں ہے۔ سسٹم کی ترتیبات میں اجازت دیں یا لنک پیسٹ کریں۔"_s; }
    QString cameraUnavailable() const override { return u"کیمرا دستیاب نہیں ہے۔ اپنا رسائی کا لنک پیسٹ کریں۔"_s; }
    QString cancel() const override { return u"منسوخ کریں"_s; }
    QString catAccess() const override { return u"رسائی یا نیا آلہ"_s; }
    QString catCannotConnect() const override { return u"کنیکٹ نہیں ہو رہا"_s; }
    QString catDomain() const override { return u"ڈومین تک رسائی"_s; }
    QString catOther() const override { return u"کچھ اور"_s; }
    QString catService() const override { return u"کام کی کوئی سروس نہیں کھل رہی"_s; }
    QString catSlow() const override { return u"رفتار سست ہے"_s; }
    QString clipboardEmpty() const override { return u"کلپ بورڈ میں رسائی کا کوئی لنک نہیں ہے"_s; }
    QString connect() const override { return u"کنیکٹ کریں"_s; }
    QString connectSlow() const override { return u"کنیکٹ ہونے میں معمول سے زیادہ وقت لگ رہا ہے…"_s; }
    QString deepLinkHint() const override { return u"ای میل یا بوٹ سے ملنے والا \u2066qorv://…\u2069 لنک ایپ کھولتا ہے اور رسائی خود شامل کر دیتا ہے۔"_s; }
    QString delayNone() const override { return u"کوئی جواب نہیں"_s; }
    QString desktopOpen() const override { return u"QORV کھولیں"_s; }
    QString desktopQuit() const override { return u"QORV بند کریں"_s; }
    QString desktopResetAccess() const override { return u"رسائی ری سیٹ کریں"_s; }
    QString desktopSystem() const override { return u"سسٹم"_s; }
    QString desktopVersion() const override { return u"ورژن اور اپ ڈیٹس"_s; }
    QString detailAddress() const override { return u"Cloudflare کو نظر آنے والا IP"_s; }
    QString detailDelay() const override { return u"تاخیر"_s; }
    QString detailDuration() const override { return u"کنکشن کا دورانیہ"_s; }
    QString detailPrivateNetworks() const override { return u"نجی نیٹ ورکس"_s; }
    QString detailRouting() const override { return u"روٹنگ"_s; }
    QString detailSettingsUpdated() const override { return u"ترتیبات کی اپ ڈیٹ"_s; }
    QString detailState() const override { return u"حالت"_s; }
    QString detailTraffic() const override { return u"سیشن کی ٹریفک"_s; }
    QString detailVpnEntry() const override { return u"VPN کا داخلی مقام"_s; }
    QString detailsShow() const override { return u"تفصیلات"_s; }
    QString disconnect() const override { return u"ڈس کنیکٹ کریں"_s; }
    QString enterManually() const override { return u"دستی طور پر درج کریں"_s; }
    // The 30 is a literal in the text, with no link to the timeout that leads to this message; the
    // two have to be kept equal by hand.
    QString errorConnectTimeout() const override { return u"30 سیکنڈ میں کنیکٹ نہیں ہو سکا۔ اپنا انٹرنیٹ چیک کریں اور دوبارہ کوشش کریں۔"_s; }
    QString errorCore() const override { return u"کنکشن شروع نہیں ہو سکا۔ دوبارہ کوشش کریں یا مسئلے کی اطلاع دیں۔"_s; }
    QString errorNetwork() const override { return u"سرور سے کنکشن نہیں ہے۔ انٹرنیٹ چیک کریں اور دوبارہ کوشش کریں۔"_s; }
    QString errorNotProfile() const override { return u"سرور نے کنکشن پروفائل نہیں بھیجا"_s; }
    // Covers both access that was not found and access that was cancelled, so this message alone
    // does not reveal the cause.
    QString errorRevoked() const override { return u"رسائی نہیں ملی یا منسوخ کر دی گئی ہے"_s; }
    QString helpTitle() const override { return u"مدد"_s; }
    QString installedVersion() const override { return u"انسٹال شدہ ورژن"_s; }
    QString linkNoAccess() const override { return u"اس لنک میں QORV کی رسائی نہیں ہے"_s; }
    // Starts with an isolated link. A view that guesses direction from the first strong letter
    // skips isolated text under the Unicode bidi rules, so it finds the Urdu word after the link
    // and lays the hint out right to left.
    QString manualHint() const override { return u"\u2066https://…/sub/…\u2069 یا ٹوکن"_s; }
    // The isolate also covers the closing bracket of <token>, which would otherwise be mirrored
    // and moved away from the word. The brackets are real characters, so the text has to be
    // displayed as plain text and not as markup.
    QString manualInvalid() const override { return u"رسائی کا لنک \u2066https://…/sub/<token>\u2069 یا صرف ٹوکن درج کریں"_s; }
    QString manualTitle() const override { return u"رسائی کا لنک"_s; }
    QString networksTitle() const override { return u"میرے نیٹ ورکس"_s; }
    QString noAccess() const override { return u"ابھی تک رسائی نہیں ہے؟"_s; }
    // The direction marks are split over two fragments: the prefix ends with the opening one and
    // the suffix begins with the closing one. The Urdu full stop comes after the closing mark so
    // that it stays with the sentence and not with the handle.
    QString noAccessBody() const override { return place(u"اپنی تنظیم کے منتظم سے QR کوڈ یا لنک مانگیں۔ دعوتی کوڈ یا سپورٹ سے متعلق سوالات یہاں بھیجیں: \u2066", botHandle(), u"\u2069۔"); }
    // The handle comes first and the verb follows, so the prefix holds nothing but the opening
    // mark. Removing it as an apparently empty string would leave the closing mark without a
    // partner.
    QString noAccessBot() const override { return place(u"\u2066", botHandle(), u"\u2069 کھولیں"); }
    QString noAccessSite() const override { return u"یہ کیسے کام کرتا ہے"_s; }
    QString onboardBody() const override { return u"آپ کو اپنا QORV رسائی QR کوڈ یا لنک درکار ہوگا۔"_s; }
    QString onboardTitle() const override { return u"کنکشن شامل کریں"_s; }
    QString pasteLink() const override { return u"لنک پیسٹ کریں"_s; }
    QString permissionDenied() const override { return u"دوبارہ کنیکٹ کرنے کی کوشش کریں اور سسٹم ڈائیلاگ میں VPN کنکشن کی اجازت دیں۔"_s; }
    QString quickTileAdded() const override { return u"QORV بٹن فوری ترتیبات میں شامل ہے۔"_s; }
    // The word for "edit" names a control of the system panel, not one of the texts here, so it
    // has to follow the system's own Urdu wording.
    QString quickTileManual() const override { return u"اسکرین کے اوپر سے نیچے سوائپ کریں، ترمیم پر ٹیپ کریں اور QORV ٹائل کو پینل میں گھسیٹیں۔"_s; }
    QString releaseNotes() const override { return u"نیا کیا ہے"_s; }
    QString removeAction() const override { return u"ہٹائیں"_s; }
    QString removeBody() const override { return u"اس سے QORV رک جائے گا اور یہ کنکشن صرف اس آلے سے ہٹ جائے گا۔"_s; }
    QString removeTitle() const override { return u"کنکشن ہٹائیں؟"_s; }
    QString replace() const override { return u"تبدیل کریں"_s; }
    QString replaceBody() const override { return u"اس سے موجودہ کنکشن رک جائے گا اور اس آلے پر اس کی جگہ نیا کنکشن آ جائے گا۔"_s; }
    QString replaceTitle() const override { return u"کنکشن تبدیل کریں؟"_s; }
    QString retry() const override { return u"دوبارہ کوشش کریں"_s; }
    QString routeEstimateAddress() const override { return u"ڈومین یا پبلک IP"_s; }
    QString routeEstimateBlocked() const override { return u"پالیسی کے تحت بلاک ہے"_s; }
    QString routeEstimateCheck() const override { return u"پالیسی چیک کریں"_s; }
    QString routeEstimateDirect() const override { return u"VPN سرور سے براہ راست"_s; }
    // Says that the result is an estimate and that the real exit may differ. The other
    // routeEstimate texts do not repeat this, so the caveat rests on this sentence.
    QString routeEstimateHint() const override { return u"یہ VPN کے ذریعے انٹرنیٹ ٹریفک کا اندازہ ہے۔ اصل ایگزٹ مختلف ہو سکتا ہے۔"_s; }
    QString routeEstimateInvalid() const override { return u"درست ڈومین یا پبلک IP ایڈریس درج کریں۔"_s; }
    QString routeEstimateManaged() const override { return u"منظم ایگزٹ"_s; }
    QString routeEstimateTitle() const override { return u"پالیسی کے مطابق ایگزٹ"_s; }
    QString routeEstimateUnavailable() const override { return u"پالیسی چیک دستیاب نہیں۔ دوبارہ کوشش کریں۔"_s; }
    // Means the policy names no definite exit, so no retry is suggested. routeEstimateUnavailable,
    // where the check itself could not be had, does ask for another try.
    QString routeEstimateUnknown() const override { return u"پالیسی کوئی یقینی ایگزٹ نہیں بتاتی۔"_s; }
    QString routingAllowedOnly() const override { return u"صرف اجازت یافتہ منزلیں"_s; }
    QString routingSeparateVpn() const override { return u"الگ VPN روٹس"_s; }
    QString routingVpnDefault() const override { return u"بطورِ طے شدہ VPN"_s; }
    QString scanAim() const override { return u"QORV کنکشن کا QR کوڈ اسکین کریں"_s; }
    QString scanForeign() const override { return u"یہ QORV رسائی کا QR کوڈ نہیں ہے"_s; }
    QString scannerTitle() const override { return u"رسائی کا QR کوڈ"_s; }
    QString settings() const override { return u"ترتیبات"_s; }
    QString settingsForget() const override { return u"کنکشن ہٹائیں"_s; }
    QString settingsLanguage() const override { return u"زبان"_s; }
    QString settingsTheme() const override { return u"ظاہری شکل"_s; }
    QString speedDown() const override { return u"ڈاؤن لوڈ"_s; }
    QString speedTestApproximate() const override { return u"مختصر ٹیسٹ: نتائج تخمینی ہیں۔"_s; }
    QString speedTestAverage() const override { return u"اوسط رفتار"_s; }
    QString speedTestConnect() const override { return u"رفتار ٹیسٹ کرنے کے لیے کنیکٹ کریں۔"_s; }
    QString speedTestFailed() const override { return u"ٹیسٹ مکمل نہیں ہو سکا۔ براہ کرم دوبارہ کوشش کریں۔"_s; }
    // 25 seconds and 512 MB are typed in as part of the text, so they have to be updated by hand
    // if the test is made longer or larger.
    QString speedTestInfo() const override { return u"QORV تک ٹیسٹ · تقریباً 25 سیکنڈ · زیادہ سے زیادہ 512 MB"_s; }
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"پیمائش ہو رہی ہے…"_s; }
    QString speedTestStart() const override { return u"ٹیسٹ شروع کریں"_s; }
    QString speedTestStopped() const override { return u"ٹیسٹ روک دیا گیا"_s; }
    QString speedTestTitle() const override { return u"رفتار چیک کریں"_s; }
    QString speedUp() const override { return u"اپ لوڈ"_s; }
    QString statusConnected() const override { return u"کنیکٹ ہو گیا"_s; }
    // The ellipsis signals that the step is still running; statusConnected uses a completed verb
    // form and has none. Keep that contrast, since the two texts differ in little else.
    QString statusConnecting() const override { return u"کنیکٹ ہو رہا ہے…"_s; }
    QString statusDisconnecting() const override { return u"ڈس کنیکٹ ہو رہا ہے…"_s; }
    QString statusError() const override { return u"کوئی کنکشن نہیں"_s; }
    QString statusIdle() const override { return u"کنیکٹ نہیں ہے"_s; }
    QString statusReconnecting() const override { return u"بحال ہو رہا ہے…"_s; }
    QString supportChoose() const override { return u"کیا ہوا؟"_s; }
    QString supportComment() const override { return u"مسئلہ بیان کریں (اختیاری)"_s; }
    QString supportDiagnostics() const override { return u"اس میں کنکشن کی تشخیصی معلومات شامل ہیں، براؤزنگ ہسٹری یا ٹریفک کا مواد نہیں۔"_s; }
    QString supportDiscardReply() const override { return u"محفوظ جواب حذف کریں"_s; }
    QString supportDomain() const override { return u"ڈومین یا لنک"_s; }
    QString supportDomainDiagnostics() const override { return u"بتائیں کہ آیا QORV کنیکٹ ہے"_s; }
    // exampleDomain supplies the sample, so it is not fixed in the translation. The marks around
    // it keep the domain in one left-to-right piece, and the Urdu full stop stays outside so that
    // it is not read as part of the domain.
    QString supportDomainInvalid() const override { return place(u"درست ڈومین درج کریں، جیسے \u2066", exampleDomain(), u"\u2069۔"); }
    QString supportEmpty() const override { return u"ابھی تک کوئی درخواست نہیں۔"_s; }
    QString supportFailed() const override { return u"بھیجا نہیں جا سکا۔ براہ کرم بعد میں دوبارہ کوشش کریں۔"_s; }
    QString supportLimit() const override { return u"ایک گھنٹے میں بہت زیادہ درخواستیں۔ براہ کرم بعد میں دوبارہ کوشش کریں۔"_s; }
    QString supportLoadFailed() const override { return u"درخواستیں لوڈ نہیں ہو سکیں۔ دوبارہ کوشش کے لیے نیچے کھینچیں۔"_s; }
    QString supportMine() const override { return u"میری درخواستیں"_s; }
    // The feminine form agrees with the Urdu word for request, as does supportStateOpen. A
    // different noun for request would mean changing these endings too.
    QString supportPending() const override { return u"بھیجے جانے کی منتظر"_s; }
    // The queue limit appears as the word for five, so a search for the digit will not find it
    // when the limit changes.
    QString supportQueueFull() const override { return u"پانچ درخواستیں بھیجے جانے کی منتظر ہیں۔ ان کے بھیجے جانے کے بعد دوبارہ کوشش کریں۔"_s; }
    QString supportQueued() const override { return u"کوئی کنکشن نہیں۔ انٹرنیٹ واپس آنے پر درخواست بھیج دی جائے گی۔"_s; }
    QString supportRate() const override { return u"کیا اس سے مدد ملی؟"_s; }
    QString supportRateDown() const override { return u"نہیں، مدد نہیں ملی"_s; }
    QString supportRateUp() const override { return u"ہاں، مدد ملی"_s; }
    QString supportRated() const override { return u"درجہ بندی کا شکریہ!"_s; }
    QString supportReplyHint() const override { return u"پیغام شامل کریں"_s; }
    QString supportReplySaved() const override { return u"محفوظ شدہ جواب"_s; }
    QString supportReport() const override { return u"مسئلے کی اطلاع دیں"_s; }
    QString supportResumeReply() const override { return u"جواب جاری رکھیں"_s; }
    QString supportSend() const override { return u"بھیجیں"_s; }
    QString supportSolved() const override { return u"حل ہو گیا"_s; }
    QString supportStateAnswered() const override { return u"جواب دیا گیا"_s; }
    QString supportStateClosed() const override { return u"بند"_s; }
    QString supportStateOpen() const override { return u"کھلی"_s; }
    QString supportTeam() const override { return u"سپورٹ"_s; }
    QString supportYou() const override { return u"آپ"_s; }
    QString targetProbeConnect() const override { return u"کنکشن چیک کریں"_s; }
    QString targetProbeFailed() const override { return u"چیک ناکام رہا"_s; }
    QString targetProbeSuccess() const override { return u"چیک کامیاب رہا"_s; }
    // The port number is fixed in the label, so it describes the check correctly only while the
    // probe uses 443.
    QString targetProbeTcp() const override { return u"پورٹ 443 پر TCP ٹیسٹ کریں"_s; }
    QString targetProbeUnavailable() const override { return u"چیک نہیں چل سکا۔ دوبارہ کوشش کریں۔"_s; }
    QString themeDark() const override { return u"گہرا"_s; }
    QString themeLight() const override { return u"ہلکا"_s; }
    QString torch() const override { return u"ٹارچ"_s; }
    // Wi-Fi opens the text and is isolated, so it does not count when direction is guessed from
    // the first strong letter. Ethernet needs no marks for that purpose, as an Urdu word already
    // stands before it.
    QString tvNetworkRequired() const override { return u"\u2066Wi-Fi\u2069 یا Ethernet سے کنیکٹ کریں"_s; }
    QString tvPairingExpired() const override { return u"پیئرنگ کوڈ کی میعاد ختم ہو گئی"_s; }
    QString tvPairingInstructions() const override { return u"اسی نیٹ ورک پر موجود فون سے اسکین کریں۔"_s; }
    QString tvRefreshCode() const override { return u"کوڈ ریفریش کریں"_s; }
    // Has the same first sentence as supportLoadFailed but omits the advice to pull down, a touch
    // gesture.
    QString tvRequestsLoadFailed() const override { return u"درخواستیں لوڈ نہیں ہو سکیں۔"_s; }
    QString updateCheck() const override { return u"اپ ڈیٹس چیک کریں"_s; }
    QString updateCheckFailed() const override { return u"اپ ڈیٹس چیک نہیں ہو سکیں۔ دوبارہ کوشش کریں۔"_s; }
    QString updateChecking() const override { return u"اپ ڈیٹس چیک ہو رہی ہیں…"_s; }
    QString updateCurrent() const override { return u"تازہ ترین ورژن"_s; }
    QString updateDownloading() const override { return u"اپ ڈیٹ ڈاؤن لوڈ ہو رہی ہے…"_s; }
    QString updateFailed() const override { return u"اپ ڈیٹ انسٹال نہیں ہو سکی۔"_s; }
    QString updateLater() const override { return u"بعد میں"_s; }
    // The marks hold the whole command together as one left-to-right piece inside the Urdu
    // sentence. They are invisible but are real characters, so they would come along if this text
    // were copied from the source into a shell.
    QString updateManualInstall() const override { return u"آرکائیو ڈاؤن لوڈ ہو گیا۔ اسے ایکسٹریکٹ کریں اور \u2066sudo ./install.sh\u2069 چلائیں۔"_s; }
    QString updateNotNow() const override { return u"ابھی نہیں"_s; }
    QString updateNow() const override { return u"اپ ڈیٹ کریں"_s; }
    // The quoted label has to equal updateNow word for word, because it tells the user which
    // button to press after granting the permission.
    QString updatePermission() const override { return u"QORV کو اپ ڈیٹس انسٹال کرنے کی اجازت دیں، پھر دوبارہ “اپ ڈیٹ کریں” پر ٹیپ کریں۔"_s; }
    QString updateReady() const override { return u"انسٹال کے لیے تیار"_s; }
    QString updateRequired() const override { return u"ایپ کو اپ ڈیٹ کی ضرورت ہے"_s; }
    // Announces that the connection stays off until the app is updated. The method supplies the
    // wording alone; the blocking has to be done by whoever shows it.
    QString updateSecurity() const override { return u"یہ اپ ڈیٹ ایک سیکیورٹی مسئلہ حل کرتی ہے۔ ایپ اپ ڈیٹ ہونے تک کنکشن بند رہے گا۔"_s; }
};

}  // namespace

// Hands the caller sole ownership of a fresh instance, with nothing cached between calls. Because
// L10nUr is invisible outside this file, the return type is the base, and make_unique compiles
// only while the class implements whatever L10n declares pure virtual.
std::unique_ptr<L10n> makeL10nUr() { return std::make_unique<L10nUr>(); }

}  // namespace qorv

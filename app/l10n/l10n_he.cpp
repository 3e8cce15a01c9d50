// Hebrew texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Hebrew wording behind the L10n interface, with each override returning a finished
// QString by value. Texts with a variable part are assembled by place() from the words before it,
// the value and optional words after it; the others return one literal. The class adds no data
// members, so it imposes no order of calls. Hebrew runs right to left, so several literals enclose
// Latin fragments in U+2066 and U+2069, which must stay paired to keep a link or command in
// reading order. Callers reach the object through makeL10nHe(), since the unnamed namespace hides
// the class.
class L10nHe final : public L10n {
public:
    // Hands the base the ISO 639-1 code for Hebrew. The texts below are hard-coded, so changing
    // the tag would not change their language.
    L10nHe() : L10n(u"he"_s) {}

    // The empty first argument means nothing precedes the number. The space before the unit
    // belongs to the suffix literal, so dropping it would join the number to the word.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" אלפיות שנייה"); }
    // A status code is an identifier, not a quantity, so it goes through plainNumber() and not
    // through the localeNumber() used for delays.
    QString errorStatus(qint64 code) const override { return place(u"השרת השיב עם הקוד ", plainNumber(code)); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"אזור היציאה שהוגדר: ", region); }
    // The value arrives as text, so scaling, rounding and the choice between B, KB, MB and GB must
    // be done before the call. These four methods only attach the unit: "1.5" passed to sizeMB
    // becomes "1.5 MB".
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // These rates are in bytes per second, unlike the megabits named by speedTestMbps(). A caller
    // must not swap the labels without converting: 80 Mbps equals 10 MB/s.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"בעיה ידועה: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"פנייה #", plainNumber(id)); }
    // The quoted words at the end repeat the text of supportMine(), which tells the user where to
    // look for the answer. Change both together, or the message points to a label that does not
    // exist.
    QString supportSent(qint64 id) const override { return place(u"פנייה #", plainNumber(id), u" נשלחה. התשובה תופיע ב„הפניות שלי”."); }
    QString updateAvailable(const QString& version) const override { return place(u"גרסה ", version, u" זמינה"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"יש לעדכן לגרסה ", version, u"."); }
    // The flag is left unnamed because Hebrew uses the same line for both of its values; version
    // "2.1" reads as the client name followed by 2.1 either way.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"לקוח QORV ", version); }
    // Joins two texts into one label, state first and action second. The period and space sit in
    // the suffix so that the two read as separate sentences; action is appended after place()
    // returns, outside its handling.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"הגישה נוספה"_s; }
    QString accessAlready() const override { return u"הגישה הזו כבר נוספה"_s; }
    QString add() const override { return u"הוספה"_s; }
    // Names two ways out, granting the permission in system settings or pasting the link.
    // cameraUnavailable() offers only pasting, since no permission helps when there is no usable
    // camera.
    QString cameraDenied() const override { return u"אין גישה למצלמה. יש לאשר אותה בהגדרות המערכת או להדביק את הקישור."_s; }
    QString cameraUnavailable() const override { return u"המצלמה אינה זמינה. יש להדביק את קישור הגישה."_s; }
    QString cancel() const override { return u"ביטול"_s; }
    QString catAccess() const override { return u"גישה או מכשיר חדש"_s; }
    QString catCannotConnect() const override { return u"לא מתחבר"_s; }
    QString catDomain() const override { return u"גישה לדומיין"_s; }
    QString catOther() const override { return u"משהו אחר"_s; }
    QString catService() const override { return u"שירות עבודה לא נפתח"_s; }
    QString catSlow() const override { return u"זה איטי"_s; }
    QString clipboardEmpty() const override { return u"אין קישור גישה בלוח"_s; }
    QString connect() const override { return u"התחברות"_s; }
    // Shown for an attempt that is still running, so it must not read as a failure;
    // errorConnectTimeout() is the text for giving up.
    QString connectSlow() const override { return u"ההתחברות לוקחת יותר זמן מהרגיל…"_s; }
    // The isolates enclose the whole link, scheme included. Colons and slashes have no strong
    // direction of their own, so without them the surrounding Hebrew could move the punctuation to
    // the wrong side.
    QString deepLinkHint() const override { return u"קישור \u2066qorv://…\u2069 מאימייל או מהבוט פותח את האפליקציה ומוסיף את הגישה בעצמו."_s; }
    QString delayNone() const override { return u"אין תגובה"_s; }
    QString desktopOpen() const override { return u"פתיחת QORV"_s; }
    // U+05BE is the Hebrew hyphen, which ties the one-letter preposition to the Latin name.
    // Written as an escape, it cannot be mistaken in the source for an ASCII hyphen.
    QString desktopQuit() const override { return u"יציאה מ\u05BEQORV"_s; }
    QString desktopResetAccess() const override { return u"איפוס הגישה"_s; }
    QString desktopSystem() const override { return u"מערכת"_s; }
    QString desktopVersion() const override { return u"גרסה ועדכונים"_s; }
    QString detailAddress() const override { return u"כתובת IP כפי ש-Cloudflare רואה"_s; }
    QString detailDelay() const override { return u"זמן השהיה"_s; }
    QString detailDuration() const override { return u"משך החיבור"_s; }
    QString detailPrivateNetworks() const override { return u"רשתות פרטיות"_s; }
    QString detailRouting() const override { return u"ניתוב"_s; }
    QString detailSettingsUpdated() const override { return u"ההגדרות עודכנו"_s; }
    QString detailState() const override { return u"מצב"_s; }
    QString detailTraffic() const override { return u"תעבורת ההפעלה"_s; }
    QString detailVpnEntry() const override { return u"כניסת VPN"_s; }
    QString detailsShow() const override { return u"פרטים"_s; }
    QString disconnect() const override { return u"ניתוק"_s; }
    QString enterManually() const override { return u"הזנה ידנית"_s; }
    // The 30 seconds are part of the literal and are not passed in. If the connect timeout
    // changes, this text and its counterpart in each other language need editing by hand.
    QString errorConnectTimeout() const override { return u"לא ניתן היה להתחבר תוך 30 שניות. יש לבדוק את החיבור לאינטרנט ולנסות שוב."_s; }
    QString errorCore() const override { return u"לא ניתן היה להפעיל את החיבור. אפשר לנסות שוב או לדווח על בעיה."_s; }
    QString errorNetwork() const override { return u"אין חיבור לשרת. יש לבדוק את האינטרנט ולנסות שוב."_s; }
    // Covers a server that answered with something other than a profile. errorNetwork() is for no
    // contact with the server, and errorStatus() for an answer reported by its code.
    QString errorNotProfile() const override { return u"השרת לא החזיר פרופיל חיבור"_s; }
    // One sentence covers both access that was not found and access that was cancelled, so the
    // user is not told which of the two applies.
    QString errorRevoked() const override { return u"הגישה לא נמצאה או בוטלה"_s; }
    QString helpTitle() const override { return u"עזרה"_s; }
    QString installedVersion() const override { return u"הגרסה המותקנת"_s; }
    QString linkNoAccess() const override { return u"הקישור לא מכיל גישה ל-QORV"_s; }
    QString manualHint() const override { return u"\u2066https://…/sub/…\u2069 או אסימון"_s; }
    // The word token in angle brackets is a placeholder shown literally. A view that parses the
    // string as rich text would take it for a tag and could drop it, so display this as plain
    // text.
    QString manualInvalid() const override { return u"יש להזין קישור גישה \u2066https://…/sub/<token>\u2069 או את האסימון עצמו"_s; }
    QString manualTitle() const override { return u"קישור גישה"_s; }
    QString networksTitle() const override { return u"הרשתות שלי"_s; }
    QString noAccess() const override { return u"עדיין אין לך גישה?"_s; }
    // The opening isolate ends the first literal and the closing one starts the last, so the pair
    // encloses whatever botHandle() returns. Editing one literal alone would leave the isolate
    // unbalanced.
    QString noAccessBody() const override { return place(u"אפשר לבקש קוד QR או קישור ממנהל המערכת בארגון. קודי הזמנה ושאלות תמיכה יש לשלוח אל \u2066", botHandle(), u"\u2069."); }
    QString noAccessBot() const override { return place(u"פתיחת \u2066", botHandle(), u"\u2069"); }
    QString noAccessSite() const override { return u"איך זה עובד"_s; }
    QString onboardBody() const override { return u"יש צורך בקוד ה-QR או בקישור של הגישה שלך ל-QORV."_s; }
    QString onboardTitle() const override { return u"הוספת חיבור"_s; }
    QString pasteLink() const override { return u"הדבקת קישור"_s; }
    QString permissionDenied() const override { return u"יש לנסות להתחבר שוב ולאשר את חיבור ה-VPN בחלון המערכת."_s; }
    QString quickTileAdded() const override { return u"הלחצן של QORV נמצא בהגדרות המהירות."_s; }
    QString quickTileManual() const override { return u"יש להחליק למטה מראש המסך, להקיש על „עריכה” ולגרור את האריח של QORV ללוח."_s; }
    QString releaseNotes() const override { return u"מה חדש"_s; }
    QString removeAction() const override { return u"הסרה"_s; }
    // States the scope of the removal: QORV stops, and the connection goes from this device only.
    // Keep that limit in the wording, as the user decides on the strength of it.
    QString removeBody() const override { return u"פעולה זו עוצרת את QORV ומסירה את החיבור הזה מהמכשיר הזה בלבד."_s; }
    QString removeTitle() const override { return u"להסיר את החיבור?"_s; }
    QString replace() const override { return u"החלפה"_s; }
    QString replaceBody() const override { return u"פעולה זו עוצרת את החיבור הנוכחי ומחליפה אותו במכשיר הזה."_s; }
    QString replaceTitle() const override { return u"להחליף את החיבור?"_s; }
    QString retry() const override { return u"ניסיון חוזר"_s; }
    QString routeEstimateAddress() const override { return u"דומיין או IP ציבורי"_s; }
    QString routeEstimateBlocked() const override { return u"חסום לפי המדיניות"_s; }
    QString routeEstimateCheck() const override { return u"בדיקת המדיניות"_s; }
    QString routeEstimateDirect() const override { return u"ישירות משרת ה-VPN"_s; }
    // Qualifies the results of the policy check: they are estimates for internet traffic through
    // the VPN, and the actual exit may differ. Keep this reservation when rewording.
    QString routeEstimateHint() const override { return u"הערכה לתעבורת אינטרנט דרך ה-VPN. היציאה בפועל עשויה להיות שונה."_s; }
    QString routeEstimateInvalid() const override { return u"יש להזין דומיין או כתובת IP ציבורית תקינים."_s; }
    QString routeEstimateManaged() const override { return u"יציאה מנוהלת"_s; }
    QString routeEstimateTitle() const override { return u"יציאה לפי מדיניות"_s; }
    QString routeEstimateUnavailable() const override { return u"בדיקת המדיניות אינה זמינה. אפשר לנסות שוב."_s; }
    // The check ran, but the policy yields no definite exit. routeEstimateUnavailable() is for a
    // check that could not be made, and therefore suggests trying again.
    QString routeEstimateUnknown() const override { return u"המדיניות לא קובעת יציאה מוגדרת."_s; }
    QString routingAllowedOnly() const override { return u"יעדים מורשים בלבד"_s; }
    QString routingSeparateVpn() const override { return u"נתיבי VPN נפרדים"_s; }
    QString routingVpnDefault() const override { return u"VPN כברירת מחדל"_s; }
    QString scanAim() const override { return u"סריקת קוד QR של חיבור QORV"_s; }
    QString scanForeign() const override { return u"זה לא קוד QR של גישה ל-QORV"_s; }
    QString scannerTitle() const override { return u"קוד QR לגישה"_s; }
    QString settings() const override { return u"הגדרות"_s; }
    QString settingsForget() const override { return u"הסרת החיבור"_s; }
    QString settingsLanguage() const override { return u"שפה"_s; }
    QString settingsTheme() const override { return u"מראה"_s; }
    QString speedDown() const override { return u"הורדה"_s; }
    QString speedTestApproximate() const override { return u"בדיקה קצרה: התוצאות משוערות."_s; }
    QString speedTestAverage() const override { return u"מהירות ממוצעת"_s; }
    QString speedTestConnect() const override { return u"יש להתחבר כדי לבדוק את המהירות."_s; }
    QString speedTestFailed() const override { return u"לא ניתן היה להשלים את הבדיקה. נא לנסות שוב."_s; }
    // Duration and data limit are written into the text. The 512 MB figure warns users on metered
    // connections, so it has to follow any change in the test's limits.
    QString speedTestInfo() const override { return u"בדיקה מול QORV · כ-25 שניות · עד 512 MB"_s; }
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"מודד…"_s; }
    QString speedTestStart() const override { return u"התחלת בדיקה"_s; }
    QString speedTestStopped() const override { return u"הבדיקה הופסקה"_s; }
    QString speedTestTitle() const override { return u"בדיקת מהירות"_s; }
    QString speedUp() const override { return u"העלאה"_s; }
    QString statusConnected() const override { return u"מחובר"_s; }
    QString statusConnecting() const override { return u"מתחבר…"_s; }
    QString statusDisconnecting() const override { return u"מתנתק…"_s; }
    // Reads "no connection", while statusIdle() reads "not connected". The two are close in
    // meaning but mark different states, failure and rest, so they should not be merged.
    QString statusError() const override { return u"אין חיבור"_s; }
    QString statusIdle() const override { return u"לא מחובר"_s; }
    QString statusReconnecting() const override { return u"משחזר…"_s; }
    QString supportChoose() const override { return u"מה קרה?"_s; }
    QString supportComment() const override { return u"תיאור הבעיה (לא חובה)"_s; }
    // This is a statement to the user about what a report holds: connection diagnostics, without
    // browsing history or traffic content. Adding data to the report means revisiting this
    // sentence.
    QString supportDiagnostics() const override { return u"כולל אבחון של החיבור, ללא היסטוריית גלישה או תוכן תעבורה."_s; }
    QString supportDiscardReply() const override { return u"מחיקת התשובה השמורה"_s; }
    QString supportDomain() const override { return u"דומיין או קישור"_s; }
    QString supportDomainDiagnostics() const override { return u"לשתף אם QORV מחובר"_s; }
    // The sample domain comes from exampleDomain() and sits inside an isolate pair split over both
    // literals. The final period stays outside it, so it lands at the end of the Hebrew sentence.
    QString supportDomainInvalid() const override { return place(u"יש להזין דומיין תקין, למשל \u2066", exampleDomain(), u"\u2069."); }
    QString supportEmpty() const override { return u"אין עדיין פניות."_s; }
    QString supportFailed() const override { return u"השליחה נכשלה. נא לנסות שוב מאוחר יותר."_s; }
    QString supportLimit() const override { return u"יותר מדי פניות בשעה אחת. נא לנסות שוב מאוחר יותר."_s; }
    QString supportLoadFailed() const override { return u"לא ניתן היה לטעון את הפניות. יש למשוך למטה כדי לנסות שוב."_s; }
    QString supportMine() const override { return u"הפניות שלי"_s; }
    QString supportPending() const override { return u"ממתינה לשליחה"_s; }
    // The limit of five is spelled out as a word, so a search for the digit will not find it when
    // the queue size changes.
    QString supportQueueFull() const override { return u"חמש פניות כבר ממתינות. אפשר לנסות שוב אחרי שיישלחו."_s; }
    // Promises automatic sending once the internet is back, so it fits only a request that was
    // really queued. supportFailed() asks the user to send again.
    QString supportQueued() const override { return u"אין חיבור. הפנייה תישלח כשהאינטרנט יחזור."_s; }
    QString supportRate() const override { return u"זה עזר?"_s; }
    QString supportRateDown() const override { return u"לא, זה לא עזר"_s; }
    QString supportRateUp() const override { return u"כן, זה עזר"_s; }
    QString supportRated() const override { return u"תודה על הדירוג!"_s; }
    QString supportReplyHint() const override { return u"הוספת הודעה"_s; }
    QString supportReplySaved() const override { return u"תשובה שמורה"_s; }
    QString supportReport() const override { return u"דיווח על בעיה"_s; }
    QString supportResumeReply() const override { return u"המשך התשובה"_s; }
    QString supportSend() const override { return u"שליחה"_s; }
    QString supportSolved() const override { return u"נפתר"_s; }
    // This and the next two states are feminine because they describe a request, a feminine noun
    // in Hebrew. They cannot be reused for a masculine noun such as a connection.
    QString supportStateAnswered() const override { return u"נענתה"_s; }
    QString supportStateClosed() const override { return u"סגורה"_s; }
    QString supportStateOpen() const override { return u"פתוחה"_s; }
    QString supportTeam() const override { return u"תמיכה"_s; }
    // The slash form covers both the masculine and feminine "you", as the user's gender is not
    // passed in.
    QString supportYou() const override { return u"את/ה"_s; }
    QString targetProbeConnect() const override { return u"בדיקת החיבור"_s; }
    QString targetProbeFailed() const override { return u"הבדיקה נכשלה"_s; }
    QString targetProbeSuccess() const override { return u"הבדיקה הצליחה"_s; }
    QString targetProbeTcp() const override { return u"בדיקת TCP ביציאה 443"_s; }
    QString targetProbeUnavailable() const override { return u"לא ניתן היה להריץ את הבדיקה. אפשר לנסות שוב."_s; }
    QString themeDark() const override { return u"כהה"_s; }
    QString themeLight() const override { return u"בהיר"_s; }
    QString torch() const override { return u"פנס"_s; }
    QString tvNetworkRequired() const override { return u"יש להתחבר ל-\u2066Wi-Fi\u2069 או ל-Ethernet"_s; }
    QString tvPairingExpired() const override { return u"תוקף קוד הצימוד פג"_s; }
    QString tvPairingInstructions() const override { return u"יש לסרוק בטלפון שמחובר לאותה רשת."_s; }
    QString tvRefreshCode() const override { return u"רענון הקוד"_s; }
    // Same opening sentence as supportLoadFailed(), without the advice to pull the list down, a
    // gesture that needs a touch screen.
    QString tvRequestsLoadFailed() const override { return u"לא ניתן היה לטעון את הפניות."_s; }
    QString updateCheck() const override { return u"בדיקת עדכונים"_s; }
    QString updateCheckFailed() const override { return u"לא ניתן היה לבדוק אם יש עדכונים. אפשר לנסות שוב."_s; }
    QString updateChecking() const override { return u"מחפש עדכונים…"_s; }
    QString updateCurrent() const override { return u"הגרסה העדכנית"_s; }
    QString updateDownloading() const override { return u"מוריד את העדכון…"_s; }
    QString updateFailed() const override { return u"לא ניתן היה להתקין את העדכון."_s; }
    QString updateLater() const override { return u"מאוחר יותר"_s; }
    // The command must stay exactly as typed in a shell. The isolates keep its leading dot and
    // slash on the left; otherwise they could be displayed on the wrong side in Hebrew.
    QString updateManualInstall() const override { return u"הארכיון הורד. יש לחלץ אותו ולהריץ \u2066sudo ./install.sh\u2069."_s; }
    QString updateNotNow() const override { return u"לא עכשיו"_s; }
    QString updateNow() const override { return u"עדכון"_s; }
    // The quoted word is the text of updateNow(), the button to tap again once permission is
    // given, so the two must match.
    QString updatePermission() const override { return u"יש לאפשר ל-QORV להתקין עדכונים, ואז להקיש שוב על „עדכון”."_s; }
    QString updateReady() const override { return u"מוכן להתקנה"_s; }
    QString updateRequired() const override { return u"האפליקציה צריכה עדכון"_s; }
    // Says that the connection stays off until the app is updated. Use it only where connecting is
    // really blocked; updateRequiredBody() merely names the version to move to.
    QString updateSecurity() const override { return u"העדכון הזה סוגר בעיית אבטחה. החיבור יישאר כבוי עד שהאפליקציה תעודכן."_s; }
};

}  // namespace

// Creates a new object on each call and passes ownership to the caller as a pointer to the base.
// It stands outside the unnamed namespace so that other source files can link to it.
std::unique_ptr<L10n> makeL10nHe() { return std::make_unique<L10nHe>(); }

}  // namespace qorv

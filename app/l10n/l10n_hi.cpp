// Hindi texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Answers the L10n interface in Hindi: callers pass raw numbers or ready-made strings and get back
// a complete QString. Hindi puts verbs and postpositions after the noun, so many place() calls
// carry the grammar in the text that follows the value. The remaining methods return one literal
// and depend on no data member of this class. Devanagari runs left to right like Latin, so links
// and commands stand in the texts without direction marks. Some messages quote the label of
// another method, and such pairs have to be edited together. makeL10nHi() is the way in from other
// source files.
class L10nHi final : public L10n {
public:
    // "hi" is the ISO 639-1 code for Hindi. It goes to the base constructor, and no method in this
    // class reads it back.
    L10nHi() : L10n(u"hi"_s) {}

    // The delay is a measured quantity, so it goes through localeNumber(), whereas codes and
    // request numbers use plainNumber(). The unit stays in Latin letters, with its separating
    // space inside the literal.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // The code stands in the middle of the sentence: for 503 the text reads "server", "code 503",
    // then "replied with". Both literals carry the space next to the number, so keep those spaces
    // when editing.
    QString errorStatus(qint64 code) const override { return place(u"सर्वर ने कोड ", plainNumber(code), u" के साथ जवाब दिया"); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"कॉन्फ़िगर किया गया निकास क्षेत्र: ", region); }
    // Only the unit is added in the four size methods; nothing is divided or rounded here. Passing
    // "2048" to sizeB gives "2048 B", not 2 KB, so the caller has to pick the method that suits
    // its value.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // The slash and s make this a rate, in contrast to sizeKB(), whose suffix is otherwise the
    // same. Using the wrong one would turn a speed into an amount.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"ज्ञात समस्या: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"अनुरोध #", plainNumber(id)); }
    // The phrase in quotation marks is the text of supportMine(), the place where the reply will
    // appear. Rewording that label without this sentence would send the user looking for a missing
    // one.
    QString supportSent(qint64 id) const override { return place(u"अनुरोध #", plainNumber(id), u" भेज दिया गया है। जवाब “मेरे अनुरोध” में दिखेगा।"); }
    QString updateAvailable(const QString& version) const override { return place(u"वर्शन ", version, u" उपलब्ध है"); }
    // The postposition meaning "to" follows the version, so the sentence cannot be built by adding
    // the version at the end. Version "3.0" gives "version 3.0", then "update to it" in Hindi
    // order.
    QString updateRequiredBody(const QString& version) const override { return place(u"वर्शन ", version, u" पर अपडेट करें।"); }
    // The product line stays in Latin letters, and the unnamed flag has no effect on it: "3.0"
    // gives "QORV Client 3.0" for true and false alike.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The separator is the danda, the Hindi full stop, followed by a space. It closes the status
    // so that the action reads as a sentence of its own; the action gets no closing mark here.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u"। ") + action; }

    QString accessAdded() const override { return u"ऐक्सेस जोड़ा गया"_s; }
    QString accessAlready() const override { return u"यह ऐक्सेस पहले से जोड़ा हुआ है"_s; }
    QString add() const override { return u"जोड़ें"_s; }
    // Suggests allowing the camera or pasting the link, so a user who refuses the permission can
    // still add access.
    QString cameraDenied() const override { return u"कैमरे का ऐक्सेस नहीं है। सिस्टम सेटिंग में इसकी अनुमति दें या लिंक चिपकाएँ।"_s; }
    QString cameraUnavailable() const override { return u"कैमरा उपलब्ध नहीं है। अपना ऐक्सेस लिंक चिपकाएँ।"_s; }
    QString cancel() const override { return u"रद्द करें"_s; }
    QString catAccess() const override { return u"ऐक्सेस या नया डिवाइस"_s; }
    QString catCannotConnect() const override { return u"कनेक्ट नहीं हो रहा"_s; }
    QString catDomain() const override { return u"डोमेन ऐक्सेस"_s; }
    QString catOther() const override { return u"कुछ और"_s; }
    QString catService() const override { return u"काम की कोई सेवा नहीं खुल रही"_s; }
    QString catSlow() const override { return u"धीमा चल रहा है"_s; }
    QString clipboardEmpty() const override { return u"क्लिपबोर्ड में कोई ऐक्सेस लिंक नहीं है"_s; }
    QString connect() const override { return u"कनेक्ट करें"_s; }
    // A progress message for an attempt that has not ended yet. It gives no advice to retry, which
    // would make the user interrupt a connection still being set up.
    QString connectSlow() const override { return u"कनेक्ट होने में सामान्य से ज़्यादा समय लग रहा है…"_s; }
    // The qorv scheme is written out literally, so it has to match the scheme the app is
    // registered for. The ellipsis stands for the rest of the link and is not part of it.
    QString deepLinkHint() const override { return u"ईमेल या बॉट से मिला qorv://… लिंक ऐप खोलता है और ऐक्सेस अपने-आप जोड़ देता है।"_s; }
    QString delayNone() const override { return u"कोई जवाब नहीं"_s; }
    QString desktopOpen() const override { return u"QORV खोलें"_s; }
    QString desktopQuit() const override { return u"QORV बंद करें"_s; }
    QString desktopResetAccess() const override { return u"ऐक्सेस रीसेट करें"_s; }
    QString desktopSystem() const override { return u"सिस्टम"_s; }
    QString desktopVersion() const override { return u"वर्शन और अपडेट"_s; }
    // Labels the address as seen by Cloudflare, which is the public one that traffic leaves from,
    // not the address of a local network interface.
    QString detailAddress() const override { return u"Cloudflare को दिखने वाला IP"_s; }
    QString detailDelay() const override { return u"लेटेंसी"_s; }
    QString detailDuration() const override { return u"कनेक्शन का समय"_s; }
    QString detailPrivateNetworks() const override { return u"निजी नेटवर्क"_s; }
    QString detailRouting() const override { return u"रूटिंग"_s; }
    QString detailSettingsUpdated() const override { return u"सेटिंग अपडेट हुईं"_s; }
    QString detailState() const override { return u"स्थिति"_s; }
    QString detailTraffic() const override { return u"सेशन का ट्रैफ़िक"_s; }
    QString detailVpnEntry() const override { return u"VPN प्रवेश"_s; }
    QString detailsShow() const override { return u"विवरण"_s; }
    QString disconnect() const override { return u"डिस्कनेक्ट करें"_s; }
    QString enterManually() const override { return u"खुद दर्ज करें"_s; }
    // The limit of 30 seconds is typed into the sentence. Nothing here reads the real timeout, so
    // the two have to be kept equal by hand.
    QString errorConnectTimeout() const override { return u"30 सेकंड में कनेक्ट नहीं हो सका। अपना इंटरनेट जाँचें और फिर से कोशिश करें।"_s; }
    QString errorCore() const override { return u"कनेक्शन शुरू नहीं हो सका। फिर से कोशिश करें या समस्या की रिपोर्ट करें।"_s; }
    QString errorNetwork() const override { return u"सर्वर से कनेक्शन नहीं है। इंटरनेट जाँचें और फिर से कोशिश करें।"_s; }
    QString errorNotProfile() const override { return u"सर्वर ने कनेक्शन प्रोफ़ाइल नहीं भेजी"_s; }
    // Missing and cancelled access share this text. Its advice-free wording differs from
    // errorNetwork(), where trying again may help.
    QString errorRevoked() const override { return u"ऐक्सेस नहीं मिला या रद्द कर दिया गया है"_s; }
    QString helpTitle() const override { return u"सहायता"_s; }
    QString installedVersion() const override { return u"इंस्टॉल किया गया वर्शन"_s; }
    QString linkNoAccess() const override { return u"इस लिंक में QORV ऐक्सेस नहीं है"_s; }
    QString manualHint() const override { return u"https://…/sub/… या टोकन"_s; }
    // Accepts two forms of input in its wording, the full link or the bare token, and manualHint()
    // shows the same two. Change them together if the accepted input changes.
    QString manualInvalid() const override { return u"ऐक्सेस लिंक https://…/sub/<token> या सिर्फ़ टोकन दर्ज करें"_s; }
    QString manualTitle() const override { return u"ऐक्सेस लिंक"_s; }
    QString networksTitle() const override { return u"मेरे नेटवर्क"_s; }
    QString noAccess() const override { return u"अभी तक ऐक्सेस नहीं है?"_s; }
    // botHandle() is called each time the text is requested, and the handle is followed by the
    // postposition "to" and the verb. The spaces around it belong to the literals.
    QString noAccessBody() const override { return place(u"अपने संगठन के एडमिनिस्ट्रेटर से QR कोड या लिंक माँगें। आमंत्रण कोड या सहायता से जुड़े सवाल ", botHandle(), u" पर भेजें।"); }
    // The handle comes first and the verb last, so the text before the value is empty. Hebrew has
    // the opposite order, which is why each language builds the whole phrase itself.
    QString noAccessBot() const override { return place({}, botHandle(), u" खोलें"); }
    QString noAccessSite() const override { return u"यह कैसे काम करता है"_s; }
    QString onboardBody() const override { return u"आपको अपने QORV ऐक्सेस का QR कोड या लिंक चाहिए होगा।"_s; }
    QString onboardTitle() const override { return u"कनेक्शन जोड़ें"_s; }
    QString pasteLink() const override { return u"लिंक चिपकाएँ"_s; }
    QString permissionDenied() const override { return u"फिर से कनेक्ट करने की कोशिश करें और सिस्टम डायलॉग में VPN कनेक्शन की अनुमति दें।"_s; }
    QString quickTileAdded() const override { return u"QORV बटन क्विक सेटिंग में जोड़ दिया गया है।"_s; }
    // The quoted words stand for the edit button of the system's quick settings panel, not for a
    // label of this app. The system decides what that button is called, so no method here can
    // supply it.
    QString quickTileManual() const override { return u"स्क्रीन के ऊपर से नीचे की ओर स्वाइप करें, ‘बदलाव करें’ पर टैप करें और QORV टाइल को पैनल में खींचें।"_s; }
    QString releaseNotes() const override { return u"नया क्या है"_s; }
    QString removeAction() const override { return u"हटाएँ"_s; }
    // Warns of two effects, that QORV stops and that the connection is removed, and limits the
    // second to this device. replaceBody() likewise says that the current connection stops first.
    QString removeBody() const override { return u"इससे QORV बंद हो जाएगा और यह कनेक्शन सिर्फ़ इस डिवाइस से हटेगा।"_s; }
    QString removeTitle() const override { return u"कनेक्शन हटाएँ?"_s; }
    QString replace() const override { return u"बदलें"_s; }
    QString replaceBody() const override { return u"इससे मौजूदा कनेक्शन बंद होगा और इस डिवाइस पर बदल दिया जाएगा।"_s; }
    QString replaceTitle() const override { return u"कनेक्शन बदलें?"_s; }
    QString retry() const override { return u"फिर से कोशिश करें"_s; }
    QString routeEstimateAddress() const override { return u"डोमेन या सार्वजनिक IP"_s; }
    QString routeEstimateBlocked() const override { return u"नीति से ब्लॉक"_s; }
    QString routeEstimateCheck() const override { return u"नीति जाँचें"_s; }
    QString routeEstimateDirect() const override { return u"सीधे VPN सर्वर से"_s; }
    // Tells the user that the result is an estimate for internet traffic through the VPN and that
    // the real exit can differ, so the other route texts should not be read as a measurement.
    QString routeEstimateHint() const override { return u"VPN से होकर जाने वाले इंटरनेट ट्रैफ़िक का अनुमान। असल निकास अलग हो सकता है।"_s; }
    QString routeEstimateInvalid() const override { return u"मान्य डोमेन या सार्वजनिक IP पता दर्ज करें।"_s; }
    QString routeEstimateManaged() const override { return u"प्रबंधित निकास"_s; }
    QString routeEstimateTitle() const override { return u"नीति के अनुसार निकास"_s; }
    // For a check that could not be carried out, hence the advice to retry. routeEstimateUnknown()
    // reports a completed check without a definite exit, where a retry is not suggested.
    QString routeEstimateUnavailable() const override { return u"नीति की जाँच उपलब्ध नहीं है। फिर से कोशिश करें।"_s; }
    QString routeEstimateUnknown() const override { return u"नीति से कोई तय निकास नहीं मिलता।"_s; }
    QString routingAllowedOnly() const override { return u"सिर्फ़ अनुमत गंतव्य"_s; }
    QString routingSeparateVpn() const override { return u"अलग VPN रूट"_s; }
    QString routingVpnDefault() const override { return u"डिफ़ॉल्ट रूप से VPN"_s; }
    QString scanAim() const override { return u"QORV कनेक्शन का QR कोड स्कैन करें"_s; }
    // Says that the scanned code is not one for QORV access. linkNoAccess() is the matching text
    // for a link, so the choice depends on how the input arrived.
    QString scanForeign() const override { return u"यह QORV ऐक्सेस का QR कोड नहीं है"_s; }
    QString scannerTitle() const override { return u"ऐक्सेस QR कोड"_s; }
    QString settings() const override { return u"सेटिंग"_s; }
    QString settingsForget() const override { return u"कनेक्शन हटाएँ"_s; }
    QString settingsLanguage() const override { return u"भाषा"_s; }
    QString settingsTheme() const override { return u"रूप-रंग"_s; }
    QString speedDown() const override { return u"डाउनलोड"_s; }
    QString speedTestApproximate() const override { return u"छोटा टेस्ट: नतीजे अनुमानित हैं।"_s; }
    QString speedTestAverage() const override { return u"औसत स्पीड"_s; }
    QString speedTestConnect() const override { return u"स्पीड टेस्ट करने के लिए कनेक्ट करें।"_s; }
    QString speedTestFailed() const override { return u"टेस्ट पूरा नहीं हो सका। कृपया फिर से कोशिश करें।"_s; }
    // The figures of about 25 seconds and at most 512 MB are plain text. They must follow the real
    // limits of the test, since users may judge the data cost by them.
    QString speedTestInfo() const override { return u"QORV तक टेस्ट · लगभग 25 सेकंड · 512 MB तक"_s; }
    // Megabits per second, whereas speedMB() labels megabytes per second. A result of 40 Mbps
    // corresponds to 5 MB/s, so the number has to be converted if the label changes.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"माप रहे हैं…"_s; }
    QString speedTestStart() const override { return u"टेस्ट शुरू करें"_s; }
    QString speedTestStopped() const override { return u"टेस्ट रोका गया"_s; }
    QString speedTestTitle() const override { return u"स्पीड जाँचें"_s; }
    QString speedUp() const override { return u"अपलोड"_s; }
    QString statusConnected() const override { return u"कनेक्ट है"_s; }
    QString statusConnecting() const override { return u"कनेक्ट हो रहा है…"_s; }
    QString statusDisconnecting() const override { return u"डिस्कनेक्ट हो रहा है…"_s; }
    QString statusError() const override { return u"कोई कनेक्शन नहीं"_s; }
    QString statusIdle() const override { return u"कनेक्ट नहीं है"_s; }
    // Says the connection is being restored, which sets it apart from statusConnecting(), the text
    // for a first attempt.
    QString statusReconnecting() const override { return u"बहाल हो रहा है…"_s; }
    QString supportChoose() const override { return u"क्या हुआ?"_s; }
    QString supportComment() const override { return u"समस्या बताएँ (वैकल्पिक)"_s; }
    // Names what a report includes and what it leaves out, browsing history and traffic content.
    // The sentence has to stay true whenever the collected diagnostics change.
    QString supportDiagnostics() const override { return u"इसमें कनेक्शन की जाँच की जानकारी शामिल है, ब्राउज़िंग इतिहास या ट्रैफ़िक की सामग्री नहीं।"_s; }
    QString supportDiscardReply() const override { return u"सहेजा गया जवाब हटाएँ"_s; }
    QString supportDomain() const override { return u"डोमेन या लिंक"_s; }
    // The wording covers just one fact, whether QORV is connected. Consent given under this label
    // does not extend to the wider diagnostics described by supportDiagnostics().
    QString supportDomainDiagnostics() const override { return u"बताएँ कि QORV कनेक्ट है या नहीं"_s; }
    // The sample comes from exampleDomain(), and the closing danda follows it directly with no
    // space, as the sentence ends there.
    QString supportDomainInvalid() const override { return place(u"मान्य डोमेन दर्ज करें, जैसे ", exampleDomain(), u"।"); }
    QString supportEmpty() const override { return u"अभी तक कोई अनुरोध नहीं।"_s; }
    QString supportFailed() const override { return u"भेजा नहीं जा सका। कृपया बाद में फिर से कोशिश करें।"_s; }
    QString supportLimit() const override { return u"एक घंटे में बहुत ज़्यादा अनुरोध। कृपया बाद में फिर से कोशिश करें।"_s; }
    // Tells the user to pull down to retry, so it suits a list that supports the gesture.
    // tvRequestsLoadFailed() has the same first sentence without that advice.
    QString supportLoadFailed() const override { return u"अनुरोध लोड नहीं हो सके। फिर से कोशिश करने के लिए नीचे खींचें।"_s; }
    QString supportMine() const override { return u"मेरे अनुरोध"_s; }
    QString supportPending() const override { return u"भेजे जाने का इंतज़ार"_s; }
    // The number five is written as a Hindi word and must agree with the queue's capacity. The
    // text asks the user to wait until the pending requests have gone out.
    QString supportQueueFull() const override { return u"पाँच अनुरोध इंतज़ार में हैं। उनके भेजे जाने के बाद फिर से कोशिश करें।"_s; }
    // The request is kept and will be sent when the internet returns, so the user need not repeat
    // it. supportFailed() is for the case where they must.
    QString supportQueued() const override { return u"कोई कनेक्शन नहीं। इंटरनेट वापस आने पर अनुरोध भेज दिया जाएगा।"_s; }
    QString supportRate() const override { return u"क्या इससे मदद मिली?"_s; }
    QString supportRateDown() const override { return u"नहीं, मदद नहीं मिली"_s; }
    QString supportRateUp() const override { return u"हाँ, मदद मिली"_s; }
    QString supportRated() const override { return u"रेटिंग के लिए धन्यवाद!"_s; }
    QString supportReplyHint() const override { return u"संदेश जोड़ें"_s; }
    QString supportReplySaved() const override { return u"सहेजा गया जवाब"_s; }
    QString supportReport() const override { return u"समस्या की रिपोर्ट करें"_s; }
    QString supportResumeReply() const override { return u"जवाब जारी रखें"_s; }
    QString supportSend() const override { return u"भेजें"_s; }
    QString supportSolved() const override { return u"हल हो गया"_s; }
    QString supportStateAnswered() const override { return u"जवाब दिया गया"_s; }
    QString supportStateClosed() const override { return u"बंद"_s; }
    QString supportStateOpen() const override { return u"खुला"_s; }
    QString supportTeam() const override { return u"सहायता टीम"_s; }
    QString supportYou() const override { return u"आप"_s; }
    QString targetProbeConnect() const override { return u"कनेक्शन जाँचें"_s; }
    QString targetProbeFailed() const override { return u"जाँच विफल रही"_s; }
    QString targetProbeSuccess() const override { return u"जाँच सफल रही"_s; }
    QString targetProbeTcp() const override { return u"पोर्ट 443 पर TCP टेस्ट करें"_s; }
    QString targetProbeUnavailable() const override { return u"जाँच नहीं चल सकी। फिर से कोशिश करें।"_s; }
    QString themeDark() const override { return u"गहरा"_s; }
    QString themeLight() const override { return u"हल्का"_s; }
    QString torch() const override { return u"फ़्लैशलाइट"_s; }
    QString tvNetworkRequired() const override { return u"Wi-Fi या Ethernet से कनेक्ट करें"_s; }
    QString tvPairingExpired() const override { return u"पेयरिंग कोड की समय-सीमा खत्म हो गई"_s; }
    // Requires the phone to be on the same network as the screen showing the code. Without this
    // hint a user on mobile data could scan the code and see no reason for the failure.
    QString tvPairingInstructions() const override { return u"उसी नेटवर्क पर मौजूद फ़ोन से स्कैन करें।"_s; }
    QString tvRefreshCode() const override { return u"कोड रीफ़्रेश करें"_s; }
    QString tvRequestsLoadFailed() const override { return u"अनुरोध लोड नहीं हो सके।"_s; }
    QString updateCheck() const override { return u"अपडेट देखें"_s; }
    QString updateCheckFailed() const override { return u"अपडेट की जाँच नहीं हो सकी। फिर से कोशिश करें।"_s; }
    QString updateChecking() const override { return u"अपडेट देखे जा रहे हैं…"_s; }
    QString updateCurrent() const override { return u"नवीनतम वर्शन"_s; }
    QString updateDownloading() const override { return u"अपडेट डाउनलोड हो रहा है…"_s; }
    QString updateFailed() const override { return u"अपडेट इंस्टॉल नहीं हो सका।"_s; }
    QString updateLater() const override { return u"बाद में"_s; }
    // The command is kept in Latin letters and must be copied unchanged. It is relative to the
    // current directory, so extracting the archive has to come first, as the sentence says.
    QString updateManualInstall() const override { return u"आर्काइव डाउनलोड हो गया। इसे एक्सट्रैक्ट करें और sudo ./install.sh चलाएँ।"_s; }
    QString updateNotNow() const override { return u"अभी नहीं"_s; }
    QString updateNow() const override { return u"अपडेट करें"_s; }
    // Repeats the text of updateNow() in quotation marks, because the user must tap that button a
    // second time after granting the permission.
    QString updatePermission() const override { return u"QORV को अपडेट इंस्टॉल करने की अनुमति दें, फिर ‘अपडेट करें’ पर दोबारा टैप करें।"_s; }
    QString updateReady() const override { return u"इंस्टॉल के लिए तैयार"_s; }
    QString updateRequired() const override { return u"ऐप को अपडेट करना ज़रूरी है"_s; }
    // Announces that the connection remains off until the update is done, so the caller has to
    // enforce that state while this text is on screen.
    QString updateSecurity() const override { return u"यह अपडेट सुरक्षा की एक समस्या ठीक करता है। ऐप अपडेट होने तक कनेक्शन बंद रहेगा।"_s; }
};

}  // namespace

// make_unique either returns a valid object or throws, so the result is never null. The caller
// owns it and sees only the base type, which leaves the class free to change without affecting
// other files.
std::unique_ptr<L10n> makeL10nHi() { return std::make_unique<L10nHi>(); }

}  // namespace qorv

// Turkish texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Turkish wording of the interface through the L10n base, which is the type callers
// work with. Fixed texts are returned as literals, and texts with a value are assembled by the
// inherited place from a part before, the value and a part after. Turkish puts endings on nouns,
// so the sentences are built to leave inserted values bare, either by placing a Turkish noun after
// them or by setting them off with a colon. The object keeps no state beyond its base and can be
// queried in any order. makeL10nTr creates it and gives it to the caller.
class L10nTr final : public L10n {
public:
    // Sets the language code once, through the base constructor; there is no setter in this class,
    // so changing language means making another L10n object.
    L10nTr() : L10n(u"tr"_s) {}

    // The number is formatted by localeNumber before place adds the unit, so any locale-dependent
    // formatting happens there and not in this class. 12 reads as "12 ms", with the space supplied
    // by the suffix.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // The code stands in the middle of the sentence because the Turkish verb comes last: 503 gives
    // "Sunucu 503 koduyla yanıt verdi". The ending sits on "kod", so the digits need no suffix,
    // whose vowels would otherwise depend on how the number is pronounced.
    QString errorStatus(qint64 code) const override { return place(u"Sunucu ", plainNumber(code), u" koduyla yanıt verdi"); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"Yapılandırılan çıkış bölgesi: ", region); }
    // These unit methods do no arithmetic and do not check the text they receive. "1,5" becomes
    // "1,5 KB" here in sizeKB style, and an empty value would leave just the unit, so the caller
    // must have scaled and formatted the number first.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // "sn" is the Turkish abbreviation for second, also used in speedTestMbps and speedTestInfo;
    // keep the three alike.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/sn"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/sn"); }
    QString supportIncident(const QString& title) const override { return place(u"Bilinen sorun: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Talep #", plainNumber(id)); }
    // Opens with the number, unlike supportNumber, where "Talep" comes first. Request 42 reads as
    // "#42 numaralı talep gönderildi." The quoted section name is the text of supportMine, so the
    // two must stay the same.
    QString supportSent(qint64 id) const override { return place(u"#", plainNumber(id), u" numaralı talep gönderildi. Yanıt “Taleplerim” bölümünde görünecek."); }
    // The version leads and {} leaves the front empty. "sürümü" takes the ending, so "2.1.0" is
    // inserted unchanged and reads as "2.1.0 sürümü hazır".
    QString updateAvailable(const QString& version) const override { return place({}, version, u" sürümü hazır"); }
    QString updateRequiredBody(const QString& version) const override { return place({}, version, u" sürümüne güncelleyin."); }
    // The second parameter has no effect on the Turkish line either; leaving it unnamed avoids an
    // unused-parameter warning while keeping the signature that override checks.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The separator ". " is the suffix of the status, and the action is joined on with +.
    // "Bağlandı" and "Bağlantıyı kes" give "Bağlandı. Bağlantıyı kes"; an empty action would leave
    // the separator at the end.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Erişim eklendi"_s; }
    QString accessAlready() const override { return u"Bu erişim zaten eklenmiş"_s; }
    QString add() const override { return u"Ekle"_s; }
    // Offers two ways forward, granting permission or pasting the link, whereas cameraUnavailable
    // leaves out the settings because permission is not the obstacle there.
    QString cameraDenied() const override { return u"Kamera erişimi yok. Sistem ayarlarından izin verin veya bağlantıyı yapıştırın."_s; }
    QString cameraUnavailable() const override { return u"Kamera kullanılamıyor. Erişim bağlantınızı yapıştırın."_s; }
    QString cancel() const override { return u"İptal"_s; }
    QString catAccess() const override { return u"Erişim veya yeni cihaz"_s; }
    QString catCannotConnect() const override { return u"Bağlanmıyor"_s; }
    QString catDomain() const override { return u"Alan adına erişim"_s; }
    QString catOther() const override { return u"Başka bir konu"_s; }
    QString catService() const override { return u"Bir iş hizmeti açılmıyor"_s; }
    QString catSlow() const override { return u"Yavaş çalışıyor"_s; }
    QString clipboardEmpty() const override { return u"Panoda erişim bağlantısı yok"_s; }
    QString connect() const override { return u"Bağlan"_s; }
    QString connectSlow() const override { return u"Bağlantı normalden uzun sürüyor…"_s; }
    QString deepLinkHint() const override { return u"E-postadan veya bottan gelen bir qorv://… bağlantısı uygulamayı açar ve erişimi kendiliğinden ekler."_s; }
    QString delayNone() const override { return u"yanıt yok"_s; }
    // The ending after the apostrophe follows the way the name is spoken, as in "QORV’yi",
    // "QORV’den" and "QORV’nin". Replacing the name in these texts therefore means checking every
    // ending, not just swapping the word.
    QString desktopOpen() const override { return u"QORV’yi aç"_s; }
    QString desktopQuit() const override { return u"QORV’den çık"_s; }
    QString desktopResetAccess() const override { return u"Erişimi sıfırla"_s; }
    QString desktopSystem() const override { return u"Sistem"_s; }
    QString desktopVersion() const override { return u"Sürüm ve güncellemeler"_s; }
    // Names the service that sees the address, so the text is true just for an address obtained
    // from that service. A different source would need a different label.
    QString detailAddress() const override { return u"Cloudflare’in gördüğü IP"_s; }
    QString detailDelay() const override { return u"Gecikme"_s; }
    QString detailDuration() const override { return u"Bağlantı süresi"_s; }
    QString detailPrivateNetworks() const override { return u"Özel ağlar"_s; }
    QString detailRouting() const override { return u"Yönlendirme"_s; }
    QString detailSettingsUpdated() const override { return u"Ayarlar güncellendi"_s; }
    QString detailState() const override { return u"Durum"_s; }
    QString detailTraffic() const override { return u"Oturum trafiği"_s; }
    QString detailVpnEntry() const override { return u"VPN girişi"_s; }
    QString detailsShow() const override { return u"Ayrıntılar"_s; }
    QString disconnect() const override { return u"Bağlantıyı kes"_s; }
    QString enterManually() const override { return u"Elle gir"_s; }
    // The 30 is written into the sentence and has to follow the real time limit. Turkish keeps the
    // noun singular after a number, so a new value can replace the old one without touching
    // "saniye".
    QString errorConnectTimeout() const override { return u"30 saniye içinde bağlanılamadı. İnternet bağlantınızı kontrol edip tekrar deneyin."_s; }
    QString errorCore() const override { return u"Bağlantı başlatılamadı. Tekrar deneyin veya sorun bildirin."_s; }
    QString errorNetwork() const override { return u"Sunucuyla bağlantı yok. İnterneti kontrol edip tekrar deneyin."_s; }
    // The server was reached but its reply held no connection profile. That is why this text,
    // unlike errorNetwork, does not tell the user to check the internet.
    QString errorNotProfile() const override { return u"Sunucu bir bağlantı profili döndürmedi"_s; }
    QString errorRevoked() const override { return u"Erişim bulunamadı veya iptal edildi"_s; }
    QString helpTitle() const override { return u"Yardım"_s; }
    QString installedVersion() const override { return u"Yüklü sürüm"_s; }
    QString linkNoAccess() const override { return u"Bağlantıda QORV erişimi yok"_s; }
    QString manualHint() const override { return u"https://…/sub/… veya token"_s; }
    // The bracketed word marks the place of the token and must reach the screen as typed, so the
    // text needs a view that shows plain text.
    QString manualInvalid() const override { return u"Bir erişim bağlantısı (https://…/sub/<token>) veya yalnızca token girin"_s; }
    QString manualTitle() const override { return u"Erişim bağlantısı"_s; }
    QString networksTitle() const override { return u"Ağlarım"_s; }
    QString noAccess() const override { return u"Henüz erişiminiz yok mu?"_s; }
    // The bot's name comes after a colon, because attaching the dative ending to a name known only
    // at run time would need its last vowel. noAccessBot uses the same form for the same value.
    QString noAccessBody() const override { return place(u"Kurumunuzun yöneticisinden bir QR kodu veya bağlantı isteyin. Davet kodlarını ve destek sorularınızı şu adrese gönderin: ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Botu aç: ", botHandle()); }
    QString noAccessSite() const override { return u"Nasıl çalışır"_s; }
    QString onboardBody() const override { return u"QORV erişim QR kodunuz veya bağlantınız gerekecek."_s; }
    QString onboardTitle() const override { return u"Bağlantı ekle"_s; }
    QString pasteLink() const override { return u"Bağlantıyı yapıştır"_s; }
    QString permissionDenied() const override { return u"Yeniden bağlanmayı deneyin ve sistem penceresinde VPN bağlantısına izin verin."_s; }
    QString quickTileAdded() const override { return u"QORV düğmesi hızlı ayarlarda."_s; }
    // "Düzenle" is the label of a system button, so its wording follows the platform's Turkish
    // translation and not any text in this class.
    QString quickTileManual() const override { return u"Ekranın üstünden aşağı kaydırın, Düzenle’ye dokunun ve QORV kutucuğunu panele sürükleyin."_s; }
    QString releaseNotes() const override { return u"Yenilikler"_s; }
    QString removeAction() const override { return u"Kaldır"_s; }
    // Limits the removal to this device with "yalnızca bu cihazdan". The sentence must hold for
    // what the confirm button does, since it is what the user agrees to.
    QString removeBody() const override { return u"Bu işlem QORV’yi durdurur ve bu bağlantıyı yalnızca bu cihazdan kaldırır."_s; }
    QString removeTitle() const override { return u"Bağlantı kaldırılsın mı?"_s; }
    QString replace() const override { return u"Değiştir"_s; }
    QString replaceBody() const override { return u"Bu işlem mevcut bağlantıyı durdurur ve bu cihazda yenisiyle değiştirir."_s; }
    QString replaceTitle() const override { return u"Bağlantı değiştirilsin mi?"_s; }
    QString retry() const override { return u"Tekrar dene"_s; }
    QString routeEstimateAddress() const override { return u"Alan adı veya genel IP"_s; }
    QString routeEstimateBlocked() const override { return u"Politika tarafından engellendi"_s; }
    QString routeEstimateCheck() const override { return u"Politikayı kontrol et"_s; }
    QString routeEstimateDirect() const override { return u"Doğrudan VPN sunucusundan"_s; }
    // Carries the warning that the real exit may differ, which the result texts themselves, such
    // as routeEstimateManaged, do not repeat.
    QString routeEstimateHint() const override { return u"VPN üzerinden geçen internet trafiği için bir tahmindir. Gerçek çıkış farklı olabilir."_s; }
    QString routeEstimateInvalid() const override { return u"Geçerli bir alan adı veya genel IP adresi girin."_s; }
    QString routeEstimateManaged() const override { return u"Yönetilen çıkış"_s; }
    QString routeEstimateTitle() const override { return u"Politikaya göre çıkış"_s; }
    // For a check that could not be carried out, hence the advice to try again.
    // routeEstimateUnknown is a finished check with no definite exit, where repeating it is not
    // offered as a remedy.
    QString routeEstimateUnavailable() const override { return u"Politika kontrolü kullanılamıyor. Tekrar deneyin."_s; }
    QString routeEstimateUnknown() const override { return u"Politika kesin bir çıkış belirtmiyor."_s; }
    QString routingAllowedOnly() const override { return u"Yalnızca izin verilen hedefler"_s; }
    QString routingSeparateVpn() const override { return u"Ayrı VPN rotaları"_s; }
    QString routingVpnDefault() const override { return u"Varsayılan olarak VPN"_s; }
    QString scanAim() const override { return u"Bir QORV bağlantı QR kodu tarayın"_s; }
    QString scanForeign() const override { return u"Bu bir QORV erişim QR kodu değil"_s; }
    QString scannerTitle() const override { return u"Erişim QR kodu"_s; }
    QString settings() const override { return u"Ayarlar"_s; }
    QString settingsForget() const override { return u"Bağlantıyı kaldır"_s; }
    QString settingsLanguage() const override { return u"Dil"_s; }
    QString settingsTheme() const override { return u"Görünüm"_s; }
    QString speedDown() const override { return u"İndirme"_s; }
    QString speedTestApproximate() const override { return u"Kısa test: sonuçlar yaklaşıktır."_s; }
    QString speedTestAverage() const override { return u"Ortalama hız"_s; }
    QString speedTestConnect() const override { return u"Hızı test etmek için bağlanın."_s; }
    QString speedTestFailed() const override { return u"Test tamamlanamadı. Lütfen tekrar deneyin."_s; }
    // Time and volume are typed in, so they do not follow the test's settings by themselves. "en
    // fazla" makes 512 MB an upper bound, while "yaklaşık" makes 25 seconds an approximation.
    QString speedTestInfo() const override { return u"QORV’ye test · yaklaşık 25 sn · en fazla 512 MB"_s; }
    // The small b means bits and sets this apart from "MB/sn" in speedMB. 80 Mb/sn is 10 MB/sn, so
    // changing the letter case would misstate the speed eightfold.
    QString speedTestMbps() const override { return u"Mb/sn"_s; }
    QString speedTestRunning() const override { return u"Ölçülüyor…"_s; }
    QString speedTestStart() const override { return u"Testi başlat"_s; }
    QString speedTestStopped() const override { return u"Test durduruldu"_s; }
    QString speedTestTitle() const override { return u"Hız testi"_s; }
    // Here "Yükleme" means sending data, but words from the same root mean installing in
    // installedVersion and updateReady. Translate by context and do not replace the root
    // throughout.
    QString speedUp() const override { return u"Yükleme"_s; }
    QString statusConnected() const override { return u"Bağlandı"_s; }
    // The ellipsis, a single character, marks a state still in progress, as it does in the
    // disconnecting and reconnecting texts. Finished states such as "Bağlandı" have none.
    QString statusConnecting() const override { return u"Bağlanıyor…"_s; }
    QString statusDisconnecting() const override { return u"Bağlantı kesiliyor…"_s; }
    QString statusError() const override { return u"Bağlantı yok"_s; }
    QString statusIdle() const override { return u"Bağlı değil"_s; }
    QString statusReconnecting() const override { return u"Yeniden bağlanıyor…"_s; }
    QString supportChoose() const override { return u"Ne oldu?"_s; }
    QString supportComment() const override { return u"Sorunu açıklayın (isteğe bağlı)"_s; }
    // The second half tells users what is left out of a report: browsing history and traffic
    // content. Adding either to the diagnostics would make the text untrue.
    QString supportDiagnostics() const override { return u"Bağlantı tanılama bilgilerini içerir; tarama geçmişini veya trafik içeriğini içermez."_s; }
    QString supportDiscardReply() const override { return u"Kaydedilen yanıtı sil"_s; }
    QString supportDomain() const override { return u"Alan adı veya bağlantı"_s; }
    QString supportDomainDiagnostics() const override { return u"QORV’nin bağlı olup olmadığını paylaş"_s; }
    // The sample comes from exampleDomain and stands at the end after "örneğin", so no ending has
    // to be attached to it; the suffix just closes the sentence.
    QString supportDomainInvalid() const override { return place(u"Geçerli bir alan adı girin, örneğin ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Henüz talep yok."_s; }
    QString supportFailed() const override { return u"Gönderilemedi. Lütfen daha sonra tekrar deneyin."_s; }
    QString supportLimit() const override { return u"Bir saat içinde çok fazla talep gönderildi. Lütfen daha sonra tekrar deneyin."_s; }
    // Pulling down is the retry action named here. A screen without that gesture needs
    // tvRequestsLoadFailed, which reports the failure and suggests no movement.
    QString supportLoadFailed() const override { return u"Talepler yüklenemedi. Yenilemek için aşağı çekin."_s; }
    QString supportMine() const override { return u"Taleplerim"_s; }
    QString supportPending() const override { return u"Gönderilmeyi bekliyor"_s; }
    // "Beş" repeats the queue limit in words, so a changed limit must be changed here too. The
    // noun stays singular after any number in Turkish.
    QString supportQueueFull() const override { return u"Beş talep gönderilmeyi bekliyor. Bunlar gönderildikten sonra tekrar deneyin."_s; }
    // The request is kept and sent later, so the user need not write it again. supportFailed, in
    // contrast, asks for another attempt.
    QString supportQueued() const override { return u"Bağlantı yok. Talep, internet geri geldiğinde gönderilecek."_s; }
    QString supportRate() const override { return u"Bu yardımcı oldu mu?"_s; }
    QString supportRateDown() const override { return u"Hayır, yardımcı olmadı"_s; }
    QString supportRateUp() const override { return u"Evet, yardımcı oldu"_s; }
    QString supportRated() const override { return u"Değerlendirmeniz için teşekkürler!"_s; }
    QString supportReplyHint() const override { return u"Mesaj ekle"_s; }
    QString supportReplySaved() const override { return u"Kaydedilen yanıt"_s; }
    QString supportReport() const override { return u"Sorun bildir"_s; }
    QString supportResumeReply() const override { return u"Yanıta devam et"_s; }
    QString supportSend() const override { return u"Gönder"_s; }
    QString supportSolved() const override { return u"Çözüldü"_s; }
    QString supportStateAnswered() const override { return u"Yanıtlandı"_s; }
    QString supportStateClosed() const override { return u"Kapatıldı"_s; }
    // The same word as themeLight: "open" for a request, "light" for a theme. They are unrelated
    // meanings, so the two methods should not be merged into one shared text.
    QString supportStateOpen() const override { return u"Açık"_s; }
    QString supportTeam() const override { return u"Destek"_s; }
    QString supportYou() const override { return u"Siz"_s; }
    QString targetProbeConnect() const override { return u"Bağlantıyı kontrol et"_s; }
    QString targetProbeFailed() const override { return u"Kontrol başarısız"_s; }
    QString targetProbeSuccess() const override { return u"Kontrol başarılı"_s; }
    QString targetProbeTcp() const override { return u"443 numaralı bağlantı noktasında TCP’yi test et"_s; }
    // Says nothing about the target itself, as the check gave no result; targetProbeFailed is the
    // one that reports a negative outcome.
    QString targetProbeUnavailable() const override { return u"Kontrol yapılamadı. Tekrar deneyin."_s; }
    QString themeDark() const override { return u"Koyu"_s; }
    QString themeLight() const override { return u"Açık"_s; }
    QString torch() const override { return u"Fener"_s; }
    QString tvNetworkRequired() const override { return u"Wi-Fi’a veya Ethernet’e bağlanın"_s; }
    QString tvPairingExpired() const override { return u"Eşleme kodunun süresi doldu"_s; }
    QString tvPairingInstructions() const override { return u"Aynı ağdaki bir telefonla tarayın."_s; }
    QString tvRefreshCode() const override { return u"Kodu yenile"_s; }
    QString tvRequestsLoadFailed() const override { return u"Talepler yüklenemedi."_s; }
    QString updateCheck() const override { return u"Güncellemeleri denetle"_s; }
    QString updateCheckFailed() const override { return u"Güncellemeler denetlenemedi. Tekrar deneyin."_s; }
    QString updateChecking() const override { return u"Güncellemeler denetleniyor…"_s; }
    QString updateCurrent() const override { return u"En son sürüm"_s; }
    QString updateDownloading() const override { return u"Güncelleme indiriliyor…"_s; }
    QString updateFailed() const override { return u"Güncelleme yüklenemedi."_s; }
    QString updateLater() const override { return u"Daha sonra"_s; }
    // Translate just the sentence around the command. "sudo ./install.sh" has to work when copied,
    // and it assumes the user is in the unpacked folder.
    QString updateManualInstall() const override { return u"Arşiv indirildi. Arşivi çıkarın ve sudo ./install.sh komutunu çalıştırın."_s; }
    QString updateNotNow() const override { return u"Şimdi değil"_s; }
    QString updateNow() const override { return u"Güncelle"_s; }
    // "Güncelle" is the updateNow label with an ending after the apostrophe. A new label needs
    // both the name and that ending changed here.
    QString updatePermission() const override { return u"QORV’nin güncelleme yüklemesine izin verin, ardından yeniden Güncelle’ye dokunun."_s; }
    QString updateReady() const override { return u"Yüklenmeye hazır"_s; }
    QString updateRequired() const override { return u"Uygulamanın güncellenmesi gerekiyor"_s; }
    // Promises that the connection stays off until the update, which is stronger than
    // updateRequired, so the two are not interchangeable.
    QString updateSecurity() const override { return u"Bu güncelleme bir güvenlik sorununu gideriyor. Uygulama güncellenene kadar bağlantı kapalı kalır."_s; }
};

}  // namespace

// The return type is the base pointer because L10nTr is not visible outside this source file. The
// new object shares nothing with earlier ones, so the caller may drop it at any time once nothing
// still refers to it.
std::unique_ptr<L10n> makeL10nTr() { return std::make_unique<L10nTr>(); }

}  // namespace qorv

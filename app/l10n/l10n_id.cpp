// Indonesian texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Indonesian wording of a VPN client's interface by overriding the text methods of
// L10n. Callers work with the base type only: makeL10nId builds the object, and virtual calls on
// it then land on the sentences here. Methods with a value to insert, whether it is an argument or
// comes from a base helper such as botHandle, pass it to place between the words that precede it
// and, where needed, the words that follow. The other methods return fixed strings. The class has
// no fields of its own, so the overrides keep no state between calls and need no particular order
// among themselves.
class L10nId final : public L10n {
public:
    // The base class receives the ISO 639-1 code for Indonesian. It has to name the same language
    // as the sentences below, since it is the only thing this class tells the base about itself.
    L10nId() : L10n(u"id"_s) {}

    // The empty first argument means that nothing precedes the number. The unit carries its own
    // leading space, so for 42 the pieces are an empty text, the formatted 42 and " md", the
    // Indonesian short form for milliseconds.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" md"); }
    // A status code goes through plainNumber, whereas the delay above uses localeNumber, because a
    // code is an identifier to be quoted and not a quantity to be read. The prefix ends in a
    // space, which keeps the code apart from the last word.
    QString errorStatus(qint64 code) const override { return place(u"Server merespons dengan kode ", plainNumber(code)); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"Wilayah keluar yang dikonfigurasi: ", region); }
    // The size methods do no arithmetic: the caller has already scaled and formatted the value and
    // picks the method that matches its unit. Passing "1,5" to sizeKB pairs that text with " KB",
    // while passing it to sizeMB would claim about a thousand times as much.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // The slash is followed by "dtk", the Indonesian short form for seconds, which speedTestInfo
    // also uses. As with the sizes, the value arrives scaled, so the choice between KB and MB is
    // made by the caller.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/dtk"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/dtk"); }
    QString supportIncident(const QString& title) const override { return place(u"Masalah yang diketahui: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Permintaan #", plainNumber(id)); }
    // The closing words quote the title returned by supportMine, "Permintaan saya", to tell the
    // user where the reply will show up. Change both together, or the message will point to a
    // heading that does not exist. The "#" before the number matches supportNumber, so the same
    // request is recognisable in both places.
    QString supportSent(qint64 id) const override { return place(u"Permintaan #", plainNumber(id), u" telah dikirim. Balasan akan muncul di “Permintaan saya”."); }
    QString updateAvailable(const QString& version) const override { return place(u"Versi ", version, u" sudah tersedia"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"Perbarui ke versi ", version, u"."); }
    // The flag is part of the inherited signature and has to stay for the override to match. Its
    // name is commented out because Indonesian uses the same line for both values, which also
    // avoids an unused parameter warning.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Only the status and its ". " go through place; the action is appended afterwards with a
    // plain +. With "Terhubung" and "Putuskan" the order is status, full stop, space, action, so
    // the state comes before what the switch will do. Neither argument should bring its own final
    // full stop, or it would be doubled.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    // From here on the texts take no arguments. The _s suffix makes a QString from a literal whose
    // characters are laid down at compile time, so returning one needs no heap allocation and
    // these methods are cheap to call repeatedly.
    QString accessAdded() const override { return u"Akses ditambahkan"_s; }
    QString accessAlready() const override { return u"Akses ini sudah ditambahkan"_s; }
    QString add() const override { return u"Tambah"_s; }
    QString cameraDenied() const override { return u"Tidak ada akses kamera. Izinkan di pengaturan sistem atau tempel tautannya."_s; }
    // The user is addressed with the polite "Anda" here and in the longer messages below. New
    // sentences should keep to it, as a switch to the familiar "kamu" would stand out.
    QString cameraUnavailable() const override { return u"Kamera tidak tersedia. Tempel tautan akses Anda."_s; }
    QString cancel() const override { return u"Batal"_s; }
    QString catAccess() const override { return u"Akses atau perangkat baru"_s; }
    QString catCannotConnect() const override { return u"Tidak mau terhubung"_s; }
    QString catDomain() const override { return u"Akses ke domain"_s; }
    QString catOther() const override { return u"Hal lain"_s; }
    QString catService() const override { return u"Layanan kerja tidak mau terbuka"_s; }
    QString catSlow() const override { return u"Lambat"_s; }
    QString clipboardEmpty() const override { return u"Tidak ada tautan akses di papan klip"_s; }
    QString connect() const override { return u"Hubungkan"_s; }
    QString connectSlow() const override { return u"Proses menghubungkan lebih lama dari biasanya…"_s; }
    QString deepLinkHint() const override { return u"Tautan qorv://… dari email atau bot akan membuka aplikasi dan menambahkan akses secara otomatis."_s; }
    QString delayNone() const override { return u"tidak ada respons"_s; }
    QString desktopOpen() const override { return u"Buka QORV"_s; }
    QString desktopQuit() const override { return u"Keluar dari QORV"_s; }
    QString desktopResetAccess() const override { return u"Atur ulang akses"_s; }
    QString desktopSystem() const override { return u"Sistem"_s; }
    QString desktopVersion() const override { return u"Versi dan pembaruan"_s; }
    QString detailAddress() const override { return u"IP yang terlihat oleh Cloudflare"_s; }
    QString detailDelay() const override { return u"Latensi"_s; }
    QString detailDuration() const override { return u"Lama koneksi"_s; }
    QString detailPrivateNetworks() const override { return u"Jaringan pribadi"_s; }
    QString detailRouting() const override { return u"Perutean"_s; }
    QString detailSettingsUpdated() const override { return u"Pengaturan diperbarui"_s; }
    QString detailState() const override { return u"Status"_s; }
    QString detailTraffic() const override { return u"Lalu lintas sesi"_s; }
    QString detailVpnEntry() const override { return u"Pintu masuk VPN"_s; }
    QString detailsShow() const override { return u"Detail"_s; }
    QString disconnect() const override { return u"Putuskan"_s; }
    QString enterManually() const override { return u"Masukkan secara manual"_s; }
    // The 30 seconds are written into the sentence and not passed in. If the time allowed for
    // connecting changes, this text has to be edited by hand, and so does its counterpart in the
    // other languages.
    QString errorConnectTimeout() const override { return u"Tidak dapat terhubung dalam 30 detik. Periksa internet Anda dan coba lagi."_s; }
    QString errorCore() const override { return u"Tidak dapat memulai koneksi. Coba lagi atau laporkan masalah."_s; }
    QString errorNetwork() const override { return u"Tidak ada koneksi ke server. Periksa internet dan coba lagi."_s; }
    QString errorNotProfile() const override { return u"Server tidak mengembalikan profil koneksi"_s; }
    QString errorRevoked() const override { return u"Akses tidak ditemukan atau telah dicabut"_s; }
    QString helpTitle() const override { return u"Bantuan"_s; }
    QString installedVersion() const override { return u"Versi terpasang"_s; }
    QString linkNoAccess() const override { return u"Tautan ini tidak berisi akses QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… atau token"_s; }
    // The angle brackets around "token" are meant to be seen. A view that interprets its text as
    // HTML would take <token> for a tag and swallow it, so this string belongs in a plain text
    // control. The path shown matches the one in manualHint, and the two should change together.
    QString manualInvalid() const override { return u"Masukkan tautan akses https://…/sub/<token> atau tokennya saja"_s; }
    QString manualTitle() const override { return u"Tautan akses"_s; }
    QString networksTitle() const override { return u"Jaringan saya"_s; }
    QString noAccess() const override { return u"Belum punya akses?"_s; }
    // The handle comes from botHandle in the base class instead of being typed into the
    // translation, so noAccessBody and noAccessBot cannot name different bots. The full stop is a
    // separate suffix because it follows the inserted handle.
    QString noAccessBody() const override { return place(u"Minta kode QR atau tautan kepada administrator organisasi Anda. Kirim kode undangan atau pertanyaan dukungan ke ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Buka ", botHandle()); }
    QString noAccessSite() const override { return u"Cara kerjanya"_s; }
    QString onboardBody() const override { return u"Anda memerlukan kode QR atau tautan akses QORV Anda."_s; }
    QString onboardTitle() const override { return u"Tambah koneksi"_s; }
    QString pasteLink() const override { return u"Tempel tautan"_s; }
    QString permissionDenied() const override { return u"Coba hubungkan lagi dan izinkan koneksi VPN di dialog sistem."_s; }
    QString quickTileAdded() const override { return u"Tombol QORV sudah ada di setelan cepat."_s; }
    // The steps name the system's own controls, including the button "Edit", so the wording has to
    // follow what the platform displays and not this application's vocabulary.
    QString quickTileManual() const override { return u"Geser ke bawah dari bagian atas layar, ketuk Edit, lalu seret ubin QORV ke panel."_s; }
    QString releaseNotes() const override { return u"Yang baru"_s; }
    QString removeAction() const override { return u"Hapus"_s; }
    // The text promises two effects, stopping QORV and deleting the connection, and limits the
    // deletion to this device. The word "hanya" (only) carries that limit; without it a user could
    // believe that the access itself is being cancelled.
    QString removeBody() const override { return u"Tindakan ini menghentikan QORV dan menghapus koneksi ini hanya dari perangkat ini."_s; }
    QString removeTitle() const override { return u"Hapus koneksi?"_s; }
    QString replace() const override { return u"Ganti"_s; }
    QString replaceBody() const override { return u"Tindakan ini menghentikan koneksi saat ini dan menggantinya di perangkat ini."_s; }
    QString replaceTitle() const override { return u"Ganti koneksi?"_s; }
    QString retry() const override { return u"Coba lagi"_s; }
    QString routeEstimateAddress() const override { return u"Domain atau IP publik"_s; }
    QString routeEstimateBlocked() const override { return u"Diblokir oleh kebijakan"_s; }
    QString routeEstimateCheck() const override { return u"Periksa kebijakan"_s; }
    QString routeEstimateDirect() const override { return u"Langsung dari server VPN"_s; }
    // The wording stays cautious on purpose: it speaks of an estimate and says the real exit may
    // differ. The other routeEstimate texts describe what the policy says, not a measured path, so
    // they should not be made to sound more certain than this hint.
    QString routeEstimateHint() const override { return u"Perkiraan untuk lalu lintas internet melalui VPN. Jalur keluar sebenarnya bisa berbeda."_s; }
    QString routeEstimateInvalid() const override { return u"Masukkan domain atau alamat IP publik yang valid."_s; }
    QString routeEstimateManaged() const override { return u"Jalur keluar terkelola"_s; }
    QString routeEstimateTitle() const override { return u"Jalur keluar menurut kebijakan"_s; }
    QString routeEstimateUnavailable() const override { return u"Pemeriksaan kebijakan tidak tersedia. Coba lagi."_s; }
    QString routeEstimateUnknown() const override { return u"Kebijakan tidak menentukan jalur keluar yang pasti."_s; }
    QString routingAllowedOnly() const override { return u"Hanya tujuan yang diizinkan"_s; }
    QString routingSeparateVpn() const override { return u"Rute VPN terpisah"_s; }
    QString routingVpnDefault() const override { return u"VPN secara default"_s; }
    QString scanAim() const override { return u"Pindai kode QR koneksi QORV"_s; }
    QString scanForeign() const override { return u"Ini bukan kode QR akses QORV"_s; }
    QString scannerTitle() const override { return u"Kode QR akses"_s; }
    QString settings() const override { return u"Pengaturan"_s; }
    QString settingsForget() const override { return u"Hapus koneksi"_s; }
    QString settingsLanguage() const override { return u"Bahasa"_s; }
    QString settingsTheme() const override { return u"Tampilan"_s; }
    QString speedDown() const override { return u"Unduh"_s; }
    QString speedTestApproximate() const override { return u"Tes singkat: hasilnya perkiraan."_s; }
    QString speedTestAverage() const override { return u"Kecepatan rata-rata"_s; }
    QString speedTestConnect() const override { return u"Hubungkan untuk menguji kecepatan."_s; }
    QString speedTestFailed() const override { return u"Tes tidak dapat diselesaikan. Silakan coba lagi."_s; }
    // The duration of about 25 seconds and the ceiling of 512 MB are plain text. They have to be
    // kept in step by hand with the limits the speed test really applies.
    QString speedTestInfo() const override { return u"Tes ke QORV · sekitar 25 dtk · hingga 512 MB"_s; }
    // This unit counts bits, whereas speedKB and speedMB count bytes. With eight bits to a byte,
    // 10 MB per second equals 80 Mbps, so a number must not be moved from one label to the other
    // without conversion.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"Mengukur…"_s; }
    QString speedTestStart() const override { return u"Mulai tes"_s; }
    QString speedTestStopped() const override { return u"Tes dihentikan"_s; }
    QString speedTestTitle() const override { return u"Periksa kecepatan"_s; }
    QString speedUp() const override { return u"Unggah"_s; }
    QString statusConnected() const override { return u"Terhubung"_s; }
    QString statusConnecting() const override { return u"Menghubungkan…"_s; }
    QString statusDisconnecting() const override { return u"Memutuskan…"_s; }
    // The error state reads "no connection", while statusIdle reads "not connected". The two are
    // close in meaning but must stay different, as the wording is what separates a failure from a
    // tunnel that is simply switched off.
    QString statusError() const override { return u"Tidak ada koneksi"_s; }
    QString statusIdle() const override { return u"Tidak terhubung"_s; }
    QString statusReconnecting() const override { return u"Memulihkan…"_s; }
    QString supportChoose() const override { return u"Apa yang terjadi?"_s; }
    QString supportComment() const override { return u"Jelaskan masalahnya (opsional)"_s; }
    QString supportDiagnostics() const override { return u"Termasuk diagnostik koneksi, tanpa riwayat penjelajahan atau isi lalu lintas."_s; }
    QString supportDiscardReply() const override { return u"Buang balasan tersimpan"_s; }
    QString supportDomain() const override { return u"Domain atau tautan"_s; }
    QString supportDomainDiagnostics() const override { return u"Sertakan apakah QORV terhubung"_s; }
    QString supportDomainInvalid() const override { return place(u"Masukkan domain yang valid, misalnya ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Belum ada permintaan."_s; }
    QString supportFailed() const override { return u"Tidak dapat mengirim. Silakan coba lagi nanti."_s; }
    QString supportLimit() const override { return u"Terlalu banyak permintaan dalam satu jam. Silakan coba lagi nanti."_s; }
    // The advice to pull down supposes a touch screen. tvRequestsLoadFailed reports the same
    // failure without that advice, so the two strings should not be merged.
    QString supportLoadFailed() const override { return u"Tidak dapat memuat permintaan. Tarik ke bawah untuk mencoba lagi."_s; }
    QString supportMine() const override { return u"Permintaan saya"_s; }
    QString supportPending() const override { return u"Menunggu dikirim"_s; }
    // The number of waiting requests is spelled out as the word "Lima" (five), so a search for the
    // digit will not find it when the queue limit changes. Unlike supportLimit, which concerns
    // requests made within an hour, this message clears once the queue has been sent.
    QString supportQueueFull() const override { return u"Lima permintaan sedang menunggu. Coba lagi setelah semuanya terkirim."_s; }
    QString supportQueued() const override { return u"Tidak ada koneksi. Permintaan akan dikirim saat internet tersambung kembali."_s; }
    QString supportRate() const override { return u"Apakah ini membantu?"_s; }
    QString supportRateDown() const override { return u"Tidak, tidak membantu"_s; }
    QString supportRateUp() const override { return u"Ya, membantu"_s; }
    QString supportRated() const override { return u"Terima kasih atas penilaian Anda!"_s; }
    QString supportReplyHint() const override { return u"Tambahkan pesan"_s; }
    QString supportReplySaved() const override { return u"Balasan tersimpan"_s; }
    QString supportReport() const override { return u"Laporkan masalah"_s; }
    QString supportResumeReply() const override { return u"Lanjutkan balasan"_s; }
    QString supportSend() const override { return u"Kirim"_s; }
    QString supportSolved() const override { return u"Terselesaikan"_s; }
    QString supportStateAnswered() const override { return u"Dijawab"_s; }
    QString supportStateClosed() const override { return u"Ditutup"_s; }
    QString supportStateOpen() const override { return u"Terbuka"_s; }
    QString supportTeam() const override { return u"Dukungan"_s; }
    QString supportYou() const override { return u"Anda"_s; }
    QString targetProbeConnect() const override { return u"Periksa koneksi"_s; }
    QString targetProbeFailed() const override { return u"Pemeriksaan gagal"_s; }
    QString targetProbeSuccess() const override { return u"Pemeriksaan berhasil"_s; }
    // The port is fixed in the label, so the text is true only for a probe that opens TCP port
    // 443, the usual port for HTTPS.
    QString targetProbeTcp() const override { return u"Uji TCP di port 443"_s; }
    QString targetProbeUnavailable() const override { return u"Pemeriksaan tidak dapat dijalankan. Coba lagi."_s; }
    QString themeDark() const override { return u"Gelap"_s; }
    QString themeLight() const override { return u"Terang"_s; }
    QString torch() const override { return u"Senter"_s; }
    QString tvNetworkRequired() const override { return u"Hubungkan ke Wi-Fi atau Ethernet"_s; }
    QString tvPairingExpired() const override { return u"Kode penyandingan kedaluwarsa"_s; }
    QString tvPairingInstructions() const override { return u"Pindai dengan ponsel di jaringan yang sama."_s; }
    QString tvRefreshCode() const override { return u"Perbarui kode"_s; }
    QString tvRequestsLoadFailed() const override { return u"Tidak dapat memuat permintaan."_s; }
    QString updateCheck() const override { return u"Periksa pembaruan"_s; }
    QString updateCheckFailed() const override { return u"Tidak dapat memeriksa pembaruan. Coba lagi."_s; }
    QString updateChecking() const override { return u"Memeriksa pembaruan…"_s; }
    QString updateCurrent() const override { return u"Versi terbaru"_s; }
    QString updateDownloading() const override { return u"Mengunduh pembaruan…"_s; }
    QString updateFailed() const override { return u"Pembaruan tidak dapat dipasang."_s; }
    QString updateLater() const override { return u"Nanti"_s; }
    // The command has to be kept character for character, as the user will type or copy it. The
    // last full stop ends the sentence and is not part of the command.
    QString updateManualInstall() const override { return u"Arsip telah diunduh. Ekstrak lalu jalankan sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Jangan sekarang"_s; }
    QString updateNow() const override { return u"Perbarui"_s; }
    // The message tells the user to tap "Perbarui" again, which is the label returned by
    // updateNow. Rewording that button means rewording this sentence too.
    QString updatePermission() const override { return u"Izinkan QORV memasang pembaruan, lalu ketuk Perbarui lagi."_s; }
    QString updateReady() const override { return u"Siap dipasang"_s; }
    QString updateRequired() const override { return u"Aplikasi perlu diperbarui"_s; }
    QString updateSecurity() const override { return u"Pembaruan ini menutup celah keamanan. Koneksi tetap nonaktif sampai aplikasi diperbarui."_s; }
};

}  // namespace

// L10nId sits in an unnamed namespace and cannot be named from other source files, so this
// function, placed outside that namespace, is the way to get one. Each call makes a new object,
// and the caller owns it through the returned pointer. Deletion then happens through L10n, which
// therefore needs a virtual destructor.
std::unique_ptr<L10n> makeL10nId() { return std::make_unique<L10nId>(); }

}  // namespace qorv

// Vietnamese texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the app's Vietnamese interface texts by overriding the virtual methods of L10n. Fixed
// texts are returned as ready QString literals, while texts with a runtime value go through the
// place() helper, which takes the words before the value, the value and, where needed, the words
// after it. Numbers become text first, by localeNumber() or plainNumber(). The class adds no
// fields and its methods are const, so calls need no particular order. The unnamed namespace hides
// the type, and other code obtains it as an L10n from makeL10nVi(). A method whose signature stops
// matching the base fails to compile because of override.
class L10nVi final : public L10n {
public:
    // The language code is the only data this class hands to its base. The _s suffix turns the
    // literal into a QString and comes from the Qt::StringLiterals directive above; without it
    // neither this line nor the fixed texts below would compile.
    L10nVi() : L10n(u"vi"_s) {}

    // A delay is a quantity, so it goes through localeNumber(), whereas status codes and request
    // ids use plainNumber(). The empty first argument means there is no text before the number,
    // and the unit carries its own leading space. Zero and negative values get no special
    // handling: the wording for a missing reply is in delayNone(), and the caller has to choose
    // it.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // The prefix ends in a space because the code follows it directly. For 503, place() gets the
    // prefix and the text made from 503; the code is not interpreted, so any value produces the
    // same sentence.
    QString errorStatus(qint64 code) const override { return place(u"Máy chủ phản hồi với mã ", plainNumber(code)); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"Khu vực điểm ra đã cấu hình: ", region); }
    // The size and speed methods only attach a unit. The value arrives as finished text, so
    // scaling, rounding and the choice of unit belong to the caller: 1536 bytes shown in KB must
    // come in as "1.5" to sizeKB(), since passing "1536" would label it 1536 KB.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Sự cố đã biết: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Yêu cầu #", plainNumber(id)); }
    // The quoted words repeat the text of supportMine(), so that the user can find the list by its
    // name on screen. Change both together. The curly quotes are ordinary characters in the
    // literal and need no escaping.
    QString supportSent(qint64 id) const override { return place(u"Đã gửi yêu cầu #", plainNumber(id), u". Phản hồi sẽ hiển thị trong “Yêu cầu của tôi”."); }
    QString updateAvailable(const QString& version) const override { return place(u"Đã có phiên bản ", version); }
    // This is a full sentence, so a full stop is passed as the suffix; updateAvailable() is a
    // short label and has none. An empty version is not caught and would leave a gap before the
    // full stop.
    QString updateRequiredBody(const QString& version) const override { return place(u"Hãy cập nhật lên phiên bản ", version, u"."); }
    // The flag is part of the base signature and must stay for the override to match, but
    // Vietnamese uses the same line for both values. Its name is commented out to avoid an unused
    // parameter warning.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Joins a state and an action into one label. With statusConnected() and disconnect() as
    // arguments, place() gets "Đã kết nối" and the separator ". ", then "Ngắt kết nối" is appended
    // outside place(). The action needs no separator after it because it ends the label.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    // From here on most texts are constant. A _s literal lets the QString refer to character data
    // built into the program, so returning one does not allocate; a caller that modifies its copy
    // gets separate storage. The accented letters are written directly, so the compiler has to
    // read the source as UTF-8.
    QString accessAdded() const override { return u"Đã thêm quyền truy cập"_s; }
    QString accessAlready() const override { return u"Quyền truy cập này đã được thêm"_s; }
    QString add() const override { return u"Thêm"_s; }
    // Both camera messages lead to the same way out, pasting the link. Only this one also mentions
    // the system settings, because a refused permission can be changed there, while
    // cameraUnavailable() covers a camera that cannot be used.
    QString cameraDenied() const override { return u"Không có quyền truy cập camera. Hãy cho phép trong cài đặt hệ thống hoặc dán liên kết."_s; }
    QString cameraUnavailable() const override { return u"Camera không khả dụng. Hãy dán liên kết truy cập của bạn."_s; }
    QString cancel() const override { return u"Hủy"_s; }
    QString catAccess() const override { return u"Quyền truy cập hoặc thiết bị mới"_s; }
    QString catCannotConnect() const override { return u"Không kết nối được"_s; }
    QString catDomain() const override { return u"Truy cập tên miền"_s; }
    QString catOther() const override { return u"Vấn đề khác"_s; }
    QString catService() const override { return u"Dịch vụ công việc không mở được"_s; }
    QString catSlow() const override { return u"Kết nối chậm"_s; }
    QString clipboardEmpty() const override { return u"Không có liên kết truy cập trong bảng nhớ tạm"_s; }
    QString connect() const override { return u"Kết nối"_s; }
    QString connectSlow() const override { return u"Kết nối đang mất nhiều thời gian hơn bình thường…"_s; }
    QString deepLinkHint() const override { return u"Liên kết qorv://… từ email hoặc bot sẽ mở ứng dụng và tự thêm quyền truy cập."_s; }
    QString delayNone() const override { return u"không phản hồi"_s; }
    QString desktopOpen() const override { return u"Mở QORV"_s; }
    QString desktopQuit() const override { return u"Thoát QORV"_s; }
    QString desktopResetAccess() const override { return u"Đặt lại quyền truy cập"_s; }
    QString desktopSystem() const override { return u"Theo hệ thống"_s; }
    QString desktopVersion() const override { return u"Phiên bản và cập nhật"_s; }
    QString detailAddress() const override { return u"IP mà Cloudflare thấy"_s; }
    QString detailDelay() const override { return u"Độ trễ"_s; }
    QString detailDuration() const override { return u"Thời gian kết nối"_s; }
    QString detailPrivateNetworks() const override { return u"Mạng riêng"_s; }
    QString detailRouting() const override { return u"Định tuyến"_s; }
    QString detailSettingsUpdated() const override { return u"Cài đặt đã cập nhật"_s; }
    QString detailState() const override { return u"Trạng thái"_s; }
    QString detailTraffic() const override { return u"Lưu lượng phiên"_s; }
    QString detailVpnEntry() const override { return u"Điểm vào VPN"_s; }
    QString detailsShow() const override { return u"Chi tiết"_s; }
    QString disconnect() const override { return u"Ngắt kết nối"_s; }
    QString enterManually() const override { return u"Nhập thủ công"_s; }
    // The 30 seconds are plain words in the text, not taken from a setting. If the connection time
    // limit changes, this number has to be changed by hand in each language.
    QString errorConnectTimeout() const override { return u"Không thể kết nối trong 30 giây. Hãy kiểm tra Internet và thử lại."_s; }
    QString errorCore() const override { return u"Không thể bắt đầu kết nối. Hãy thử lại hoặc báo cáo sự cố."_s; }
    QString errorNetwork() const override { return u"Không kết nối được với máy chủ. Hãy kiểm tra Internet và thử lại."_s; }
    QString errorNotProfile() const override { return u"Máy chủ không trả về hồ sơ kết nối"_s; }
    // One message covers both access that was not found and access that was withdrawn, so the user
    // is not told which of the two applies.
    QString errorRevoked() const override { return u"Không tìm thấy quyền truy cập hoặc quyền đã bị thu hồi"_s; }
    QString helpTitle() const override { return u"Trợ giúp"_s; }
    QString installedVersion() const override { return u"Phiên bản đã cài đặt"_s; }
    QString linkNoAccess() const override { return u"Liên kết không chứa quyền truy cập QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… hoặc token"_s; }
    // The angle brackets around token are meant to be seen. Qt treats such a word as a tag when it
    // renders rich text, so this message needs a plain text display, or the placeholder would
    // vanish.
    QString manualInvalid() const override { return u"Nhập liên kết truy cập https://…/sub/<token> hoặc chính token"_s; }
    QString manualTitle() const override { return u"Liên kết truy cập"_s; }
    QString networksTitle() const override { return u"Mạng của tôi"_s; }
    QString noAccess() const override { return u"Chưa có quyền truy cập?"_s; }
    // The handle comes from botHandle(), here and in noAccessBot(), so the translation holds no
    // copy that could fall out of step. The closing full stop is a separate suffix to keep it out
    // of the handle itself.
    QString noAccessBody() const override { return place(u"Hãy xin quản trị viên của tổ chức bạn mã QR hoặc liên kết. Gửi mã mời hoặc câu hỏi cần hỗ trợ tới ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Mở ", botHandle()); }
    QString noAccessSite() const override { return u"Cách hoạt động"_s; }
    QString onboardBody() const override { return u"Bạn sẽ cần mã QR hoặc liên kết truy cập QORV."_s; }
    QString onboardTitle() const override { return u"Thêm kết nối"_s; }
    QString pasteLink() const override { return u"Dán liên kết"_s; }
    QString permissionDenied() const override { return u"Hãy thử kết nối lại và cho phép kết nối VPN trong hộp thoại hệ thống."_s; }
    QString quickTileAdded() const override { return u"Nút QORV đã có trong cài đặt nhanh."_s; }
    // The word for the edit button names a control of the system's quick settings panel, not one
    // of this app. It should follow the system's Vietnamese wording, or the user will look for a
    // button that is not there.
    QString quickTileManual() const override { return u"Vuốt xuống từ đầu màn hình, nhấn Chỉnh sửa rồi kéo ô QORV vào bảng."_s; }
    QString releaseNotes() const override { return u"Có gì mới"_s; }
    QString removeAction() const override { return u"Xóa"_s; }
    // Tells the user two things before confirming: the running connection stops, and the removal
    // affects this device only. replaceBody() makes the same promise for a swap, so both texts
    // must keep matching what the actions do.
    QString removeBody() const override { return u"Thao tác này sẽ dừng QORV và chỉ xóa kết nối này khỏi thiết bị này."_s; }
    QString removeTitle() const override { return u"Xóa kết nối?"_s; }
    QString replace() const override { return u"Thay thế"_s; }
    QString replaceBody() const override { return u"Thao tác này sẽ dừng kết nối hiện tại và thay thế nó trên thiết bị này."_s; }
    QString replaceTitle() const override { return u"Thay thế kết nối?"_s; }
    QString retry() const override { return u"Thử lại"_s; }
    QString routeEstimateAddress() const override { return u"Tên miền hoặc IP công khai"_s; }
    QString routeEstimateBlocked() const override { return u"Bị chặn theo chính sách"_s; }
    QString routeEstimateCheck() const override { return u"Kiểm tra chính sách"_s; }
    QString routeEstimateDirect() const override { return u"Trực tiếp từ máy chủ VPN"_s; }
    QString routeEstimateHint() const override { return u"Ước tính cho lưu lượng Internet qua VPN. Điểm ra thực tế có thể khác."_s; }
    QString routeEstimateInvalid() const override { return u"Hãy nhập tên miền hoặc địa chỉ IP công khai hợp lệ."_s; }
    QString routeEstimateManaged() const override { return u"Điểm ra được quản lý"_s; }
    QString routeEstimateTitle() const override { return u"Điểm ra theo chính sách"_s; }
    // Means that the check itself could not be done, so it invites a retry. routeEstimateUnknown()
    // is for a check that gave an answer without a definite exit, where trying again is not
    // suggested.
    QString routeEstimateUnavailable() const override { return u"Không thể kiểm tra chính sách. Hãy thử lại."_s; }
    QString routeEstimateUnknown() const override { return u"Chính sách không xác định rõ điểm ra."_s; }
    QString routingAllowedOnly() const override { return u"Chỉ các đích được phép"_s; }
    QString routingSeparateVpn() const override { return u"Tuyến VPN riêng"_s; }
    QString routingVpnDefault() const override { return u"Mặc định qua VPN"_s; }
    QString scanAim() const override { return u"Quét mã QR kết nối QORV"_s; }
    QString scanForeign() const override { return u"Đây không phải mã QR truy cập QORV"_s; }
    QString scannerTitle() const override { return u"Mã QR truy cập"_s; }
    QString settings() const override { return u"Cài đặt"_s; }
    QString settingsForget() const override { return u"Xóa kết nối"_s; }
    QString settingsLanguage() const override { return u"Ngôn ngữ"_s; }
    QString settingsTheme() const override { return u"Giao diện"_s; }
    QString speedDown() const override { return u"Tải xuống"_s; }
    QString speedTestApproximate() const override { return u"Bài kiểm tra ngắn: kết quả chỉ mang tính tương đối."_s; }
    QString speedTestAverage() const override { return u"Tốc độ trung bình"_s; }
    QString speedTestConnect() const override { return u"Hãy kết nối để kiểm tra tốc độ."_s; }
    QString speedTestFailed() const override { return u"Không thể hoàn tất bài kiểm tra. Vui lòng thử lại."_s; }
    // The duration and the data limit are fixed words here. They have to follow the real test
    // settings, because users on metered connections may rely on the 512 MB figure.
    QString speedTestInfo() const override { return u"Kiểm tra tới QORV · khoảng 25 giây · tối đa 512 MB"_s; }
    // This unit counts megabits, while speedMB() labels megabytes per second. The two differ by a
    // factor of eight: 80 Mbps is 10 MB/s, so a value prepared for one must not be shown with the
    // other.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"Đang đo…"_s; }
    QString speedTestStart() const override { return u"Bắt đầu kiểm tra"_s; }
    QString speedTestStopped() const override { return u"Đã dừng kiểm tra"_s; }
    QString speedTestTitle() const override { return u"Kiểm tra tốc độ"_s; }
    QString speedUp() const override { return u"Tải lên"_s; }
    QString statusConnected() const override { return u"Đã kết nối"_s; }
    // The three states in progress end in an ellipsis, and the settled ones do not. The mark shows
    // the user that the state is expected to change without further action.
    QString statusConnecting() const override { return u"Đang kết nối…"_s; }
    QString statusDisconnecting() const override { return u"Đang ngắt kết nối…"_s; }
    QString statusError() const override { return u"Không có kết nối"_s; }
    QString statusIdle() const override { return u"Chưa kết nối"_s; }
    QString statusReconnecting() const override { return u"Đang khôi phục…"_s; }
    QString supportChoose() const override { return u"Đã xảy ra chuyện gì?"_s; }
    QString supportComment() const override { return u"Mô tả sự cố (không bắt buộc)"_s; }
    QString supportDiagnostics() const override { return u"Bao gồm thông tin chẩn đoán kết nối, không có lịch sử duyệt web hay nội dung lưu lượng."_s; }
    QString supportDiscardReply() const override { return u"Bỏ câu trả lời đã lưu"_s; }
    QString supportDomain() const override { return u"Tên miền hoặc liên kết"_s; }
    QString supportDomainDiagnostics() const override { return u"Cho biết QORV có đang kết nối hay không"_s; }
    // The sample comes from exampleDomain() instead of being typed into the sentence, which leaves
    // only the surrounding words to translate.
    QString supportDomainInvalid() const override { return place(u"Hãy nhập tên miền hợp lệ, ví dụ ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Chưa có yêu cầu nào."_s; }
    QString supportFailed() const override { return u"Không gửi được. Vui lòng thử lại sau."_s; }
    QString supportLimit() const override { return u"Quá nhiều yêu cầu trong một giờ. Vui lòng thử lại sau."_s; }
    QString supportLoadFailed() const override { return u"Không tải được yêu cầu. Kéo xuống để thử lại."_s; }
    QString supportMine() const override { return u"Yêu cầu của tôi"_s; }
    QString supportPending() const override { return u"Đang chờ gửi"_s; }
    // The word for five repeats the queue limit by hand, so a change of that limit must be made
    // here too. Unlike supportQueued(), which says the request will go out once the Internet is
    // back, this text asks the user to try again later.
    QString supportQueueFull() const override { return u"Có năm yêu cầu đang chờ gửi. Hãy thử lại sau khi chúng được gửi đi."_s; }
    QString supportQueued() const override { return u"Không có kết nối. Yêu cầu sẽ được gửi khi có Internet trở lại."_s; }
    QString supportRate() const override { return u"Thông tin này có hữu ích không?"_s; }
    QString supportRateDown() const override { return u"Không, không hữu ích"_s; }
    QString supportRateUp() const override { return u"Có, hữu ích"_s; }
    QString supportRated() const override { return u"Cảm ơn bạn đã đánh giá!"_s; }
    QString supportReplyHint() const override { return u"Thêm tin nhắn"_s; }
    QString supportReplySaved() const override { return u"Câu trả lời đã lưu"_s; }
    QString supportReport() const override { return u"Báo cáo sự cố"_s; }
    QString supportResumeReply() const override { return u"Tiếp tục trả lời"_s; }
    QString supportSend() const override { return u"Gửi"_s; }
    QString supportSolved() const override { return u"Đã giải quyết"_s; }
    QString supportStateAnswered() const override { return u"Đã trả lời"_s; }
    QString supportStateClosed() const override { return u"Đã đóng"_s; }
    QString supportStateOpen() const override { return u"Đang mở"_s; }
    QString supportTeam() const override { return u"Hỗ trợ"_s; }
    QString supportYou() const override { return u"Bạn"_s; }
    QString targetProbeConnect() const override { return u"Kiểm tra kết nối"_s; }
    QString targetProbeFailed() const override { return u"Kiểm tra thất bại"_s; }
    QString targetProbeSuccess() const override { return u"Kiểm tra thành công"_s; }
    QString targetProbeTcp() const override { return u"Kiểm tra TCP trên cổng 443"_s; }
    // Says that the check could not be run, which tells nothing about the target.
    // targetProbeFailed() reports a check that did run and failed; swapping them would mislead the
    // user about the connection.
    QString targetProbeUnavailable() const override { return u"Không thể chạy kiểm tra. Hãy thử lại."_s; }
    QString themeDark() const override { return u"Tối"_s; }
    QString themeLight() const override { return u"Sáng"_s; }
    QString torch() const override { return u"Đèn pin"_s; }
    QString tvNetworkRequired() const override { return u"Hãy kết nối Wi-Fi hoặc Ethernet"_s; }
    QString tvPairingExpired() const override { return u"Mã ghép nối đã hết hạn"_s; }
    QString tvPairingInstructions() const override { return u"Quét bằng điện thoại trong cùng mạng."_s; }
    QString tvRefreshCode() const override { return u"Làm mới mã"_s; }
    QString tvRequestsLoadFailed() const override { return u"Không tải được yêu cầu."_s; }
    QString updateCheck() const override { return u"Kiểm tra bản cập nhật"_s; }
    QString updateCheckFailed() const override { return u"Không thể kiểm tra bản cập nhật. Hãy thử lại."_s; }
    QString updateChecking() const override { return u"Đang kiểm tra bản cập nhật…"_s; }
    QString updateCurrent() const override { return u"Phiên bản mới nhất"_s; }
    QString updateDownloading() const override { return u"Đang tải bản cập nhật…"_s; }
    QString updateFailed() const override { return u"Không thể cài đặt bản cập nhật."_s; }
    QString updateLater() const override { return u"Để sau"_s; }
    // The command is literal and must match the script name inside the downloaded archive. It
    // should stay untranslated, and the relative path works only from the directory that holds the
    // script.
    QString updateManualInstall() const override { return u"Đã tải xuống tệp nén. Hãy giải nén và chạy sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Lúc khác"_s; }
    QString updateNow() const override { return u"Cập nhật"_s; }
    // Names the button by the text of updateNow(), so the two must change together. Granting the
    // permission does not continue the update by itself according to this text; the user has to
    // press the button again.
    QString updatePermission() const override { return u"Hãy cho phép QORV cài đặt bản cập nhật, sau đó nhấn Cập nhật lần nữa."_s; }
    QString updateReady() const override { return u"Sẵn sàng cài đặt"_s; }
    QString updateRequired() const override { return u"Ứng dụng cần được cập nhật"_s; }
    QString updateSecurity() const override { return u"Bản cập nhật này khắc phục một lỗ hổng bảo mật. Kết nối sẽ tắt cho đến khi ứng dụng được cập nhật."_s; }
};

}  // namespace

// Gives the caller sole ownership of a new object, converted from the concrete type to L10n.
// Destruction then happens through the base pointer, which requires a virtual destructor in L10n.
// Each call builds a separate object, and this function has to stay outside the unnamed namespace
// to be callable from other source files.
std::unique_ptr<L10n> makeL10nVi() { return std::make_unique<L10nVi>(); }

}  // namespace qorv

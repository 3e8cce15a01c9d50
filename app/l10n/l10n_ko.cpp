// Korean texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Provides the Korean interface texts behind the L10n interface, with makeL10nKo() as the way to
// get an instance from outside the unnamed namespace. A call either returns a ready QString
// literal or builds a sentence with place() from leading words, a value and trailing words.
// Numbers are turned into text first, by localeNumber() or plainNumber(), and sizes and speeds
// arrive already formatted. Korean particles attach to the word before them, so whether a trailing
// literal starts with a space is part of the grammar. No fields are declared here, and the methods
// can be called in any order.
class L10nKo final : public L10n {
public:
    // The code "ko" goes to the base constructor and must name the same language as the texts
    // below, because this class has no other place that states it.
    L10nKo() : L10n(u"ko"_s) {}

    // The unit follows the number without a space here, unlike the size and speed units below. A
    // number text of 42 therefore reads "42ms", while a size reads "42 KB".
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u"ms"); }
    // The last literal begins with a particle, so it has no leading space and joins the number
    // directly. plainNumber() is used because a status code is an identifier, not an amount.
    QString errorStatus(qint64 code) const override { return place(u"서버가 코드 ", plainNumber(code), u"로 응답했습니다"); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"설정된 출구 지역: ", region); }
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    // The value is inserted as received, with no conversion between units. Passing a count of
    // kilobytes here would show it as megabytes, so choosing the unit and rounding belong to the
    // caller.
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"알려진 문제: ", title); }
    // Request numbers use plainNumber() here and in supportSent(), so the same id looks alike in
    // both texts and the user can match them.
    QString supportNumber(qint64 id) const override { return place(u"문의 #", plainNumber(id)); }
    // The particle is written in both forms, 이(가), because the right one depends on how the number
    // is read aloud. A number ending in 1 ends in a consonant and takes 이, one ending in 2 ends in
    // a vowel and takes 가. The quoted “내 문의” repeats supportMine() and must change with it.
    QString supportSent(qint64 id) const override { return place(u"문의 #", plainNumber(id), u"이(가) 전송되었습니다. 답변은 “내 문의”에 표시됩니다."); }
    QString updateAvailable(const QString& version) const override { return place(u"버전 ", version, u"이 있습니다"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"버전 ", version, u"으로 업데이트하세요."); }
    // The flag has no influence on the Korean text and is unnamed to avoid an unused parameter
    // warning. It remains in the signature because the base method declares it.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The separator carries a trailing space, since the action is joined on directly after place()
    // returns. For example, "연결됨" and "연결 해제" give "연결됨. 연결 해제"; without that space the two
    // sentences would run together.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"액세스가 추가되었습니다"_s; }
    QString accessAlready() const override { return u"이미 추가된 액세스입니다"_s; }
    QString add() const override { return u"추가"_s; }
    // Offers two ways forward, granting the permission in the system settings or pasting the link.
    // cameraUnavailable() mentions only the link, as no permission would help there.
    QString cameraDenied() const override { return u"카메라 접근 권한이 없습니다. 시스템 설정에서 허용하거나 링크를 붙여넣으세요."_s; }
    QString cameraUnavailable() const override { return u"카메라를 사용할 수 없습니다. 액세스 링크를 붙여넣으세요."_s; }
    QString cancel() const override { return u"취소"_s; }
    QString catAccess() const override { return u"액세스 또는 새 기기"_s; }
    QString catCannotConnect() const override { return u"연결되지 않음"_s; }
    QString catDomain() const override { return u"도메인 접속"_s; }
    QString catOther() const override { return u"기타"_s; }
    QString catService() const override { return u"업무용 서비스가 열리지 않음"_s; }
    QString catSlow() const override { return u"속도가 느림"_s; }
    QString clipboardEmpty() const override { return u"클립보드에 액세스 링크가 없습니다"_s; }
    QString connect() const override { return u"연결"_s; }
    QString connectSlow() const override { return u"연결이 평소보다 오래 걸리고 있습니다…"_s; }
    QString deepLinkHint() const override { return u"이메일이나 봇에서 받은 qorv://… 링크를 열면 앱이 실행되고 액세스가 자동으로 추가됩니다."_s; }
    QString delayNone() const override { return u"응답 없음"_s; }
    QString desktopOpen() const override { return u"QORV 열기"_s; }
    QString desktopQuit() const override { return u"QORV 종료"_s; }
    QString desktopResetAccess() const override { return u"액세스 초기화"_s; }
    QString desktopSystem() const override { return u"시스템"_s; }
    QString desktopVersion() const override { return u"버전 및 업데이트"_s; }
    QString detailAddress() const override { return u"Cloudflare에 표시되는 IP"_s; }
    QString detailDelay() const override { return u"지연 시간"_s; }
    QString detailDuration() const override { return u"연결 시간"_s; }
    QString detailPrivateNetworks() const override { return u"사설 네트워크"_s; }
    QString detailRouting() const override { return u"라우팅"_s; }
    QString detailSettingsUpdated() const override { return u"설정 업데이트"_s; }
    QString detailState() const override { return u"상태"_s; }
    QString detailTraffic() const override { return u"세션 트래픽"_s; }
    QString detailVpnEntry() const override { return u"VPN 입구"_s; }
    QString detailsShow() const override { return u"세부 정보"_s; }
    QString disconnect() const override { return u"연결 해제"_s; }
    QString enterManually() const override { return u"직접 입력"_s; }
    // The 30-second limit is quoted as text. The sentence becomes wrong if the connection timer is
    // changed and this literal isn't.
    QString errorConnectTimeout() const override { return u"30초 안에 연결하지 못했습니다. 인터넷 연결을 확인하고 다시 시도하세요."_s; }
    QString errorCore() const override { return u"연결을 시작하지 못했습니다. 다시 시도하거나 문제를 신고하세요."_s; }
    QString errorNetwork() const override { return u"서버에 연결할 수 없습니다. 인터넷을 확인하고 다시 시도하세요."_s; }
    QString errorNotProfile() const override { return u"서버가 연결 프로필을 반환하지 않았습니다"_s; }
    QString errorRevoked() const override { return u"액세스를 찾을 수 없거나 취소되었습니다"_s; }
    QString helpTitle() const override { return u"도움말"_s; }
    QString installedVersion() const override { return u"설치된 버전"_s; }
    QString linkNoAccess() const override { return u"이 링크에는 QORV 액세스가 없습니다"_s; }
    QString manualHint() const override { return u"https://…/sub/… 또는 토큰"_s; }
    // Shows the two accepted kinds of input, a full link or a bare token. The token placeholder
    // stands in literal angle brackets, which have to be escaped if the text is ever put into
    // HTML.
    QString manualInvalid() const override { return u"액세스 링크 https://…/sub/<token> 또는 토큰을 입력하세요"_s; }
    QString manualTitle() const override { return u"액세스 링크"_s; }
    QString networksTitle() const override { return u"내 네트워크"_s; }
    QString noAccess() const override { return u"아직 액세스가 없나요?"_s; }
    // The last literal starts with the particle 에게, which must follow the handle without a space.
    // noAccessBot() does begin its ending with a space, because a separate word comes next there.
    QString noAccessBody() const override { return place(u"조직 관리자에게 QR 코드나 링크를 요청하세요. 초대 코드나 지원 문의는 ", botHandle(), u"에게 보내 주세요."); }
    QString noAccessBot() const override { return place({}, botHandle(), u" 열기"); }
    QString noAccessSite() const override { return u"작동 방식"_s; }
    QString onboardBody() const override { return u"QORV 액세스 QR 코드나 링크가 필요합니다."_s; }
    QString onboardTitle() const override { return u"연결 추가"_s; }
    QString pasteLink() const override { return u"링크 붙여넣기"_s; }
    QString permissionDenied() const override { return u"다시 연결을 시도하고 시스템 대화상자에서 VPN 연결을 허용하세요."_s; }
    QString quickTileAdded() const override { return u"QORV 버튼이 빠른 설정에 추가되었습니다."_s; }
    QString quickTileManual() const override { return u"화면 상단에서 아래로 스와이프하고 편집을 탭한 다음 QORV 타일을 패널로 드래그하세요."_s; }
    QString releaseNotes() const override { return u"새로운 기능"_s; }
    QString removeAction() const override { return u"삭제"_s; }
    // Makes clear that only this device is affected and that QORV stops as well. Dropping either
    // half would hide a consequence from the user before confirming.
    QString removeBody() const override { return u"QORV가 중지되고 이 기기에서만 이 연결이 삭제됩니다."_s; }
    QString removeTitle() const override { return u"연결을 삭제할까요?"_s; }
    QString replace() const override { return u"교체"_s; }
    QString replaceBody() const override { return u"현재 연결이 중지되고 이 기기에서 교체됩니다."_s; }
    QString replaceTitle() const override { return u"연결을 교체할까요?"_s; }
    QString retry() const override { return u"다시 시도"_s; }
    QString routeEstimateAddress() const override { return u"도메인 또는 공인 IP"_s; }
    QString routeEstimateBlocked() const override { return u"정책에 의해 차단됨"_s; }
    QString routeEstimateCheck() const override { return u"정책 확인"_s; }
    QString routeEstimateDirect() const override { return u"VPN 서버에서 직접"_s; }
    // Calls the result an expectation and warns that the real exit may differ. The caveat belongs
    // with the policy texts around it, which describe what the policy says and not a measured
    // route.
    QString routeEstimateHint() const override { return u"VPN을 통한 인터넷 트래픽의 예상 결과입니다. 실제 출구는 다를 수 있습니다."_s; }
    QString routeEstimateInvalid() const override { return u"올바른 도메인 또는 공인 IP 주소를 입력하세요."_s; }
    QString routeEstimateManaged() const override { return u"관리형 출구"_s; }
    QString routeEstimateTitle() const override { return u"정책에 따른 출구"_s; }
    QString routeEstimateUnavailable() const override { return u"정책을 확인할 수 없습니다. 다시 시도하세요."_s; }
    // Stands for a completed check without a clear answer. A check that couldn't be done has its
    // own text in routeEstimateUnavailable(), which asks the user to try again.
    QString routeEstimateUnknown() const override { return u"정책상 출구가 명확하지 않습니다."_s; }
    QString routingAllowedOnly() const override { return u"허용된 대상만"_s; }
    QString routingSeparateVpn() const override { return u"별도 VPN 경로"_s; }
    QString routingVpnDefault() const override { return u"기본적으로 VPN"_s; }
    QString scanAim() const override { return u"QORV 연결 QR 코드를 스캔하세요"_s; }
    QString scanForeign() const override { return u"QORV 액세스 QR 코드가 아닙니다"_s; }
    QString scannerTitle() const override { return u"액세스 QR 코드"_s; }
    QString settings() const override { return u"설정"_s; }
    QString settingsForget() const override { return u"연결 삭제"_s; }
    QString settingsLanguage() const override { return u"언어"_s; }
    QString settingsTheme() const override { return u"모양"_s; }
    QString speedDown() const override { return u"다운로드"_s; }
    QString speedTestApproximate() const override { return u"짧은 테스트: 결과는 대략적인 값입니다."_s; }
    QString speedTestAverage() const override { return u"평균 속도"_s; }
    QString speedTestConnect() const override { return u"속도를 테스트하려면 연결하세요."_s; }
    QString speedTestFailed() const override { return u"테스트를 완료하지 못했습니다. 다시 시도해 주세요."_s; }
    // States the cost of a run before it starts: about 25 seconds and up to 512 MB. These figures
    // are literal, so they have to be kept in step with the settings of the test.
    QString speedTestInfo() const override { return u"QORV까지 테스트 · 약 25초 · 최대 512 MB"_s; }
    // Megabits per second, not the megabytes used by speedMB(). Eight bits make a byte, so 80 Mbps
    // equals 10 MB/s.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"측정 중…"_s; }
    QString speedTestStart() const override { return u"테스트 시작"_s; }
    QString speedTestStopped() const override { return u"테스트 중지됨"_s; }
    QString speedTestTitle() const override { return u"속도 확인"_s; }
    QString speedUp() const override { return u"업로드"_s; }
    QString statusConnected() const override { return u"연결됨"_s; }
    QString statusConnecting() const override { return u"연결 중…"_s; }
    QString statusDisconnecting() const override { return u"연결 해제 중…"_s; }
    // Reports a failed connection, whereas statusIdle() describes simply not being connected. The
    // two Korean texts are close, so take care not to swap them.
    QString statusError() const override { return u"연결 없음"_s; }
    QString statusIdle() const override { return u"연결 안 됨"_s; }
    QString statusReconnecting() const override { return u"복구 중…"_s; }
    QString supportChoose() const override { return u"어떤 문제가 있나요?"_s; }
    QString supportComment() const override { return u"문제를 설명해 주세요(선택 사항)"_s; }
    // Tells the user what leaves the device: diagnostics of the connection, but no browsing
    // history or traffic contents. A change to the collected data must be checked against this
    // sentence.
    QString supportDiagnostics() const override { return u"연결 진단 정보가 포함되며, 방문 기록이나 트래픽 내용은 포함되지 않습니다."_s; }
    QString supportDiscardReply() const override { return u"저장된 답장 삭제"_s; }
    QString supportDomain() const override { return u"도메인 또는 링크"_s; }
    QString supportDomainDiagnostics() const override { return u"QORV 연결 여부 공유"_s; }
    // exampleDomain() supplies the sample, and the last literal closes the bracket opened in the
    // first before ending the sentence.
    QString supportDomainInvalid() const override { return place(u"올바른 도메인을 입력하세요(예: ", exampleDomain(), u")."); }
    QString supportEmpty() const override { return u"아직 문의가 없습니다."_s; }
    QString supportFailed() const override { return u"보내지 못했습니다. 나중에 다시 시도해 주세요."_s; }
    QString supportLimit() const override { return u"한 시간 동안 보낸 문의가 너무 많습니다. 나중에 다시 시도해 주세요."_s; }
    QString supportLoadFailed() const override { return u"문의를 불러오지 못했습니다. 아래로 당겨 다시 시도하세요."_s; }
    QString supportMine() const override { return u"내 문의"_s; }
    QString supportPending() const override { return u"전송 대기 중"_s; }
    // The limit of five waiting requests is spelled out and has to match the real queue size. The
    // advice is to wait, as sending frees a place.
    QString supportQueueFull() const override { return u"문의 5건이 전송을 기다리고 있습니다. 전송된 후 다시 시도하세요."_s; }
    // Confirms that the request is kept and will go out once the internet is back, so the user
    // needn't send it again. supportFailed() is the text that does ask for another attempt.
    QString supportQueued() const override { return u"연결이 없습니다. 인터넷이 다시 연결되면 문의가 전송됩니다."_s; }
    QString supportRate() const override { return u"도움이 되었나요?"_s; }
    QString supportRateDown() const override { return u"아니요, 도움이 되지 않았어요"_s; }
    QString supportRateUp() const override { return u"예, 도움이 되었어요"_s; }
    QString supportRated() const override { return u"평가해 주셔서 감사합니다!"_s; }
    QString supportReplyHint() const override { return u"메시지 추가"_s; }
    QString supportReplySaved() const override { return u"저장된 답장"_s; }
    QString supportReport() const override { return u"문제 신고"_s; }
    QString supportResumeReply() const override { return u"답장 계속 작성"_s; }
    QString supportSend() const override { return u"보내기"_s; }
    QString supportSolved() const override { return u"해결됨"_s; }
    QString supportStateAnswered() const override { return u"답변 완료"_s; }
    QString supportStateClosed() const override { return u"종료됨"_s; }
    QString supportStateOpen() const override { return u"진행 중"_s; }
    QString supportTeam() const override { return u"지원팀"_s; }
    QString supportYou() const override { return u"나"_s; }
    QString targetProbeConnect() const override { return u"연결 확인"_s; }
    QString targetProbeFailed() const override { return u"확인 실패"_s; }
    QString targetProbeSuccess() const override { return u"확인 성공"_s; }
    // The port is part of the label, so a probe of another port would need different wording here.
    QString targetProbeTcp() const override { return u"포트 443에서 TCP 테스트"_s; }
    QString targetProbeUnavailable() const override { return u"확인을 실행하지 못했습니다. 다시 시도하세요."_s; }
    QString themeDark() const override { return u"다크"_s; }
    QString themeLight() const override { return u"라이트"_s; }
    QString torch() const override { return u"손전등"_s; }
    QString tvNetworkRequired() const override { return u"Wi-Fi 또는 이더넷에 연결하세요"_s; }
    QString tvPairingExpired() const override { return u"페어링 코드가 만료되었습니다"_s; }
    QString tvPairingInstructions() const override { return u"같은 네트워크에 연결된 휴대폰으로 스캔하세요."_s; }
    QString tvRefreshCode() const override { return u"코드 새로고침"_s; }
    // Ends after the failure itself, while supportLoadFailed() adds the pull-down gesture, which
    // needs a touch screen.
    QString tvRequestsLoadFailed() const override { return u"문의를 불러오지 못했습니다."_s; }
    QString updateCheck() const override { return u"업데이트 확인"_s; }
    QString updateCheckFailed() const override { return u"업데이트를 확인하지 못했습니다. 다시 시도하세요."_s; }
    QString updateChecking() const override { return u"업데이트 확인 중…"_s; }
    QString updateCurrent() const override { return u"최신 버전"_s; }
    QString updateDownloading() const override { return u"업데이트 다운로드 중…"_s; }
    QString updateFailed() const override { return u"업데이트를 설치하지 못했습니다."_s; }
    QString updateLater() const override { return u"나중에"_s; }
    // The particle 를 joins the script name without a space, so the command to type ends at
    // install.sh. The command itself must stay untranslated.
    QString updateManualInstall() const override { return u"압축 파일을 다운로드했습니다. 압축을 풀고 sudo ./install.sh를 실행하세요."_s; }
    QString updateNotNow() const override { return u"지금 안 함"_s; }
    QString updateNow() const override { return u"업데이트"_s; }
    // Asks the user to tap 업데이트 again, which is the wording of updateNow(). Renaming that button
    // means changing this sentence too.
    QString updatePermission() const override { return u"QORV가 업데이트를 설치하도록 허용한 다음 업데이트를 다시 탭하세요."_s; }
    QString updateReady() const override { return u"설치 준비 완료"_s; }
    QString updateRequired() const override { return u"앱을 업데이트해야 합니다"_s; }
    // Announces that the connection stays off until the app is updated. The method only returns
    // the message; the state it describes has to be enforced by the caller's side.
    QString updateSecurity() const override { return u"이 업데이트는 보안 문제를 해결합니다. 앱을 업데이트할 때까지 연결이 꺼진 상태로 유지됩니다."_s; }
};

}  // namespace

// The returned pointer is the sole owner of a new object, so callers may replace one language by
// another simply by assigning over it. Texts already returned are separate QString values and
// don't refer back to the object.
std::unique_ptr<L10n> makeL10nKo() { return std::make_unique<L10nKo>(); }

}  // namespace qorv

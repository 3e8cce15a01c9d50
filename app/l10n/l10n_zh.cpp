// Chinese texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Chinese interface texts, in Simplified characters, behind the L10n interface.
// Constant texts come back as QString literals, and texts with a runtime value pass their parts to
// place(), after numbers have been converted to text. Nothing is stored in the class, so the
// caller picks a text by calling a method and may do so in any order. Code elsewhere never names
// the class and gets it from makeL10nZh(). Sentences use full-width punctuation, which also
// decides where spaces appear around inserted values.
class L10nZh final : public L10n {
public:
    // The code names the language only, without a script or region, although the texts are written
    // in Simplified characters. A Traditional Chinese version would therefore need a code of its
    // own.
    L10nZh() : L10n(u"zh"_s) {}

    // The space before the unit is part of the suffix, because the Chinese unit would otherwise
    // touch the digits. For 45, place() gets no prefix, the text from localeNumber(45) and the
    // unit.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" 毫秒"); }
    QString errorStatus(qint64 code) const override { return place(u"服务器返回了代码 ", plainNumber(code)); }
    // A full-width colon already brings its own visual gap, so no space follows it, and
    // supportIncident() does the same. Prefixes that end in a Chinese character, as in
    // errorStatus(), do add a space before the value.
    QString routeEstimateCountry(const QString& region) const override { return place(u"配置的出口区域：", region); }
    // Units stay in Latin letters, and the value must already be scaled to the unit of the chosen
    // method. A caller with 2048 KB that wants megabytes passes "2" to sizeMB(); nothing is
    // converted here.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"已知问题：", title); }
    QString supportNumber(qint64 id) const override { return place(u"工单 #", plainNumber(id)); }
    // The suffix starts with a space to part the number from the Chinese words after it. The name
    // in quotes is the text of supportMine() and must be kept identical to it, as it tells the
    // user where replies appear.
    QString supportSent(qint64 id) const override { return place(u"工单 #", plainNumber(id), u" 已发送。回复将显示在“我的工单”中。"); }
    QString updateAvailable(const QString& version) const override { return place(u"已有版本 ", version); }
    // The suffix is the full-width full stop, which needs no space before or after it. A Latin
    // full stop here could also be read as part of the version number.
    QString updateRequiredBody(const QString& version) const override { return place(u"请更新到版本 ", version, u"。"); }
    // Both values of the flag give the same line, so the parameter is left unnamed. It cannot be
    // dropped, as the method would then no longer override the one in the base.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // The separator is a full-width full stop without a space, unlike languages that need ". "
    // between sentences. With statusIdle() and connect(), place() gets "未连接" and "。", and "连接" is
    // added after its result.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u"。") + action; }

    QString accessAdded() const override { return u"已添加访问权限"_s; }
    QString accessAlready() const override { return u"此访问权限已添加"_s; }
    QString add() const override { return u"添加"_s; }
    // Offers two ways on, the system settings or pasting a link, since the permission may have
    // been refused for good. cameraUnavailable() gives only the link, because no setting is known
    // to help there.
    QString cameraDenied() const override { return u"无法访问相机。请在系统设置中允许访问，或粘贴链接。"_s; }
    QString cameraUnavailable() const override { return u"相机不可用。请粘贴你的访问链接。"_s; }
    QString cancel() const override { return u"取消"_s; }
    QString catAccess() const override { return u"访问权限或新设备"_s; }
    QString catCannotConnect() const override { return u"无法连接"_s; }
    QString catDomain() const override { return u"域名访问"_s; }
    QString catOther() const override { return u"其他问题"_s; }
    QString catService() const override { return u"工作服务打不开"_s; }
    QString catSlow() const override { return u"速度慢"_s; }
    QString clipboardEmpty() const override { return u"剪贴板中没有访问链接"_s; }
    QString connect() const override { return u"连接"_s; }
    QString connectSlow() const override { return u"连接时间比平时长…"_s; }
    QString deepLinkHint() const override { return u"打开来自邮件或机器人的 qorv://… 链接，应用会启动并自动添加访问权限。"_s; }
    QString delayNone() const override { return u"无响应"_s; }
    QString desktopOpen() const override { return u"打开 QORV"_s; }
    QString desktopQuit() const override { return u"退出 QORV"_s; }
    QString desktopResetAccess() const override { return u"重置访问权限"_s; }
    QString desktopSystem() const override { return u"跟随系统"_s; }
    QString desktopVersion() const override { return u"版本与更新"_s; }
    QString detailAddress() const override { return u"Cloudflare 看到的 IP"_s; }
    QString detailDelay() const override { return u"延迟"_s; }
    QString detailDuration() const override { return u"连接时长"_s; }
    QString detailPrivateNetworks() const override { return u"专用网络"_s; }
    QString detailRouting() const override { return u"路由"_s; }
    QString detailSettingsUpdated() const override { return u"设置更新时间"_s; }
    QString detailState() const override { return u"状态"_s; }
    QString detailTraffic() const override { return u"本次会话流量"_s; }
    QString detailVpnEntry() const override { return u"VPN 入口"_s; }
    QString detailsShow() const override { return u"详情"_s; }
    QString disconnect() const override { return u"断开连接"_s; }
    QString enterManually() const override { return u"手动输入"_s; }
    // The limit is written into the sentence as 30, so it has to be edited together with the real
    // timeout and the other translations.
    QString errorConnectTimeout() const override { return u"30 秒内未能连接。请检查网络后重试。"_s; }
    QString errorCore() const override { return u"无法建立连接。请重试或报告问题。"_s; }
    QString errorNetwork() const override { return u"无法连接到服务器。请检查网络后重试。"_s; }
    QString errorNotProfile() const override { return u"服务器未返回连接配置文件"_s; }
    QString errorRevoked() const override { return u"未找到访问权限或已被撤销"_s; }
    QString helpTitle() const override { return u"帮助"_s; }
    QString installedVersion() const override { return u"已安装版本"_s; }
    QString linkNoAccess() const override { return u"此链接不包含 QORV 访问权限"_s; }
    QString manualHint() const override { return u"https://…/sub/… 或令牌"_s; }
    // The word token in angle brackets is a visible placeholder and stays in Latin letters. It
    // must reach the screen as plain text, since Qt's rich text would take it for a tag and hide
    // it.
    QString manualInvalid() const override { return u"请输入访问链接 https://…/sub/<token> 或令牌本身"_s; }
    QString manualTitle() const override { return u"访问链接"_s; }
    QString networksTitle() const override { return u"我的网络"_s; }
    QString noAccess() const override { return u"还没有访问权限？"_s; }
    // The prefix ends in a space so that the Latin handle stands apart from the Chinese text,
    // while the full-width full stop after it needs none. Both texts that mention the bot ask
    // botHandle() for its name.
    QString noAccessBody() const override { return place(u"请向你所在组织的管理员索取二维码或链接。邀请码或支持问题请发送至 ", botHandle(), u"。"); }
    QString noAccessBot() const override { return place(u"打开 ", botHandle()); }
    QString noAccessSite() const override { return u"工作原理"_s; }
    QString onboardBody() const override { return u"你需要 QORV 访问二维码或链接。"_s; }
    QString onboardTitle() const override { return u"添加连接"_s; }
    QString pasteLink() const override { return u"粘贴链接"_s; }
    QString permissionDenied() const override { return u"请重新连接，并在系统对话框中允许 VPN 连接。"_s; }
    QString quickTileAdded() const override { return u"QORV 按钮已添加到快捷设置。"_s; }
    // The quoted button belongs to the system's quick settings panel, so its wording follows the
    // system and not a text of this class.
    QString quickTileManual() const override { return u"从屏幕顶部向下滑动，点按“编辑”，然后将 QORV 图块拖到面板中。"_s; }
    QString releaseNotes() const override { return u"新功能"_s; }
    QString removeAction() const override { return u"移除"_s; }
    QString removeBody() const override { return u"这会停止 QORV，并仅从此设备中移除此连接。"_s; }
    QString removeTitle() const override { return u"要移除连接吗？"_s; }
    QString replace() const override { return u"替换"_s; }
    QString replaceBody() const override { return u"这会停止当前连接，并在此设备上替换它。"_s; }
    QString replaceTitle() const override { return u"要替换连接吗？"_s; }
    QString retry() const override { return u"重试"_s; }
    QString routeEstimateAddress() const override { return u"域名或公网 IP"_s; }
    QString routeEstimateBlocked() const override { return u"被策略阻止"_s; }
    QString routeEstimateCheck() const override { return u"检查策略"_s; }
    QString routeEstimateDirect() const override { return u"从 VPN 服务器直连"_s; }
    QString routeEstimateHint() const override { return u"这是对经 VPN 的互联网流量的估算。实际出口可能不同。"_s; }
    QString routeEstimateInvalid() const override { return u"请输入有效的域名或公网 IP 地址。"_s; }
    QString routeEstimateManaged() const override { return u"受管出口"_s; }
    QString routeEstimateTitle() const override { return u"按策略的出口"_s; }
    // Reports that the policy check did not work and suggests a retry. The next text is for a
    // check that worked but named no definite exit, so the two are not interchangeable.
    QString routeEstimateUnavailable() const override { return u"策略检查不可用。请重试。"_s; }
    QString routeEstimateUnknown() const override { return u"策略未给出确定的出口。"_s; }
    QString routingAllowedOnly() const override { return u"仅限允许的目标"_s; }
    QString routingSeparateVpn() const override { return u"独立 VPN 路由"_s; }
    QString routingVpnDefault() const override { return u"默认走 VPN"_s; }
    QString scanAim() const override { return u"扫描 QORV 连接二维码"_s; }
    QString scanForeign() const override { return u"这不是 QORV 访问二维码"_s; }
    QString scannerTitle() const override { return u"访问二维码"_s; }
    QString settings() const override { return u"设置"_s; }
    QString settingsForget() const override { return u"移除连接"_s; }
    QString settingsLanguage() const override { return u"语言"_s; }
    QString settingsTheme() const override { return u"外观"_s; }
    QString speedDown() const override { return u"下载"_s; }
    QString speedTestApproximate() const override { return u"测试时间较短，结果仅供参考。"_s; }
    QString speedTestAverage() const override { return u"平均速度"_s; }
    QString speedTestConnect() const override { return u"连接后即可测速。"_s; }
    QString speedTestFailed() const override { return u"无法完成测试。请重试。"_s; }
    // About 25 seconds and at most 512 MB are promises to the user written as constant text.
    // Change them whenever the test's duration or data limit changes.
    QString speedTestInfo() const override { return u"测试至 QORV · 约 25 秒 · 最多 512 MB"_s; }
    // Megabits per second, to be paired with a value in bits. A rate of 5 MB/s has to be
    // multiplied by eight and shown as 40 here.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"正在测量…"_s; }
    QString speedTestStart() const override { return u"开始测试"_s; }
    QString speedTestStopped() const override { return u"测试已停止"_s; }
    QString speedTestTitle() const override { return u"测速"_s; }
    QString speedUp() const override { return u"上传"_s; }
    QString statusConnected() const override { return u"已连接"_s; }
    QString statusConnecting() const override { return u"正在连接…"_s; }
    QString statusDisconnecting() const override { return u"正在断开…"_s; }
    // Differs from statusIdle() by a single character, yet the meaning is not the same: this one
    // says there is no connection as an error, the other that the user is simply not connected.
    // Take care not to merge them as duplicates.
    QString statusError() const override { return u"无连接"_s; }
    QString statusIdle() const override { return u"未连接"_s; }
    QString statusReconnecting() const override { return u"正在恢复…"_s; }
    QString supportChoose() const override { return u"遇到了什么问题？"_s; }
    QString supportComment() const override { return u"描述问题（可选）"_s; }
    QString supportDiagnostics() const override { return u"包含连接诊断信息，不含浏览记录或流量内容。"_s; }
    QString supportDiscardReply() const override { return u"舍弃已保存的回复"_s; }
    QString supportDomain() const override { return u"域名或链接"_s; }
    QString supportDomainDiagnostics() const override { return u"分享 QORV 是否已连接"_s; }
    QString supportDomainInvalid() const override { return place(u"请输入有效的域名，例如 ", exampleDomain(), u"。"); }
    QString supportEmpty() const override { return u"暂无工单。"_s; }
    QString supportFailed() const override { return u"发送失败。请稍后重试。"_s; }
    QString supportLimit() const override { return u"一小时内提交的工单过多。请稍后重试。"_s; }
    // Tells the user to pull the list down to retry. tvRequestsLoadFailed() gives the same message
    // without that gesture, which a screen operated by remote control does not offer.
    QString supportLoadFailed() const override { return u"无法加载工单。下拉即可重试。"_s; }
    QString supportMine() const override { return u"我的工单"_s; }
    QString supportPending() const override { return u"等待发送"_s; }
    // The limit of five waiting requests is spelled out as a word, so searching the texts for the
    // digit will not find it when the limit changes.
    QString supportQueueFull() const override { return u"已有五个工单等待发送。请在它们发送后再试。"_s; }
    QString supportQueued() const override { return u"无网络连接。工单将在网络恢复后发送。"_s; }
    QString supportRate() const override { return u"这对你有帮助吗？"_s; }
    QString supportRateDown() const override { return u"不，没有帮助"_s; }
    QString supportRateUp() const override { return u"是的，有帮助"_s; }
    QString supportRated() const override { return u"感谢你的评价！"_s; }
    QString supportReplyHint() const override { return u"添加消息"_s; }
    QString supportReplySaved() const override { return u"已保存的回复"_s; }
    QString supportReport() const override { return u"报告问题"_s; }
    QString supportResumeReply() const override { return u"继续回复"_s; }
    QString supportSend() const override { return u"发送"_s; }
    QString supportSolved() const override { return u"已解决"_s; }
    QString supportStateAnswered() const override { return u"已回复"_s; }
    QString supportStateClosed() const override { return u"已关闭"_s; }
    QString supportStateOpen() const override { return u"处理中"_s; }
    QString supportTeam() const override { return u"支持团队"_s; }
    QString supportYou() const override { return u"你"_s; }
    QString targetProbeConnect() const override { return u"检查连接"_s; }
    QString targetProbeFailed() const override { return u"检查失败"_s; }
    QString targetProbeSuccess() const override { return u"检查成功"_s; }
    QString targetProbeTcp() const override { return u"测试 443 端口的 TCP"_s; }
    // For a check that could not start or finish, as opposed to targetProbeFailed(), which is a
    // result about the target. Only this text asks for another attempt.
    QString targetProbeUnavailable() const override { return u"无法执行检查。请重试。"_s; }
    QString themeDark() const override { return u"深色"_s; }
    QString themeLight() const override { return u"浅色"_s; }
    QString torch() const override { return u"手电筒"_s; }
    QString tvNetworkRequired() const override { return u"请连接 Wi-Fi 或以太网"_s; }
    QString tvPairingExpired() const override { return u"配对码已过期"_s; }
    QString tvPairingInstructions() const override { return u"请使用同一网络中的手机扫描。"_s; }
    QString tvRefreshCode() const override { return u"刷新配对码"_s; }
    QString tvRequestsLoadFailed() const override { return u"无法加载工单。"_s; }
    QString updateCheck() const override { return u"检查更新"_s; }
    QString updateCheckFailed() const override { return u"无法检查更新。请重试。"_s; }
    QString updateChecking() const override { return u"正在检查更新…"_s; }
    QString updateCurrent() const override { return u"已是最新版本"_s; }
    QString updateDownloading() const override { return u"正在下载更新…"_s; }
    QString updateFailed() const override { return u"无法安装更新。"_s; }
    QString updateLater() const override { return u"稍后"_s; }
    // The command has to stay exactly as typed in a shell. The Chinese full stop after it is
    // sentence punctuation and not part of the command.
    QString updateManualInstall() const override { return u"压缩包已下载。请解压并运行 sudo ./install.sh。"_s; }
    QString updateNotNow() const override { return u"暂不"_s; }
    QString updateNow() const override { return u"更新"_s; }
    // The quoted label repeats updateNow(). If that button is renamed, this instruction has to be
    // renamed with it, or it will point to a button that no longer exists.
    QString updatePermission() const override { return u"请允许 QORV 安装更新，然后再次点按“更新”。"_s; }
    QString updateReady() const override { return u"已准备好安装"_s; }
    QString updateRequired() const override { return u"应用需要更新"_s; }
    // Warns that the connection stays off until the update is applied, so it fits only an update
    // that really blocks connecting. updateAvailable() is the wording for an ordinary one.
    QString updateSecurity() const override { return u"此更新修复了一个安全问题。在应用更新之前，连接将保持关闭。"_s; }
};

}  // namespace

// The only way for other source files to create the Chinese texts, as the class itself is local to
// this one. The returned pointer owns a fresh object, and make_unique never yields null: a failed
// allocation throws instead.
std::unique_ptr<L10n> makeL10nZh() { return std::make_unique<L10nZh>(); }

}  // namespace qorv

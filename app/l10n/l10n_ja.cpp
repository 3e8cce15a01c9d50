// Japanese texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Japanese wording of the client's interface by overriding the text methods of L10n.
// Callers obtain the object from makeL10nJa() and work through the base interface, because the
// class sits in an unnamed namespace and can't be named elsewhere. Fixed texts are returned as
// QString literals, while texts with a variable part hand place() the words before the value, the
// value and the words after it. The class has no fields of its own, so its methods need no
// particular call order. Some texts quote another text or a limit and must be edited together with
// it.
class L10nJa final : public L10n {
public:
    // Hands the language code to the base class, which is the one piece of data this class passes
    // up. The _s suffix builds the QString on static literal data, so no characters are copied to
    // the heap.
    L10nJa() : L10n(u"ja"_s) {}

    // A delay is a quantity and goes through localeNumber(), whereas status codes and request
    // numbers below use plainNumber(). The empty braces mean that no text stands before the value.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // The spaces around the number belong to the two literals, so they must survive an edit. With
    // 503 as the number text, the pieces read "サーバーがコード 503 で応答しました".
    QString errorStatus(qint64 code) const override { return place(u"サーバーがコード ", plainNumber(code), u" で応答しました"); }
    QString routeEstimateCountry(const QString& region) const override { return place(u"設定上の出口地域：", region); }
    // The size methods only attach a unit: the value arrives as finished text and is neither
    // scaled nor rounded here. The caller must therefore pick the method that fits its number, so
    // "1.5" meant as megabytes has to go to sizeMB() to read "1.5 MB".
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // The rate is written with 秒 for "per second", unlike the plain size units. As with sizes, the
    // value must already be converted to the unit named in the method.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/秒"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/秒"); }
    QString supportIncident(const QString& title) const override { return place(u"既知の問題：", title); }
    QString supportNumber(qint64 id) const override { return place(u"お問い合わせ #", plainNumber(id)); }
    // The quoted 「お問い合わせ履歴」 is the same wording that supportMine() returns. If one of them changes
    // alone, this message sends the user to a heading that no longer exists under that name.
    QString supportSent(qint64 id) const override { return place(u"お問い合わせ #", plainNumber(id), u" を送信しました。返信は「お問い合わせ履歴」に表示されます。"); }
    QString updateAvailable(const QString& version) const override { return place(u"バージョン ", version, u" を利用できます"); }
    QString updateRequiredBody(const QString& version) const override { return place(u"バージョン ", version, u" にアップデートしてください。"); }
    // The flag is left unnamed because the Japanese line doesn't vary with it: true and false give
    // the same text. The parameter has to stay, or the signature would no longer match the base
    // method and override would fail to compile.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Two variable parts are needed but place() is given one value here, so the action is appended
    // afterwards. The ideographic full stop separates them without a space: "接続済み" and "切断" become
    // "接続済み。切断".
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u"。") + action; }

    QString accessAdded() const override { return u"アクセスを追加しました"_s; }
    QString accessAlready() const override { return u"このアクセスはすでに追加されています"_s; }
    QString add() const override { return u"追加"_s; }
    QString cameraDenied() const override { return u"カメラへのアクセスが許可されていません。システム設定で許可するか、リンクを貼り付けてください。"_s; }
    // Differs from cameraDenied() in the way out it offers. A refused permission can be granted in
    // the system settings, while an unusable camera leaves pasting the link as the suggestion.
    QString cameraUnavailable() const override { return u"カメラを使用できません。アクセスリンクを貼り付けてください。"_s; }
    QString cancel() const override { return u"キャンセル"_s; }
    QString catAccess() const override { return u"アクセスまたは新しいデバイス"_s; }
    QString catCannotConnect() const override { return u"接続できない"_s; }
    QString catDomain() const override { return u"ドメインへのアクセス"_s; }
    QString catOther() const override { return u"その他"_s; }
    QString catService() const override { return u"業務用サービスが開かない"_s; }
    QString catSlow() const override { return u"速度が遅い"_s; }
    QString clipboardEmpty() const override { return u"クリップボードにアクセスリンクがありません"_s; }
    QString connect() const override { return u"接続"_s; }
    QString connectSlow() const override { return u"接続に通常より時間がかかっています…"_s; }
    QString deepLinkHint() const override { return u"メールやボットから届いた qorv://… リンクを開くと、アプリが起動してアクセスが自動で追加されます。"_s; }
    QString delayNone() const override { return u"応答なし"_s; }
    QString desktopOpen() const override { return u"QORV を開く"_s; }
    QString desktopQuit() const override { return u"QORV を終了"_s; }
    QString desktopResetAccess() const override { return u"アクセスをリセット"_s; }
    QString desktopSystem() const override { return u"システム"_s; }
    QString desktopVersion() const override { return u"バージョンとアップデート"_s; }
    // The label says whose view of the address is shown, namely Cloudflare's. It holds only as
    // long as the displayed value comes from there.
    QString detailAddress() const override { return u"Cloudflare から見た IP"_s; }
    QString detailDelay() const override { return u"遅延"_s; }
    QString detailDuration() const override { return u"接続時間"_s; }
    QString detailPrivateNetworks() const override { return u"プライベートネットワーク"_s; }
    QString detailRouting() const override { return u"ルーティング"_s; }
    QString detailSettingsUpdated() const override { return u"設定の更新日時"_s; }
    QString detailState() const override { return u"状態"_s; }
    QString detailTraffic() const override { return u"セッションの通信量"_s; }
    QString detailVpnEntry() const override { return u"VPN の入口"_s; }
    QString detailsShow() const override { return u"詳細"_s; }
    QString disconnect() const override { return u"切断"_s; }
    QString enterManually() const override { return u"手動で入力"_s; }
    // The 30 seconds are part of the literal and aren't read from a timer. A changed connection
    // timeout needs this text changed as well.
    QString errorConnectTimeout() const override { return u"30 秒以内に接続できませんでした。インターネット接続を確認して、もう一度お試しください。"_s; }
    QString errorCore() const override { return u"接続を開始できませんでした。もう一度お試しいただくか、問題を報告してください。"_s; }
    QString errorNetwork() const override { return u"サーバーに接続できません。インターネットを確認して、もう一度お試しください。"_s; }
    QString errorNotProfile() const override { return u"サーバーから接続プロファイルが返されませんでした"_s; }
    QString errorRevoked() const override { return u"アクセスが見つからないか、取り消されています"_s; }
    QString helpTitle() const override { return u"ヘルプ"_s; }
    QString installedVersion() const override { return u"インストール済みのバージョン"_s; }
    QString linkNoAccess() const override { return u"このリンクには QORV のアクセスが含まれていません"_s; }
    QString manualHint() const override { return u"https://…/sub/… またはトークン"_s; }
    // The angle brackets around the token placeholder are literal characters. The text must be
    // shown as plain text, since an HTML parser would take the placeholder for a tag.
    QString manualInvalid() const override { return u"アクセスリンク https://…/sub/<token> またはトークンを入力してください"_s; }
    QString manualTitle() const override { return u"アクセスリンク"_s; }
    QString networksTitle() const override { return u"マイネットワーク"_s; }
    QString noAccess() const override { return u"まだアクセスがありませんか？"_s; }
    // The contact comes from botHandle() at the time of the call, so the handle isn't repeated in
    // the translation. The literal spaces on both sides set it apart from the Japanese text.
    QString noAccessBody() const override { return place(u"組織の管理者に QR コードまたはリンクを依頼してください。招待コードやサポートへのご質問は ", botHandle(), u" までお送りください。"); }
    QString noAccessBot() const override { return place({}, botHandle(), u" を開く"); }
    QString noAccessSite() const override { return u"仕組み"_s; }
    QString onboardBody() const override { return u"QORV のアクセス用 QR コードまたはリンクが必要です。"_s; }
    QString onboardTitle() const override { return u"接続を追加"_s; }
    QString pasteLink() const override { return u"リンクを貼り付け"_s; }
    QString permissionDenied() const override { return u"もう一度接続し、システムのダイアログで VPN 接続を許可してください。"_s; }
    QString quickTileAdded() const override { return u"QORV ボタンをクイック設定に追加しました。"_s; }
    QString quickTileManual() const override { return u"画面上部から下にスワイプし、「編集」をタップして QORV のタイルをパネルにドラッグしてください。"_s; }
    QString releaseNotes() const override { return u"新機能"_s; }
    QString removeAction() const override { return u"削除"_s; }
    // Spells out two consequences before the user confirms: QORV stops, and the connection
    // disappears from this device only. The wording must not suggest that the access itself is
    // revoked.
    QString removeBody() const override { return u"QORV が停止し、この接続はこのデバイスからのみ削除されます。"_s; }
    QString removeTitle() const override { return u"接続を削除しますか？"_s; }
    QString replace() const override { return u"置き換え"_s; }
    QString replaceBody() const override { return u"現在の接続が停止し、このデバイス上で置き換えられます。"_s; }
    QString replaceTitle() const override { return u"接続を置き換えますか？"_s; }
    QString retry() const override { return u"再試行"_s; }
    QString routeEstimateAddress() const override { return u"ドメインまたはパブリック IP"_s; }
    QString routeEstimateBlocked() const override { return u"ポリシーによりブロック"_s; }
    QString routeEstimateCheck() const override { return u"ポリシーを確認"_s; }
    QString routeEstimateDirect() const override { return u"VPN サーバーから直接"_s; }
    QString routeEstimateHint() const override { return u"VPN 経由のインターネット通信の推定です。実際の出口は異なる場合があります。"_s; }
    QString routeEstimateInvalid() const override { return u"有効なドメインまたはパブリック IP アドレスを入力してください。"_s; }
    QString routeEstimateManaged() const override { return u"管理された出口"_s; }
    QString routeEstimateTitle() const override { return u"ポリシー上の出口"_s; }
    // Means that the policy check couldn't be carried out, so trying again makes sense.
    // routeEstimateUnknown() covers the other case, where the policy doesn't settle the exit, and
    // therefore offers no retry.
    QString routeEstimateUnavailable() const override { return u"ポリシーを確認できません。もう一度お試しください。"_s; }
    QString routeEstimateUnknown() const override { return u"ポリシーでは出口が確定していません。"_s; }
    QString routingAllowedOnly() const override { return u"許可された宛先のみ"_s; }
    QString routingSeparateVpn() const override { return u"個別の VPN ルート"_s; }
    QString routingVpnDefault() const override { return u"デフォルトで VPN"_s; }
    QString scanAim() const override { return u"QORV の接続用 QR コードをスキャンしてください"_s; }
    QString scanForeign() const override { return u"これは QORV のアクセス用 QR コードではありません"_s; }
    QString scannerTitle() const override { return u"アクセス用 QR コード"_s; }
    QString settings() const override { return u"設定"_s; }
    QString settingsForget() const override { return u"接続を削除"_s; }
    QString settingsLanguage() const override { return u"言語"_s; }
    QString settingsTheme() const override { return u"外観"_s; }
    QString speedDown() const override { return u"ダウンロード"_s; }
    QString speedTestApproximate() const override { return u"短時間のテストのため、結果はおおよその値です。"_s; }
    QString speedTestAverage() const override { return u"平均速度"_s; }
    QString speedTestConnect() const override { return u"速度を測定するには接続してください。"_s; }
    QString speedTestFailed() const override { return u"テストを完了できませんでした。もう一度お試しください。"_s; }
    // Both the duration of about 25 seconds and the 512 MB ceiling are fixed words in this
    // literal. They tell the user the cost in advance, so they must match the limits of the test
    // itself.
    QString speedTestInfo() const override { return u"QORV までのテスト · 約 25 秒 · 最大 512 MB"_s; }
    // This unit counts bits, while speedKB() and speedMB() count bytes. A line of 100 Mbps
    // corresponds to 12.5 MB/秒, so a value can't be moved between these labels without dividing by
    // eight.
    QString speedTestMbps() const override { return u"Mbps"_s; }
    QString speedTestRunning() const override { return u"測定中…"_s; }
    QString speedTestStart() const override { return u"テストを開始"_s; }
    QString speedTestStopped() const override { return u"テストを停止しました"_s; }
    QString speedTestTitle() const override { return u"速度テスト"_s; }
    QString speedUp() const override { return u"アップロード"_s; }
    QString statusConnected() const override { return u"接続済み"_s; }
    QString statusConnecting() const override { return u"接続中…"_s; }
    // The trailing ellipsis marks a state that is still in progress, as in the connecting and
    // reconnecting texts. The settled states, connected and not connected, go without it.
    QString statusDisconnecting() const override { return u"切断中…"_s; }
    QString statusError() const override { return u"接続できません"_s; }
    QString statusIdle() const override { return u"未接続"_s; }
    QString statusReconnecting() const override { return u"復旧中…"_s; }
    QString supportChoose() const override { return u"どのような問題ですか？"_s; }
    QString supportComment() const override { return u"問題の内容を入力してください（任意）"_s; }
    // This is a promise about the data sent: connection diagnostics are included, browsing history
    // and traffic contents are not. Whoever extends the report must check that the sentence still
    // holds.
    QString supportDiagnostics() const override { return u"接続の診断情報が含まれます。閲覧履歴や通信内容は含まれません。"_s; }
    QString supportDiscardReply() const override { return u"保存した返信を破棄"_s; }
    QString supportDomain() const override { return u"ドメインまたはリンク"_s; }
    QString supportDomainDiagnostics() const override { return u"QORV の接続状態を共有する"_s; }
    // The full-width bracket opened in the first literal is closed in the last one, with
    // exampleDomain() between them. Both ends have to be edited as a pair.
    QString supportDomainInvalid() const override { return place(u"有効なドメインを入力してください（例：", exampleDomain(), u"）。"); }
    QString supportEmpty() const override { return u"お問い合わせはまだありません。"_s; }
    QString supportFailed() const override { return u"送信できませんでした。しばらくしてからもう一度お試しください。"_s; }
    QString supportLimit() const override { return u"1 時間あたりのお問い合わせが多すぎます。しばらくしてからもう一度お試しください。"_s; }
    QString supportLoadFailed() const override { return u"お問い合わせを読み込めませんでした。下に引いて再試行してください。"_s; }
    QString supportMine() const override { return u"お問い合わせ履歴"_s; }
    QString supportPending() const override { return u"送信待ち"_s; }
    // The number five is written into the text and isn't passed in. It has to equal the capacity
    // of the queue that triggers this message.
    QString supportQueueFull() const override { return u"5 件のお問い合わせが送信待ちです。送信が完了してからもう一度お試しください。"_s; }
    QString supportQueued() const override { return u"接続がありません。インターネットに再接続されるとお問い合わせが送信されます。"_s; }
    QString supportRate() const override { return u"お役に立ちましたか？"_s; }
    QString supportRateDown() const override { return u"いいえ、役に立ちませんでした"_s; }
    QString supportRateUp() const override { return u"はい、役に立ちました"_s; }
    QString supportRated() const override { return u"評価いただきありがとうございます！"_s; }
    QString supportReplyHint() const override { return u"メッセージを追加"_s; }
    QString supportReplySaved() const override { return u"保存した返信"_s; }
    QString supportReport() const override { return u"問題を報告"_s; }
    QString supportResumeReply() const override { return u"返信を続ける"_s; }
    QString supportSend() const override { return u"送信"_s; }
    QString supportSolved() const override { return u"解決済み"_s; }
    QString supportStateAnswered() const override { return u"回答済み"_s; }
    QString supportStateClosed() const override { return u"終了"_s; }
    QString supportStateOpen() const override { return u"対応中"_s; }
    QString supportTeam() const override { return u"サポート"_s; }
    QString supportYou() const override { return u"あなた"_s; }
    QString targetProbeConnect() const override { return u"接続を確認"_s; }
    QString targetProbeFailed() const override { return u"確認に失敗しました"_s; }
    QString targetProbeSuccess() const override { return u"確認に成功しました"_s; }
    QString targetProbeTcp() const override { return u"ポート 443 の TCP をテスト"_s; }
    QString targetProbeUnavailable() const override { return u"確認を実行できませんでした。もう一度お試しください。"_s; }
    QString themeDark() const override { return u"ダーク"_s; }
    QString themeLight() const override { return u"ライト"_s; }
    QString torch() const override { return u"懐中電灯"_s; }
    QString tvNetworkRequired() const override { return u"Wi-Fi またはイーサネットに接続してください"_s; }
    QString tvPairingExpired() const override { return u"ペアリングコードの有効期限が切れました"_s; }
    QString tvPairingInstructions() const override { return u"同じネットワーク上のスマートフォンでスキャンしてください。"_s; }
    QString tvRefreshCode() const override { return u"コードを更新"_s; }
    // Unlike supportLoadFailed(), this text leaves out the advice to pull down, a touch gesture
    // that a TV remote can't perform.
    QString tvRequestsLoadFailed() const override { return u"お問い合わせを読み込めませんでした。"_s; }
    QString updateCheck() const override { return u"アップデートを確認"_s; }
    QString updateCheckFailed() const override { return u"アップデートを確認できませんでした。もう一度お試しください。"_s; }
    QString updateChecking() const override { return u"アップデートを確認中…"_s; }
    QString updateCurrent() const override { return u"最新バージョン"_s; }
    QString updateDownloading() const override { return u"アップデートをダウンロード中…"_s; }
    QString updateFailed() const override { return u"アップデートをインストールできませんでした。"_s; }
    QString updateLater() const override { return u"後で"_s; }
    // The command is meant to be typed exactly as shown, so sudo ./install.sh stays untranslated
    // and must agree with the script name in the archive.
    QString updateManualInstall() const override { return u"アーカイブをダウンロードしました。展開して sudo ./install.sh を実行してください。"_s; }
    QString updateNotNow() const override { return u"今はしない"_s; }
    QString updateNow() const override { return u"アップデート"_s; }
    // Quotes the button label returned by updateNow(), 「アップデート」, and the two must stay identical
    // for the instruction to make sense.
    QString updatePermission() const override { return u"QORV にアップデートのインストールを許可してから、もう一度「アップデート」をタップしてください。"_s; }
    QString updateReady() const override { return u"インストールの準備ができました"_s; }
    QString updateRequired() const override { return u"アプリのアップデートが必要です"_s; }
    // Explains why the connection stays off, but this is wording only: nothing in this class
    // blocks a connection.
    QString updateSecurity() const override { return u"このアップデートでセキュリティ上の問題が修正されます。アプリをアップデートするまで接続はオフのままです。"_s; }
};

}  // namespace

// Creates a new object on each call and passes ownership to the caller. The pointer converts to
// the base type, so destruction goes through L10n and relies on its destructor being virtual.
std::unique_ptr<L10n> makeL10nJa() { return std::make_unique<L10nJa>(); }

}  // namespace qorv

// A store that could not give the stored link at start (a locked keyring, a Secret Service not
// yet running) is asked again once the keychain may answer, so the user who has a link does not
// stay on the first-run page until the next start.
#include "app/connection/controller/home_controller.h"
#include "app/connection/records/storage_keys.h"
#include "base/log.h"

namespace qorv {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kRereadLimit = 3s;
// Coming to the front asks at most this often.
constexpr std::int64_t kRereadSpacingMs = 5'000;

}  // namespace

void HomeController::_retryStoredLink(bool now) {
    if (!mounted_ || !loaded || !linkUnread_ || subscription || linkRereading_) return;
    const std::int64_t at = _monotonicMs();
    if (!now && lastLinkRereadMs_ && at - *lastLinkRereadMs_ < kRereadSpacingMs) return;
    lastLinkRereadMs_ = at;
    spawn(_readStoredLinkAgain(), "stored link again");
}

Task<> HomeController::_readStoredLinkAgain() {
    auto alive = lifetime_.token();
    linkRereading_ = true;
    std::optional<QString> link;
    bool answered = false;
    try {
        auto read = withTimeout(secureStore.read(QString::fromLatin1(secure_keys::kSubscription)), kRereadLimit, _clock);
        link = co_await read;
        answered = true;
    } catch (...) {
    }
    if (!alive) co_return;
    linkRereading_ = false;
    if (!answered) co_return;
    linkUnread_ = false;
    // None stored after all, or the user added a link meanwhile.
    if (!link || subscription) co_return;
    auto readProfile = _readStoredProfile(link);
    const StoredProfile stored = co_await readProfile;
    if (!alive || subscription) co_return;
    QORV_INFO() << "the store answers now: the stored link is back";
    _applyStored(std::move(link), stored);
    _repaint();
    _followStoredLink();
}

}  // namespace qorv

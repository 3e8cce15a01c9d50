/*
 * Lets a test decide what the controller's collaborators answer, and when. Dialogs, quitting and
 * the profile functions note the call and then take the oldest hold from the queue for that kind
 * of call. With a hold the answer waits for the test's completer; without one it comes from the
 * fake's public fields. Link listeners, the clipboard and the support flush have no holds. Values
 * needed after a wait are copied beforehand, so a waiting call does not depend on its fake.
 */
#include "support/controller_fakes/controller_fakes.h"

namespace qorv::test {

namespace {

// Takes the oldest hold, keeping only its future: a test that drops the completer fails the call.
template <typename T>
std::optional<SharedFuture<T>> takeHold(std::deque<std::shared_ptr<Completer<T>>> &holds) {
    if (holds.empty()) return std::nullopt;
    // The future has to be taken first, since pop_front drops the queue's reference to the
    // completer.
    auto future = holds.front()->future();
    holds.pop_front();
    return future;
}

// Queue and test share the completer, so until a call takes the hold, dropping the test's pointer
// fails nothing. Several holds are used up in the order they were made.
template <typename T>
std::shared_ptr<Completer<T>> addHold(std::deque<std::shared_ptr<Completer<T>>> &holds) {
    auto hold = std::make_shared<Completer<T>>();
    holds.push_back(hold);
    return hold;
}

// Both parameters are copies, so changing the scripted answer during a wait has no effect. With a
// hold, `value` is ignored and the completer's result is returned.
template <typename T>
Task<T> answer(std::optional<SharedFuture<T>> held, T value) {
    if (held) {
        T result = co_await *held;
        co_return result;
    }
    co_return value;
}

// The failure comes after the wait, so completing a hold still ends in the scripted error.
Task<> awaitHeld(std::optional<SharedFuture<>> held, std::exception_ptr failure) {
    if (held) co_await *held;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// Not a coroutine itself: the count, the hold and the failure are settled during the call, before
// the returned task is awaited.
Task<> FakeBridge::quitApp() {
    ++quitCalls;
    return awaitHeld(takeHold(holds_), quitFailure);
}

std::shared_ptr<Completer<>> FakeBridge::holdQuit() { return addHold(holds_); }

// Joins two registrations under one handle, so cancelling it ends both. Without onError, b is an
// empty handle.
ListenHandle FakeLinks::listen(std::function<void(QUrl)> onLink, std::function<void()> onError) {
    auto a = std::make_shared<ListenHandle>(links_.add(std::move(onLink)));
    auto b = std::make_shared<ListenHandle>(onError ? errors_.add(std::move(onError)) : ListenHandle());
    return ListenHandle([a, b] {
        a->cancel();
        b->cancel();
    });
}

// As in the other dialogs here, the count goes up and the answer is fixed at the call, even if the
// result is awaited later.
Task<bool> AutoDialogs::confirmReplace() {
    ++replaceCalls;
    return answer(takeHold(replaceHolds_), replaceAnswer);
}
Task<bool> AutoDialogs::confirmRemove() {
    ++removeCalls;
    return answer(takeHold(removeHolds_), removeAnswer);
}
Task<std::optional<QString>> AutoDialogs::enterManually() {
    ++manualCalls;
    return answer(takeHold(manualHolds_), manualAnswer);
}
Task<std::optional<QString>> AutoDialogs::scan() {
    ++scanCalls;
    return answer(takeHold(scanHolds_), scanAnswer);
}
Task<std::optional<QString>> AutoDialogs::openSettings() {
    ++settingsCalls;
    return answer(takeHold(settingsHolds_), settingsAnswer);
}
std::shared_ptr<Completer<bool>> AutoDialogs::holdReplace() { return addHold(replaceHolds_); }
std::shared_ptr<Completer<bool>> AutoDialogs::holdRemove() { return addHold(removeHolds_); }
std::shared_ptr<Completer<std::optional<QString>>> AutoDialogs::holdManual() { return addHold(manualHolds_); }
std::shared_ptr<Completer<std::optional<QString>>> AutoDialogs::holdScan() { return addHold(scanHolds_); }
std::shared_ptr<Completer<std::optional<QString>>> AutoDialogs::holdSettings() { return addHold(settingsHolds_); }

Task<std::optional<QString>> FakeClipboard::readText() {
    ++reads;
    co_return std::optional<QString>(text);
}

Task<> FakeSupport::flush(QString accessLink) {
    flushed.push_back(accessLink);
    co_return;
}

// The tag is inserted as it stands, so it must need no JSON escaping: "de" gives
// {"outbounds":[{"type":"direct","tag":"de"}]}.
QString FakeProfiles::validBody(const QString &tag) {
    return QStringLiteral(R"({"outbounds":[{"type":"direct","tag":")") + tag + QStringLiteral(R"("}]})");
}

std::shared_ptr<Completer<ProfileResponse>> FakeProfiles::holdFetch() { return addHold(fetchHolds_); }
std::shared_ptr<Completer<>> FakeProfiles::holdConfirm() { return addHold(confirmHolds_); }
std::shared_ptr<Completer<std::optional<ExitInfo>>> FakeProfiles::holdExit() { return addHold(exitHolds_); }

// Static, with the fake passed as a shared_ptr, so the coroutine owns a reference until it gives
// it up.
Task<ProfileResponse> FakeProfiles::doFetch(std::shared_ptr<FakeProfiles> self, QUrl url) {
    self->fetchUrls.push_back(url);
    auto held = takeHold(self->fetchHolds_);
    std::exception_ptr failure;
    // A hold comes before any failure, and a held call leaves the once-failures queued for later
    // calls.
    if (!held) {
        if (!self->fetchFailuresOnce_.empty()) {
            failure = self->fetchFailuresOnce_.front();
            self->fetchFailuresOnce_.pop_front();
        } else {
            failure = self->fetchFailure;
        }
    }
    // Copied now because the fake may be gone after the reset.
    const ProfileResponse standing{self->body, self->interval};
    self.reset();  // a held call must not keep the fake alive
    if (held) {
        ProfileResponse response = co_await *held;
        co_return response;
    }
    if (failure) std::rethrow_exception(failure);
    co_return standing;
}

// Unlike a download, a held confirmation still throws confirmFailure after its completer is done.
Task<> FakeProfiles::doConfirm(std::shared_ptr<FakeProfiles> self, QUrl, QString raw) {
    self->confirmedRaw.push_back(raw);
    auto held = takeHold(self->confirmHolds_);
    const std::exception_ptr failure = self->confirmFailure;
    self.reset();
    if (held) co_await *held;
    if (failure) std::rethrow_exception(failure);
}

// No failure can be scripted here; a test gets one by dropping a held completer.
Task<std::optional<ExitInfo>> FakeProfiles::doExit(std::shared_ptr<FakeProfiles> self) {
    ++self->exitCalls;
    auto held = takeHold(self->exitHolds_);
    const std::optional<ExitInfo> standing = self->exitInfo;
    self.reset();
    if (held) {
        std::optional<ExitInfo> result = co_await *held;
        co_return result;
    }
    co_return standing;
}

// The weak pointer keeps the returned function from owning the fake. It needs a fake held by a
// shared_ptr; otherwise lock() fails and each call throws the network error.
FetchProfileFn FakeProfiles::fetchFn() {
    std::weak_ptr<FakeProfiles> weak = weak_from_this();
    return [weak](QUrl url) -> Task<ProfileResponse> {
        auto self = weak.lock();
        if (!self) throw SubscriptionError(SubscriptionProblem::network);
        return doFetch(std::move(self), std::move(url));
    };
}

ConfirmProfileFn FakeProfiles::confirmFn() {
    std::weak_ptr<FakeProfiles> weak = weak_from_this();
    return [weak](QUrl url, QString raw) -> Task<> {
        auto self = weak.lock();
        if (!self) throw SubscriptionError(SubscriptionProblem::network);
        return doConfirm(std::move(self), std::move(url), std::move(raw));
    };
}

FetchExitInfoFn FakeProfiles::exitFn() {
    std::weak_ptr<FakeProfiles> weak = weak_from_this();
    return [weak]() -> Task<std::optional<ExitInfo>> {
        auto self = weak.lock();
        // A vanished fake gives a plain runtime_error here, not the SubscriptionError of the other
        // two.
        if (!self) throw std::runtime_error("no exit lookup");
        return doExit(std::move(self));
    };
}

}  // namespace qorv::test

// Access-link changes: the identity queue, import and replace, paste, manual entry and scanner,
// forget with the support stores, revocation.
#include <stdexcept>
#include <string>
#include <vector>

#include "app/connection/records/storage_keys.h"
#include "app/connection/service/connection_report.h"
#include "controller_sessions/session_fixture.h"

namespace qorv::test {
namespace {

// Drives link changes through the controller's identity queue and checks both what the page shows
// and what the store holds. Ordering tests hold a gate, a dialog or a core call, look at the
// half-done state, then release it and look at the end. recordStep logs into a vector owned by the
// test, which must outlive the task; a failing step leaves a start without an end. LockedSupport
// queues its flushes and deletions on one chain, so a forget can be raced against a flush that has
// read but not yet written.
Task<> recordStep(std::vector<std::string> *order, std::string name, SharedFuture<> gate, bool fail) {
    order->push_back(name + " start");
    if (gate.valid()) co_await gate;
    if (fail) throw std::runtime_error("step failed");
    order->push_back(name + " end");
}

// Support stores as the support layer keeps them: every operation of a link runs under one lock;
// a flush reads the queue and writes it back. retire() refuses later writes at once and deletes
// both keys under the lock.
class LockedSupport final : public SupportFlush {
public:
    LockedSupport(ClientSecureStorage storage, AccessLinkSettings settings)
        : storage_(std::move(storage)), settings_(std::move(settings)) {}

    // The next flush waits for it between its read and its write.
    std::shared_ptr<Completer<>> gate;
    // Counts flushes that reached their write after retire(). A value of 1 proves that the race
    // took place, which the missing keys alone would not.
    int refusedWrites = 0;
    int retires = 0;

    Task<> flush(QString link) override {
        // The link is captured by copy because the step may start long after this call has
        // returned, once earlier steps on the chain are done.
        return chain_.run([this, link] { return flushStep(link); });
    }
    Task<> retire(QString link) override {
        // Set before the deletion is queued, not inside it: a flush that already occupies the
        // chain sees the flag when it resumes, and a flush queued behind the deletion cannot bring
        // the key back.
        retired_ = true;
        ++retires;
        return chain_.run([this, link] { return deleteStep(link); });
    }
    void drop(QString) override {}

private:
    Task<> flushStep(QString link) {
        const QString key = supportQueueStorageKey(link, settings_);
        auto read = storage_.read(key);
        const std::optional<QString> stored = co_await read;
        // The wait sits after the read, so the flush holds a value that may be outdated by the
        // time it goes on. Without a gate it continues directly.
        if (gate) {
            auto wait = gate->future();
            co_await wait;
        }
        // Tested after the wait, since a retire() during the wait is the case to catch; a test
        // before it would miss that.
        if (retired_) {
            ++refusedWrites;
            co_return;
        }
        // An absent queue stays absent: a flush with nothing stored must not create the key.
        if (stored) {
            auto write = storage_.write(key, *stored);
            co_await write;
        }
    }
    Task<> deleteStep(QString link) {
        // Runs as one step on the chain, one key after the other. If the first removal throws, the
        // second is not tried and the error reaches the caller of retire().
        auto a = storage_.remove(supportQueueStorageKey(link, settings_));
        co_await a;
        auto b = storage_.remove(supportReplyStorageKey(link, settings_));
        co_await b;
    }

    ClientSecureStorage storage_;
    AccessLinkSettings settings_;
    SerialChain chain_;
    // Never reset and not tied to a link: after one retire() this object refuses the write of
    // every later flush. A test that goes on with another link needs a new object.
    bool retired_ = false;
};

class Identity : public SessionFixture {
protected:
    std::size_t fetches() const { return h.profiles->fetchUrls.size(); }
    // Uses the link settings of the harness, the same ones the test hands to LockedSupport, so
    // both name the same store entries.
    QString queueKey(const QString &l) const { return supportQueueStorageKey(l, h.deps.linkSettings); }
    QString journalKey(const QString &l) const { return supportReplyStorageKey(l, h.deps.linkSettings); }
};

// ---- the queue

TEST_F(Identity, StepsRunInOrderOneAtATimeAndAFailureDoesNotBlockTheNext) {
    // Three steps are queued at once: a waits at the gate, b throws, c succeeds. Only "a start"
    // may be logged until the gate opens.
    h.storeLink();
    h.start();
    // A baseline, so that the refused connect below is measured by the difference and not by calls
    // made during the start.
    const int asked = h.core->callCount("refreshProfileState");
    std::vector<std::string> order;
    auto gate = std::make_shared<Completer<>>();
    const SharedFuture<> open = gate->future();
    auto a = begin(p()._mutateIdentity([&order, open] { return recordStep(&order, "a", open, false); }, true));
    auto b = begin(p()._mutateIdentity([&order] { return recordStep(&order, "b", {}, true); }, true));
    auto c = begin(p()._mutateIdentity([&order] { return recordStep(&order, "c", {}, false); }, false));
    h.settle();
    EXPECT_EQ(order, (std::vector<std::string>{"a start"}));
    EXPECT_TRUE(p().identityBusy());

    // Connecting is refused while a blocking step runs.
    h.home().toggle();
    h.settle();
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_EQ(h.core->callCount("refreshProfileState"), asked);

    gate->complete();
    // The following steps ran at once, without an event-loop turn in between.
    EXPECT_EQ(order, (std::vector<std::string>{"a start", "a end", "b start", "c start", "c end"}));
    // Checked before settle(): the busy flag must fall together with the last step, not a turn
    // later.
    EXPECT_FALSE(p().identityBusy());
    h.settle();
    ASSERT_TRUE(a.isReady() && b.isReady() && c.isReady());
    EXPECT_FALSE(a.hasError());
    // The exception belongs to the caller of b alone; a and c end without an error although they
    // share the queue.
    EXPECT_TRUE(b.hasError());
    EXPECT_FALSE(c.hasError());
}

// ---- import

TEST_F(Identity, AnImportWaitsForTheInitialLoad) {
    h.storeLink(link(0));
    // Keeps the initial load open after the link has been stored, so the import arrives while the
    // page does not yet know whether there is a link to replace.
    h.store->hangOn(kCacheKey, StoreOps::read, 1);
    h.start();
    ASSERT_FALSE(p().loaded());
    auto importing = begin(p()._import(link(1)));
    h.settle();
    // Neither the dialog nor the download may come early: asking before the load is complete could
    // miss that link(0) is about to be replaced.
    EXPECT_EQ(h.dialogs->replaceCalls, 0);
    EXPECT_EQ(fetches(), 0u);
    h.advance(2s);  // the cache read times out; the load completes
    ASSERT_TRUE(importing.isReady());
    EXPECT_EQ(h.dialogs->replaceCalls, 1);
    EXPECT_EQ(p().subscription(), link(1));
    EXPECT_EQ(h.store->value(kLinkKey), link(1));
}

TEST_F(Identity, LinksThatAreRefusedOrAlreadyStoredChangeNothing) {
    h.storeLink(link(0));
    h.start();
    auto refused = begin(p()._import(QStringLiteral("https://elsewhere.example/api/v1/sub/tokenAbCdEfGhIjKlMnOp")));
    // The same link with a query added counts as the stored one, so this gives the "already"
    // message instead of a replace dialog.
    auto again = begin(p()._import(link(0) + QStringLiteral("?b=2&a=1")));
    h.settle();
    ASSERT_EQ(h.dialogs->toasts.size(), 2u);
    EXPECT_EQ(h.dialogs->toasts[0], msg(MessageKey::manualInvalid));
    EXPECT_EQ(h.dialogs->toasts[1], msg(MessageKey::accessAlready));
    EXPECT_EQ(fetches(), 0u);
    EXPECT_EQ(h.dialogs->replaceCalls, 0);
    // A refused import must not advance the epoch, or it could overtake another import that is
    // still downloading.
    EXPECT_EQ(p().importEpoch(), 0);
}

// Text that yields no link identity still counts as a stored link: the user is asked before it is
// overwritten.
TEST_F(Identity, AStoredLinkWithoutIdentityIsReplaced) {
    h.storeLink(QStringLiteral("not a link at all"));
    h.start();
    auto importing = begin(p()._import(link(1)));
    h.settle();
    EXPECT_EQ(h.dialogs->replaceCalls, 1);
    EXPECT_EQ(p().subscription(), link(1));
}

TEST_F(Identity, CancellingTheReplaceDialogKeepsTheLink) {
    h.storeLink(link(0));
    h.start();
    h.dialogs->replaceAnswer = false;
    auto importing = begin(p()._import(link(1)));
    h.settle();
    EXPECT_FALSE(p().panelOpen());
    // The question comes before the download, so a cancelled replace costs no fetch.
    EXPECT_EQ(fetches(), 0u);
    EXPECT_EQ(p().subscription(), link(0));
}

TEST_F(Identity, OfTwoQuickImportsOnlyTheLaterOneApplies) {
    h.start();
    auto first = h.profiles->holdFetch();
    // Holds are taken in order, so this one belongs to link(2).
    auto second = h.profiles->holdFetch();
    auto a = begin(p()._import(link(1)));
    auto b = begin(p()._import(link(2)));
    h.settle();
    ASSERT_EQ(fetches(), 2u);
    // Completed in reverse order: the later import is already stored when the earlier download
    // arrives, and the earlier one must then neither overwrite it nor show a message.
    second->complete(ProfileResponse{h.profiles->body, 12h});
    h.settle();
    first->complete(ProfileResponse{h.profiles->body, 12h});
    h.settle();
    EXPECT_EQ(p().subscription(), link(2));
    EXPECT_EQ(h.store->value(kLinkKey), link(2));
    // Compares the whole list, so a second toast of any kind from the overtaken import would fail
    // here.
    EXPECT_EQ(h.dialogs->toasts, (std::vector<ControllerMessage>{msg(MessageKey::accessAdded)}));
}

TEST_F(Identity, AReplaceWhoseDownloadFailsKeepsTheRunningLink) {
    connectApplied();
    h.profiles->fetchFailure = std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network));
    auto importing = begin(p()._import(link(1)));
    h.settle();
    EXPECT_EQ(h.dialogs->toasts.back(), msg(MessageKey::errorNetwork));
    EXPECT_EQ(p().subscription(), link(0));
    EXPECT_EQ(p().phase(), Phase::connected);
    // The download precedes the forget, so a network failure is noticed while the core still runs
    // the old link and nothing has to be restored.
    EXPECT_EQ(h.core->callCount("forget"), 0);
}

TEST_F(Identity, AReplaceWhileConnectedDownloadsFirstThenForgetsClearsAndWrites) {
    connectApplied();
    const auto identity = p().identityEpoch();
    // Stops the replace in the middle, after the download and before the cache and the link are
    // touched.
    auto forget = h.core->hold("forget");
    auto importing = begin(p()._import(link(1)));
    h.settle();
    ASSERT_TRUE(forget->arrived());
    EXPECT_EQ(fetches(), 2u);  // the new profile came before the core was told
    EXPECT_TRUE(p().identityBusy());
    EXPECT_EQ(h.store->value(kLinkKey), link(0));
    EXPECT_GE(storeOps(StoreOps::remove, connectionReportKey(link(0))), 1);

    forget->release();
    h.settle();
    ASSERT_TRUE(importing.isReady());
    const int cleared = storeIndex(StoreOps::remove, kCacheKey);
    const int written = storeIndex(StoreOps::write, kLinkKey);
    // A negative index would pass as "earlier than the write" in the next check, so the removal is
    // first required to exist.
    EXPECT_GE(cleared, 0);
    // Clearing comes before the write so that the new link is never stored next to the old link's
    // cached profile.
    EXPECT_GT(written, cleared);
    EXPECT_GT(storeIndex(StoreOps::remove, QStringLiteral("preferred_country")), written);
    EXPECT_EQ(h.dialogs->closeRoutesCalls, 1);
    EXPECT_EQ(h.dialogs->toasts.back(), msg(MessageKey::accessAdded));
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_EQ(p().subscription(), link(1));
    EXPECT_EQ(p().identityEpoch(), identity + 1);
    EXPECT_TRUE(p().stopRequested());
    EXPECT_FALSE(p().identityBusy());
    EXPECT_FALSE(p().applied());
    // The forget ends the tunnel for the controller's purposes; a separate "stop" is not sent on
    // this path.
    EXPECT_EQ(h.core->callCount("stop"), 0);

    // The next connect uses the profile the import downloaded.
    h.home().toggle();
    h.settle();
    // Still 2, one fetch for the first connection and one for the import: the profile downloaded
    // by the import is reused. "start" rises to 2 all the same.
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(h.core->callCount("start"), 2);
    EXPECT_EQ(p().phase(), Phase::connecting);
}

TEST_F(Identity, AFirstImportStopsATunnelThatRunsWithoutLink) {
    h.start();
    attach();
    auto importing = begin(p()._import(link(1)));
    h.settle();
    // With no stored link there is nothing to forget in the core, so the running tunnel is ended
    // by a plain "stop".
    EXPECT_EQ(h.core->callCount("stop"), 1);
    EXPECT_EQ(h.core->callCount("forget"), 0);
    EXPECT_EQ(p().subscription(), link(1));
    EXPECT_EQ(p().phase(), Phase::idle);
}

TEST_F(Identity, AFailingStoreInAnImportLeavesTheOldLinkAndTheQueueGoesOn) {
    h.storeLink(link(0));
    h.start();
    // The failure applies to one write only, which lets the second import below succeed with the
    // same link.
    h.store->failOn(kLinkKey, StoreOps::write, nullptr, 1);
    auto importing = begin(p()._import(link(1)));
    h.settle();
    EXPECT_EQ(h.dialogs->toasts.back(), msg(MessageKey::errorCore));
    // The page must follow the store: showing link(1) after a failed write would last only until
    // the next load.
    EXPECT_EQ(p().subscription(), link(0));
    EXPECT_EQ(h.store->value(kLinkKey), link(0));
    EXPECT_FALSE(p().identityBusy());

    auto next = begin(p()._import(link(1)));
    h.settle();
    EXPECT_EQ(p().subscription(), link(1));
}

// ---- paste, manual entry, scanner

TEST_F(Identity, PasteWithoutALinkFallsBackToManualEntry) {
    h.start();
    h.dialogs->manualAnswer = link(2);
    auto paste = begin(p()._paste());
    h.settle();
    // The first toast is checked, because the import that follows the manual entry can add its own
    // after it.
    EXPECT_EQ(h.dialogs->toasts.front(), msg(MessageKey::clipboardEmpty));
    EXPECT_EQ(h.dialogs->manualCalls, 1);
    EXPECT_FALSE(p().panelOpen());
    EXPECT_EQ(p().subscription(), link(2));
}

TEST_F(Identity, PasteImportsTheLinkInTheText) {
    h.start();
    h.clipboard->text = QStringLiteral("here it is: ") + link(3) + QStringLiteral(" thanks");
    auto paste = begin(p()._paste());
    h.settle();
    EXPECT_EQ(h.dialogs->manualCalls, 0);
    EXPECT_EQ(p().subscription(), link(3));
}

TEST_F(Identity, AManualEntryPanelThatFailsClearsPanelOpen) {
    h.start();
    auto held = h.dialogs->holdManual();
    auto manual = begin(p()._enterManually());
    h.settle();
    EXPECT_TRUE(p().panelOpen());
    // Dropping the held answer without completing it ends the wait with an error, not with an
    // empty answer as a dismissed panel might give.
    held.reset();  // the panel goes away without an answer
    h.settle();
    ASSERT_TRUE(manual.isReady());
    // The error still reaches the caller; what matters is that the open flag is cleared on this
    // path too, as it would otherwise stay set.
    EXPECT_TRUE(manual.hasError());
    EXPECT_FALSE(p().panelOpen());
}

TEST_F(Identity, TheScannerImportsWhatItRead) {
    h.start();
    h.dialogs->scanAnswer = link(4);
    auto scan = begin(p()._scan());
    h.settle();
    EXPECT_EQ(p().subscription(), link(4));
}

// ---- forget

TEST_F(Identity, ForgetWhileConnectingEndsEverythingAndTheSupportStoresAreGoneDespiteAFlush) {
    // Replaces the support stores before the start and shares the harness's store, so the test can
    // look at the keys directly.
    auto support = std::make_shared<LockedSupport>(ClientSecureStorage(h.store), h.deps.linkSettings);
    h.deps.support = support;
    h.store->set(queueKey(link()), QStringLiteral("[\"queued report\"]"));
    h.store->set(journalKey(link()), QStringLiteral("[\"reply\"]"));
    h.storeLink();
    h.start();
    auto start = h.core->hold("start");
    h.home().toggle();
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connecting);
    ASSERT_TRUE(p().timeoutTimer());

    // Set only now, right before the flush that is to be caught between its read and its write.
    support->gate = std::make_shared<Completer<>>();
    auto gate = support->gate;
    // This flush has read the queue and occupies the chain, so the deletion that the forget asks
    // for must line up behind it.
    auto flush = begin(p()._flushSupport());
    h.settle();
    auto forget = begin(p()._forgetSubscription());
    h.settle();
    EXPECT_EQ(h.core->callCount("forget"), 1);
    EXPECT_EQ(support->retires, 1);
    EXPECT_FALSE(forget.isReady());  // the retirement waits for the flush in flight

    gate->complete();
    h.settle();
    ASSERT_TRUE(forget.isReady());
    EXPECT_FALSE(forget.hasError());
    // The flush resumed after retire() had set its flag and gave up its write; then the deletion
    // ran. Both keys are therefore gone for good.
    EXPECT_EQ(support->refusedWrites, 1);
    EXPECT_FALSE(h.store->value(queueKey(link())));
    EXPECT_FALSE(h.store->value(journalKey(link())));
    EXPECT_FALSE(h.store->value(kLinkKey));
    EXPECT_FALSE(p().subscription());
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_FALSE(p().timeoutTimer());
    EXPECT_FALSE(p().connectSlow());
    EXPECT_FALSE(p().identityBusy());
    // The cancelled attempt's "start" answers only now, and the 30 seconds let leftover timers
    // fire. Neither may revive the attempt or show an error for a link that is gone.
    start->release();
    h.advance(30s);
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_FALSE(p().errorMessage());
}

TEST_F(Identity, AForgetTheServiceRefusesIsShownAndKeepsTheLink) {
    h.storeLink();
    h.start();
    h.core->fail("forget", "SERVICE_UNAVAILABLE", "service down");
    auto forget = begin(p()._forgetSubscription());
    h.settle();
    ASSERT_TRUE(forget.isReady());
    EXPECT_EQ(h.dialogs->toasts.back(), msg(MessageKey::errorCore));
    EXPECT_EQ(p().subscription(), link());
    // Page and store both keep the link: the core is asked first, and its refusal stops the forget
    // before anything is deleted.
    EXPECT_EQ(h.store->value(kLinkKey), link());
    EXPECT_FALSE(p().identityBusy());
}

TEST_F(Identity, AForgetRefusedWhileConnectedKeepsTheRefreshAndTheTunnel) {
    connectApplied();
    ASSERT_TRUE(p().refreshTimer());
    h.core->fail("forget", "CORE_ERROR", "Native service unavailable or request rejected");
    auto forget = begin(p()._forgetSubscription());
    h.settle();
    ASSERT_TRUE(forget.isReady());
    EXPECT_EQ(p().phase(), Phase::connected);
    // A stop request left behind by the refused forget would make the controller stop the tunnel
    // at its next reconnect, which the status events below provoke.
    EXPECT_FALSE(p().stopRequested());
    EXPECT_TRUE(p().refreshTimer());
    // The service restarts the tunnel on its own: the app must not stop it.
    h.core->emitStatus("connecting");
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(h.core->callCount("stop"), 0);
}

TEST_F(Identity, ACancelledRemoveDialogChangesNothing) {
    h.storeLink();
    h.start();
    h.dialogs->removeAnswer = false;
    auto forget = begin(p()._forgetSubscription());
    h.settle();
    EXPECT_EQ(h.core->callCount("forget"), 0);
    EXPECT_EQ(p().subscription(), link());
    EXPECT_FALSE(p().panelOpen());
}

TEST(IdentityFaults, AStoreFailureAtAnyStepOfAForgetLeavesNoHalfChange) {
    struct Case {
        const char *key;
        bool linkGone;  // the store refused only after the link was deleted
    };
    // The flag follows the order of the deletions: cache and link come first, so a failure there
    // keeps the link, while the country and the support queue are deleted after it.
    for (const Case c : {Case{"profile_cache_v2", false}, Case{"subscription", false},
                         Case{"preferred_country", true}, Case{"support_queue", true}}) {
        // A fresh harness for each case, so that neither an injected failure nor a toast carries
        // over to the next.
        ControllerHarness h;
        h.storeLink();
        h.start();
        // "support_queue" is only a label in the table; the real key depends on the link and the
        // settings and is worked out here.
        const QString key = QString::fromLatin1(c.key) == QLatin1String("support_queue")
                                ? supportQueueStorageKey(ControllerHarness::link(), h.deps.linkSettings)
                                : QString::fromLatin1(c.key);
        h.store->failOn(key, StoreOps::remove);
        auto forget = begin(h.probe()._forgetSubscription());
        h.settle();
        ASSERT_TRUE(forget.isReady()) << c.key;
        auto p = h.probe();
        EXPECT_FALSE(p.identityBusy()) << c.key;
        // What the page shows follows what is stored.
        EXPECT_EQ(p.subscription().has_value(), h.store->value(QStringLiteral("subscription")).has_value()) << c.key;
        EXPECT_EQ(!p.subscription().has_value(), c.linkGone) << c.key;
        const bool toasted = !h.dialogs->toasts.empty() && h.dialogs->toasts.back() == msg(MessageKey::errorCore);
        // Every refused delete is shown, also one after the link is gone.
        EXPECT_TRUE(toasted) << c.key;
        // The queue goes on.
        auto next = begin(p._mutateIdentity([] { return []() -> Task<> { co_return; }(); }, true));
        h.settle();
        EXPECT_TRUE(next.isReady() && !next.hasError()) << c.key;
    }
}

// ---- revocation

TEST_F(Identity, ARevocationActsOnlyForTheStoredLinkAndKeepsLinkAndStores) {
    h.store->set(queueKey(link()), QStringLiteral("[]"));
    connectApplied();
    // Fills the speed history first, so that finding it empty after the revocation means
    // something.
    h.core->emitStats(EncodableMap{{"traffic", true}, {"down", std::int32_t(5)}});
    h.settle();
    ASSERT_FALSE(p().speedHistory().down.empty());

    // An answer about another link, such as one replaced meanwhile, must not end the session of
    // the stored one.
    auto other = begin(p()._handleRevoked(link(1)));
    h.settle();
    EXPECT_EQ(h.core->callCount("forget"), 0);
    EXPECT_EQ(p().phase(), Phase::connected);

    const auto samples = p().sampleCount();
    auto revoke = begin(p()._handleRevoked(link()));
    h.settle();
    EXPECT_EQ(h.core->callCount("forget"), 1);
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_EQ(p().errorMessage(), msg(MessageKey::errorRevoked));
    EXPECT_EQ(p().subscription(), link());
    EXPECT_EQ(h.store->value(kLinkKey), link());
    // Unlike a forget, a revocation leaves the support queue alone; only the cached profile is
    // removed.
    EXPECT_TRUE(h.store->value(queueKey(link())));
    EXPECT_FALSE(h.store->value(kCacheKey));
    EXPECT_EQ(p().stats(), CoreStats::empty());
    // The reset to empty statistics counts as one sample of its own, hence samples + 1 although
    // the core sent nothing.
    EXPECT_EQ(p().sampleCount(), samples + 1);
    EXPECT_TRUE(p().speedHistory().down.empty());
    EXPECT_EQ(h.dialogs->closeRoutesCalls, 1);
    EXPECT_TRUE(p().stopRequested());

    // Connecting again asks the core, which still says revoked.
    h.core->reply("refreshProfileState",
                  EncodableMap{{"revoked", true}, {"owner", utf8(ProfileCacheRecord::ownerOf(link()))}});
    h.core->emitStatus("disconnected");
    h.settle();
    h.home().toggle();
    h.settle();
    // The second forget shows that the revoked answer went through the whole revocation again
    // instead of being remembered from the first time.
    EXPECT_EQ(h.core->callCount("forget"), 2);
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_EQ(p().errorMessage(), msg(MessageKey::errorRevoked));
}

// ---- disposal

TEST_F(Identity, DisposingDuringAnImportEndsItQuietly) {
    h.storeLink();
    h.start();
    // Leaves the import suspended inside its queue step, at the write of the new link.
    h.store->hangOn(kLinkKey, StoreOps::write, 1);
    auto importing = begin(p()._import(link(1)));
    h.settle();
    ASSERT_EQ(h.store->heldCount(), 1);
    auto held = h.dialogs->holdRemove();
    // Suspended somewhere else, at its dialog, so the disposal meets one task in the store and one
    // waiting for the user.
    auto forget = begin(p()._forgetSubscription());
    h.settle();
    h.destroy();
    // Both waits end after the controller is gone. The tasks must notice this when they resume and
    // finish, not hang or go on with the link change.
    h.store->releaseHeld();
    held->complete(true);
    h.settle();
    EXPECT_TRUE(importing.isReady());
    EXPECT_TRUE(forget.isReady());
}

}  // namespace
}  // namespace qorv::test

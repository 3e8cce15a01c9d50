// The support queue and reply journal over the in-memory secure store, sending to a fake support
// service on the loopback fixture that files each submission id once.
#include <gtest/gtest.h>

#include "app/connection/records/storage_keys.h"
#include "app/support/support_queue.h"
#include "app/support/support_stores.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support_test_support.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::HttpsServer;
using test::ScriptedResponse;
namespace StoreOps = test::StoreOps;

// Checks that support reports and replies survive failures without being lost or filed twice.
// Drafts are written as a JSON array under one secure-store key, saved before they are sent, and
// removed once the service accepts or finally refuses them. The submission id ties the stored
// copy, the request and the filed report together, which is what makes resending harmless. Most
// tests seed the stored text directly, run a queue or journal against the fake service, then
// compare the stored text, the write count and what was filed. The last test drives both through
// `SupportStores`, which hands them out by link.
ScriptedResponse jsonReply(int status, QByteArray body) { return ScriptedResponse::text(status, std::move(body), "application/json"); }

SupportDraft report(const QString &text) {
    SupportDraft draft;
    draft.category = QStringLiteral("other");
    draft.text = text;
    return draft;
}

std::string idOf(const SupportDraft &draft) { return draft.submissionId.toStdString(); }

// Queue and journal helpers use the same key, so a test works with one kind or the other.
// `service` is built from `server` and therefore has to be declared after it.
class SupportQueueTest : public ::testing::Test {
protected:
    // Each call builds a new queue over the same stored text, so calling it twice in a test stands
    // for a restart: only what was saved carries over.
    SupportQueue queue(std::optional<QString> owner = test::kSupportToken) {
        return SupportQueue(std::move(owner), SupportStorage::of(ClientSecureStorage(store), key));
    }
    SupportReplyJournal journal() {
        return SupportReplyJournal(test::kSupportToken, SupportStorage::of(ClientSecureStorage(store), key));
    }
    SupportClient client() { return test::clientOn(server); }

    // Writes through `set`, which does not add to `writeCalls()`; the counts in the tests
    // therefore cover only what the queue itself writes.
    void seed(const std::vector<SupportDraft> &drafts) {
        Json array = Json::array();
        for (const SupportDraft &d : drafts) array.push_back(d.toJson());
        store->set(key, QString::fromStdString(dumpJson(array)));
    }
    // A missing key and an empty text both give an empty list, as does `[]`, so tests that care
    // whether the key was deleted look at `store->value(key)` instead. An item without a
    // submission id makes `at` throw.
    std::vector<QString> storedIds() const {
        std::vector<QString> ids;
        const auto text = store->value(key);
        if (!text || text->isEmpty()) return ids;
        for (const Json &item : parseJson(*text)) ids.push_back(QString::fromStdString(item.at("submission_id").get<std::string>()));
        return ids;
    }

    const QString key = QStringLiteral("support_queue_v2_test");
    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>();
    HttpsServer server;
    test::FakeSupportService service{server};
};

// One flush meets three outcomes. The 422 for a is final, so a is dropped and the flush goes on; b
// is filed as 100; the 503 for c may pass, so c stays and the flush stops there. That leaves c and
// d stored, with d not yet tried, which keeps the oldest-first order.
TEST_F(SupportQueueTest, FlushSendsOldestFirstDropsFinalRefusalsAndStopsAtOtherFailures) {
    const SupportDraft a = report("a"), b = report("b"), c = report("c"), d = report("d");
    seed({a, b, c, d});
    service.refuseId(idOf(a), jsonReply(422, "{}"));
    service.refuseId(idOf(c), jsonReply(503, "{}"));
    auto q = queue();
    const auto views = test::runTask(q.flush(client()));
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].id, 100);
    EXPECT_EQ(storedIds(), (std::vector<QString>{c.submissionId, d.submissionId}));

    // These refusals concern the moment or the connection rather than the report, so c has to stay
    // at the head and d must not overtake it.
    for (const int status : {429, 403, 401}) {
        SCOPED_TRACE(status);
        service.refuseId(idOf(c), jsonReply(status, "{}"));
        EXPECT_TRUE(test::runTask(q.flush(client())).empty());
        EXPECT_EQ(storedIds(), (std::vector<QString>{c.submissionId, d.submissionId}));
    }
    // A 400 is final like the 422: c is dropped, d is sent in the same flush and gives the single
    // view. Only b and d were ever filed.
    service.refuseId(idOf(c), jsonReply(400, "{}"));
    EXPECT_EQ(test::runTask(q.flush(client())).size(), 1u);
    EXPECT_TRUE(storedIds().empty());
    EXPECT_EQ(service.filed(), (std::vector<std::string>{idOf(b), idOf(d)}));
}

// A cut connection leaves the client unable to tell whether the report arrived, so it has to stay
// stored and be resent under the same id. The service recognises that id and answers with the
// report it already filed, 100, instead of filing another.
TEST_F(SupportQueueTest, AReportSurvivesALostReplyAndReachesTheServiceOnce) {
    // The service files the report and the connection is cut before the answer, on every attempt
    // (Qt resends by itself on a fresh connection).
    service.cutAfterFiling(true);
    auto q = queue();
    const SupportDraft draft = report("it broke");
    const auto error = test::supportErrorOf(q.submit(client(), draft));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->problem(), SupportProblem::network);
    EXPECT_EQ(storedIds(), (std::vector<QString>{draft.submissionId}));

    // A retry of the same report from the sheet adds no second copy.
    EXPECT_TRUE(test::supportErrorOf(q.submit(client(), draft)));
    EXPECT_EQ(storedIds().size(), 1u);

    service.cutAfterFiling(false);
    auto restarted = queue();  // a new process over the same stored text
    const auto views = test::runTask(restarted.flush(client()));
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].id, 100);
    EXPECT_TRUE(storedIds().empty());
    EXPECT_EQ(service.filed(), (std::vector<std::string>{idOf(draft)}));
    // Two submits and one flush make at least three requests; the exact number depends on how
    // often Qt resends, so only the lower bound can be checked.
    EXPECT_GE(service.requestCount(), 3);
}

// The stored item lacks an id, a language and a creation time. If the id were made up but not
// saved before sending, a restart after a lost reply would make up another one and the service
// would file the report twice.
TEST_F(SupportQueueTest, IdsMadeUpWhileReadingArePersistedBeforeTheFirstSend) {
    store->set(key, QStringLiteral(R"([{"category":"slow","text":null,"domain":null,"diagnostics":null}])"));
    service.refuseWith(jsonReply(503, "{}"));
    auto q = queue();
    EXPECT_TRUE(test::runTask(q.flush(client())).empty());
    // The 503 leaves the queue as it was, so this one write is the save made before sending, and
    // the id in the request body must match it.
    ASSERT_EQ(store->writeCalls(), 1);
    const auto ids = storedIds();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(parseJson(server.requests().at(0).body).at("submission_id").get<std::string>(), ids[0].toStdString());
    const Json stored = parseJson(*store->value(key)).at(0);
    EXPECT_EQ(stored.at("language"), "en");
    EXPECT_TRUE(parseSupportTime(QString::fromStdString(stored.at("created_at").get<std::string>())));

    // The next attempt uses the same id and rewrites nothing new.
    EXPECT_TRUE(test::runTask(q.flush(client())).empty());
    EXPECT_EQ(storedIds(), ids);
}

// With two reports a flush makes three writes: one before sending and one after each report.
// Trying 0 to 5 therefore crashes at each of them and also covers runs where no crash happens.
TEST_F(SupportQueueTest, ACrashAtAnyWriteLosesNothingAndFilesEachReportOnce) {
    for (int crashAt = 0; crashAt < 6; ++crashAt) {
        SCOPED_TRACE(crashAt);
        HttpsServer fresh;
        test::FakeSupportService freshService(fresh);
        // Each round needs its own store and service, or reports filed in an earlier round would
        // spoil the counts. `queue()` reads the `store` member, so both queues below pick up the
        // replacement.
        store = std::make_shared<test::FakeSecureStore>();
        // One report stored without an id, one with.
        const SupportDraft b = report("b");
        store->set(key, QStringLiteral(R"([{"category":"slow","text":"a","domain":null,"diagnostics":null,)"
                                       R"("language":"en","created_at":"2025-12-16T12:00:00.000Z"},%1])")
                            .arg(QString::fromStdString(dumpJson(b.toJson()))));
        store->crashAtWrite(crashAt);
        auto first = queue();
        const auto client = test::clientOn(fresh);
        try {
            test::runTask(first.flush(client));
        } catch (const test::StoreCrash &) {
        }
        // The second flush stands outside the `try`, so it must finish without a crash whatever
        // text the first one left behind.
        auto afterRestart = queue();
        test::runTask(afterRestart.flush(client));
        EXPECT_TRUE(storedIds().empty());
        const auto filed = freshService.filed();
        // The test cannot know the id made up for the first report, so the total of 2 together
        // with one filing of b shows that it too was filed once.
        EXPECT_EQ(filed.size(), 2u);
        EXPECT_EQ(std::count(filed.begin(), filed.end(), idOf(b)), 1);
    }
}

TEST_F(SupportQueueTest, SubmitLimitsAndUncertainEdits) {
    std::vector<SupportDraft> five;
    for (int i = 0; i < 5; ++i) five.push_back(report(QString::number(i)));
    seed(five);
    auto q = queue();
    // The limit is five and is checked before anything is saved or sent. The error carries no
    // status because no server answered.
    const auto full = test::supportErrorOf(q.submit(client(), report("sixth")));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->problem(), SupportProblem::queueFull);
    EXPECT_EQ(full->status(), std::nullopt);
    EXPECT_EQ(store->writeCalls(), 0);
    EXPECT_EQ(service.requestCount(), 0);

    // The identical copy of a queued report is sent, not added.
    const auto view = test::runTask(q.submit(client(), five[2]));
    EXPECT_EQ(view.id, 100);
    EXPECT_EQ(storedIds().size(), 4u);

    // The copy keeps the submission id but changes the text. An earlier attempt may already have
    // been filed under that id, so accepting the edit could leave the user's text differing from
    // what the service holds. The request count stays at 1 from the submit above.
    SupportDraft edited = five[0];
    edited.text = QStringLiteral("changed");
    EXPECT_EQ(test::failureOf(q.submit(client(), edited)), "An uncertain submission cannot be edited in place");
    EXPECT_EQ(service.requestCount(), 1);

    // Five were seeded, one was delivered and one is removed here, which leaves three.
    test::runTask(q.remove(five[1].submissionId));
    EXPECT_EQ(test::runTask(q.drafts()).size(), 3u);
}

TEST_F(SupportQueueTest, AnotherOwnerOrAnUnreadableQueueTouchesNothing) {
    seed({report("a")});
    auto other = queue(QStringLiteral("ZZZZZZZZZZZZZZZZZZZZ"));
    EXPECT_EQ(test::failureOf(other.flush(client())), "Support queue belongs to another connection");
    EXPECT_EQ(test::failureOf(other.submit(client(), report("b"))), "Support queue belongs to another connection");
    // The call log is empty, so the owner is checked before the stored text is even read.
    EXPECT_TRUE(store->calls().empty());
    EXPECT_EQ(service.requestCount(), 0);

    // The texts fail at different depths: not JSON, not an array, an item that is not an object,
    // then a wrong type for `category` and for `text`. Each operation has to refuse and leave the
    // text unchanged, since treating it as an empty queue would overwrite reports that might still
    // be recovered.
    for (const QString &text : {QStringLiteral("{bad"), QStringLiteral("{}"), QStringLiteral("[1]"),
                               QStringLiteral(R"([{"category":1}])"), QStringLiteral(R"([{"category":"x","text":2}])")}) {
        SCOPED_TRACE(text.toStdString());
        store->set(key, text);
        auto q = queue();
        EXPECT_EQ(test::failureOf(q.flush(client())), "Stored support queue is unreadable");
        EXPECT_EQ(test::failureOf(q.submit(client(), report("b"))), "Stored support queue is unreadable");
        EXPECT_EQ(test::failureOf(q.drafts()), "Stored support queue is unreadable");
        EXPECT_EQ(store->value(key), text);
    }
    EXPECT_EQ(store->writeCalls(), 0);
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(SupportQueueTest, TwoFlushesAtOnceSendEachReportOnce) {
    const SupportDraft a = report("a"), b = report("b");
    seed({a, b});
    auto q = queue();
    // `fromTask` lets the two flushes overlap, whereas `runTask` would finish the first before the
    // second began. The first delivers both reports; the second returns an empty list instead of
    // sending them again.
    auto first = SharedFuture<std::vector<SupportRequestView>>::fromTask(q.flush(client()));
    auto second = SharedFuture<std::vector<SupportRequestView>>::fromTask(q.flush(client()));
    ASSERT_TRUE(test::waitUntil([&] { return first.isReady() && second.isReady(); }));
    EXPECT_EQ(first.get().size(), 2u);
    EXPECT_TRUE(second.get().empty());
    EXPECT_EQ(service.requestCount(), 2);
    EXPECT_EQ(service.filed(), (std::vector<std::string>{idOf(a), idOf(b)}));
    EXPECT_EQ(store->writeCalls(), 3);  // n + 1 full rewrites for n reports, the second flush none
}

TEST_F(SupportQueueTest, RetiringDuringAFlushDeletesTheKeyAndNoLaterWriteLands) {
    seed({report("a")});
    store->hangOn(key, StoreOps::write, 1);  // the flush's first save waits
    auto q = queue();
    auto flush = SharedFuture<std::vector<SupportRequestView>>::fromTask(q.flush(client()));
    ASSERT_TRUE(test::waitUntil([&] { return store->heldCount() == 1; }));
    auto retire = SharedFuture<>::fromTask(q.retire());
    // The queue counts as retired as soon as `retire()` has started, while the held write is still
    // pending. This is what makes the flush fail once it is released, instead of going on to send.
    EXPECT_TRUE(q.retired());
    store->releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return flush.isReady() && retire.isReady(); }));
    EXPECT_TRUE(flush.hasError());
    EXPECT_FALSE(retire.hasError());
    EXPECT_EQ(store->value(key), std::nullopt);
    // The save comes before the send, so a flush stopped at its first save has not contacted the
    // service.
    EXPECT_EQ(service.requestCount(), 0);

    EXPECT_THROW(test::runTask(q.submit(client(), report("late"))), SupportStateError);
    EXPECT_THROW(test::runTask(q.drafts()), SupportStateError);
    EXPECT_EQ(store->value(key), std::nullopt);

    // Retirement belongs to the queue object, not to the key: a new queue over the same key works.
    // Its report gets 100, the first number, as nothing was filed before.
    auto reimported = queue();
    EXPECT_EQ(test::runTask(reimported.submit(client(), report("new"))).id, 100);
}

// ---- the reply journal

SupportReplyDraft replyTo(std::int64_t request, const QString &text = QStringLiteral("thanks")) {
    return SupportReplyDraft{request, text, supportSubmissionId()};
}

// A reply with a new id replaces the stored one for the same request, and the journal saves twice:
// before sending and after the receipt. The first save is four followed by newer, so the
// replacement goes to the end rather than taking the old place; the second leaves only four.
TEST_F(SupportQueueTest, JournalReplacesAReplyToTheSameRequestAndDropsItOnTheReceipt) {
    const SupportReplyDraft three = replyTo(3), four = replyTo(4);
    store->set(key, QString::fromStdString(dumpJson(Json::array({three.toJson(), four.toJson()}))));
    server.route(test::supportPath("support/3/messages"), jsonReply(200, R"({"id":3,"status":"open"})"));
    auto j = journal();
    const SupportReplyDraft newer = replyTo(3, QStringLiteral("one more thing"));
    test::runTask(j.submit(client(), newer));
    ASSERT_EQ(store->writeCalls(), 2);
    EXPECT_EQ(store->calls().at(1).value, QString::fromStdString(dumpJson(Json::array({four.toJson(), newer.toJson()}))));
    EXPECT_EQ(test::runTask(j.drafts()), (std::vector<SupportReplyDraft>{four}));
    EXPECT_EQ(parseJson(server.requests().at(0).body).at("submission_id"), newer.submissionId.toStdString());

    // A failed send keeps it; an edit under the same id is refused.
    server.route(test::supportPath("support/5/messages"), jsonReply(503, "{}"));
    const SupportReplyDraft five = replyTo(5);
    EXPECT_TRUE(test::supportErrorOf(j.submit(client(), five)));
    EXPECT_EQ(test::runTask(j.drafts()).size(), 2u);
    // Same request and same id but other text is refused, unlike the replacement above, which
    // brought its own id. The failed send may have reached the service under this id.
    SupportReplyDraft edited = five;
    edited.text = QStringLiteral("edited");
    EXPECT_EQ(test::failureOf(j.submit(client(), edited)), "An uncertain reply cannot be edited in place");
    // `discard` takes the request id, while the queue's `remove` takes a submission id.
    test::runTask(j.discard(5));
    EXPECT_EQ(test::runTask(j.drafts()), (std::vector<SupportReplyDraft>{four}));
}

TEST_F(SupportQueueTest, JournalHoldsFiveRequestsAndRefusesBrokenStorage) {
    Json array = Json::array();
    for (int request = 1; request <= 5; ++request) array.push_back(replyTo(request).toJson());
    store->set(key, QString::fromStdString(dumpJson(array)));
    server.route(test::supportPath("support/6/messages"), jsonReply(200, R"({"id":6,"status":"open"})"));
    server.route(test::supportPath("support/2/messages"), jsonReply(200, R"({"id":2,"status":"open"})"));
    auto j = journal();
    // The route for request 6 would answer 200, so the refusal must come from the journal itself,
    // before any request.
    const auto full = test::supportErrorOf(j.submit(client(), replyTo(6)));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->problem(), SupportProblem::queueFull);
    EXPECT_EQ(server.requestCount(), 0);
    // A full journal still takes a reply to a request it already holds, because replacing does not
    // raise the count. It stays at five until the receipt drops the entry, leaving four.
    test::runTask(j.submit(client(), replyTo(2)));
    EXPECT_EQ(test::runTask(j.drafts()).size(), 4u);

    // Both the request id and the submission id must be unique in the stored text. The first
    // broken array repeats request 1 under two ids; the second gives requests 1 and 2 the same id.
    const SupportReplyDraft one = replyTo(1);
    SupportReplyDraft sameRequest = replyTo(1);
    SupportReplyDraft sameId = replyTo(2);
    sameId.submissionId = one.submissionId;
    for (const Json &broken : {Json::array({one.toJson(), sameRequest.toJson()}), Json::array({one.toJson(), sameId.toJson()})}) {
        store->set(key, QString::fromStdString(dumpJson(broken)));
        EXPECT_EQ(test::failureOf(j.drafts()), "Duplicate stored support reply");
        EXPECT_EQ(test::failureOf(j.discard(1)), "Duplicate stored support reply");
        EXPECT_EQ(test::failureOf(j.submit(client(), replyTo(9))), "Duplicate stored support reply");
    }
}

TEST(SupportReplyDraftTest, ValidationAtTheLimits) {
    // Twelve characters, including the two permitted signs, so that `left(11)` fails on length
    // alone. The case with `=` is also twelve long and fails on that character alone.
    const QString id12 = QStringLiteral("abcdefghij-_");
    // `QString` counts UTF-16 units and the emoji takes two, so 1998 + 2 = 2000 sits exactly on
    // the limit.
    const QString pairAtEnd = QString(1998, u'x') + QString::fromUtf16(u"\U0001F600");  // 2000 units
    struct Case {
        const char *label;
        SupportReplyDraft draft;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"2000 units", {1, QString(2000, u'x'), id12}, true},
        {"2001 units", {1, QString(2001, u'x'), id12}, false},
        {"a pair ending at 2000", {1, pairAtEnd, id12}, true},
        {"a pair crossing 2000", {1, pairAtEnd + u'x', id12}, false},
        {"blank text", {1, QStringLiteral(" \n\t"), id12}, false},
        {"request id 0", {0, QStringLiteral("x"), id12}, false},
        {"id of 11", {1, QStringLiteral("x"), id12.left(11)}, false},
        {"id of 12", {1, QStringLiteral("x"), id12}, true},
        {"id of 64", {1, QStringLiteral("x"), QString(64, u'a')}, true},
        {"id of 65", {1, QStringLiteral("x"), QString(65, u'a')}, false},
        {"id with =", {1, QStringLiteral("x"), QStringLiteral("abcdefghijk=")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.valid) {
            EXPECT_EQ(SupportReplyDraft::fromJson(c.draft.toJson()), c.draft);
        } else {
            // Caught by hand rather than with `EXPECT_THROW` so that the message can be checked as
            // well.
            try {
                SupportReplyDraft::fromJson(c.draft.toJson());
                ADD_FAILURE() << "accepted";
            } catch (const SupportFormatError &error) {
                EXPECT_STREQ(error.what(), "Invalid stored support reply");
            }
        }
    }
}

// ---- the home page's stores

TEST(SupportStoresTest, FlushDeliversOfflineReportsAndRetireRemovesBothStores) {
    HttpsServer server;
    test::FakeSupportService service(server);
    auto store = std::make_shared<test::FakeSecureStore>();
    SupportStoresOptions options;
    options.baseUrl = test::supportBase(server);
    options.linkSettings = AccessLinkSettings::make(server.origin().mid(8), server.origin());
    options.client = test::fastOptions();
    auto stores = std::make_shared<SupportStores>(ClientSecureStorage(store), options);
    const QString link = server.origin() + QStringLiteral("/api/v1/sub/") + test::kSupportToken;
    const QString queueKey = supportQueueStorageKey(link, options.linkSettings);
    const QString journalKey = supportReplyStorageKey(link, options.linkSettings);

    const auto client = stores->clientFor(link);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->token(), test::kSupportToken);
    EXPECT_EQ(stores->clientFor(QStringLiteral("no link")), std::nullopt);
    // The same link has to yield the same queue object, as the retired state lives in the object
    // and callers with separate copies would not see it.
    EXPECT_EQ(stores->queueFor(link), stores->queueFor(link));

    // The report is filed but its answer is lost, so the flush sends it again under the same id
    // and the service still holds one.
    service.cutAfterFiling(true);
    EXPECT_TRUE(test::supportErrorOf(stores->queueFor(link)->submit(*client, report("offline"))));
    store->set(journalKey, QString::fromStdString(dumpJson(Json::array({replyTo(3).toJson()}))));
    service.cutAfterFiling(false);
    test::runTask(stores->flush(link));
    EXPECT_EQ(service.filed().size(), 1u);
    EXPECT_EQ(store->value(queueKey), QStringLiteral("[]"));
    // Replies wait for the user; a flush does not resend them.
    EXPECT_TRUE(store->value(journalKey));

    const auto oldQueue = stores->queueFor(link);
    const auto oldJournal = stores->repliesFor(link);
    store->set(queueKey, QStringLiteral("[]"));
    // Holding the read stops the flush midway, so `retire` has to cope with work in progress. Both
    // old objects must already be retired before the read is released, and afterwards neither key
    // may come back.
    store->hangOn(queueKey, StoreOps::read, 1);
    auto inFlight = SharedFuture<std::vector<SupportRequestView>>::fromTask(stores->flushQueue(link));
    auto retire = SharedFuture<>::fromTask(stores->retire(link));
    EXPECT_TRUE(oldQueue->retired());
    EXPECT_TRUE(oldJournal->retired());
    store->releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return inFlight.isReady() && retire.isReady(); }));
    EXPECT_FALSE(retire.hasError());
    EXPECT_EQ(store->value(queueKey), std::nullopt);
    EXPECT_EQ(store->value(journalKey), std::nullopt);
    EXPECT_NE(stores->queueFor(link), oldQueue);
    EXPECT_NE(stores->repliesFor(link), oldJournal);
    EXPECT_THROW(test::runTask(oldQueue->submit(*client, report("late"))), SupportStateError);
    EXPECT_EQ(store->value(queueKey), std::nullopt);
}

}  // namespace
}  // namespace qorv

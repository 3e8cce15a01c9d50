/*
 * Keeps unacknowledged problem reports and replies in secure storage and sends them through a
 * SupportClient. Both stores work alike: a public method copies the shared state and its arguments
 * into a lambda, the state's lock runs it in turn, and a step coroutine reads the whole list,
 * changes it in memory and writes it all back. That cycle is correct only inside the lock, so
 * steps call the helpers directly; a step awaiting a public method of its own store would wait on
 * itself. Sending follows a fixed order: check, store, check again, send, store the list without
 * the entry.
 */
#include "app/support/support_queue.h"

#include <algorithm>

#include <QRegularExpression>

#include "app/connection/records/access_link.h"

namespace qorv {

namespace {

const char kInvalidReply[] = "Invalid stored support reply";
const char kDuplicateReply[] = "Duplicate stored support reply";
const char kRepliesNotAList[] = "Stored support replies are not a list of objects";
const char kQueueUnreadable[] = "Stored support queue is unreadable";
const char kQueueOtherOwner[] = "Support queue belongs to another connection";
const char kRepliesOtherOwner[] = "Support replies belong to another connection";
const char kUncertainSubmission[] = "An uncertain submission cannot be edited in place";
const char kUncertainReply[] = "An uncertain reply cannot be edited in place";
const char kQueueRetired[] = "Support queue was removed with its connection";
const char kRepliesRetired[] = "Support replies were removed with their connection";

// Ids made by supportSubmissionId have 16 characters of this alphabet and pass. The pattern is
// static, so it is built once and not again for each draft.
bool validSubmissionId(const QString &id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{12,64}$"));
    return pattern.match(id).hasMatch();
}

// The queue's own refusal of a report the server will never accept.
bool finalRefusal(const SupportError &error) {
    // A 403 or 404 is `rejected` too but gives false here, so flushStep stops and keeps the
    // report. Widening this test makes the flush delete reports that it now retries.
    return error.problem() == SupportProblem::rejected && (error.status() == 400 || error.status() == 422);
}

}  // namespace

SupportStorage SupportStorage::of(ClientSecureStorage storage, QString key) {
    // Each closure holds its own copy of the storage and the key; none refers back to the
    // arguments of this call.
    return SupportStorage{
        [storage, key] { return storage.read(key); },
        [storage, key](QString text) { return storage.write(key, std::move(text)); },
        [storage, key] { return storage.remove(key); },
    };
}

// ---- reply drafts

Json SupportReplyDraft::toJson() const {
    Json stored = Json::object();
    stored["request_id"] = requestId;
    stored["text"] = text.toStdString();
    stored["submission_id"] = submissionId.toStdString();
    return stored;
}

SupportReplyDraft SupportReplyDraft::fromJson(const Json &value) {
    const auto requestId = intMember(value, "request_id");
    const auto text = stringMember(value, "text");
    const auto submissionId = stringMember(value, "submission_id");
    if (!requestId || *requestId <= 0 || !text || !submissionId) throw SupportFormatError(kInvalidReply);
    SupportReplyDraft draft{*requestId, QString::fromStdString(*text), QString::fromStdString(*submissionId)};
    // Trimming serves the blank test alone: the draft keeps its text as stored, and the length
    // counts surrounding spaces, so one letter after 2,000 spaces is 2,001 units and refused.
    if (trimWhiteSpace(draft.text).isEmpty() || draft.text.size() > kSupportReplyMaxLength ||
        !validSubmissionId(draft.submissionId))
        throw SupportFormatError(kInvalidReply);
    return draft;
}

namespace detail {

struct SupportStoreState {
    // None switches the owner check off: checkStore then accepts a client with any token.
    std::optional<QString> owner;
    SupportStorage storage;
    // Plain pointers, not copies: a text passed to makeState must live as long as the state, as
    // the constants above do.
    const char *retiredText;
    const char *otherOwnerText;
    // Held for a whole step, its network send included, so a slow send delays the operations
    // queued behind it.
    SerialChain lock;
    // Set outside the lock and never cleared here; a step in flight meets it at its next
    // checkStore.
    bool retired = false;
};

}  // namespace detail

namespace {

using StoreState = std::shared_ptr<detail::SupportStoreState>;

StoreState makeState(std::optional<QString> owner, SupportStorage storage, const char *retiredText,
                     const char *otherOwnerText) {
    auto state = std::make_shared<detail::SupportStoreState>();
    state->owner = std::move(owner);
    state->storage = std::move(storage);
    state->retiredText = retiredText;
    state->otherOwnerText = otherOwnerText;
    return state;
}

// A retired store does nothing more; a client of another link is refused before anything is read.
void checkStore(const detail::SupportStoreState &state, const SupportClient *client) {
    // Steps that send nothing pass nullptr and get the retired test alone.
    if (state.retired) throw SupportStateError(state.retiredText);
    if (client && state.owner && client->token() != *state.owner) throw SupportStateError(state.otherOwnerText);
}

// The whole list as one text, through the writer; refused once the store is retired.
template <typename Entry>
Task<> saveEntries(StoreState state, std::vector<Entry> entries) {
    // Retirement can come while a step is suspended in a read or a send, so the mark is tested
    // once more right before the write. An empty list is stored as an empty array; the key itself
    // is deleted by retireStore alone.
    checkStore(*state, nullptr);
    Json array = Json::array();
    for (const Entry &entry : entries) array.push_back(entry.toJson());
    auto write = state->storage.write(QString::fromStdString(dumpJson(array)));
    co_await write;
}

Task<> retireStore(StoreState state) {
    // This function is not a coroutine, so the mark is set during the call, before the returned
    // task is awaited. The delete goes through the lock to come after a write in flight, and it
    // skips checkStore, which would refuse it by now.
    state->retired = true;
    return state->lock.run([state] { return state->storage.remove(); });
}

}  // namespace

// ---- the queue

namespace {

Task<std::vector<SupportDraft>> readDrafts(StoreState state) {
    auto read = state->storage.read();
    // Awaited outside the try block: a failure of the storage itself keeps its own type, and only
    // unreadable content becomes SupportStateError.
    const std::optional<QString> stored = co_await read;
    std::vector<SupportDraft> drafts;
    if (!stored || stored->isEmpty()) co_return drafts;
    // The stored text stays as it is: nothing is rewritten over a queue that cannot be read.
    try {
        const Json value = parseJson(*stored);
        if (!value.is_array()) throw SupportFormatError(kQueueUnreadable);
        for (const Json &item : value) {
            if (!item.is_object()) throw SupportFormatError(kQueueUnreadable);
            // Skipping a bad item instead of failing would lose it, since the step's next save
            // writes back only what was read.
            drafts.push_back(SupportDraft::fromJson(item));
        }
    } catch (...) {
        throw SupportStateError(kQueueUnreadable);
    }
    co_return drafts;
}


void removeById(std::vector<SupportDraft> &drafts, const QString &submissionId) {
    std::erase_if(drafts, [&](const SupportDraft &d) { return d.submissionId == submissionId; });
}

Task<> addDraft(StoreState state, SupportDraft draft) {
    auto read = readDrafts(state);
    std::vector<SupportDraft> drafts = co_await read;
    // Compared in stored form, so the creation time, language and diagnostics must match as well
    // as the text.
    const std::string stored = dumpJson(draft.toJson());
    for (const SupportDraft &queued : drafts) {
        if (queued.submissionId != draft.submissionId) continue;
        // The same report being retried; anything else under its id may already be filed.
        if (dumpJson(queued.toJson()) == stored) co_return;
        throw SupportStateError(kUncertainSubmission);
    }
    // Tested after the search for the same id, so a full queue still allows a retry: with five
    // stored, an identical copy of one returns above and is sent, while a sixth id raises
    // queueFull with nothing stored or sent.
    if (static_cast<int>(drafts.size()) >= kSupportQueueLimit) throw SupportError(SupportProblem::queueFull);
    drafts.push_back(std::move(draft));
    auto save = saveEntries(state, std::move(drafts));
    co_await save;
}

Task<SupportRequestView> submitStep(StoreState state, SupportClient client, SupportDraft draft) {
    checkStore(*state, &client);
    auto add = addDraft(state, draft);
    co_await add;
    checkStore(*state, &client);  // a forgotten link's report is not sent
    auto sent = client.open(draft);
    // If this throws, the removal below is skipped and the report stays stored whatever the
    // status, even 400; dropping refused reports is left to flushStep.
    const SupportRequestView view = co_await sent;
    // addDraft works on a list of its own, so the stored one is read again to take the sent report
    // out.
    auto reread = readDrafts(state);
    std::vector<SupportDraft> drafts = co_await reread;
    removeById(drafts, draft.submissionId);
    auto save = saveEntries(state, std::move(drafts));
    co_await save;
    co_return SupportRequestView(view);
}

Task<std::vector<SupportRequestView>> flushStep(StoreState state, SupportClient client) {
    checkStore(*state, &client);
    auto read = readDrafts(state);
    std::vector<SupportDraft> drafts = co_await read;
    std::vector<SupportRequestView> views;
    if (drafts.empty()) co_return views;
    // Ids and times made up while reading become permanent before anything is sent, so every
    // retry of a report carries the same id.
    auto persist = saveEntries(state, drafts);
    co_await persist;
    while (!drafts.empty()) {
        checkStore(*state, &client);
        std::optional<SupportRequestView> view;
        std::optional<SupportError> failure;
        // co_await is not allowed in a catch handler, so the error is only copied there and the
        // save comes later. An exception of another type ends the flush here, with the front
        // report still stored.
        try {
            auto sent = client.open(drafts.front());
            view = co_await sent;
        } catch (const SupportError &error) {
            failure = error;
        }
        // `failure` is set whenever `view` is empty. With A accepted, B answered 422, C failing on
        // the network and D behind it, the flush returns A's view and leaves C and D stored.
        if (!view && !finalRefusal(*failure)) break;  // this report and the later ones wait
        if (view) views.push_back(*view);
        drafts.erase(drafts.begin());
        // Saved after each report, not once at the end, so an interruption leaves at most one
        // answered report to be sent again, under its old id.
        auto save = saveEntries(state, drafts);
        co_await save;
    }
    co_return std::vector<SupportRequestView>(views);
}

Task<std::vector<SupportDraft>> draftsStep(StoreState state) {
    checkStore(*state, nullptr);
    auto read = readDrafts(state);
    co_return co_await read;
}

Task<> removeStep(StoreState state, QString submissionId) {
    checkStore(*state, nullptr);
    auto read = readDrafts(state);
    std::vector<SupportDraft> drafts = co_await read;
    removeById(drafts, submissionId);
    auto save = saveEntries(state, std::move(drafts));
    co_await save;
}

}  // namespace

SupportQueue::SupportQueue(std::optional<QString> owner, SupportStorage storage)
    : state_(makeState(std::move(owner), std::move(storage), kQueueRetired, kQueueOtherOwner)) {}

Task<SupportRequestView> SupportQueue::submit(SupportClient client, SupportDraft draft) {
    auto state = state_;
    // The lambda owns the state, the client and the draft, so a waiting submit does not need the
    // SupportQueue object to stay alive.
    return state_->lock.run([state, client, draft] { return submitStep(state, client, draft); });
}

Task<std::vector<SupportRequestView>> SupportQueue::flush(SupportClient client) {
    auto state = state_;
    return state_->lock.run([state, client] { return flushStep(state, client); });
}

Task<std::vector<SupportDraft>> SupportQueue::drafts() {
    auto state = state_;
    return state_->lock.run([state] { return draftsStep(state); });
}

Task<> SupportQueue::remove(QString submissionId) {
    auto state = state_;
    return state_->lock.run([state, submissionId] { return removeStep(state, submissionId); });
}

Task<> SupportQueue::retire() { return retireStore(state_); }

// Read without the lock, so it is true from the call of retire() on, even while the delete still
// waits.
bool SupportQueue::retired() const { return state_->retired; }

// ---- the journal

namespace {

Task<std::vector<SupportReplyDraft>> readReplies(StoreState state) {
    auto read = state->storage.read();
    const std::optional<QString> stored = co_await read;
    std::vector<SupportReplyDraft> entries;
    if (!stored || stored->isEmpty()) co_return entries;
    // Unlike in readDrafts, nothing is caught: a parse or format error reaches the caller with its
    // own type, and the step ends before it writes.
    const Json value = parseJson(*stored);
    if (!value.is_array()) throw SupportFormatError(kRepliesNotAList);
    for (const Json &item : value) {
        if (!item.is_object()) throw SupportFormatError(kRepliesNotAList);
        entries.push_back(SupportReplyDraft::fromJson(item));
    }
    // Checked first, so the search below compares at most ten pairs.
    if (static_cast<int>(entries.size()) > kSupportJournalLimit) throw SupportFormatError(kDuplicateReply);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            // Entries are replaced and removed by request id, and a submission id stands for one
            // reply, so neither may occur twice.
            if (entries[i].requestId == entries[j].requestId || entries[i].submissionId == entries[j].submissionId)
                throw SupportFormatError(kDuplicateReply);
        }
    }
    co_return entries;
}


std::vector<SupportReplyDraft> without(std::vector<SupportReplyDraft> entries, std::int64_t requestId) {
    std::erase_if(entries, [&](const SupportReplyDraft &e) { return e.requestId == requestId; });
    return entries;
}

Task<> submitReplyStep(StoreState state, SupportClient client, SupportReplyDraft draft) {
    checkStore(*state, &client);
    // Run only for its exceptions. It applies the rules of reading before anything is stored,
    // because one entry that readReplies refuses would make the whole journal unreadable.
    SupportReplyDraft::fromJson(draft.toJson());
    auto read = readReplies(state);
    const std::vector<SupportReplyDraft> entries = co_await read;
    bool hasRequest = false;
    for (const SupportReplyDraft &entry : entries) {
        // The same id with the same request and text is a resend and goes on; a changed text needs
        // a new id.
        if (entry.submissionId == draft.submissionId && entry != draft) throw SupportStateError(kUncertainReply);
        hasRequest = hasRequest || entry.requestId == draft.requestId;
    }
    // Replacing takes no extra room: with replies stored for requests 1 to 5, a new one for
    // request 3 is accepted and one for request 6 raises queueFull.
    if (!hasRequest && static_cast<int>(entries.size()) >= kSupportJournalLimit)
        throw SupportError(SupportProblem::queueFull);
    std::vector<SupportReplyDraft> next = without(entries, draft.requestId);
    next.push_back(draft);
    auto save = saveEntries(state, next);
    co_await save;
    // The link may have been forgotten during the save; its reply is then not sent.
    checkStore(*state, &client);
    auto sent = client.reply(draft.requestId, draft.text, draft.submissionId);
    co_await sent;
    // No second read is needed: the lock kept this journal's other operations out during the send,
    // so `next` is still what is stored.
    auto done = saveEntries(state, without(next, draft.requestId));
    co_await done;
}

Task<> discardStep(StoreState state, std::int64_t requestId) {
    checkStore(*state, nullptr);
    auto read = readReplies(state);
    std::vector<SupportReplyDraft> entries = co_await read;
    // A request without a stored reply is no error; the same list is written back.
    auto save = saveEntries(state, without(std::move(entries), requestId));
    co_await save;
}

Task<std::vector<SupportReplyDraft>> repliesStep(StoreState state) {
    checkStore(*state, nullptr);
    auto read = readReplies(state);
    co_return co_await read;
}

}  // namespace

SupportReplyJournal::SupportReplyJournal(std::optional<QString> owner, SupportStorage storage)
    : state_(makeState(std::move(owner), std::move(storage), kRepliesRetired, kRepliesOtherOwner)) {}

Task<> SupportReplyJournal::submit(SupportClient client, SupportReplyDraft draft) {
    auto state = state_;
    return state_->lock.run([state, client, draft] { return submitReplyStep(state, client, draft); });
}

Task<> SupportReplyJournal::discard(std::int64_t requestId) {
    auto state = state_;
    return state_->lock.run([state, requestId] { return discardStep(state, requestId); });
}

Task<std::vector<SupportReplyDraft>> SupportReplyJournal::drafts() {
    auto state = state_;
    return state_->lock.run([state] { return repliesStep(state); });
}

Task<> SupportReplyJournal::retire() { return retireStore(state_); }

bool SupportReplyJournal::retired() const { return state_->retired; }

}  // namespace qorv

#pragma once
// The per-link offline stores of support: the queue of problem reports not yet acknowledged
// (at most 5) and the journal of replies not yet acknowledged (at most 5, one per request). An
// entry is stored, with its submission id, before its first send and removed only on the
// server's receipt, so a report survives going offline, a restart and a lost reply, and a resend
// carries the same id (the service answers a repeated id with the original receipt). An entry
// that may already have reached the server is never changed in place.
//
// Each store runs its operations strictly one after another (its own lock; a failed operation
// never blocks the next). retire() is for a forgotten link: from the call on, every operation
// fails and no write lands; the key is deleted after the operations in flight.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "app/connection/service/client_secure_storage.h"
#include "app/support/support_client.h"
#include "app/support/support_records.h"
#include "base/async.h"

namespace qorv {

inline constexpr int kSupportQueueLimit = 5;
inline constexpr int kSupportJournalLimit = 5;
inline constexpr qsizetype kSupportReplyMaxLength = 2000;  // UTF-16 units, untrimmed

namespace detail {
// What both stores hold: owner, key, lock and the retired mark.
struct SupportStoreState;
}  // namespace detail

// One secure key as a store sees it.
struct SupportStorage {
    std::function<Task<std::optional<QString>>()> read;
    // Completes when the text is durable.
    std::function<Task<>(QString)> write;
    std::function<Task<>()> remove;

    static SupportStorage of(ClientSecureStorage storage, QString key);
};

// A reply to an existing request.
struct SupportReplyDraft {
    std::int64_t requestId = 0;
    QString text;
    QString submissionId = supportSubmissionId();

    // {"request_id", "text", "submission_id"}.
    Json toJson() const;
    // Exactly the valid drafts: request id > 0, text not blank and at most 2,000 UTF-16 units,
    // submission id of 12 to 64 characters of [A-Za-z0-9_-]. Else SupportFormatError
    // "Invalid stored support reply".
    static SupportReplyDraft fromJson(const Json &value);

    bool operator==(const SupportReplyDraft &) const = default;
};

class SupportQueue {
public:
    // owner: the device token of the queue's link; a client with another token is refused.
    SupportQueue(std::optional<QString> owner, SupportStorage storage);

    // Stores the report (an identical copy already queued is not added again), sends it, and on
    // a receipt removes it. A failed send leaves it queued.
    Task<SupportRequestView> submit(SupportClient client, SupportDraft draft);
    // Sends the queued reports, oldest first, until one fails; a report refused with 400 or 422
    // is dropped. The views of the reports accepted, in sending order.
    Task<std::vector<SupportRequestView>> flush(SupportClient client);
    Task<std::vector<SupportDraft>> drafts();
    Task<> remove(QString submissionId);

    // Refuses every later operation and write at once; the returned task deletes the key after
    // the operations in flight.
    Task<> retire();
    bool retired() const;

private:
    std::shared_ptr<detail::SupportStoreState> state_;
};

class SupportReplyJournal {
public:
    SupportReplyJournal(std::optional<QString> owner, SupportStorage storage);

    // Stores the reply (replacing an earlier one to the same request), sends it, and on a
    // receipt removes it. A failed send leaves it stored; it is not resent by itself.
    Task<> submit(SupportClient client, SupportReplyDraft draft);
    Task<> discard(std::int64_t requestId);
    Task<std::vector<SupportReplyDraft>> drafts();

    Task<> retire();
    bool retired() const;

private:
    std::shared_ptr<detail::SupportStoreState> state_;
};

}  // namespace qorv

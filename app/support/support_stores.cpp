#include "app/support/support_stores.h"

#include "app/connection/service/client_identity.h"
#include "app/connection/records/storage_keys.h"

namespace qorv {

SupportStores::SupportStores(ClientSecureStorage storage, SupportStoresOptions options)
    : storage_(std::move(storage)), options_(std::move(options)) {}

std::optional<SupportClient> SupportStores::clientFor(const QString &accessLink) const {
    const std::optional<QString> token = deviceToken(accessLink, options_.linkSettings);
    if (!token) return std::nullopt;
    const ClientSecureStorage storage = storage_;
    InstallIdReader installId = [storage] { return storedInstallId(storage); };
    return SupportClient(*token, options_.baseUrl, std::move(installId), options_.client);
}

namespace {

// The map's store under the key, made on first use with the link's device token as owner.
template <typename Store>
std::shared_ptr<Store> storeFor(std::map<QString, std::shared_ptr<Store>> &stores, const QString &key,
                                const QString &accessLink, const ClientSecureStorage &storage,
                                const AccessLinkSettings &settings) {
    auto &store = stores[key];
    if (!store) store = std::make_shared<Store>(deviceToken(accessLink, settings), SupportStorage::of(storage, key));
    return store;
}

}  // namespace

std::shared_ptr<SupportQueue> SupportStores::queueFor(const QString &accessLink) {
    const QString key = supportQueueStorageKey(accessLink, options_.linkSettings);
    return storeFor(queues_, key, accessLink, storage_, options_.linkSettings);
}

std::shared_ptr<SupportReplyJournal> SupportStores::repliesFor(const QString &accessLink) {
    const QString key = supportReplyStorageKey(accessLink, options_.linkSettings);
    return storeFor(journals_, key, accessLink, storage_, options_.linkSettings);
}

Task<std::vector<SupportRequestView>> SupportStores::flushQueue(QString accessLink) {
    try {
        const std::optional<SupportClient> client = clientFor(accessLink);
        if (!client) co_return std::vector<SupportRequestView>{};
        // Held here: a forget may drop the queue from the map while it flushes.
        const std::shared_ptr<SupportQueue> queue = queueFor(accessLink);
        auto flush = queue->flush(*client);
        co_return co_await flush;
    } catch (...) {
        co_return std::vector<SupportRequestView>{};
    }
}

Task<> SupportStores::flush(QString accessLink) {
    auto flush = flushQueue(std::move(accessLink));
    co_await flush;
}

void SupportStores::drop(QString accessLink) {
    try {
        queues_.erase(supportQueueStorageKey(accessLink, options_.linkSettings));
        journals_.erase(supportReplyStorageKey(accessLink, options_.linkSettings));
    } catch (const SubscriptionError &) {
        // A link without an identity has no stores.
    }
}

Task<> SupportStores::retire(QString accessLink) {
    QString queueKey;
    QString journalKey;
    try {
        queueKey = supportQueueStorageKey(accessLink, options_.linkSettings);
        journalKey = supportReplyStorageKey(accessLink, options_.linkSettings);
    } catch (const SubscriptionError &) {
        co_return;
    }
    // Both are marked before either waits: from here on no operation of this link writes.
    std::shared_ptr<SupportQueue> queue;
    std::shared_ptr<SupportReplyJournal> journal;
    if (auto it = queues_.find(queueKey); it != queues_.end()) queue = it->second;
    if (auto it = journals_.find(journalKey); it != journals_.end()) journal = it->second;
    std::optional<Task<>> queueRetired;
    std::optional<Task<>> journalRetired;
    if (queue) queueRetired.emplace(queue->retire());
    if (journal) journalRetired.emplace(journal->retire());
    // Each key is deleted under its own store's lock, after what was in flight there; the first
    // failure is passed on once both are done.
    std::exception_ptr failure;
    if (queueRetired) {
        try {
            co_await std::move(*queueRetired);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (journalRetired) {
        try {
            co_await std::move(*journalRetired);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // Only the retired objects leave; a store made for a re-import meanwhile stays.
    if (auto it = queues_.find(queueKey); it != queues_.end() && it->second == queue) queues_.erase(it);
    if (auto it = journals_.find(journalKey); it != journals_.end() && it->second == journal) journals_.erase(it);
    if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<SupportStores> supportStoresFor(const HomeControllerDeps &deps) {
    SupportStoresOptions options;
    options.linkSettings = deps.linkSettings;
    options.client.context = deps.requestContext;
    return std::make_shared<SupportStores>(deps.storage ? *deps.storage : ClientSecureStorage::shared(),
                                           std::move(options));
}

}  // namespace qorv

#pragma once
// The home page's support side: one queue and one reply journal per link (by their secure keys),
// the support client of a link, the flush after start-up and after each new connection, and the
// retirement of a forgotten link's stores. This is the home controller's SupportFlush.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "app/connection/records/access_link.h"
#include "app/connection/service/client_secure_storage.h"
#include "app/connection/controller/controller_deps.h"
#include "app/support/support_client.h"
#include "app/support/support_queue.h"

namespace qorv {

struct SupportStoresOptions {
    QString baseUrl = defaultSupportBaseUrl();
    AccessLinkSettings linkSettings = AccessLinkSettings::builtIn();
    // Limits, user agent and test CA of every client made here.
    SupportClientOptions client;
};

class SupportStores final : public SupportFlush {
public:
    explicit SupportStores(ClientSecureStorage storage, SupportStoresOptions options = {});

    // The link's client: none when the link has no device token. A new object on every call.
    std::optional<SupportClient> clientFor(const QString &accessLink) const;
    // The same object for the life of this one (until the link is dropped or retired).
    // Throw SubscriptionError(invalidLink) for a link without an identity.
    std::shared_ptr<SupportQueue> queueFor(const QString &accessLink);
    std::shared_ptr<SupportReplyJournal> repliesFor(const QString &accessLink);

    // Sends the link's queued reports; the views of those accepted. Never fails.
    Task<std::vector<SupportRequestView>> flushQueue(QString accessLink);

    // SupportFlush. Replies in the journal are not resent by a flush: only the user resends them.
    Task<> flush(QString accessLink) override;
    void drop(QString accessLink) override;
    Task<> retire(QString accessLink) override;

private:
    ClientSecureStorage storage_;
    SupportStoresOptions options_;
    std::map<QString, std::shared_ptr<SupportQueue>> queues_;
    std::map<QString, std::shared_ptr<SupportReplyJournal>> journals_;
};

// The stores for a home controller: its secure store, link settings, user agent and CAs.
std::shared_ptr<SupportStores> supportStoresFor(const HomeControllerDeps &deps);

}  // namespace qorv

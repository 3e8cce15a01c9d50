#pragma once
// What the home controller hands the support views and what they hand back: the user's choice in
// the report sheet, the setups of the report sheet and the requests page, and the notices of the
// report road. Values only; the views turn notices into words in the language in effect.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "app/support/support_client.h"
#include "app/support/support_queue.h"
#include "base/async.h"

namespace qorv {

// The report categories in the order the sheet shows them.
inline const std::array<QString, 6> &reportCategories() {
    static const std::array<QString, 6> categories{
        QStringLiteral("cannot_connect"), QStringLiteral("slow"),   QStringLiteral("service"),
        QStringLiteral("access"),         QStringLiteral("domain"), QStringLiteral("other")};
    return categories;
}

// What the report sheet hands its submit function; made only by the sheet.
struct ReportChoice {
    QString category;
    // As typed without a domain; with a domain, its links replaced (redactSupportLinks).
    QString text;
    // Normalised (supportDomainHost), for the category "domain" only.
    std::optional<QString> domain;
    // The sheet's "share whether connected" box; meaningful with a domain only.
    bool includeDiagnostics = false;

    bool operator==(const ReportChoice &) const = default;
};

// True closes the sheet; false keeps it open with its content.
using ReportSubmit = std::function<Task<bool>(ReportChoice)>;

struct ReportSheetSetup {
    ReportSubmit submit;
    std::optional<QString> initialCategory;
    std::optional<QString> initialDomain;
};

// The link's client and stores, for the requests page.
struct RequestsPageSetup {
    SupportClient client;
    std::shared_ptr<SupportQueue> queue;
    std::shared_ptr<SupportReplyJournal> journal;
};

// A toast of the report road.
struct SupportNotice {
    enum class Kind { queued, sent, incident, limit, failed, queueFull };
    Kind kind = Kind::failed;
    std::int64_t id = 0;  // sent
    QString title;        // incident

    bool operator==(const SupportNotice &) const = default;
};

}  // namespace qorv

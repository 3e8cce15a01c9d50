// A support API reply or a stored queue entry: every reader either refuses it with its own typed
// failure or gives a record that keeps the reader's promises; nothing else escapes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/support/support_records.h"

using namespace qorv;

namespace {

// The reader keeps what the reply says: any integer id (the sign is the receipt's business, not
// the reader's), the status or "open" in its absence, and at most one message per array item.
void checkView(const SupportRequestView &view, const Json &value) {
    if (!value.is_object()) std::abort();
    const Json *id = member(value, "id");
    if (id && !id->is_null()) {
        if (!view.id || *view.id != id->get<std::int64_t>()) std::abort();
    } else if (view.id) {
        std::abort();
    }
    const Json *status = member(value, "status");
    if ((!status || status->is_null()) && view.status != QLatin1String("open")) std::abort();
    const Json *messages = member(value, "messages");
    const std::size_t items = messages && messages->is_array() ? messages->size() : 0;
    if (view.messages.size() > items) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Json value;
    try {
        value = parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonParseError &) {
        return 0;
    }
    try {
        try {
            checkView(SupportRequestView::fromJson(value), value);
        } catch (const SupportFormatError &) {
        }
        for (const std::optional<std::int64_t> expected : {std::optional<std::int64_t>(), std::optional<std::int64_t>(7)}) {
            try {
                const SupportRequestView view = readReceipt(value, expected);
                if (view.id ? *view.id <= 0 || (expected && *view.id != *expected) : (expected || !view.title)) std::abort();
            } catch (const SupportError &error) {
                if (error.problem() != SupportProblem::network || error.status()) std::abort();
            }
        }
        try {
            const std::vector<SupportRequestView> views = readRequestList(value);
            if (views.size() != value.size()) std::abort();
            for (std::size_t i = 0; i < views.size(); ++i) checkView(views[i], value[i]);
        } catch (const SupportFormatError &) {
        }
        const RouteEstimate estimate = readRouteEstimate(value);
        if (estimate.country && estimate.country->size() != 2) std::abort();
        try {
            // The stored form round-trips exactly, or every retry would read as an edit.
            const std::string stored = dumpJson(SupportDraft::fromJson(value).toJson());
            if (dumpJson(SupportDraft::fromJson(parseJson(stored)).toJson()) != stored) std::abort();
        } catch (const SupportFormatError &) {
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}

// A support API reply or a stored queue entry: every reader either refuses it with its own typed
// failure or gives a record that keeps the reader's promises; nothing else escapes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/support/support_records.h"

using namespace qorv;

namespace {

void checkView(const SupportRequestView &view) {
    if (view.id && *view.id < 0) std::abort();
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
            checkView(SupportRequestView::fromJson(value));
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
            for (const SupportRequestView &view : readRequestList(value)) checkView(view);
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

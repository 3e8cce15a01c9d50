// The sealed store's object reader: it stays within its input and scratch (the scratch is exactly
// the input's size), whatever it reads the general parser reads the same, and the store's own
// form of any flat object of texts is never left to the general parser.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "app/platform/sealed_file_store_object.h"
#include "base/json.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    auto scratch = std::make_unique<char[]>(size);
    std::optional<Json> own;
    try {
        own = readSealedObject(text, scratch.get(), size);
    } catch (...) {
        std::abort();
    }
    std::optional<Json> general;
    try {
        general = parseJson(text);
    } catch (const JsonParseError &) {
    }
    if (own && (!general || *own != *general)) std::abort();
    if (!own && general && general->is_object()) {
        bool texts = true;
        for (const auto &value : *general) texts = texts && value.is_string();
        if (texts && dumpJson(*general) == text) std::abort();
    }
    return 0;
}

// The plug-in's JSON reader on any bytes, with the round-trip property: what the writer makes of
// a value that was read, it makes again after reading its own output.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "core_plugin/json_value.h"

using qorv::plugin::JsonValue;

namespace {

// A real negative zero is written "-0" (the %.17g form), which reads back as the integer 0: the
// one value whose written form changes on the second round. Compare it as the zero it equals.
void positiveZeros(JsonValue &v) {
    if (v.isReal() && *v.asReal() == 0.0) v = JsonValue(0.0);
    if (auto *a = v.asArray())
        for (auto &item : *a) positiveZeros(item);
    if (auto *o = v.asObject())
        for (auto &[key, member] : *o) positiveZeros(member);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    JsonValue value;
    try {
        value = qorv::plugin::parseJson(input);
    } catch (const std::exception &) {
        return 0;
    }
    positiveZeros(value);
    // The reader only yields finite numbers and valid UTF-8: writing and re-reading cannot fail,
    // except when escapes make the text outgrow the size limit.
    const std::string first = qorv::plugin::writeJson(value);
    if (first.size() > qorv::plugin::kMaxJsonBytes) return 0;
    const std::string second = qorv::plugin::writeJson(qorv::plugin::parseJson(first));
    if (first != second) std::abort();
    return 0;
}

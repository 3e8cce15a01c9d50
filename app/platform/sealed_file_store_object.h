#pragma once
// The sealed store's own reader of its object: one flat JSON object of texts, as dumpJson writes
// it. The general JSON parser takes a character at a time and was most of the cost of opening a
// store with a large profile in it; this reader finds the quotes, escapes and control characters
// of sixty-four bytes at once (eight where SSE2 is missing) and copies the runs between them by
// whole stores. Anything it does not expect (another form, a duplicate name,
// invalid UTF-8, a lone surrogate) is refused, and the caller gives the text to the general
// parser, which stays the judge of what is valid.
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/json.h"

namespace qorv {

// The object in `text`, or none. Each text is decoded into `scratch` (at least text.size()
// bytes; the reader never writes past that) before it is copied into the object, so the scratch
// holds pieces of the texts afterwards: the caller wipes it when they are secret. `text` is not
// changed, so it can still go to the general parser.
std::optional<Json> readSealedObject(std::string_view text, char *scratch, std::size_t scratchBytes);

}  // namespace qorv

#pragma once
// UTF-8 as the client accepts it: well-formed sequences only (no overlong forms, no surrogates,
// nothing past U+10FFFF), the rules of the Unicode standard's table 3-7.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qorv {

// The length of the well-formed sequence at s[i] (true), or of its longest ill-formed prefix, at
// least 1 (false): the "maximal subpart" that one U+FFFD stands for.
bool utf8SequenceAt(const std::uint8_t *s, std::size_t n, std::size_t i, std::size_t &length);

// Whether all of `s` is well-formed. Runs of ASCII are passed over eight bytes at a time.
bool validUtf8(std::string_view s);

// Writes the UTF-8 form of a scalar value (not a surrogate, at most U+10FFFF) at `out`, one to
// four bytes; returns the end.
char *putUtf8(char *out, std::uint32_t code);

}  // namespace qorv

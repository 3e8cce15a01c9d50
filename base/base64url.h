#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qorv {

// RFC 4648 base64url without padding.
std::string base64UrlNoPad(std::string_view bytes);
// Strict decode of unpadded base64url; none on any other character or a bad length.
std::optional<std::string> decodeBase64UrlNoPad(std::string_view text);
// Standard base64 with padding (signatures, keys).
std::optional<std::string> decodeBase64(std::string_view text);
std::string base64(std::string_view bytes);

}  // namespace qorv

// Standard base64 (RFC 4648: "+" and "/", "=" padding), decoded strictly: the one canonical
// spelling of each byte string is accepted and every other one refused with the reason.
#pragma once

#include "base/result.h"

#include <string>
#include <string_view>

namespace zolt::accounts {

std::string base64_encode(std::string_view bytes);

// The bytes; a failure says why ("invalid symbol 0x21 at offset 4", ...).
using Base64Decoded = Result<std::string>;

// Refuses white space, a length that is not a multiple of 4, padding anywhere but at the end or
// more than two "=", and leftover bits that are not zero (the text would decode to the same bytes
// as another spelling).
Base64Decoded base64_decode_strict(std::string_view text);

}  // namespace zolt::accounts

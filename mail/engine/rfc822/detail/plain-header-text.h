#pragma once
// The header texts most mail carries, decoded without GMime's general decoder, which opens a charset
// converter for every text: UTF-8 text as it stands, and words one space apart where some are RFC 2047
// encoded words in UTF-8 or US-ASCII ("=?UTF-8?B?...?=", "=?utf-8?q?...?="), none next to another.
// Anything else (other charsets, control characters, folding, encoded words side by side or inside a
// word, broken encodings) is left to the general decoder, which reads it as before.
#include <optional>
#include <string>
#include <string_view>

namespace Mirel::RFC822::Detail {

// The decoded text, or nothing when `raw` is not one of those forms.
std::optional<std::string> decode_plain_header_text(std::string_view raw);

}  // namespace Mirel::RFC822::Detail

#pragma once
// IMAP's modified UTF-7 for mailbox names (RFC 3501 section 5.1.3): printable ASCII stands for
// itself, "&" is "&-", and every other run is "&", its UTF-16BE code units in base64 with ','
// for '/' and no padding, and "-".
#include <cstdint>
#include <string>
#include <string_view>

namespace Mirel::ImapUtf7 {

// Never fails. Broken UTF-8 (which callers do not pass) is encoded as U+FFFD per bad byte.
std::string utf8_to_imap_utf7(std::string_view str);
// Raises Glib::ConvertError ILLEGAL_SEQUENCE; there is no partial result.
std::string imap_utf7_to_utf8(std::string_view str);

// The steps, for reuse.
// Index of the first byte that is "&" or has its high bit set, -1 when there is none.
int first_encode_index(std::string_view str);
// Appends "&", the base64 of the bytes and "-".
void mbase64_encode(std::string& dest, const uint8_t* bytes, size_t count);
// Decodes the run that starts at `pos` (just past its "&") and steps past its closing "-".
void mbase64_decode_to_utf8(std::string& dest, std::string_view text, size_t& pos);
// Appends the UTF-8 of the UTF-16BE units held in the four-byte ring from `start`.
void utf16buf_to_utf8(std::string& dest, const uint8_t ring[4], size_t& start, size_t count);

}  // namespace Mirel::ImapUtf7

#pragma once
// How a string may travel on the wire: as a bare atom, as a quoted string, or only as a literal.
// RFC 3501 section 4: atoms and quoted strings carry 7-bit text without CR or LF; a backslash or a
// double quote needs quoting; everything else (CR, LF, 8-bit bytes) needs a literal.
#include <optional>
#include <string>
#include <string_view>

namespace Mirel::Imap::DataFormat {

enum class Quoting { REQUIRED = 0, OPTIONAL = 1, UNALLOWED = 2 };

// "required", "optional", "unallowed".
const char* quoting_to_string(Quoting quoting);

inline constexpr std::string_view ATOM_SPECIALS{"(){ %*\"", 7};
inline constexpr std::string_view TAG_SPECIALS{"(){%\"\\+", 7};

// Control bytes are always special; otherwise a byte of `set` that is not among `exceptions`.
// Bytes from 0x80 up are never special.
bool is_special_char(char ch, std::string_view set, std::string_view exceptions = {});
bool is_atom_special(char ch, std::string_view exceptions = {});
bool is_tag_special(char ch, std::string_view exceptions = {});

Quoting is_quoting_required(std::string_view str);

// The quoted form of `str` (quotes included, double quote and backslash escaped) and the decision
// that goes with it; UNALLOWED gives an empty text.
Quoting convert_to_quoted(std::string_view str, std::string& quoted);

}  // namespace Mirel::Imap::DataFormat

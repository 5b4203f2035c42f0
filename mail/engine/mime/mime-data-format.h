#pragma once
// Whether a parameter value may stand as a bare token, needs quotes, or cannot be written at all.
#include <string_view>

namespace Mirel::Mime {

enum class DataFormatEncoding { QUOTING_REQUIRED = 0, QUOTING_OPTIONAL = 1, UNALLOWED = 2 };

namespace DataFormat {

// The token specials of RFC 2045, section 5.1.
inline constexpr char CONTENT_TYPE_TOKEN_SPECIALS[] = {'(',  ')', '<', '>', '@', ',', ';', ':',
                                                       '\\', '"', '/', '[', ']', '?', '='};

// Control bytes make a value unallowed; blanks and specials make quoting required; the empty value
// needs quotes too.
DataFormatEncoding get_encoding_requirement(std::string_view value);

}  // namespace DataFormat
}  // namespace Mirel::Mime

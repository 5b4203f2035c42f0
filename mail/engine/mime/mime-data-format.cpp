/*
 * Scans a parameter value once: a control byte settles the answer at once, while a space or
 * special is only remembered.
 */
#include "mail/engine/mime/mime-data-format.h"

#include <algorithm>
#include <iterator>

namespace Mirel::Mime::DataFormat {

DataFormatEncoding get_encoding_requirement(std::string_view value) {
  if (value.empty()) return DataFormatEncoding::QUOTING_REQUIRED;
  bool quoting = false;
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    // Control bytes win wherever they stand: "a=b c\x7f" is UNALLOWED although its "=" had already
    // asked for quotes.
    if ((byte >= 0x01 && byte <= 0x1F) || byte == 0x7F) return DataFormatEncoding::UNALLOWED;
    if (c == ' ' || std::find(std::begin(CONTENT_TYPE_TOKEN_SPECIALS), std::end(CONTENT_TYPE_TOKEN_SPECIALS),
                              c) != std::end(CONTENT_TYPE_TOKEN_SPECIALS))
      quoting = true;
  }
  return quoting ? DataFormatEncoding::QUOTING_REQUIRED : DataFormatEncoding::QUOTING_OPTIONAL;
}

}  // namespace Mirel::Mime::DataFormat

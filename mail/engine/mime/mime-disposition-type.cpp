/*
 * Converts dispositions between header text, integers and the enum. Text that is present but not
 * recognised is folded into ATTACHMENT, and the out flag is the one trace of that, so a caller
 * that cares has to pass it.
 */
#include "mail/engine/mime/mime-disposition-type.h"

#include "mail/engine/util/util-ascii.h"
#include "mail/engine/util/util-string.h"

namespace Mirel::Mime::DispositionTypeUtil {

DispositionType deserialize(const std::optional<std::string>& text, bool* is_unknown) {
  if (is_unknown) *is_unknown = false;
  if (!text || String::is_empty_or_whitespace(*text)) return DispositionType::UNSPECIFIED;
  // Lowercased but not trimmed, so " inline" matches neither word and ends up as an unknown
  // ATTACHMENT.
  std::string lower = Ascii::strdown(*text);
  if (lower == "inline") return DispositionType::INLINE;
  if (lower == "attachment") return DispositionType::ATTACHMENT;
  if (is_unknown) *is_unknown = true;
  return DispositionType::ATTACHMENT;
}

std::optional<std::string> serialize(DispositionType type) {
  switch (type) {
    case DispositionType::ATTACHMENT:
      return "attachment";
    case DispositionType::INLINE:
      return "inline";
    case DispositionType::UNSPECIFIED:
      break;
  }
  return std::nullopt;
}

// Integers outside the enum do not fail: 7 gives ATTACHMENT, just as 0 does.
DispositionType from_int(int value) {
  if (value == -1) return DispositionType::UNSPECIFIED;
  if (value == 1) return DispositionType::INLINE;
  return DispositionType::ATTACHMENT;
}

const char* to_string(DispositionType type) {
  switch (type) {
    case DispositionType::ATTACHMENT:
      return "attachment";
    case DispositionType::INLINE:
      return "inline";
    case DispositionType::UNSPECIFIED:
      break;
  }
  return "unspecified";
}

}  // namespace Mirel::Mime::DispositionTypeUtil

#pragma once
#include <optional>
#include <string>

namespace Mirel::Mime {

enum class DispositionType { UNSPECIFIED = -1, ATTACHMENT = 0, INLINE = 1 };

namespace DispositionTypeUtil {

// Blank or absent text is UNSPECIFIED; "inline" and "attachment" (any case, untrimmed) are known;
// anything else counts as ATTACHMENT and sets `is_unknown`.
DispositionType deserialize(const std::optional<std::string>& text, bool* is_unknown = nullptr);
// "attachment", "inline", or nothing for UNSPECIFIED.
std::optional<std::string> serialize(DispositionType type);
DispositionType from_int(int value);
// The nick: "unspecified", "attachment" or "inline".
const char* to_string(DispositionType type);

}  // namespace DispositionTypeUtil
}  // namespace Mirel::Mime

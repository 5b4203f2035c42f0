#pragma once
// The role a folder plays for the user.
#include <optional>
#include <string>

namespace Mirel {

enum class SpecialFolderType {
  NONE = 0,
  INBOX = 1,
  SEARCH = 2,
  DRAFTS = 3,
  SENT = 4,
  FLAGGED = 5,
  IMPORTANT = 6,
  ALL_MAIL = 7,
  SPAM = 8,
  TRASH = 9,
  OUTBOX = 10,
  ARCHIVE = 11,
};

// The nick ("all-mail"); values outside the enumeration give "none".
std::string to_string(SpecialFolderType type);
std::optional<SpecialFolderType> special_folder_type_from_string(const std::string& nick);

// The translated display name ("Sent Mail", "Starred"); anything outside 1 to 11 is "None".
std::string get_display_name(SpecialFolderType type);
// SENT and OUTBOX only.
bool is_outgoing(SpecialFolderType type);

}  // namespace Mirel

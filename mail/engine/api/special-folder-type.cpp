/*
 * Looks up the nick and the display name of a folder type in one table indexed by the type's
 * value, and finds a type from its nick by the position of the matching row.
 */
#include "mail/engine/api/special-folder-type.h"

#include <glib.h>

#include <array>

namespace Mirel {

namespace {
struct Names {
  const char* nick;
  const char* display;
};
// Row order must follow the enumeration: row 7 is ALL_MAIL = 7. A row out of place would change
// names and parsing alike.
constexpr std::array<Names, 12> kNames{{
    {"none", "None"},
    {"inbox", "Inbox"},
    {"search", "Search"},
    {"drafts", "Drafts"},
    {"sent", "Sent Mail"},
    {"flagged", "Starred"},
    {"important", "Important"},
    {"all-mail", "All Mail"},
    {"spam", "Spam"},
    {"trash", "Trash"},
    {"outbox", "Outbox"},
    {"archive", "Archive"},
}};

const Names& names_of(SpecialFolderType type) {
  auto index = static_cast<int>(type);
  // Values such as -1 or 12 fall back to row 0, so the index stays within the table.
  return index >= 0 && index < int(kNames.size()) ? kNames[index] : kNames[0];
}
}  // namespace

std::string to_string(SpecialFolderType type) { return names_of(type).nick; }

std::optional<SpecialFolderType> special_folder_type_from_string(const std::string& nick) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (nick == kNames[i].nick) return static_cast<SpecialFolderType>(i);
  return std::nullopt;
}

std::string get_display_name(SpecialFolderType type) {
  return g_dgettext("halcyra-mail", names_of(type).display);
}

bool is_outgoing(SpecialFolderType type) {
  return type == SpecialFolderType::SENT || type == SpecialFolderType::OUTBOX;
}

}  // namespace Mirel

#pragma once
// Lookups of a message's locations by its row. Each one marks `folder_id` with a unary `+` (or asks
// per row) so SQLite takes the index on `message_id`: left to itself, without statistics, it takes
// the folder's `(folder_id, ordering)` index and reads every location row of the folder, which makes
// a first sync cost the square of the folder's size.
#include <string>

namespace Mirel::ImapDB::LocationSql {

inline constexpr const char* FOR_ID =
    "SELECT ordering, remove_marker FROM MessageLocationTable WHERE message_id=? AND +folder_id=?";

// `ids` is a comma-separated list of integers, written by us.
inline std::string for_ids(const std::string& ids) {
  return "SELECT message_id, ordering, remove_marker FROM MessageLocationTable WHERE message_id IN (" + ids +
         ") AND +folder_id=?";
}

// Stored messages of this date and size that the folder does not already hold under another UID.
inline constexpr const char* DUPLICATE_CANDIDATES =
    "SELECT id, message_id FROM MessageTable WHERE internaldate=? AND rfc822_size=? AND NOT EXISTS "
    "(SELECT 1 FROM MessageLocationTable WHERE message_id=MessageTable.id AND +folder_id=? AND ordering<>?)";

}  // namespace Mirel::ImapDB::LocationSql

#pragma once
// Lookups of a message's locations by its row. Each one marks `folder_id` with a unary `+` (or asks
// per row) so SQLite takes the index on `message_id`: left to itself, without statistics, it takes
// the folder's `(folder_id, ordering)` index and reads every location row of the folder, which makes
// a first sync cost the square of the folder's size.
#include <string>

#include "mail/engine/imap-db/id-array.h"

namespace Mirel::ImapDB::LocationSql {

inline constexpr const char* FOR_ID =
    "SELECT ordering, remove_marker FROM MessageLocationTable WHERE message_id=? AND +folder_id=?";

// Binds the ids as an array (IdArray::text) first, then the folder.
inline constexpr const char* FOR_IDS =
    "SELECT message_id, ordering, remove_marker FROM MessageLocationTable WHERE "
    "message_id" MIREL_IMAPDB_IN_ID_ARRAY " AND +folder_id=?";

// The folders holding each of the messages (an array, IdArray::text), removal markers left out.
inline constexpr const char* FOLDERS_FOR_IDS =
    "SELECT message_id, folder_id FROM MessageLocationTable WHERE message_id" MIREL_IMAPDB_IN_ID_ARRAY
    " AND remove_marker=0";

// Stored messages of this date and size that the folder does not already hold under another UID.
inline constexpr const char* DUPLICATE_CANDIDATES =
    "SELECT id, message_id FROM MessageTable WHERE internaldate=? AND rfc822_size=? AND NOT EXISTS "
    "(SELECT 1 FROM MessageLocationTable WHERE message_id=MessageTable.id AND +folder_id=? AND ordering<>?)";

}  // namespace Mirel::ImapDB::LocationSql

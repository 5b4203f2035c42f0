#pragma once
// The copy of the photo library that the next start restores from when the file is damaged.
#include <string>

namespace DatabaseBackup {

// Writes `db_path` + ".bak" through SQLite's online backup (a consistent copy even while another
// connection has the file open), into a temporary file that replaces the old backup only once it is
// complete and on disk. A failure leaves the old backup as it was, is logged as critical and returns
// false.
bool write(const std::string& db_path);

}  // namespace DatabaseBackup

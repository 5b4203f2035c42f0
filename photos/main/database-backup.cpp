/*
 * Copies the open database page by page into a temporary neighbour, forces that to disk and
 * renames it over the old backup. Each step that fails goes through one helper, which removes the
 * temporary file if there is one, so the old backup is touched by the rename alone.
 */
#include "database-backup.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "common/log.h"
#include "common/sqlite/backup.h"
#include "common/sqlite/connection.h"

namespace {

bool fsync_path(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool fail(const std::string& db_path, const std::string& temp, const std::string& why) {
  if (!temp.empty()) g_unlink(temp.c_str());
  HLOG_CRITICAL("Unable to back up the photo database %s: %s", db_path.c_str(), why.c_str());
  return false;
}

}  // namespace

namespace DatabaseBackup {

bool write(const std::string& db_path) {
  const std::string backup = db_path + ".bak";
  Halcyra::Sqlite::Connection source;
  source.set_busy_timeout_msec(5000);
  int result = source.open(db_path, SQLITE_OPEN_READONLY);
  if (result != SQLITE_OK) return fail(db_path, "", source.make_error("open", result).what());

  // The temporary file sits in the backup's own folder because a rename replaces atomically only
  // within one file system. g_mkstemp fills in the six X characters in place, so temp then holds
  // the real name.
  std::string temp = backup + ".XXXXXX";
  const int fd = g_mkstemp(temp.data());
  if (fd < 0) return fail(db_path, "", g_strerror(errno));
  close(fd);

  {
    // The block closes the target connection before the file is synced and renamed.
    Halcyra::Sqlite::Connection target;
    result = target.open(temp, SQLITE_OPEN_READWRITE);
    if (result != SQLITE_OK) return fail(db_path, temp, target.make_error("open", result).what());
    result = Halcyra::Sqlite::backup(source, target);
    if (result != SQLITE_OK) return fail(db_path, temp, target.make_error("backup", result).what());
  }

  if (!fsync_path(temp, O_RDONLY)) return fail(db_path, temp, g_strerror(errno));
  if (g_rename(temp.c_str(), backup.c_str()) != 0) return fail(db_path, temp, g_strerror(errno));
  gchar* folder = g_path_get_dirname(backup.c_str());
  // The rename is a change to the folder, so the folder is synced too.
  fsync_path(folder, O_RDONLY | O_DIRECTORY);
  g_free(folder);
  sync();
  return true;
}

}  // namespace DatabaseBackup

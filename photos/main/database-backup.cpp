#include "database-backup.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>

#include "common/log.h"

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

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
  sqlite3* raw = nullptr;
  int result = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection source(raw);
  if (result != SQLITE_OK) return fail(db_path, "", sqlite3_errstr(result));
  sqlite3_busy_timeout(source.get(), 5000);

  std::string temp = backup + ".XXXXXX";
  const int fd = g_mkstemp(temp.data());
  if (fd < 0) return fail(db_path, "", g_strerror(errno));
  close(fd);

  raw = nullptr;
  result = sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Connection target(raw);
  if (result != SQLITE_OK) return fail(db_path, temp, sqlite3_errstr(result));
  sqlite3_backup* copy = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  if (!copy) return fail(db_path, temp, sqlite3_errmsg(target.get()));
  result = sqlite3_backup_step(copy, -1);
  const int finished = sqlite3_backup_finish(copy);
  if (result != SQLITE_DONE) return fail(db_path, temp, sqlite3_errstr(result));
  if (finished != SQLITE_OK) return fail(db_path, temp, sqlite3_errstr(finished));
  result = sqlite3_close(target.release());
  if (result != SQLITE_OK) return fail(db_path, temp, sqlite3_errstr(result));

  if (!fsync_path(temp, O_RDONLY)) return fail(db_path, temp, g_strerror(errno));
  if (g_rename(temp.c_str(), backup.c_str()) != 0) return fail(db_path, temp, g_strerror(errno));
  gchar* folder = g_path_get_dirname(backup.c_str());
  fsync_path(folder, O_RDONLY | O_DIRECTORY);
  g_free(folder);
  sync();
  return true;
}

}  // namespace DatabaseBackup

/*
 * Opens the photo library and brings its schema to the version this program expects. The order is
 * preconfigure, which records the path, then init, which opens the shared connection on it, then
 * verify_database, which reads the stored version and accepts it, stamps a new library, refuses a
 * newer one or hands over to upgrade_database. The path and the raw thumbs handler are
 * process-wide variables without a lock; the handler has to be set before verify_database for an
 * upgrade to call it.
 */
#include "db.h"

#include <array>
#include <vector>

#include "common/log.h"
#include "photos/db/database-table.h"
#include "photos/db/version-table.h"

namespace Db {

namespace {

std::optional<std::string> filename;
bool filename_set = false;
std::function<void(bool)> raw_thumbs_fix_handler;

struct TableColumns {
  const char* table;
  std::vector<const char*> columns;
};

// The columns of version 21 that no upgrade step adds: a library table without one of them was
// written by a schema this upgrade cannot bring up to date, and every later read would fail on it.
const std::array<TableColumns, 6>& required_columns() {
  // EventTable.comment, PhotoTable.enhanced and PhotoTable.original_transforms are left out
  // because upgrade_database adds them; listing one here would make upgradable refuse the very
  // libraries that still need it.
  static const std::array<TableColumns, 6> tables = {{
      {"PhotoTable",
       {"id",
        "filename",
        "width",
        "height",
        "filesize",
        "timestamp",
        "exposure_time",
        "orientation",
        "original_orientation",
        "import_id",
        "event_id",
        "transformations",
        "md5",
        "thumbnail_md5",
        "exif_md5",
        "time_created",
        "flags",
        "rating",
        "file_format",
        "title",
        "backlinks",
        "time_reimported",
        "editable_id",
        "metadata_dirty",
        "developer",
        "develop_lumbra_id",
        "develop_camera_id",
        "develop_embedded_id",
        "comment"}},
      {"EventTable", {"id", "name", "primary_photo_id", "time_created", "primary_source_id"}},
      {"VideoTable",
       {"id", "filename", "width", "height", "clip_duration", "is_interpretable", "filesize", "timestamp",
        "exposure_time", "import_id", "event_id", "md5", "time_created", "rating", "title", "backlinks",
        "time_reimported", "flags", "comment"}},
      {"TagTable", {"id", "name", "photo_id_list", "time_created"}},
      {"TombstoneTable", {"id", "filepath", "filesize", "md5", "time_created", "reason"}},
      {"BackingPhotoTable",
       {"id", "filepath", "timestamp", "filesize", "width", "height", "original_orientation", "file_format",
        "time_created"}},
  }};
  return tables;
}

bool upgradable() {
  for (const TableColumns& table : required_columns()) {
    if (!DatabaseTable::has_table(table.table)) continue;  // created whole by its table class
    for (const char* column : table.columns)
      if (!DatabaseTable::has_column(table.table, column)) {
        HLOG_WARNING("upgrade_database: %s has no column %s, which no upgrade adds", table.table, column);
        return false;
      }
  }
  return true;
}

// Adds the column when the table lacks it.
bool add_missing(const char* table, const char* column, const char* type) {
  // A column already there counts as success, so an upgrade that failed halfway can run again and
  // go on with the columns still missing.
  if (DatabaseTable::has_column(table, column)) return true;
  HLOG_MESSAGE("upgrade_database: adding %s column to %s", column, table);
  return DatabaseTable::add_column(table, column, type);
}

}  // namespace

std::string to_string(VerifyResult result) {
  switch (result) {
    case VerifyResult::OK:
      return "ok";
    case VerifyResult::FUTURE_VERSION:
      return "future-version";
    case VerifyResult::UPGRADE_ERROR:
      return "upgrade-error";
    case VerifyResult::NO_UPGRADE_AVAILABLE:
      return "no-upgrade-available";
  }
  return "";
}

void preconfigure(const std::optional<std::string>& db_file) {
  // No path means an in-memory database, so after this call filename holds a value that init can
  // dereference.
  filename = db_file ? *db_file : std::string(":memory:");
  filename_set = true;
}

void init() {
  if (!filename_set) HLOG_FATAL("db_init: assertion failed: (%s)", "filename != null");
  DatabaseTable::init(*filename);
}

// The recorded filename stays, so a later init opens the same path without another preconfigure.
void terminate() { DatabaseTable::terminate(); }

const std::optional<std::string>& get_filename() { return filename; }

void set_raw_thumbs_fix_handler(std::function<void(bool)> handler) {
  raw_thumbs_fix_handler = std::move(handler);
}

VerifyResult verify_database(std::optional<std::string>& app_version, int& schema_version) {
  std::shared_ptr<VersionTable> version_table = VersionTable::get_instance();
  VersionTable::Version version = version_table->get_version();
  schema_version = version.schema_version;
  app_version = version.app_version;
  if (schema_version >= 0)
    HLOG_DEBUG("Database schema version %d created by app version %s", schema_version,
               app_version.value_or("(null)").c_str());
  // This has to come before the upgrade call, whose own check ends the program for version 21 or
  // above; a library at 22 is reported to the caller instead.
  if (schema_version > DatabaseTable::SCHEMA_VERSION) return VerifyResult::FUTURE_VERSION;
  if (schema_version == -1) {
    HLOG_DEBUG("Creating database schema version %d for app version %s", DatabaseTable::SCHEMA_VERSION,
               APP_VERSION);
    version_table->set_version(DatabaseTable::SCHEMA_VERSION, APP_VERSION, std::nullopt);
    schema_version = DatabaseTable::SCHEMA_VERSION;
    app_version = APP_VERSION;
    return VerifyResult::OK;
  }
  if (schema_version == DatabaseTable::SCHEMA_VERSION) return VerifyResult::OK;
  // The version is passed by value, so the out parameters keep what was stored before: a library
  // at 20 still reports 20 after reaching 21.
  return upgrade_database(schema_version);
}

VerifyResult upgrade_database(int input_version) {
  if (input_version >= DatabaseTable::SCHEMA_VERSION)
    HLOG_FATAL("upgrade_database: assertion failed: (%s)", "input_version < DatabaseTable.SCHEMA_VERSION");
  // Checked before anything is written, so a refused library is left exactly as it was.
  if (!upgradable()) return VerifyResult::NO_UPGRADE_AVAILABLE;

  // A missing table passes upgradable, and ALTER TABLE on it would fail, so the table is looked
  // for first.
  if (DatabaseTable::has_table("EventTable") && !add_missing("EventTable", "comment", "TEXT"))
    return VerifyResult::UPGRADE_ERROR;
  // Version 18 calls the handler, 19 and 20 do not. If a PhotoTable step below fails, the next
  // attempt calls it again.
  if (input_version < 19 && raw_thumbs_fix_handler) raw_thumbs_fix_handler(true);
  if (DatabaseTable::has_table("PhotoTable")) {
    if (!add_missing("PhotoTable", "enhanced", "INTEGER DEFAULT 0")) return VerifyResult::UPGRADE_ERROR;
    if (!add_missing("PhotoTable", "original_transforms", "TEXT")) return VerifyResult::UPGRADE_ERROR;
  }
  // Written last: a failed step above leaves the old version stored, so the next verify_database
  // starts the upgrade again.
  VersionTable::get_instance()->update_version(DatabaseTable::SCHEMA_VERSION, APP_VERSION);
  HLOG_MESSAGE("Database upgrade to schema version %d successful", DatabaseTable::SCHEMA_VERSION);
  return VerifyResult::OK;
}

}  // namespace Db

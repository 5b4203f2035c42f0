#pragma once
// Which schema version the library file has and which program version wrote it. Meant to hold one
// row: the version is read from the row with the highest schema version, and updates change every
// row. Every failure is fatal.
#include <memory>
#include <optional>
#include <string>

#include "photos/db/database-table.h"

class VersionTable : public DatabaseTable {
 public:
  static std::shared_ptr<VersionTable> get_instance();

  struct Version {
    int schema_version = -1;  // -1 when there is no row (a new library)
    std::optional<std::string> app_version;
  };
  Version get_version();
  // Inserts the first row, or rewrites every row.
  void set_version(int schema_version, const std::string& app_version,
                   const std::optional<std::string>& user_data);
  // Rewrites every row, keeping its user data.
  void update_version(int schema_version, const std::string& app_version);

 private:
  VersionTable() = default;
};

#pragma once
// Files that left the library and must not be imported again: removed by the user, or found to be
// duplicates. Nothing keeps two tombstones from naming one path.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/db/database-table.h"
#include "photos/db/row-id.h"

enum class TombstoneReason { REMOVED_BY_USER = 0, AUTO_DETECTED_DUPLICATE = 1 };
int tombstone_reason_serialize(TombstoneReason reason);
// 1 is a duplicate, every other number a removal by the user.
TombstoneReason tombstone_reason_unserialize(int value);

struct TombstoneRow {
  TombstoneID tombstone_id;
  std::string filepath;
  int64_t filesize = 0;
  std::optional<std::string> md5;
  int64_t time_created = 0;
  TombstoneReason reason = TombstoneReason::REMOVED_BY_USER;
};

class TombstoneTable : public DatabaseTable {
 public:
  static std::shared_ptr<TombstoneTable> get_instance();

  // All raise DatabaseError.
  TombstoneRow add(const std::string& filepath, int64_t filesize, const std::optional<std::string>& md5,
                   TombstoneReason reason);
  // Empty, without a query, when the table has no rows.
  std::vector<TombstoneRow> fetch_all();
  void update_file(TombstoneID tombstone_id, const std::string& filepath);
  void remove(TombstoneID tombstone_id);

 private:
  TombstoneTable() = default;
};

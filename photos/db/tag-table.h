#pragma once
// One row per tag: its name and the photos and videos that carry it, as one text of source ids.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/db/database-table.h"
#include "photos/db/row-id.h"
#include "photos/db/source-id-set.h"

struct TagRow {
  TagID tag_id;
  std::string name;
  std::optional<SourceIDSet> source_id_list;
  int64_t time_created = 0;
};

class TagTable : public DatabaseTable {
 public:
  static std::shared_ptr<TagTable> get_instance();

  // Each id followed by a comma; none for an empty or missing set (stored as NULL).
  static std::optional<std::string> serialize_source_ids(const std::optional<SourceIDSet>& source_ids);
  // Reads the text back, also in its older form, where photos were named by their row ids.
  static SourceIDSet unserialize_source_ids(const std::optional<std::string>& text);

  // All raise DatabaseError.
  TagRow add(const std::string& name);
  TagID create_from_row(const TagRow& row);
  void remove(TagID tag_id);
  std::optional<std::string> get_name(TagID tag_id);
  std::optional<TagRow> get_row(TagID tag_id);
  std::vector<TagRow> get_all_rows();
  void rename(TagID tag_id, const std::string& new_name);
  void set_tagged_sources(TagID tag_id, const SourceIDSet& source_ids);
  // Frees "/" for hierarchical tags: every "/" in a name becomes "-". A failure ends the program.
  static void upgrade_for_htags();

 private:
  TagTable() = default;
};

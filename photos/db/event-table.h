#pragma once
// One row per event: its name, its key photo or video, when it was made and its comment. Which
// photos and videos belong to it is kept in their own rows.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/db/database-table.h"
#include "photos/db/row-id.h"

struct EventRow {
  EventID event_id{0};
  std::optional<std::string> name;
  int64_t time_created = 0;
  std::optional<std::string> primary_source_id;
  std::optional<std::string> comment;
};

class EventTable : public DatabaseTable {
 public:
  static std::shared_ptr<EventTable> get_instance();

  // Raises DatabaseError; the source id must not be empty.
  EventRow create(const std::string& primary_source_id, const std::optional<std::string>& comment);
  // A new row (new id) with the kept row's name, key item, time and comment; fatal on failure.
  EventID create_from_row(const EventRow& row);
  // The key item of files that stored only a photo's row id is read as that photo's source id.
  // An empty name reads as none here, and stays the empty text in get_events.
  std::optional<EventRow> get_row(EventID event_id);
  std::vector<EventRow> get_events();
  void remove(EventID event_id);
  bool rename(EventID event_id, const std::optional<std::string>& name);
  std::optional<std::string> get_name(EventID event_id);
  // As stored, without the key-item upgrade.
  std::optional<std::string> get_primary_source_id(EventID event_id);
  bool set_primary_source_id(EventID event_id, const std::string& primary_source_id);
  int64_t get_time_created(EventID event_id);
  bool set_comment(EventID event_id, const std::string& new_comment);

  // The key item from a row's stored photo id (NULL reads as 0) and source id.
  static std::optional<std::string> source_id_upgrade(int64_t primary_photo_id,
                                                      const std::optional<std::string>& primary_source_id);

 private:
  EventTable() = default;
};

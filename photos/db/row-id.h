#pragma once
// The 64-bit row ids of the library tables, one distinct type per table so that an event id is never
// passed where a photo id is wanted. -1 is the invalid id.
#include <cinttypes>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include "common/printf.h"

template <class Table>
struct RowID {
  int64_t id = -1;

  RowID() = default;
  explicit RowID(int64_t id) : id(id) {}
  bool is_invalid() const { return id == -1; }
  bool is_valid() const { return id != -1; }
  auto operator<=>(const RowID&) const = default;
};

template <class Table>
struct std::hash<RowID<Table>> {
  size_t operator()(const RowID<Table>& id) const { return std::hash<int64_t>()(id.id); }
};

// "prefix" and the id as sixteen lower-case hexadecimal digits: the source ids of photos ("thumb"
// directly followed by the digits) and videos ("video-" and the digits).
inline std::string source_id_for_row(const char* prefix, int64_t id) {
  return Halcyra::format("%s%016" PRIx64, prefix, static_cast<uint64_t>(id));
}

class PhotoTable;
class EventTable;
class TagTable;
class TombstoneTable;
class VideoTable;
using PhotoID = RowID<PhotoTable>;
using EventID = RowID<EventTable>;
using TagID = RowID<TagTable>;
using TombstoneID = RowID<TombstoneTable>;
using VideoID = RowID<VideoTable>;

// "thumb" and sixteen hexadecimal digits: the source id of the photo with that row id.
inline std::string photo_id_upgrade_photo_id_to_source_id(PhotoID id) {
  return source_id_for_row("thumb", id.id);
}
// "video-" and sixteen hexadecimal digits.
inline std::string video_id_upgrade_video_id_to_source_id(VideoID id) {
  return source_id_for_row("video-", id.id);
}

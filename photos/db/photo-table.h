#pragma once
// One row per library photo: the master file and its facts, dates, orientation, import and event, the
// checksums that find duplicates, flags, rating, texts, the non-destructive edits as key-file text,
// and the ids of the editable copy and RAW developments in the backing photo table.
//
// Reading is forgiving, since a crash here would end every start of the program: a malformed edits
// text, an unknown stored value or a NULL where a value belongs is logged as a warning naming the
// photo, and the row is read with the neutral value (no edits, the camera developer, 0 or none).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/db/backing-photo-table.h"
#include "photos/model/rating.h"
#include "photos/util/heap-optional.h"
#include "photos/util/key-value-map.h"

// The wall-clock second an import began; 0 is invalid.
struct ImportID {
  int64_t id = 0;

  ImportID() = default;
  explicit ImportID(int64_t id) : id(id) {}
  static ImportID generate();
  bool is_invalid() const { return id == 0; }
  bool is_valid() const { return id != 0; }
  auto operator<=>(const ImportID&) const = default;
  // The difference, narrowed to 32 bits as sort callbacks want it; and the full difference.
  static int compare_func(const ImportID& a, const ImportID& b) { return static_cast<int>(a.id - b.id); }
  static int64_t comparator(const ImportID& a, const ImportID& b) { return a.id - b.id; }
};

// Group name to its settings: the photo's edits ("crop", "redeye", "straighten", "adjustments").
using Transformations = std::map<std::string, std::shared_ptr<KeyValueMap>>;

struct PhotoRow {
  PhotoID photo_id{0};
  BackingPhotoRow master;
  int64_t exposure_time = 0;
  ImportID import_id;
  EventID event_id{0};
  Orientation orientation = static_cast<Orientation>(0);
  // Edits are rare among a library's photos: one pointer while there are none.
  HeapOptional<Transformations> transformations;
  std::optional<std::string> md5, thumbnail_md5, exif_md5;
  int64_t time_created = 0;
  uint64_t flags = 0;
  Rating rating = Rating::UNRATED;
  std::optional<std::string> title, comment, backlinks;
  int64_t time_reimported = 0;
  BackingPhotoID editable_id;
  bool metadata_dirty = false;
  bool enhanced = false;
  HeapOptional<Transformations> original_transforms;
  RawDeveloper developer = RawDeveloper::LUMBRA;
  // Indexed by the developer's number.
  std::array<BackingPhotoID, 3> development_ids;
};

class PhotoTable : public DatabaseTable {
 public:
  static std::shared_ptr<PhotoTable> get_instance();

  // The new id, the row completed; the invalid id, with nothing written, for a path already in the
  // table. Other failures are fatal.
  PhotoID add(PhotoRow& photo_row);
  std::optional<PhotoRow> get_row(PhotoID photo_id);
  // Every row; an orientation outside 1 to 8 is repaired to top-left, in the row and the table.
  std::vector<PhotoRow> get_all();
  // The same rows in order of id, handed over a batch of at most `batch` at a time with the count of
  // all rows, so a caller that keeps something else for each row never holds every row as well. No
  // statement is open while `take` runs: it may write to the table.
  void get_all(size_t batch, const std::function<void(std::vector<PhotoRow>& rows, size_t total)>& take);
  std::vector<PhotoID> get_photos();
  PhotoID duplicate(PhotoID photo_id, const std::string& new_filename, BackingPhotoID editable_id,
                    BackingPhotoID develop_lumbra, BackingPhotoID develop_camera_id,
                    BackingPhotoID develop_embedded_id);

  // Raises DatabaseError.
  void reimport(PhotoRow& row);
  // False for a constraint violation.
  bool master_exif_updated(PhotoID photo_id, int64_t filesize, int64_t timestamp, const std::string& md5,
                           const std::optional<std::string>& exif_md5,
                           const std::optional<std::string>& thumbnail_md5, PhotoRow& row);
  void set_filepath(PhotoID photo_id, const std::string& filepath);
  void update_timestamp(PhotoID photo_id, int64_t timestamp);
  bool remove_by_file(const std::string& path);
  void remove(PhotoID photo_id);

  // Fatal on failure.
  bool set_title(PhotoID photo_id, const std::optional<std::string>& title);
  bool set_comment(PhotoID photo_id, const std::optional<std::string>& comment);
  bool set_exposure_time(PhotoID photo_id, int64_t time);
  bool set_orientation(PhotoID photo_id, Orientation orientation);
  bool replace_flags(PhotoID photo_id, uint64_t flags);
  bool set_rating(PhotoID photo_id, Rating rating);
  bool set_event(PhotoID photo_id, EventID event_id);
  bool set_enhanced(PhotoID photo_id, bool enhanced);

  // Raise DatabaseError.
  void set_import_id(PhotoID photo_id, ImportID import_id);
  void update_backlinks(PhotoID photo_id, const std::optional<std::string>& backlinks);
  void attach_editable(PhotoRow& row, BackingPhotoID editable_id);
  void detach_editable(PhotoRow& row);
  void set_metadata_dirty(PhotoID photo_id, bool dirty);
  void update_raw_development(PhotoRow& row, RawDeveloper developer, BackingPhotoID backing_photo_id);
  void remove_development(PhotoRow& row, RawDeveloper developer);

  int get_event_photo_count(EventID event_id);
  std::vector<std::string> get_event_source_ids(EventID event_id);
  bool event_has_photos(EventID event_id);
  bool drop_event(EventID event_id);

  // A duplicate has the path, or one of the given digests and (for a known format) the format. At
  // least one of path, thumbnail digest and digest must be given.
  bool has_duplicate(const std::optional<std::string>& path, const std::optional<std::string>& thumbnail_md5,
                     const std::optional<std::string>& md5, PhotoFileFormat file_format);
  std::vector<PhotoID> get_duplicate_ids(const std::optional<std::string>& path,
                                         const std::optional<std::string>& thumbnail_md5,
                                         const std::optional<std::string>& md5, PhotoFileFormat file_format);
  // The SQL of the duplicate query, for the arguments given.
  static std::string duplicate_sql(bool path, bool thumbnail_md5, bool md5, PhotoFileFormat file_format);

  // Key-file text to edits and back. A text that does not parse gives none and the parser's message.
  static std::optional<Transformations> marshall_all_transformations(const std::optional<std::string>& text,
                                                                     std::string* error = nullptr);
  static std::optional<std::string> unmarshall_all_transformations(const std::optional<Transformations>& map);
  bool set_transformation_state(PhotoID photo_id, Orientation orientation,
                                const std::optional<Transformations>& map);
  // Merges the map's keys into its group; the group's other keys and other groups stay.
  bool set_transformation(PhotoID photo_id, const KeyValueMap& map);
  bool remove_transformation(PhotoID photo_id, const std::string& object);
  // False when there was nothing to remove; enhanced is cleared either way.
  bool remove_all_transformations(PhotoID photo_id);
  bool set_original_transforms(PhotoID photo_id, const KeyValueMap* map);
  std::optional<std::string> get_raw_transformations(PhotoID photo_id);

 private:
  PhotoTable() = default;
  Halcyra::Sqlite::Statement duplicate_statement(const std::optional<std::string>& path,
                                                 const std::optional<std::string>& thumbnail_md5,
                                                 const std::optional<std::string>& md5,
                                                 PhotoFileFormat file_format);
};

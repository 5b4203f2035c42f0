#pragma once
// The files that back a photo besides its master: the editable copy made for an outside editor and
// the RAW developments. One row each, with what is needed to notice a change (path, size,
// modification time) and to show the file (dimensions, orientation, format). A PhotoRow carries the
// same record for its master file.
#include <giomm/fileinfo.h>

#include <memory>
#include <optional>
#include <string>

#include "photos/db/database-table.h"
#include "photos/db/row-id.h"
#include "photos/formats/photo-file-format.h"
#include "photos/formats/raw-support.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/orientation.h"

class BackingPhotoTable;
using BackingPhotoID = RowID<BackingPhotoTable>;

struct BackingPhotoRow {
  BackingPhotoID id{0};  // a new row's id is 0, not the invalid -1
  int64_t time_created = 0;
  std::optional<std::string> filepath;
  int64_t filesize = 0;
  int64_t timestamp = 0;
  PhotoFileFormat file_format = PhotoFileFormat::JFIF;
  Dimensions dim;
  Orientation original_orientation = Orientation::TOP_LEFT;

  // Size and modification time (whole seconds) both equal the file's.
  bool matches_file_info(const Glib::RefPtr<Gio::FileInfo>& info) const;
  // The same size but another modification time: the file was touched, not rewritten.
  bool is_touched(const Glib::RefPtr<Gio::FileInfo>& info) const;
};

class BackingPhotoTable : public DatabaseTable {
 public:
  static std::shared_ptr<BackingPhotoTable> get_instance();

  // Every operation raises DatabaseError. A path already in the table breaks its UNIQUE constraint
  // (LIMIT) and the row keeps its id.
  // On success the row's id is the new row's and time_created the current second.
  void add(BackingPhotoRow& state);
  std::optional<BackingPhotoRow> fetch(BackingPhotoID id);
  // Everything but the path.
  void update(const BackingPhotoRow& row);
  void update_attributes(BackingPhotoID id, int64_t timestamp, int64_t filesize);
  void remove(BackingPhotoID id);
  void set_filepath(BackingPhotoID id, const std::string& filepath);
  void update_timestamp(BackingPhotoID id, int64_t timestamp);

 private:
  BackingPhotoTable() = default;
};

// The backing row of a development of the RAW file, for the caller to fill and store: the JPEG's name
// (camera_development_filename when given, else the developer's development name) is claimed in the
// RAW file's folder, taking the first free variant, so that no other development takes it. The
// claiming error reaches the caller and no row is made.
BackingPhotoRow raw_developer_create_backing_row_for_development(
    RawDeveloper developer, const std::string& raw_filepath,
    const std::optional<std::string>& camera_development_filename = std::nullopt);

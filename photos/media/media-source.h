#pragma once
// The contract every photo and video of the library keeps for pages, commands, collections, import,
// the monitors and the metadata writer: title, comment, rating, the master file and the files behind
// it, trash and offline state, event and import batch, dimensions and preview. The kinds keep their
// rows in the library tables; this layer holds only what every kind shares: the display name, the
// search keywords and the preparation of titles and comments.
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "photos/core/source-interfaces.h"
#include "photos/core/thumbnail-source.h"
#include "photos/db/photo-table.h"
#include "photos/db/row-id.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/scaling.h"
#include "photos/model/rating.h"

class Event;
class TransactionController;

// One file behind a media item, as tombstones and the library monitor compare it against the disk.
struct BackingFileState {
  std::string filepath;
  int64_t filesize = 0;
  int64_t modification_time = 0;
  std::optional<std::string> md5;

  BackingFileState(std::string filepath, int64_t filesize, int64_t modification_time,
                   std::optional<std::string> md5)
      : filepath(std::move(filepath)),
        filesize(filesize),
        modification_time(modification_time),
        md5(std::move(md5)) {}
  static BackingFileState from_photo_row(const BackingPhotoRow& row, std::optional<std::string> md5);
  Glib::RefPtr<Gio::File> get_file() const { return Gio::File::create_for_path(filepath); }
};

// The steps a dimension query leaves out.
enum PhotoException : unsigned {
  PHOTO_EXCEPTION_NONE = 0,
  PHOTO_EXCEPTION_ORIENTATION = 1,
  PHOTO_EXCEPTION_CROP = 2,
  PHOTO_EXCEPTION_REDEYE = 4,
  PHOTO_EXCEPTION_ADJUST = 8,
  PHOTO_EXCEPTION_STRAIGHTEN = 16,
  PHOTO_EXCEPTION_ALL = 31,
};

class MediaSource : public ThumbnailSource, public Indexable {
 public:
  virtual void notify_master_replaced(const Glib::RefPtr<Gio::File>& old_file,
                                      const Glib::RefPtr<Gio::File>& new_file);
  // Whether it was stored.
  virtual bool set_event_id(EventID event_id) = 0;
  // The base name of get_file.
  virtual std::string get_basename() const;
  virtual Glib::RefPtr<Gio::File> get_file() const = 0;
  virtual Glib::RefPtr<Gio::File> get_master_file() const = 0;
  // What file_key gives for get_master_file; kinds that keep the path answer without making the file.
  virtual std::string get_master_file_key() const { return file_key(get_master_file()); }
  // The key under which collections index a file: its path, or its URI when it has none; empty for none.
  static std::string file_key(const Glib::RefPtr<Gio::File>& file);
  virtual uint64_t get_master_filesize() const = 0;
  virtual uint64_t get_filesize() const = 0;
  virtual int64_t get_timestamp() const = 0;
  virtual std::vector<BackingFileState> get_backing_files_state() const = 0;
  virtual std::optional<std::string> get_title() const = 0;
  virtual std::optional<std::string> get_comment() const = 0;
  virtual void set_title(const std::optional<std::string>& title) = 0;
  virtual bool set_comment(const std::optional<std::string>& comment) = 0;
  virtual Rating get_rating() const = 0;
  virtual void set_rating(Rating rating) = 0;
  virtual void increase_rating() = 0;
  virtual void decrease_rating() = 0;
  virtual Dimensions get_dimensions(unsigned disallowed_steps = PHOTO_EXCEPTION_NONE) const = 0;
  // Raises Glib::Error.
  virtual PixbufPtr get_preview_pixbuf(const Scaling& scaling) = 0;
  virtual bool is_trashed() const = 0;
  virtual void trash() = 0;
  virtual void untrash() = 0;
  virtual bool is_offline() const = 0;
  virtual void mark_offline() = 0;
  virtual void mark_online() = 0;
  virtual std::optional<std::string> get_master_md5() const = 0;
  virtual EventID get_event_id() const = 0;
  // 0 when unknown.
  virtual int64_t get_exposure_time() const = 0;
  virtual ImportID get_import_id() const = 0;

  // The title unless it is empty, else the base name.
  std::string get_name() const override;
  bool is_unrejected_media() const override { return get_rating() != Rating::REJECTED; }
  // Made on first need: a library loads far more media than a session ever searches.
  std::optional<std::string> get_indexable_keywords() const override;
  // A rename or a new master also announces ("indexable", "keywords"), in the same alteration.
  void notify_altered(const Alteration::Ptr& alteration) override;

  // The event of the item's stored event id, kept once found; null when it has none. The item refers
  // to its event weakly: the event's views hold the item.
  std::shared_ptr<Event> get_event() const;
  // Stores the event id (false when that failed, and nothing changes), moves the item from the event
  // it had to the new one and announces "metadata:event". Null leaves the item without an event.
  bool set_event(const std::shared_ptr<Event>& event);
  // All in one controller transaction; each item announces "metadata:event" once.
  static void set_many_to_event(const std::vector<std::shared_ptr<MediaSource>>& media,
                                const std::shared_ptr<Event>& event, TransactionController& controller);

  // Whether the master file was deleted. Folders below the import directory that this leaves empty
  // go too, up to (not including) the import directory.
  bool delete_original_file();
  // The library's import directory, from the program's directories; none before it is known.
  static void set_import_dir_provider(std::function<Glib::RefPtr<Gio::File>()> provider);

  // Title, base name and comment, prepared for search.
  void update_indexable_keywords();

  // Cleaned for storing: a title loses its line breaks and is cut to 1024 bytes, a comment keeps both.
  static std::optional<std::string> prep_title(const std::optional<std::string>& text);
  static std::optional<std::string> prep_comment(const std::optional<std::string>& text);

  static uint64_t internal_add_flags(uint64_t flags, uint64_t add) { return flags | add; }
  static uint64_t internal_remove_flags(uint64_t flags, uint64_t remove) { return flags & ~remove; }
  static bool internal_is_flag_set(uint64_t flags, uint64_t flag) { return (flags & flag) != 0; }

  // Old file, new file.
  sigc::signal<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&)>&
  signal_master_replaced() {
    return master_replaced_;
  }

 protected:
  explicit MediaSource(int64_t object_id = -1) : ThumbnailSource(object_id) {}

 private:
  void make_indexable_keywords() const;

  mutable std::optional<std::string> indexable_keywords_;
  mutable bool keywords_made_ = false;
  mutable std::weak_ptr<Event> event_;
  sigc::signal<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&)> master_replaced_;
};

using MediaSourceList = std::vector<std::shared_ptr<MediaSource>>;

// The photo branch: metadata and pixels.
class PhotoSource : public MediaSource {
 public:
  virtual std::shared_ptr<class PhotoMetadata> get_metadata() = 0;
  // Raises Glib::Error.
  virtual PixbufPtr get_pixbuf(const Scaling& scaling) = 0;
  virtual PhotoFileFormat get_master_file_format() const = 0;
  // Non-destructive edits, and an editable copy made by an outside editor.
  virtual bool has_transformations() const = 0;
  virtual bool has_editable() const = 0;

 protected:
  explicit PhotoSource(int64_t object_id = -1) : MediaSource(object_id) {}
};

// The video branch; a video is always a fresh object.
class VideoSource : public MediaSource {
 protected:
  VideoSource() : MediaSource(-1) {}
};

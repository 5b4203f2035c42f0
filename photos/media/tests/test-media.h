/*
 * Builds working photo and video items whose state is held in memory and partly mirrored in a
 * table row. A Collection owns a Store, and each Media item keeps a reference to that store,
 * inserts its row on construction and deletes it in destroy(). Flag changes go to the field, then
 * the row, then out as an alteration, which the trashcan and offline filters answer by reading the
 * flags again. For undo, save_snapshot() copies the constructor values and Proxy builds a new item
 * from them in the same collection. The collection must outlive any use of its items that reaches
 * the store.
 */
#pragma once
// Small concrete media kinds over the real library tables: photos in the photo table (ids "thumb"
// and sixteen hexadecimal digits) and videos in the video table ("video-" and the digits). Trash,
// offline and flag states live in the row's flags; a destroyed item takes its row with it, and its
// proxy puts a new row back. Every live item is counted, so tests can see that none is left. The
// benchmark uses them too, so nothing here needs GoogleTest.
#include <memory>
#include <optional>
#include <string>

#include "common/log.h"
#include "photos/core/source-proxy.h"
#include "photos/db/photo-table.h"
#include "photos/db/video-table.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source-collection.h"
#include "photos/util/string-utilities.h"

namespace MediaTest {

// Counts objects, not rows: a destroyed item that somebody still holds is counted until its last
// reference goes. Being inline, it is one counter for all the sources that include this header.
inline int live_media = 0;

// Single bits, combined in one number: an item both trashed and flagged has 1 | 4 = 5.
enum Flags : uint64_t { TRASH = 1, OFFLINE = 2, FLAGGED = 4 };

// What a kind needs of its table.
struct Store {
  // Collection deletes the concrete store through a pointer to this base, which needs a virtual
  // destructor.
  virtual ~Store() = default;
  // Gives the id of the new row. Both stores treat an invalid id from the table as fatal, so the
  // Media constructor does not check the result.
  virtual int64_t add(const std::string& path, ImportID import_id, uint64_t flags,
                      const std::optional<std::string>& title) = 0;
  // Takes the full set of bits, not a change to it; Media::set_flag works out the new set first.
  virtual void set_flags(int64_t id, uint64_t flags) = 0;
  virtual void remove(int64_t id) = 0;
  virtual bool exists(int64_t id) = 0;
  virtual std::vector<std::string> event_source_ids(EventID event_id) = 0;
  // Media::set_event_id changes its own copy only if this returns true.
  virtual bool set_event(int64_t id, EventID event_id) = 0;
};

struct PhotoStore : Store {
  int64_t add(const std::string& path, ImportID import_id, uint64_t flags,
              const std::optional<std::string>& title) override {
    PhotoRow row;
    row.master.filepath = path;
    // Size, time and md5 agree with what Media::get_backing_files_state reports for the same path.
    row.master.filesize = 1000;
    row.master.timestamp = 1650000000;
    row.master.original_orientation = Orientation::TOP_LEFT;
    row.import_id = import_id;
    // Derived from the path, so photos with different paths get different sums without any file
    // being read.
    row.md5 = "md5:" + path;
    row.flags = flags;
    row.title = title;
    PhotoID id = PhotoTable::get_instance()->add(row);
    if (id.is_invalid()) HLOG_FATAL("photo %s is in the table already", path.c_str());
    // Written once more after the insert, so the row ends up with these flags whatever add does
    // with row.flags. Zero needs no second write.
    if (flags) PhotoTable::get_instance()->replace_flags(id, flags);
    return id.id;
  }
  void set_flags(int64_t id, uint64_t flags) override {
    PhotoTable::get_instance()->replace_flags(PhotoID(id), flags);
  }
  void remove(int64_t id) override { PhotoTable::get_instance()->remove(PhotoID(id)); }
  bool exists(int64_t id) override { return PhotoTable::get_instance()->get_row(PhotoID(id)).has_value(); }
  std::vector<std::string> event_source_ids(EventID event_id) override {
    return PhotoTable::get_instance()->get_event_source_ids(event_id);
  }
  bool set_event(int64_t id, EventID event_id) override {
    return PhotoTable::get_instance()->set_event(PhotoID(id), event_id);
  }
};

struct VideoStore : Store {
  int64_t add(const std::string& path, ImportID import_id, uint64_t flags,
              const std::optional<std::string>& title) override {
    VideoRow row;
    row.filepath = path;
    row.filesize = 5000;
    // The video row keeps the bare number, where the photo row takes the ImportID itself.
    row.import_id = import_id.id;
    row.md5 = "md5:" + path;
    row.flags = flags;
    row.title = title;
    VideoID id = VideoTable::get_instance()->add(row);
    if (id.is_invalid()) HLOG_FATAL("video %s is in the table already", path.c_str());
    return id.id;
  }
  void set_flags(int64_t id, uint64_t flags) override {
    VideoTable::get_instance()->set_flags(VideoID(id), flags);
  }
  void remove(int64_t id) override { VideoTable::get_instance()->remove(VideoID(id)); }
  bool exists(int64_t id) override { return VideoTable::get_instance()->get_row(VideoID(id)).has_value(); }
  std::vector<std::string> event_source_ids(EventID event_id) override {
    return VideoTable::get_instance()->get_event_source_ids(event_id);
  }
  bool set_event(int64_t id, EventID event_id) override {
    return VideoTable::get_instance()->set_event(VideoID(id), event_id);
  }
};

// Holds the constructor arguments of Media, except the store and object id, which
// Proxy::reconstitute supplies. Rating, comment, event and exposure time are not in it, so a
// rebuilt item starts with their defaults.
struct Snapshot : SourceSnapshot {
  std::string path;
  ImportID import_id;
  uint64_t flags = 0;
  std::optional<std::string> title;
};

class Collection;

// One body serves both kinds: Base is PhotoBase or VideoBase, and is_photo() decides in the places
// where they differ.
template <class Base>
class Media : public Base, public Flaggable, public Monitorable, public Proxyable {
 public:
  // Constructing an item already changes the table, before it is added to any collection. A
  // rebuilt item passes its predecessor's object id; others leave the default.
  Media(Store& store, std::string path, ImportID import_id, uint64_t flags = 0,
        std::optional<std::string> title = std::nullopt, int64_t object_id = -1)
      : Base(object_id),
        store_(store),
        path_(std::move(path)),
        import_id_(import_id),
        flags_(flags),
        title_(std::move(title)) {
    // Uses the members, since the path and title parameters have been moved from by now. The row
    // id must be known before the item is added, because the collection uses it as the key.
    id_ = store_.add(path_, import_id_, flags_, title_);
    ++live_media;
  }
  ~Media() override { --live_media; }

  int64_t get_row_id() const { return id_; }

  // Source and data object.
  std::string get_typename() const override { return is_photo() ? "thumb" : "video"; }
  int64_t get_instance_id() const override { return id_; }
  // Row 18 is hexadecimal 12, which gives "thumb0000000000000012" for a photo and
  // "video-0000000000000012" for a video.
  std::string get_source_id() const override {
    return is_photo() ? source_id_for_row("thumb", id_) : source_id_for_row("video-", id_);
  }
  std::string to_string() const override { return "Media " + path_; }
  // Copies values and keeps no link to the item, so the snapshot stays usable after the item and
  // its row are gone.
  std::shared_ptr<SourceSnapshot> save_snapshot() override {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->path = path_;
    snapshot->import_id = import_id_;
    snapshot->flags = flags_;
    snapshot->title = title_;
    return snapshot;
  }
  std::shared_ptr<SourceProxy> get_proxy() override;
  void destroy() override {
    // The row goes first, so whatever Base::destroy sets off already finds it missing. The id_
    // field keeps the old number.
    store_.remove(id_);
    Base::destroy();
  }
  bool internal_delete_backing() override {
    Glib::RefPtr<Gio::File> file = get_file();
    // A file that is already absent counts as deleted. A removal that fails throws from glibmm
    // instead of returning false.
    if (file->query_exists()) file->remove();
    return true;
  }

  // Thumbnails are not drawn here.
  PixbufPtr get_thumbnail(int) override { return {}; }
  PixbufPtr create_thumbnail(int) override { return {}; }
  PhotoFileFormat get_preferred_thumbnail_format() const override { return PhotoFileFormat::JFIF; }

  // Media.
  bool set_event_id(EventID event_id) override {
    // The table comes first: if it refuses, the field keeps the old event and the two still agree.
    if (!store_.set_event(id_, event_id)) return false;
    event_id_ = event_id;
    return true;
  }
  Glib::RefPtr<Gio::File> get_file() const override { return Gio::File::create_for_path(path_); }
  Glib::RefPtr<Gio::File> get_master_file() const override { return get_file(); }
  uint64_t get_master_filesize() const override { return 1000; }
  uint64_t get_filesize() const override { return 1000; }
  int64_t get_timestamp() const override { return 1650000000; }
  std::vector<BackingFileState> get_backing_files_state() const override {
    return {BackingFileState(path_, 1000, 1650000000, "md5:" + path_)};
  }
  std::optional<std::string> get_title() const override { return title_; }
  std::optional<std::string> get_comment() const override { return comment_; }
  // Changes the field only: the row keeps the title it was inserted with, while a later snapshot
  // takes the new one.
  void set_title(const std::optional<std::string>& title) override {
    title_ = MediaSource::prep_title(title);
    // The this-> is required because notify_altered comes from the template parameter Base, where
    // plain name lookup would not find it.
    this->notify_altered(Alteration::create("metadata", "name"));
  }
  bool set_comment(const std::optional<std::string>& comment) override {
    comment_ = MediaSource::prep_comment(comment);
    this->notify_altered(Alteration::create("metadata", "comment"));
    return true;
  }
  Rating get_rating() const override { return rating_; }
  void set_rating(Rating rating) override {
    rating_ = rating;
    this->notify_altered(Alteration::create("metadata", "rating"));
  }
  void increase_rating() override {}
  void decrease_rating() override {}
  Dimensions get_dimensions(unsigned) const override { return Dimensions(10, 10); }
  PixbufPtr get_preview_pixbuf(const Scaling&) override { return {}; }
  bool is_trashed() const override { return flags_ & TRASH; }
  // trash() and untrash() announce the same detail, so a listener has to ask is_trashed() which
  // way it went.
  void trash() override { set_flag(TRASH, true, "trashed"); }
  void untrash() override { set_flag(TRASH, false, "trashed"); }
  bool is_offline() const override { return flags_ & OFFLINE; }
  void mark_offline() override { set_flag(OFFLINE, true, "offline"); }
  void mark_online() override { set_flag(OFFLINE, false, "offline"); }
  std::optional<std::string> get_master_md5() const override { return "md5:" + path_; }
  EventID get_event_id() const override { return event_id_; }
  int64_t get_exposure_time() const override { return exposure_time_; }
  void set_exposure_time(int64_t time) {
    exposure_time_ = time;
    this->notify_altered(Alteration::create("metadata", "exposure-time"));
  }
  ImportID get_import_id() const override { return import_id_; }

  // Flaggable and Monitorable.
  bool is_flagged() const override { return flags_ & FLAGGED; }
  void mark_flagged() override { set_flag(FLAGGED, true, "flagged"); }
  void mark_unflagged() override { set_flag(FLAGGED, false, "flagged"); }
  void set_master_file(const Glib::RefPtr<Gio::File>& file) override {
    // Has to be taken before path_ changes, since get_file() builds its result from path_.
    Glib::RefPtr<Gio::File> old_file = get_file();
    path_ = file->get_path();
    this->notify_master_replaced(old_file, file);
    this->notify_altered(Alteration::create("backing", "master"));
  }
  void set_master_timestamp(const Glib::RefPtr<Gio::FileInfo>&) override {}

  // Several states in one alteration, as a kind reading a changed row would announce them.
  void set_flags(uint64_t flags, const std::string& details) {
    // The field and the row are both written before the announcement, because listeners such as
    // the trashcan filter read is_trashed() when it arrives.
    flags_ = flags;
    store_.set_flags(id_, flags_);
    this->notify_altered(Alteration::from_list(details));
  }

 private:
  // Settled at compile time from the base class: true for Media<PhotoBase>, false for
  // Media<VideoBase>.
  bool is_photo() const { return std::is_base_of_v<PhotoSource, Media>; }
  // Changes one bit and leaves the others: clearing TRASH (1) from 5 leaves 4, so the item stays
  // flagged. Setting a bit that is already set still writes the row and sends the alteration.
  void set_flag(uint64_t flag, bool on, const char* detail) {
    set_flags(on ? (flags_ | flag) : (flags_ & ~flag), std::string("metadata:") + detail);
  }

  // Borrowed from the collection, which owns it.
  Store& store_;
  std::string path_;
  int64_t id_ = -1;
  ImportID import_id_;
  uint64_t flags_ = 0;
  std::optional<std::string> title_, comment_;
  EventID event_id_;
  Rating rating_ = Rating::UNRATED;
  int64_t exposure_time_ = 0;
};

// PhotoSource takes an object id, VideoSource does not: photos come back under their old one.
class PhotoBase : public PhotoSource {
 public:
  explicit PhotoBase(int64_t object_id = -1) : PhotoSource(object_id) {}
  std::shared_ptr<PhotoMetadata> get_metadata() override { return nullptr; }
  PixbufPtr get_pixbuf(const Scaling&) override { return {}; }
  PhotoFileFormat get_master_file_format() const override { return format; }
  bool has_transformations() const override { return transformed; }
  bool has_editable() const override { return editable; }

  // Public so that a test can set these directly; they are neither stored in the row nor carried
  // by a snapshot.
  PhotoFileFormat format = PhotoFileFormat::JFIF;
  bool transformed = false;
  bool editable = false;
};

class VideoBase : public VideoSource {
 public:
  // Accepts the object id and drops it, so that Media can call Base(object_id) for both kinds.
  // This is why a rebuilt video gets a fresh id.
  explicit VideoBase(int64_t) {}
};

using Photo = Media<PhotoBase>;
using Video = Media<VideoBase>;

// Serves both kinds: the type name "thumb" selects photo behaviour and anything else video
// behaviour, so it has to match the store passed with it.
class Collection : public MediaSourceCollection {
 public:
  Collection(std::string name, std::string type_name, std::unique_ptr<Store> store)
      : MediaSourceCollection(std::move(name), [](const DataSource& s) { return s.get_instance_id(); }),
        type_name_(std::move(type_name)),
        store_(std::move(store)) {}

  Store& store() { return *store_; }
  std::string get_typename() const override { return type_name_; }
  bool is_file_recognized(const FileRef& file) const override {
    std::string name = file->get_basename();
    // The length test refuses a bare ".jpg", while "a.jpg" passes. The comparison is
    // case-sensitive, so "a.JPG" is not recognized.
    return name.size() > 4 && name.substr(name.size() - 4) == (type_name_ == "thumb" ? ".jpg" : ".mp4");
  }
  std::shared_ptr<MediaSource> fetch_by_numeric_id(int64_t id) const override {
    return std::dynamic_pointer_cast<MediaSource>(fetch_by_key(id));
  }
  std::shared_ptr<MediaSource> fetch_by_source_id(const std::string& source_id) const override {
    if (type_name_ != "thumb") return MediaSourceCollection::fetch_by_source_id(source_id);
    // Checked before the cut below, which drops five characters without looking at them. Searching
    // backwards from position 0 matches only at the start.
    if (source_id.rfind("thumb", 0) != 0) HLOG_FATAL("assertion failed: (source_id.has_prefix (\"thumb\"))");
    // The reverse of Media::get_source_id: "thumb0000000000000012" loses its prefix and
    // hexadecimal 12 gives row 18.
    return fetch_by_numeric_id(parse_int64(source_id.substr(5), 16));
  }
  std::vector<std::string> get_event_source_ids(EventID event_id) const override {
    return store_->event_source_ids(event_id);
  }

 protected:
  std::shared_ptr<MediaSourceHoldingTank> create_trashcan() override {
    // The filter ignores the alteration and asks the item itself, so it depends on Media having
    // changed its flags before announcing. The key is the row id, as in the collection.
    return MediaSourceHoldingTank::create(
        *this, [](DataSource& s, const Alteration&) { return static_cast<MediaSource&>(s).is_trashed(); },
        [](const DataSource& s) { return s.get_instance_id(); });
  }
  std::shared_ptr<MediaSourceHoldingTank> create_offline_bin() override {
    // Independent of the trashcan filter: an item with flags 3, TRASH and OFFLINE, satisfies both.
    return MediaSourceHoldingTank::create(
        *this, [](DataSource& s, const Alteration&) { return static_cast<MediaSource&>(s).is_offline(); },
        [](const DataSource& s) { return s.get_instance_id(); });
  }

 private:
  std::string type_name_;
  std::unique_ptr<Store> store_;
};

// Recreates the item with a new row and puts it back into its collection.
template <class Kind>
class Proxy : public SourceProxy {
 public:
  explicit Proxy(DataSource& source) : SourceProxy(source) {}
  // Counts rebuilds made by this proxy. An item that someone else re-adds does not raise it.
  int reconstitutions = 0;

 protected:
  std::shared_ptr<DataSource> reconstitute(int64_t object_id,
                                           const std::shared_ptr<SourceSnapshot>& s) override {
    ++reconstitutions;
    // The cast relies on Media::save_snapshot, which creates this Snapshot type.
    auto& snapshot = static_cast<Snapshot&>(*s);
    auto& collection = static_cast<Collection&>(get_membership());
    // The constructor inserts a row for the same path, so the old row must be gone by now or the
    // store ends in its fatal error.
    auto media = std::make_shared<Kind>(collection.store(), snapshot.path, snapshot.import_id, snapshot.flags,
                                        snapshot.title, object_id);
    // Adding it here restores its memberships, such as the import roll and the flagged set, before
    // the caller receives it.
    collection.add(media);
    return media;
  }
};

// Defined down here because it needs the complete Proxy, which in turn uses Collection. Each call
// makes a separate proxy with its own counter, and its exact type is what lets tests cast the
// result to Proxy<Photo> or Proxy<Video>.
template <class Base>
std::shared_ptr<SourceProxy> Media<Base>::get_proxy() {
  return std::make_shared<Proxy<Media<Base>>>(*this);
}

}  // namespace MediaTest

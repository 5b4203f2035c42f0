#pragma once
// One photograph of the library: its row of the photo table and the files behind it (the master, an
// editable copy made for an outside editor and, for a RAW master, its developments). Every change
// goes to the database first; the object changes only when the write succeeded and announces the
// change after it let go of its lock. Used from the main loop and from worker threads, so the state
// sits behind four recursive locks, taken in this order when two are held: prefetch before row or
// readers, developments before readers, row before readers.
#include <giomm/file.h>
#include <giomm/fileinfo.h>
#include <giomm/filemonitor.h>
#include <sigc++/signal.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "photos/db/backing-photo-table.h"
#include "photos/formats/jpeg-quality.h"
#include "photos/imaging/box.h"
#include "photos/imaging/orientation.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/imaging/pixel-transformer.h"
#include "photos/db/photo-table.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source.h"
#include "photos/threads/compact-recursive-mutex.h"
#include "photos/util/heap-optional.h"

class Clock;
class ConfigurationFacade;
class OneShotScheduler;
class PhotoFileReader;
class PhotoMetadata;
class PhotoReimportMasterState;
struct DetectedPhotoInformation;

// Which file a render starts from.
enum class BackingFetchMode { SOURCE = 0, BASELINE = 1, MASTER = 2, UNMODIFIED = 3 };

inline bool photo_exception_prohibits(unsigned exceptions, unsigned step) { return (exceptions & step) != 0; }
inline bool photo_exception_allows(unsigned exceptions, unsigned step) { return (exceptions & step) == 0; }

bool rating_is_valid(Rating rating);
bool rating_can_increase(Rating rating);
bool rating_can_decrease(Rating rating);
Rating rating_increase(Rating rating);
// UNRATED decreases to REJECTED, which stays.
Rating rating_decrease(Rating rating);

class Photo;

// A photo's orientation, edits and colour state as they were, for undo and redo. Broken once the
// photo's baseline file was replaced: it no longer fits the picture.
class PhotoTransformationState {
 public:
  virtual ~PhotoTransformationState() = default;
  bool is_broken() const { return broken_; }
  sigc::signal<void()>& signal_broken() { return broken_signal_; }

 protected:
  void mark_broken() {
    if (broken_) return;
    broken_ = true;
    broken_signal_.emit();
  }

 private:
  bool broken_ = false;
  sigc::signal<void()> broken_signal_;
};

class Photo : public PhotoSource, public Dateable {
 public:
  // Bits of the row's flags word.
  static constexpr uint64_t FLAG_LEGACY_REJECTED = 1;
  static constexpr uint64_t FLAG_LEGACY_FAVOURITE = 2;
  static constexpr uint64_t FLAG_TRASH = 4;
  static constexpr uint64_t FLAG_OFFLINE = 8;
  static constexpr uint64_t FLAG_FLAGGED = 16;

  static constexpr const char* TYPENAME = "thumb";

  ~Photo() override;

  // DataObject and DataSource.
  std::string get_name() const override { return MediaSource::get_name(); }
  std::string to_string() const override;
  std::string get_typename() const override { return TYPENAME; }
  int64_t get_instance_id() const override { return get_photo_id().id; }
  // "thumb" and sixteen lower-case hexadecimal digits of the photo id.
  std::string get_source_id() const override;
  void commit_backlinks(SourceCollection* collection, const std::optional<std::string>& backlinks) override;
  bool equals(const DataSource& other) const override;
  // The editable copy to the trash, every RAW development and then the master file.
  bool internal_delete_backing() override;
  PhotoFileFormat get_preferred_thumbnail_format() const override;

  // MediaSource.
  bool set_event_id(EventID event_id) override;
  std::string get_basename() const override;
  Glib::RefPtr<Gio::File> get_file() const override;
  Glib::RefPtr<Gio::File> get_master_file() const override;
  std::string get_master_file_key() const override;
  uint64_t get_master_filesize() const override;
  uint64_t get_filesize() const override;
  int64_t get_timestamp() const override;
  std::vector<BackingFileState> get_backing_files_state() const override;
  std::optional<std::string> get_title() const override;
  std::optional<std::string> get_comment() const override;
  void set_title(const std::optional<std::string>& title) override;
  bool set_comment(const std::optional<std::string>& comment) override;
  Rating get_rating() const override;
  void set_rating(Rating rating) override;
  void increase_rating() override;
  void decrease_rating() override;
  std::optional<std::string> get_master_md5() const override;
  EventID get_event_id() const override;
  int64_t get_exposure_time() const override { return exposure_time_.load(); }
  ImportID get_import_id() const override;

  // PhotoSource.
  // Null, with a warning, when the source file's metadata cannot be read.
  std::shared_ptr<PhotoMetadata> get_metadata() override;
  PhotoFileFormat get_master_file_format() const override;
  bool has_editable() const override;
  // The editable copy's row and file; none without one.
  std::optional<BackingPhotoRow> get_editable_photo_row() const;
  Glib::RefPtr<Gio::File> get_editable_file() const;
  std::shared_ptr<PhotoFileReader> get_editable_reader() const;
  BackingPhotoID get_editable_id() const;
  // The copy is a regular file on disk.
  bool does_editable_exist() const;

  // The baseline's format, and the format an edited export takes: that one when it can be written,
  // else the system default.
  PhotoFileFormat get_file_format() const;
  PhotoFileFormat get_best_export_file_format() const;
  // The master's name with its extension fitted to the format (by default the best export format).
  std::string get_export_basename(std::optional<PhotoFileFormat> format = std::nullopt) const;
  bool is_export_required(const Scaling& scaling, PhotoFileFormat format);
  // Writes the photo as shown to `destination`. An unedited or only turned JPEG is copied byte for
  // byte and only its metadata rewritten; such a copy takes the format's extension and, when that
  // renamed file already exists, a free numbered name instead, so no file the caller did not name is
  // overwritten. Answers the file written. Raises Glib::Error.
  Glib::RefPtr<Gio::File> export_to(const Glib::RefPtr<Gio::File>& destination, const Scaling& scaling,
                                    JpegQuality quality, PhotoFileFormat format, bool direct_copy,
                                    bool export_metadata);

  // The editable copy for an outside editor, made beside the source file ("<name>_modified.<ext>")
  // or refreshed when the photo has edits; the edits are folded into it and it is watched from then
  // on. Main loop only. Raises Glib::Error.
  Glib::RefPtr<Gio::File> get_modified_file();
  // Re-reads the copy in full. Raises Glib::Error.
  void reimport_editable() { update_editable(false, nullptr); }
  // The copy was moved to `file`; a database error is fatal.
  void set_editable_file(const Glib::RefPtr<Gio::File>& file);
  // Raises DatabaseError; the row keeps its old time then.
  void update_editable_modification_time(const Glib::RefPtr<Gio::FileInfo>& info);
  // Remembers the command line as the outside photo (or RAW) editor and starts it on the editable
  // copy (on the master). Raise Glib::Error.
  void open_with_external_editor(const std::string& command_line, ConfigurationFacade& config);
  void open_with_raw_external_editor(const std::string& command_line, ConfigurationFacade& config);
  // Starts the command line on the file; false for an empty one. Raises Glib::Error.
  static bool launch_editor(const Glib::RefPtr<Gio::File>& file, const std::string& command_line);

  // Dateable: written even when unchanged.
  void set_exposure_time(int64_t time) override;

  // Also written into the metadata of the source file; raise Glib::Error when that cannot be read or
  // written, and then leave the library as it was.
  void set_title_persistent(const std::optional<std::string>& title);
  void set_comment_persistent(const std::optional<std::string>& comment);
  void set_exposure_time_persistent(int64_t time);

  // The photo monitor's news: the master moved, or its modification time changed. A database error
  // is fatal.
  virtual void set_master_file(const Glib::RefPtr<Gio::File>& file);
  virtual void set_master_timestamp(const Glib::RefPtr<Gio::FileInfo>& info);

  // Rereading a master that another program rewrote. Prepare reads the file and leaves the photo as it
  // is, so it may run on any thread; it answers null for a file that cannot be read or recognised or
  // whose colours we do not take, and raises the sniffer's Glib::Error. Finish, on the main loop,
  // stores the state, takes it over, drops the edits and announces what changed; a DatabaseError is
  // raised with the photo unchanged.
  std::shared_ptr<PhotoReimportMasterState> prepare_for_reimport_master() const;
  void finish_reimport_master(const std::shared_ptr<PhotoReimportMasterState>& state);
  // Writes the metadata into the master and prepares a reimport that keeps the edits; null, with
  // nothing written, when the master's format takes no metadata. `write` replaces the format's own
  // writer for callers that write the file their way. Raises Glib::Error.
  using MetadataWrite = std::function<void(const Glib::RefPtr<Gio::File>&, PhotoMetadata&)>;
  std::shared_ptr<PhotoReimportMasterState> persist_master_metadata(PhotoMetadata& metadata,
                                                                    const MetadataWrite& write = {});
  // Finish for a state of persist_master_metadata; raises DatabaseError, logs other errors.
  void finish_update_master_metadata(const std::shared_ptr<PhotoReimportMasterState>& state);

  // Edits, kept in the row's transformations text by group ("crop", "redeye", "straighten",
  // "adjustments") and applied when the photo is drawn.
  bool has_transformation(const std::string& name) const;
  std::shared_ptr<KeyValueMap> get_transformation(const std::string& name) const;
  // Whether the database took it; memory holds the group either way.
  bool set_transformation(const std::shared_ptr<KeyValueMap>& group);
  bool remove_transformation(const std::string& name);
  bool has_transformations() const override;
  void remove_all_transformations() { remove_all_transformations(true); }
  // Drops the editable copy (to the trash) and every edit.
  void revert_to_master(bool announce = true) { detach_editable(true, true, announce); }

  Orientation get_orientation() const;
  Orientation get_original_orientation() const;
  bool set_orientation(Orientation orientation);
  virtual void rotate(Rotation rotation);
  bool check_can_rotate() const { return can_rotate_; }

  bool has_crop() const { return has_transformation("crop"); }
  // In stored coordinates: the straightened picture before orientation.
  std::optional<Box> get_raw_crop() const;
  std::optional<Box> get_crop(unsigned exceptions = PHOTO_EXCEPTION_NONE) const;
  // A box in the displayed orientation, clamped to the picture.
  void set_crop(const Box& crop);
  // Degrees; 0 when there is none.
  std::optional<double> get_straighten() const;
  void set_straighten(double angle);
  bool has_redeye_transformations() const { return has_transformation("redeye"); }
  void add_redeye_instance(KeyValueMap::Point center, int radius);

  bool has_color_adjustments() const { return has_transformation("adjustments"); }
  std::shared_ptr<PixelTransformationBundle> get_color_adjustments() const;
  std::shared_ptr<PixelTransformer> get_pixel_transformer() const;
  std::shared_ptr<PixelTransformation> get_color_adjustment(PixelTransformationType type) const;
  void set_color_adjustments(const PixelTransformationBundle& adjustments);
  // Auto-enhance's adjustments for the photo's picture; null, with a warning, when it cannot be drawn.
  std::shared_ptr<PixelTransformationBundle> get_enhance_transformations();
  // Applies them, keeping the adjustments they replace for unenhance.
  bool enhance();
  bool unenhance();

  std::shared_ptr<PhotoTransformationState> save_transformation_state() const;
  // False for a state of another kind or when the database refused it.
  bool load_transformation_state(const std::shared_ptr<PhotoTransformationState>& state);

  // Whether the photo differs from its source file in what it shows or says (edits, orientation,
  // time, title, comment); and whether only orientation or time do.
  bool has_alterations();
  bool only_metadata_changed();

  Dimensions get_dimensions(unsigned exceptions = PHOTO_EXCEPTION_NONE) const override;
  Dimensions get_raw_dimensions() const;
  Dimensions get_original_dimensions() const;
  Dimensions get_master_dimensions() const;
  // From the photo as shown, unscaled, to the stored picture.
  GdkPoint unscaled_to_raw_point(GdkPoint point) const;
  GdkRectangle unscaled_to_raw_rect(const GdkRectangle& rectangle) const;

  // The picture the photo shows: its source file with red-eye, straighten, crop, orientation, scaling
  // and colour applied in that order, less the steps excepted. Raises Glib::Error. A render done once
  // (an export) passes `keep` false: the full-size source picture is then used if kept, else decoded
  // for this render alone.
  PixbufPtr get_pixbuf_with_options(const Scaling& scaling, unsigned exceptions = PHOTO_EXCEPTION_NONE,
                                    BackingFetchMode mode = BackingFetchMode::BASELINE, bool keep = true);
  PixbufPtr get_pixbuf(const Scaling& scaling) override {
    return get_pixbuf_with_options(scaling, PHOTO_EXCEPTION_NONE, BackingFetchMode::BASELINE);
  }
  // Decodes, before it is asked for, what a render at `scaling` will be made from, when the reader
  // reduces the picture on its own (a JPEG): that render, on any thread, then takes it instead of
  // reading the file, or waits for it while it is read. Raises Glib::Error as the read would.
  void read_ahead(const Scaling& scaling);
  // Whether get_preview_pixbuf answers from a small picture at hand (a thumbnail, an embedded
  // preview) rather than by decoding the photo itself, which is no work for the main loop.
  virtual bool has_quick_preview() { return true; }
  // Without edits, decoded at the size the scaling needs. Raise Glib::Error.
  PixbufPtr get_master_pixbuf(const Scaling& scaling, bool rotate = true);
  PixbufPtr get_unmodified_pixbuf(const Scaling& scaling, bool rotate = true);
  // The full-size source picture is kept for renders until none used it for 180 s. Raises Glib::Error.
  void populate_prefetched();
  // Null, with a warning, when the file cannot be read.
  PixbufPtr get_prefetched_copy();
  // Whether the periodic check goes on.
  bool discard_prefetched(bool immediate);
  bool has_prefetched() const;

  static constexpr int SCALING_FUDGE = 64;
  static constexpr uint64_t PREFETCH_IDLE_MS = 180'000;
  static constexpr unsigned PREFETCH_CHECK_MS = 5'000;
  // The clock of the prefetch expiry (the main loop's by default).
  static void set_clock(std::shared_ptr<Clock> clock);
  // Kept full-size pictures of all photos together stay below this; the least recently used go first.
  static void set_prefetch_budget(size_t bytes);
  static size_t get_prefetched_bytes();

  // RAW developments: for a RAW master, up to one JPEG per developer beside it, of which the row names
  // the current one. Other photos have none and answer null or false.
  bool is_raw_developer_available(RawDeveloper developer);
  // Registered and its file on disk.
  bool is_raw_developer_complete(RawDeveloper developer) const;
  RawDeveloper get_raw_developer() const;
  // The row only: nothing is developed, stored or announced.
  void set_default_raw_developer(RawDeveloper developer);
  // Develops when needed and makes the developer current, dropping the edits. Writes the database, so
  // main loop only; failures are logged and leave the photo on its developer.
  void set_raw_developer(RawDeveloper developer) { switch_raw_developer(developer, false); }
  void redevelop_raw(RawDeveloper developer);
  // Records a developed file; raise Glib::Error (DatabaseError among them).
  void add_backing_photo_for_development(RawDeveloper developer, BackingPhotoRow& backing);
  static void import_developed_backing_photo(PhotoRow& row, RawDeveloper developer, BackingPhotoRow& backing);
  bool is_developed() const;
  std::optional<std::vector<BackingPhotoRow>> get_raw_development_photo_rows() const;
  std::optional<BackingPhotoRow> get_raw_development_photo_row(RawDeveloper developer) const;
  std::optional<std::vector<Glib::RefPtr<Gio::File>>> get_raw_developer_files() const;
  // While on, rendering a RAW photo whose current development is missing develops it first.
  static bool get_develop_raw_photos_to_files();
  static void set_develop_raw_photos_to_files(bool develop);

  PhotoID get_photo_id() const;
  EventID get_raw_event_id() const { return row_.event_id; }
  std::optional<BackingPhotoRow> get_master_photo_row() const;
  bool does_master_exist() const;
  bool is_master_baseline() const;
  bool is_master_source() const { return !has_editable(); }
  // Raises Glib::Error.
  std::shared_ptr<PhotoMetadata> get_master_metadata() const;
  std::shared_ptr<PhotoFileReader> get_master_reader() const;
  // The editable's reader if there is one, else the current development's, else the master's.
  std::shared_ptr<PhotoFileReader> get_source_reader() const;
  std::shared_ptr<PhotoFileReader> get_baseline_reader() const { return get_source_reader(); }
  BackingPhotoRow get_baseline_photo_row() const;

  void set_import_id(ImportID import_id);
  bool is_master_metadata_dirty() const;
  // Raises DatabaseError.
  void set_master_metadata_dirty(bool dirty);
  bool is_enhanced() const;
  void set_enhanced(bool enhanced);

  // Each returns the word it computed, whether or not the database took it.
  uint64_t get_flags() const;
  bool is_flag_set(uint64_t bits) const;
  uint64_t replace_flags(uint64_t flags, const Alteration::Ptr& alteration = nullptr);
  uint64_t add_flags(uint64_t bits, const Alteration::Ptr& alteration = nullptr);
  uint64_t remove_flags(uint64_t bits, const Alteration::Ptr& alteration = nullptr);
  uint64_t add_remove_flags(uint64_t add, uint64_t remove, const Alteration::Ptr& alteration = nullptr);
  uint64_t toggle_flags(uint64_t bits, const Alteration::Ptr& alteration = nullptr);
  // In one database transaction; raises DatabaseError from the commit.
  static void add_remove_many_flags(const std::vector<std::shared_ptr<Photo>>* add, uint64_t add_bits,
                                    const Alteration::Ptr& add_alteration,
                                    const std::vector<std::shared_ptr<Photo>>* remove, uint64_t remove_bits,
                                    const Alteration::Ptr& remove_alteration);

  virtual void notify_editable_replaced(const Glib::RefPtr<Gio::File>& old_file,
                                        const Glib::RefPtr<Gio::File>& new_file);
  virtual void notify_raw_development_modified();
  virtual void notify_baseline_replaced();
  virtual void notify_master_reimported(const std::shared_ptr<PhotoMetadata>& metadata);
  virtual void notify_editable_reimported(const std::shared_ptr<PhotoMetadata>& metadata);
  virtual void notify_source_reimported(const std::shared_ptr<PhotoMetadata>& metadata);
  virtual void notify_baseline_reimported(const std::shared_ptr<PhotoMetadata>& metadata);
  virtual void apply_user_metadata_for_reimport(PhotoMetadata& metadata) = 0;
  // Whether a reimport takes the whole file's checksum, by which the library knows a file again.
  virtual bool reimport_reads_checksum() const { return true; }
  virtual bool has_user_generated_metadata() const = 0;
  virtual void set_user_metadata_for_export(PhotoMetadata& metadata) = 0;

  using FilesSignal = sigc::signal<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&)>;
  using MetadataSignal = sigc::signal<void(const std::shared_ptr<PhotoMetadata>&)>;
  FilesSignal& signal_editable_replaced() { return signals().editable_replaced; }
  sigc::signal<void()>& signal_raw_development_modified() { return signals().raw_development_modified; }
  sigc::signal<void()>& signal_baseline_replaced() { return signals().baseline_replaced; }
  MetadataSignal& signal_master_reimported() { return signals().master_reimported; }
  MetadataSignal& signal_editable_reimported() { return signals().editable_reimported; }
  MetadataSignal& signal_baseline_reimported() { return signals().baseline_reimported; }
  MetadataSignal& signal_source_reimported() { return signals().source_reimported; }

 protected:
  // The row's title and comment are stored in their prepared forms.
  explicit Photo(PhotoRow row);

  PixbufPtr load_raw_pixbuf(const Scaling& scaling, unsigned exceptions, BackingFetchMode mode);
  // The reader's picture at `wanted`, smaller than `raw`: from the photo's last such read when that
  // was at least as large, or from one under way, else decoded (and kept for the next). A read
  // `ahead` of its render gives its place to that render's picture.
  PixbufPtr read_reduced(const std::shared_ptr<PhotoFileReader>& reader, const Dimensions& raw,
                         const Dimensions& wanted, bool ahead = false);
  std::shared_ptr<PhotoFileReader> reader_for_mode(BackingFetchMode mode) const;
  // Whether a scaled decode is enough, the size to decode and the size to show.
  bool calculate_pixbuf_dimensions(const Scaling& scaling, unsigned exceptions, Dimensions* decode,
                                   Dimensions* viewport) const;
  PixbufPtr get_untransformed_pixbuf(const Scaling& scaling, bool rotate, BackingFetchMode mode);

  // Announcing "image:revert" when asked and something changed.
  void remove_all_transformations(bool announce);
  // The photo goes back to its development or master; "image:revert" when `announce`.
  void detach_editable(bool delete_editable, bool remove_transformations, bool announce);
  // The colour cache, built on first use; the row lock must be held.
  void ensure_color_cache() const;

  // `on_demand`: the render asks for the current developer again, whose file went missing; the user's
  // edits are kept then.
  void switch_raw_developer(RawDeveloper developer, bool on_demand);
  // Writes the developer's JPEG beside the master and records it; false when nothing was recorded.
  bool develop_photo(RawDeveloper developer);
  bool delete_raw_development(RawDeveloper developer);
  // Before a render: develops the current developer when its file is missing. Off the main loop the
  // development is handed to the main loop, which owns the database, and this render goes on with
  // the files there are.
  void develop_on_demand(BackingFetchMode mode);

  // After the source file's metadata was rewritten: its size, time and checksums into the row.
  void file_exif_updated();
  // Writes one change into the source file's metadata; false when its format writes none.
  bool write_source_metadata(const std::function<void(PhotoMetadata&)>& change);

  // The watch on the editable copy: saves re-read it 1 s after the last one, attribute changes
  // refresh its size and time, and a deletion that lasts 3 s detaches it.
  void start_monitoring_editable(const Glib::RefPtr<Gio::File>& file);
  void halt_monitoring_editable();
  void on_editable_file_changed(const Glib::RefPtr<Gio::File>& file, Gio::FileMonitorEvent event);
  void on_reimport_editable();
  void on_update_editable_attributes();
  void on_remove_editable();
  // `reader` is a new editable file, given only with `only_attributes` false. Raises Glib::Error.
  void update_editable(bool only_attributes, const std::shared_ptr<PhotoFileReader>& reader);
  // The clock of the prefetch expiry and of the editable watch.
  static std::shared_ptr<Clock> clock();

  // The file's backing row and what sniffing found (without checksums); false when it is no picture
  // or its colours are not taken, with what was found still handed out. Raises Glib::Error.
  bool verify_file_for_reimport(const Glib::RefPtr<Gio::File>& file, std::optional<BackingPhotoRow>& row,
                                std::shared_ptr<DetectedPhotoInformation>& detected) const;

  // A backing row by id; none for the invalid id, and a row that is gone is taken out of the table.
  std::optional<BackingPhotoRow> fetch_backing_row(BackingPhotoID id) const;

  mutable CompactRecursiveMutex row_lock_, readers_lock_, prefetch_lock_, developments_lock_;
  PhotoRow row_;
  BackingPhotoRow backing_photo_row_;
  HeapOptional<BackingPhotoRow> editable_;
  std::shared_ptr<PhotoFileReader> master_reader_, developer_reader_, editable_reader_;
  HeapOptional<std::map<RawDeveloper, BackingPhotoRow>> developments_;
  mutable std::shared_ptr<PixelTransformer> transformer_;
  mutable std::shared_ptr<PixelTransformationBundle> adjustments_;
  std::atomic<int64_t> exposure_time_{0};
  std::string file_title_;
  PixbufPtr prefetched_;
  std::optional<uint64_t> prefetch_used_ms_;
  unsigned prefetch_timer_ = 0;
  bool can_rotate_ = true;
  // Developments asked of the main loop by renders on other threads and not yet run, a bit each.
  uint8_t development_requests_ = 0;
  // The thread and loop that built the photo: the main loop, which writes the database.
  std::thread::id home_thread_;
  GMainContext* home_context_ = nullptr;
  Glib::RefPtr<Gio::FileMonitor> editable_monitor_;
  sigc::connection editable_monitor_connection_;
  std::unique_ptr<OneShotScheduler> reimport_editable_scheduler_, update_editable_attributes_scheduler_,
      remove_editable_scheduler_;

 private:
  // Computes the new word from the stored one, stores it (always when `force`, else only when it
  // differs) and announces it.
  uint64_t store_flags(const std::function<uint64_t(uint64_t)>& compute, bool force,
                       const Alteration::Ptr& alteration);

  // Few photos of a library ever get a listener: the signals are made on the first connection, which
  // keeps them out of every photo a large library loads.
  struct Signals {
    FilesSignal editable_replaced;
    sigc::signal<void()> raw_development_modified, baseline_replaced;
    MetadataSignal master_reimported, editable_reimported, baseline_reimported, source_reimported;
  };
  Signals& signals() {
    if (!signals_) signals_ = std::make_unique<Signals>();
    return *signals_;
  }

  std::unique_ptr<Signals> signals_;
};

#pragma once
// A photo of the library: it lives in the one global collection of library photos, keeps its
// thumbnails in the thumbnail cache, carries its trash, offline and flagged states in its row's flags,
// and turns the keywords of its file into tags. Main loop only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/media/media-interfaces.h"
#include "photos/photo/photo-import.h"
#include "photos/photo/photo.h"
#include "photos/threads/one-shot-scheduler.h"

class LibraryPhotoSourceCollection;

class LibraryPhoto : public Photo, public Flaggable, public Monitorable {
 public:
  // Called with (current, total, process events) once per row while loading.
  using LoadProgress = std::function<void(uint64_t current, uint64_t total, bool process_events)>;

  // Builds the photo from its row; legacy rating marks in the flags become the rating.
  static std::shared_ptr<LibraryPhoto> create(PhotoRow row);
  ~LibraryPhoto() override;

  // Loads every photo row into a new global collection, the trashed into its trash can and the
  // offline into its offline bin. No file is looked at.
  static void init(const LoadProgress& progress = nullptr);
  static void terminate() {}
  // Null before init.
  static const std::shared_ptr<LibraryPhotoSourceCollection>& global();
  // Test-only: forgets the global collection.
  static void internal_reset();

  // Inserts the prepared row. The photo joins the collection later, with its whole batch.
  static ImportResult import_create(PhotoImportParams& params, std::shared_ptr<LibraryPhoto>& photo);
  static void import_failed(LibraryPhoto& photo);
  // An independent copy in the library: its master, editable copy and developments copied beside the
  // originals under free names, a new row with the same edits, rating, event and tags, and the
  // thumbnails. Raises Glib::Error; files copied before a failure stay.
  std::shared_ptr<LibraryPhoto> duplicate();
  // The first duplicate of the file or checksums that is a member outside the trash; invalid when none.
  static PhotoID get_nontrash_duplicate(const Glib::RefPtr<Gio::File>& file,
                                        const std::optional<std::string>& thumbnail_md5,
                                        const std::optional<std::string>& full_md5, PhotoFileFormat format);
  static bool has_nontrash_duplicate(const Glib::RefPtr<Gio::File>& file,
                                     const std::optional<std::string>& thumbnail_md5,
                                     const std::optional<std::string>& full_md5, PhotoFileFormat format) {
    return get_nontrash_duplicate(file, thumbnail_md5, full_md5, format).is_valid();
  }
  const std::optional<std::vector<std::string>>& get_import_keywords() const { return import_keywords_; }
  // The file's hierarchical keyword paths as its import read them; unset when it did not.
  const std::optional<std::vector<std::string>>& get_import_hierarchical_keywords() const {
    return import_hierarchical_keywords_;
  }
  void clear_import_keywords() {
    import_keywords_.reset();
    import_hierarchical_keywords_.reset();
  }

  // Data object and source.
  void notify_altered(const Alteration::Ptr& alteration) override;
  bool internal_delete_backing() override;
  void destroy() override;

  // Thumbnails.
  PixbufPtr get_thumbnail(int scale) override;
  PixbufPtr create_thumbnail(int scale) override;
  PixbufPtr get_preview_pixbuf(const Scaling& scaling) override;

  // States in the flags.
  bool is_trashed() const override { return is_flag_set(FLAG_TRASH); }
  void trash() override { add_flags(FLAG_TRASH); }
  void untrash() override { remove_flags(FLAG_TRASH); }
  bool is_offline() const override { return is_flag_set(FLAG_OFFLINE); }
  void mark_offline() override { add_flags(FLAG_OFFLINE); }
  void mark_online() override { remove_flags(FLAG_OFFLINE); }
  bool is_flagged() const override { return is_flag_set(FLAG_FLAGGED); }
  void mark_flagged() override { add_flags(FLAG_FLAGGED, Alteration::create("metadata", "flagged")); }
  void mark_unflagged() override { remove_flags(FLAG_FLAGGED, Alteration::create("metadata", "flagged")); }
  void set_master_file(const Glib::RefPtr<Gio::File>& file) override { Photo::set_master_file(file); }
  void set_master_timestamp(const Glib::RefPtr<Gio::FileInfo>& info) override { Photo::set_master_timestamp(info); }

  void notify_editable_replaced(const Glib::RefPtr<Gio::File>& old_file,
                                const Glib::RefPtr<Gio::File>& new_file) override;
  void notify_raw_development_modified() override;
  void notify_master_reimported(const std::shared_ptr<PhotoMetadata>& metadata) override;
  void notify_editable_reimported(const std::shared_ptr<PhotoMetadata>& metadata) override;
  void notify_source_reimported(const std::shared_ptr<PhotoMetadata>& metadata) override;
  void notify_baseline_reimported(const std::shared_ptr<PhotoMetadata>& metadata) override;

  // Keywords of the file become tags; tags are only added.
  void apply_user_metadata_for_reimport(PhotoMetadata& metadata) override;
  // Whether the tags or the rating differ from the file.
  bool has_user_generated_metadata() const override;
  void set_user_metadata_for_export(PhotoMetadata& metadata) override;
  // Turns the stored thumbnails instead of drawing them again.
  void rotate(Rotation rotation) override;

  // Test-only: thumbnail regenerations run so far.
  int internal_thumbnail_generations() const { return generations_; }

 private:
  explicit LibraryPhoto(PhotoRow row);
  void upgrade_rating_flags(uint64_t flags);
  void generate_thumbnails();
  BackingPhotoID duplicate_backing_photo(const std::optional<BackingPhotoRow>& backing);

  bool block_thumbnail_generation_ = false;
  std::unique_ptr<OneShotScheduler> thumbnail_scheduler_;
  std::optional<std::vector<std::string>> import_keywords_;
  std::optional<std::vector<std::string>> import_hierarchical_keywords_;
  int generations_ = 0;
};

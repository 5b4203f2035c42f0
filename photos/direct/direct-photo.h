#pragma once
// A photo of direct-edit mode: a file outside the library, imported only into the mode's in-memory
// database as a placeholder row (path and detected format) and read in full only when the page is
// about to show it. It is never trashed or offline and carries no tags or rating into exports or
// reimports. After a rotation it reports that it cannot rotate again until it has been drawn.
// Main loop only, except the renders the page's caches run.
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <memory>
#include <mutex>

#include "photos/photo/photo-import.h"
#include "photos/photo/photo.h"

class DirectPhotoSourceCollection;

class DirectPhoto : public Photo {
 public:
  ~DirectPhoto() override;

  // Creates the process's collection for the file's folder and adds the file's photo to it first.
  static void init(const Glib::RefPtr<Gio::File>& initial_file);
  static void terminate() {}
  // Null before init.
  static const std::shared_ptr<DirectPhotoSourceCollection>& global();
  // Test-only: forgets the collection (its folder's reads are stopped).
  static void internal_reset();

  // A placeholder row for the file in the database and a photo on it; never fails.
  static ImportResult internal_import(const Glib::RefPtr<Gio::File>& file, std::shared_ptr<DirectPhoto>& photo);
  // The same from a row already prepared (off the main loop) by photo_create_pre_import.
  static std::shared_ptr<DirectPhoto> import_prepared(PhotoImportParams& params);
  // Reads the master in full the first time, then records the dimensions of the picture.
  ImportResult demand_load();
  bool is_loaded() const { return loaded_; }
  // A file that records no exposure time takes its own modification time as the photo's, as the
  // check for unsaved changes expects; otherwise every such file would count as edited.
  void settle_undated_exposure_time();
  // Writes the orientation as the current and the master's original one.
  void fixup_orientation_after_reimport(Orientation orientation);

  sigc::signal<void(bool)>& signal_can_rotate_changed() { return can_rotate_changed_; }

  // Overrides of the photo.
  void notify_altered(const Alteration::Ptr& alteration) override;
  PixbufPtr get_thumbnail(int scale) override;
  PixbufPtr create_thumbnail(int scale) override { return get_thumbnail(scale); }
  PixbufPtr get_preview_pixbuf(const Scaling& scaling) override;
  bool has_quick_preview() override;
  bool is_trashed() const override { return false; }
  void trash() override {}
  void untrash() override {}
  bool is_offline() const override { return false; }
  void mark_offline() override {}
  void mark_online() override {}
  PixbufPtr get_pixbuf(const Scaling& scaling) override;
  void apply_user_metadata_for_reimport(PhotoMetadata&) override {}
  // Nothing outside the library looks a file up by its checksum, and reading the whole file for it
  // held up the first draw and every save's redraw.
  bool reimport_reads_checksum() const override { return false; }
  void rotate(Rotation rotation) override;
  bool has_user_generated_metadata() const override { return false; }
  void set_user_metadata_for_export(PhotoMetadata&) override {}

 private:
  explicit DirectPhoto(PhotoRow row) : Photo(std::move(row)) {}
  void set_can_rotate(bool can_rotate);
  void record_dimensions();

  // Renders run on the caches' threads too.
  std::mutex preview_lock_;
  PixbufPtr preview_;
  bool loaded_ = false;
  sigc::signal<void(bool)> can_rotate_changed_;
};

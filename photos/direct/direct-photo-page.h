#pragma once
// The one page of direct-edit mode: the opened file's photo on the editing page, stepping through
// the other images of its folder in file-name order, with saving over the file, saving a copy under
// another name, format or size, a question before unsaved edits are lost, printing and a fullscreen
// variant. A save writes a temporary file beside the target and renames it over the target, so a
// failed save leaves the file as it was; a save that fails or is cancelled keeps the edits. The
// file is written on a worker: the window goes on drawing and answering meanwhile, with the photo's
// edits held still, and a quit waits for the save.
#include <giomm/file.h>
#include <glibmm/dispatcher.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/formats/jpeg-quality.h"
#include "photos/formats/photo-file-format.h"
#include "photos/imaging/scaling.h"
#include "photos/pages/photo/editing-host-page.h"

class DirectPhoto;
class DirectViewCollection;

class DirectPhotoPage : public EditingHostPage {
 public:
  // Why the file cannot be shown (it does not exist, is no regular file or has no supported format),
  // or "" when it can. Asked before the window is built: a window made and left by the program's end
  // would outlive it.
  static std::string why_unopenable(const Glib::RefPtr<Gio::File>& file);
  explicit DirectPhotoPage(const Glib::RefPtr<Gio::File>& file);
  ~DirectPhotoPage() override;

  Glib::RefPtr<Gio::File> get_current_file() const;
  // Whether the program may end now; asks about unsaved edits. While a save runs, or once the
  // question started one, not yet: `retry` is called once that save has written its file.
  bool check_quit(std::function<void()> retry);
  std::shared_ptr<DirectViewCollection> get_view_controller() const { return view_controller_; }

  // Save over the photo's file: only an edited photo of a format we write whose file is there.
  // Whether a save started.
  bool on_save();
  // Save a copy chosen in the export dialog and a file chooser; the copy is shown afterwards and the
  // original's edits (now in the copy) are dropped. Whether a save started.
  bool on_save_as();
  void on_print();

 protected:
  void on_realize() override;
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void init_collect_injection_groups(InjectionGroups& groups) override;
  void update_actions(int selected_count, int count) override;
  bool on_app_key_pressed(GdkEventKey* event) override;
  bool on_context_buttonpress(GdkEventButton* event) override;
  void photo_changing(const std::shared_ptr<Photo>& new_photo) override;
  std::shared_ptr<DataView> create_photo_view(const std::shared_ptr<DataSource>& source) override;
  void update_ui(bool missing) override;
  bool confirm_replace_photo(const std::shared_ptr<Photo>& old_photo, const std::shared_ptr<Photo>& new_photo) override;
  bool on_double_click(GdkEventButton* event) override;
  bool is_direct_edit_page() const override { return true; }

 private:
  struct SaveJob;
  // Starts writing the photo on a worker; false when one is already running.
  bool save(const Glib::RefPtr<Gio::File>& dest, int scale, ScaleConstraint constraint, JpegQuality quality,
            PhotoFileFormat format, bool copy_unmodified, bool save_metadata, bool copy);
  static void write_photo(SaveJob& job);
  // Back on the main loop: the failure in the window's dialog, or the file written shown.
  void on_save_done();
  // The edits, the steps and the saves are off while a save runs.
  void hold_edits();
  // Whether the photo may go; false also when the question started a save.
  bool check_ok_to_close_photo(const std::shared_ptr<Photo>& photo);
  void on_photos_altered(const AlterationMap& map);

  Glib::RefPtr<Gio::File> initial_file_;
  std::shared_ptr<DirectViewCollection> view_controller_;
  Glib::RefPtr<Gio::File> current_save_dir_;
  bool drop_if_dirty_ = false;
  std::unique_ptr<SaveJob> saving_;
  std::function<void()> after_save_;
  Glib::Dispatcher save_done_;
  Halcyra::Connections connections_;
};

// The same page in the fullscreen window, with only the context menu.
class DirectFullscreenPhotoPage : public DirectPhotoPage {
 public:
  explicit DirectFullscreenPhotoPage(const Glib::RefPtr<Gio::File>& file) : DirectPhotoPage(file) {}

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override { files.push_back("direct_context.ui"); }
};

#pragma once
// The page of one attached camera: its importable files as tiles sorted by capture time, read from
// the camera when the page is first shown, and imported into the library from there. Every camera
// call runs on the one camera worker and hands its result back to the main loop; the page is busy
// meanwhile, so no second read, unmount or import starts.
#include <giomm/icon.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitem.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"
#include "photos/camera/camera-mount.h"
#include "photos/camera/import-source.h"
#include "photos/pages/camera-import/camera-scan.h"
#include "photos/pages/camera-import/camera-view-tracker.h"
#include "photos/pages/checkerboard/checkerboard-page.h"

class BatchImport;
class CameraImportJob;
class ImportManifest;
class UnityProgressBar;
class ViewCollectionMonitor;

class ImportPage : public CheckerboardPage {
 public:
  enum class RefreshResult { OK = 0, BUSY = 1, LOCKED = 2, LIBRARY_ERROR = 3 };

  ImportPage(GPhoto::CameraPtr camera, std::string uri, const std::string& display_name, Glib::RefPtr<Gio::Icon> icon);
  ~ImportPage() override;

  const GPhoto::CameraPtr& get_camera() const { return camera_; }
  const std::string& get_uri() const { return uri_; }
  bool is_busy() const { return busy_; }
  bool is_refreshed() const { return refreshed_ && !busy_; }
  std::optional<std::string> get_refresh_message() const;
  const std::shared_ptr<ImportSourceCollection>& get_import_sources() const { return import_sources_; }
  // False while busy; else starts unmounting.
  bool unmount_camera(const CameraMountPtr& mount);

  Gtk::Toolbar* get_toolbar() override;
  void switched_to() override;
  void ready() override;
  std::string get_view_empty_message() override;
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }
  CameraViewTracker* get_view_tracker() override { return &tracker_; }
  void set_display_titles(bool display) override;

  // The sources of the files a scan found, the JPEG twin of a RAW file kept beside it.
  static DataObjectList make_sources(const std::string& camera_name, const GPhoto::CameraPtr& camera,
                                     const std::vector<CameraScan::File>& files);
  // Imports the tiles (ImportPreview views of this page).
  void import(const DataObjectList& items);

  // How the library window queues a batch and shows its progress; set by the window's camera branch.
  using BatchHook = std::function<void(const std::shared_ptr<BatchImport>&)>;
  static void set_batch_hook(BatchHook hook);
  // Called after every refresh and import, for tests and the window.
  sigc::signal<void()>& signal_idle_again() { return idle_again_; }
  // After the user was told that another program holds the camera.
  sigc::signal<void()>& signal_locked_handled() { return locked_handled_; }

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) override;
  void init_actions(int selected_count, int count) override;

 private:
  void update_status(bool busy, bool refreshed);
  void on_view_changed();
  void update_toolbar_state();
  void on_hide_imported();
  void try_refreshing_camera(bool fail_on_locked);
  void on_refresh_done(bool fail_on_locked, int init_result, std::shared_ptr<void> scan);
  void act_on_outcome(RefreshResult outcome, bool fail_on_locked);
  // The camera's mount, or none, once looked up.
  void on_locked(const CameraMountPtr& mount);
  void clear_all_import_sources();
  void report(const std::shared_ptr<ImportManifest>& manifest);
  void delete_from_camera(std::vector<std::shared_ptr<CameraImportJob>> jobs);
  void close_import();
  void reset_progress();
  void reset_launcher();

  GPhoto::CameraPtr camera_;
  std::string uri_;
  std::string camera_name_;
  Glib::RefPtr<Gio::Icon> icon_;
  std::shared_ptr<ImportSourceCollection> import_sources_;
  std::shared_ptr<ViewCollectionMonitor> monitor_;
  std::shared_ptr<SearchViewFilter> search_filter_;
  std::shared_ptr<ViewFilter> hide_imported_filter_;
  CameraViewTracker tracker_;
  // The launcher entry's progress, while a refresh runs.
  std::shared_ptr<UnityProgressBar> launcher_;
  bool busy_ = false;
  bool refreshed_ = false;
  int refresh_result_ = 0;
  std::optional<std::string> refresh_error_;
  // Set while a deletion from the camera runs; the camera is released after it.
  bool deleting_ = false;
  bool close_pending_ = false;
  // Pending worker results find the page through this; it dies with the page.
  std::shared_ptr<ImportPage*> alive_;

  bool toolbar_built_ = false;
  Gtk::ToolItem hide_item_;
  Gtk::CheckButton hide_imported_;
  Gtk::SeparatorToolItem separator_;
  Gtk::ToolItem progress_item_;
  Gtk::ProgressBar progress_bar_;
  Gtk::SeparatorToolItem drawn_separator_;
  Gtk::ToolItem import_selected_item_;
  Gtk::Button import_selected_button_;
  Gtk::ToolItem import_all_item_;
  Gtk::Button import_all_button_;

  Halcyra::Connections connections_;
  // The mount being unmounted, held until it is gone or the unmount failed.
  CameraMountPtr unmounting_;
  Halcyra::ScopedConnection unmounted_;
  sigc::signal<void()> idle_again_;
  sigc::signal<void()> locked_handled_;
};

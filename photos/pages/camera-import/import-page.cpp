/*
 * Takes a camera through one cycle: read it, show its files as tiles, import the chosen ones and
 * offer to delete them from the camera. Camera calls run on the camera worker, and their results
 * reach the main loop through alive_, which the destructor drops. busy_ keeps a second operation
 * from starting, and refreshed_ tells that the tiles come from a completed read; update_status()
 * sets both and adjusts the actions. An import holds the camera lock from its first worker call
 * until close_import(), which waits for a running deletion.
 */
#include "photos/pages/camera-import/import-page.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/toggleaction.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "photos/camera/camera-worker.h"
#include "photos/config/config-facade.h"
#include "photos/core/view-collection.h"
#include "photos/dialogs/import-ui.h"
#include "photos/dialogs/progress-dialog.h"
#include "photos/import/batch-import.h"
#include "photos/import/batch-import-result.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/main/app-window-seam.h"
#include "photos/pages/camera-import/camera-import-job.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/pages/camera-import/camera-scan.h"
#include "photos/pages/camera-import/import-preview.h"
#include "photos/pages/ui-resources.h"
#include "photos/util/unity-progress-bar.h"
#include "photos/video/video-source-collection.h"
#include "photos/windows/app-window.h"

extern "C" GResource* photos_camera_import_ui_get_resource(void);

namespace {

// The camera's I/O lock is held by another program.
constexpr int IO_LOCK = GP_ERROR_IO_LOCK;

// While the hook is empty, import() schedules the batch itself; a hook receives the batch instead
// and decides when it runs.
ImportPage::BatchHook& batch_hook() {
  static ImportPage::BatchHook hook;
  return hook;
}

// `work` on the camera worker, then `done` on the main loop while the page lives.
void run_camera_call(const std::shared_ptr<ImportPage*>& alive, std::function<void()> work,
                     std::function<void(ImportPage&)> done) {
  std::weak_ptr<ImportPage*> page = alive;
  CameraWorker::run(std::move(work), [page, done = std::move(done)] {
    if (auto live = page.lock()) done(**live);
  });
}

class SearchFilter : public SearchViewFilter {
 public:
  int get_criteria() override { return SEARCH_FILTER_CRITERIA_TEXT | SEARCH_FILTER_CRITERIA_MEDIA; }
  bool predicate(DataView& view) override {
    auto source = static_cast<ImportPreview&>(view).get_import_source();
    if (filter_by_media_type()) {
      auto* photo = dynamic_cast<PhotoImportSource*>(source.get());
      bool pass;
      // The page knows three kinds here, and a RAW file with a JPEG twin belongs to two of them:
      // it passes when either photos or RAW files are shown. A RAW file without a twin needs the
      // RAW switch.
      if (!photo)
        pass = get_show_media_video();
      else if (photo->get_file_format() == PhotoFileFormat::RAW)
        pass = (photo->get_associated() && get_show_media_photos()) || get_show_media_raw();
      else
        pass = get_show_media_photos();
      if (!pass) return false;
    }
    // Each search word has to occur somewhere in the keywords, also inside a longer word. A search
    // for "sea dog" therefore finds "seaside dog" but not "seaside". A source without keywords
    // fails every text search.
    if (has_search_filter()) {
      const std::string& keywords = source->get_indexable_keywords();
      if (keywords.empty()) return false;
      for (const std::string& word : get_search_filter_words())
        if (keywords.find(word) == std::string::npos) return false;
    }
    return true;
  }
};

class HideImportedFilter : public ViewFilter {
 public:
  bool predicate(DataView& view) override { return !static_cast<ImportPreview&>(view).is_already_imported(); }
};

// Orders the tiles by exposure time. Equal times, as in a burst within one second, fall back to
// the object id, so two different tiles do not compare as equal and their order stays stable.
int64_t exposure_comparator(const DataObject& a, const DataObject& b) {
  auto source_of = [](const DataObject& o) {
    return std::static_pointer_cast<ImportSource>(static_cast<const DataView&>(o).get_source());
  };
  const int64_t diff = source_of(a)->get_exposure_time() - source_of(b)->get_exposure_time();
  return diff != 0 ? diff : a.get_object_id() - b.get_object_id();
}

std::shared_ptr<PhotoImportSource> make_photo(const std::string& camera_name, const GPhoto::CameraPtr& camera,
                                              const CameraScan::File& file) {
  auto source = PhotoImportSource::create(camera_name, camera, file.fsid, file.folder, file.filename, file.filesize,
                                          file.mtime, file.format);
  source->update(file.preview, file.preview_md5, file.metadata, file.exif_md5);
  return source;
}

}  // namespace

void ImportPage::set_batch_hook(BatchHook hook) { batch_hook() = std::move(hook); }

ImportPage::ImportPage(GPhoto::CameraPtr camera, std::string uri, const std::string& display_name,
                       Glib::RefPtr<Gio::Icon> icon)
    : CheckerboardPage(display_name),
      camera_(std::move(camera)),
      uri_(std::move(uri)),
      camera_name_(display_name),
      icon_(std::move(icon)),
      import_sources_(std::make_shared<ImportSourceCollection>(Halcyra::format("ImportSources for %s", uri_.c_str()))),
      search_filter_(std::make_shared<SearchFilter>()),
      hide_imported_filter_(std::make_shared<HideImportedFilter>()),
      tracker_(get_view()),
      alive_(std::make_shared<ImportPage*>(this)) {
  (void)photos_camera_import_ui_get_resource();
  get_checkerboard_layout().set_scale(ImportPreview::MAX_SCALE);
  auto view = get_view();
  // From here on the view follows import_sources_: the rest of the page adds and destroys sources,
  // and the tiles come and go with them.
  monitor_ = view->monitor_source_collection(import_sources_, std::make_shared<ImportViewManager>(), nullptr);
  // The second function tells which alterations can move a tile. Only a changed exposure time
  // matters to the order above, so other metadata changes need no new sorting.
  view->set_comparator(exposure_comparator, [](const DataObject&, const Alteration& alteration) {
    return alteration.has_detail("metadata", "exposure-time");
  });
  connections_ += view->signal_items_state_changed().connect([this](const DataViewList&) { on_view_changed(); });
  connections_ += view->signal_contents_altered().connect(
      [this](const DataObjectList*, const DataObjectList*) { on_view_changed(); });
  connections_ += view->signal_items_visibility_changed().connect([this](const DataViewList&) { on_view_changed(); });
  view->set_property("show-subtitles", true);
  auto media_changed = [this](const DataObjectList*, const DataObjectList*) { search_filter_->refresh(); };
  if (const auto& photos = LibraryPhoto::global()) connections_ += photos->signal_contents_altered().connect(media_changed);
  if (auto videos = VideoSourceCollection::global())
    connections_ += videos->signal_contents_altered().connect(media_changed);
  init_item_context_menu("/ImportContextMenu");
  init_page_sidebar_menu("/ImportContextMenu");
  init_page_context_menu("/ImportViewMenu");
  progress_bar_.set_orientation(Gtk::ORIENTATION_HORIZONTAL);
  progress_bar_.set_show_text(true);
  // get_toolbar() ends with show_all(), which would otherwise bring up the bar while nothing is
  // running.
  progress_bar_.set_no_show_all(true);
}

// alive_ goes first, so that steps still queued on the main loop find no page. The signal
// connections follow, because their handlers capture this, and then the view stops watching the
// sources.
ImportPage::~ImportPage() {
  alive_.reset();
  connections_.clear();
  unmounted_.disconnect();
  get_view()->halt_all_monitoring();
}

// The text of an exception during the scan says more than a result code, so it wins when both are
// set. No value means that the last refresh had no error.
std::optional<std::string> ImportPage::get_refresh_message() const {
  if (refresh_error_) return refresh_error_;
  if (refresh_result_ != GP_OK) return GPhoto::result_description(refresh_result_);
  return std::nullopt;
}

void ImportPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  CheckerboardPage::init_collect_ui_filenames(files);
  files.push_back("import.ui");
}

void ImportPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  CheckerboardPage::init_collect_action_entries(entries);
  entries.push_back({"ImportSelected", "lumbra-import", _("Import _Selected"), "",
                     _("Import the selected photos into your library"), [this] { import(get_view()->get_selected()); }});
  entries.push_back({"ImportAll", "lumbra-import-all", _("Import _All"), "", _("Import all the photos into your library"),
                     [this] { import(get_view()->get_all()); }});
}

void ImportPage::init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) {
  CheckerboardPage::init_collect_toggle_action_entries(entries);
  ToggleActionEntry title;
  title.name = "ViewTitle";
  title.label = _("_Titles");
  title.accelerator = "<Ctrl><Shift>T";
  title.tooltip = _("Display the title of each photo");
  title.activate = [this] {
    // The entry is built before its action exists, so the action is looked up on each activation,
    // and the new state is both applied and stored.
    auto action = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action("ViewTitle"));
    if (!action) return;
    set_display_titles(action->get_active());
    ConfigFacade::get_instance()->set_display_photo_titles(action->get_active());
  };
  title.active = ConfigFacade::get_instance()->get_display_photo_titles();
  entries.push_back(std::move(title));
}

void ImportPage::init_actions(int selected_count, int count) {
  on_view_changed();
  if (auto action = get_action("ImportSelected")) action->set_is_important(true);
  if (auto action = get_action("ImportAll")) action->set_is_important(true);
  CheckerboardPage::init_actions(selected_count, count);
}

void ImportPage::set_display_titles(bool display) {
  CheckerboardPage::set_display_titles(display);
  // The toggle's handler calls this method in turn. Comparing the states first ends that round and
  // still lets a call from elsewhere, such as switched_to(), bring the menu item in line.
  if (auto action = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(get_action("ViewTitle")))
    if (action->get_active() != display) action->set_active(display);
}

Gtk::Toolbar* ImportPage::get_toolbar() {
  Gtk::Toolbar* toolbar = CheckerboardPage::get_toolbar();
  // The widgets are members and can be inserted just once; later calls return the finished
  // toolbar. The flag is set before update_toolbar_state() below, which does nothing without it.
  if (!toolbar || toolbar_built_) return toolbar;
  toolbar_built_ = true;
  hide_imported_.set_label(_("Hide photos already imported"));
  hide_imported_.set_tooltip_text(_("Only display photos that have not been imported"));
  connections_ += hide_imported_.signal_clicked().connect([this] { on_hide_imported(); });
  hide_imported_.set_sensitive(false);
  // Setting the button active emits clicked, so with the handler already connected a stored "on"
  // installs the filter here. With a stored "off" the state does not change and no filter is
  // installed.
  hide_imported_.set_active(ConfigFacade::get_instance()->get_hide_photos_already_imported());
  hide_item_.set_is_important(true);
  hide_item_.add(hide_imported_);
  toolbar->insert(hide_item_, -1);
  separator_.set_draw(false);
  toolbar->insert(separator_, -1);
  progress_item_.set_expand(true);
  progress_item_.add(progress_bar_);
  toolbar->insert(progress_item_, -1);
  toolbar->insert(drawn_separator_, -1);
  // The buttons are tied to the actions, so on_view_changed() controls toolbar and menu together
  // by setting the sensitivity of the action alone.
  gtk_activatable_set_related_action(GTK_ACTIVATABLE(import_selected_button_.gobj()),
                                     get_action("ImportSelected")->gobj());
  import_selected_button_.set_label(_("Import Selected"));
  import_selected_item_.add(import_selected_button_);
  toolbar->insert(import_selected_item_, -1);
  gtk_activatable_set_related_action(GTK_ACTIVATABLE(import_all_button_.gobj()), get_action("ImportAll")->gobj());
  import_all_button_.set_label(_("Import All"));
  import_all_item_.set_margin_start(6);
  import_all_item_.add(import_all_button_);
  toolbar->insert(import_all_item_, -1);
  update_toolbar_state();
  toolbar->show_all();
  return toolbar;
}

void ImportPage::switched_to() {
  // An empty library page left the welcome screen up in the page's place.
  if (const auto& toggle = LibraryNavigation::get().toggle_welcome_page) toggle(false, "", "", false);
  set_display_titles(ConfigFacade::get_instance()->get_display_photo_titles());
  CheckerboardPage::switched_to();
}

// Calling this again is cheap: once refreshed_ is set the camera is not read a second time. A
// locked camera leads to the unmount question, as false is passed.
void ImportPage::ready() {
  try_refreshing_camera(false);
  hide_imported_filter_->refresh();
}

std::string ImportPage::get_view_empty_message() { return _("Starting import, please wait..."); }

// Both flags are set together before the controls are recomputed, so no action is enabled from a
// mix of old and new state.
void ImportPage::update_status(bool busy, bool refreshed) {
  busy_ = busy;
  refreshed_ = refreshed;
  on_view_changed();
}

// Runs on status changes and on changes of the view's contents, selection and visibility.
// Importing needs an idle page, a completed read and at least one tile to take.
void ImportPage::on_view_changed() {
  auto view = get_view();
  if (auto action = get_action("ImportSelected"))
    action->set_sensitive(!busy_ && refreshed_ && view->get_selected_count() > 0);
  if (auto action = get_action("ImportAll")) action->set_sensitive(!busy_ && refreshed_ && view->get_count() > 0);
  // This action is shared with the other pages, so the page touches it only while it is the
  // current one; a scan in the background must not disable it for the page on screen.
  if (get_container() && get_container()->get_current_page() == this)
    if (auto action = AppWindow::get_common_action("CommonSelectAll")) action->set_sensitive(!busy_ && view->get_count() > 0);
  update_toolbar_state();
}

void ImportPage::update_toolbar_state() {
  if (!toolbar_built_) return;
  // Uses the count before filtering. If each tile is already imported and the filter hides them
  // all, the filtered count is 0, yet the button must stay usable to show them again.
  hide_imported_.set_sensitive(!busy_ && refreshed_ && get_view()->get_unfiltered_count() > 0);
}

void ImportPage::on_hide_imported() {
  if (hide_imported_.get_active())
    get_view()->install_view_filter(hide_imported_filter_);
  else
    get_view()->remove_view_filter(hide_imported_filter_);
  ConfigFacade::get_instance()->set_hide_photos_already_imported(hide_imported_.get_active());
}

void ImportPage::reset_progress() {
  progress_bar_.set_ellipsize(Pango::ELLIPSIZE_NONE);
  progress_bar_.set_text("");
  progress_bar_.set_fraction(0);
  progress_bar_.hide();
}

void ImportPage::reset_launcher() {
  if (!launcher_) return;
  launcher_->reset();
  // Not kept past the refresh: the end of an instance hides whatever the launcher shows then.
  launcher_.reset();
}

// Sources are marked first and destroyed in one go, so the collection is not changed while it is
// being walked.
void ImportPage::clear_all_import_sources() {
  auto marker = import_sources_->start_marking();
  for (const auto& source : import_sources_->get_all()) marker->mark(source);
  import_sources_->destroy_marked(*marker, false);
}

// Does nothing after a completed read or during another operation. fail_on_locked is true for the
// attempt that follows an unmount: a camera that is still locked then gives an error instead of a
// second unmount question.
void ImportPage::try_refreshing_camera(bool fail_on_locked) {
  if (refreshed_ || busy_) return;
  refresh_error_.reset();
  update_status(true, false);
  progress_bar_.set_ellipsize(Pango::ELLIPSIZE_NONE);
  progress_bar_.set_text(_("Fetching photo information"));
  progress_bar_.set_fraction(0);
  progress_bar_.set_pulse_step(0.01);
  progress_bar_.show();
  // Held for the length of the refresh; on_refresh_done() lets it go through reset_launcher(),
  // whatever the outcome.
  launcher_ = UnityProgressBar::get_instance();

  struct State {
    int init = GP_OK;
    CameraScan::Result scan;
  };
  // The worker fills the state and the closing step reads it after the work has ended, so the two
  // do not touch it at the same time. Sharing it keeps it valid even if the page closes meanwhile.
  auto state = std::make_shared<State>();
  std::weak_ptr<ImportPage*> alive = alive_;
  // Each step of the scan reaches the page while it reads the camera, in order and before the end.
  auto on_page = [alive](const CameraWorker::Post& post, std::function<void(ImportPage&)> step) {
    post([alive, step = std::move(step)] {
      if (auto live = alive.lock()) step(**live);
    });
  };
  CameraWorker::run(
      [state, camera = camera_, name = camera_name_, on_page](const CameraWorker::Post& post) {
        GPhoto::ContextWrapper context;
        state->init = CameraScan::camera_init(context, *camera);
        // A failed init skips both the scan and camera_exit(), as there is no lock to give back.
        // The code travels in state->init.
        if (state->init != GP_OK) return;
        CameraScan::Progress progress;
        // The callbacks may capture by reference because scan() calls them before it returns. What
        // they post runs later on the main loop, so the posted steps capture their values by copy.
        progress.file_found = [&] { on_page(post, [](ImportPage& page) { page.progress_bar_.pulse(); }); };
        progress.loading_started = [&](size_t) {
          on_page(post, [](ImportPage& page) {
            if (page.launcher_) page.launcher_->set_visible(true);
          });
        };
        progress.loading = [&](const std::string& file) {
          on_page(post, [file](ImportPage& page) {
            page.progress_bar_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
            page.progress_bar_.set_text(Halcyra::format(_("Fetching preview for %s"), file.c_str()));
          });
        };
        progress.loaded = [&](size_t loaded, size_t total) {
          // With 3 of 12 files loaded the bar stands at 0.25. The division is reached only after a
          // file was loaded, so total is at least 1.
          const double fraction = double(loaded) / double(total);
          on_page(post, [fraction](ImportPage& page) {
            page.progress_bar_.set_fraction(fraction);
            if (page.launcher_) page.launcher_->set_progress(fraction);
          });
        };
        state->scan = CameraScan::scan(context, *camera, name, progress);
        // Reached after a failed scan too, so that a refresh does not leave the camera locked. A
        // failure here is logged and does not change the outcome of the scan.
        if (int res = CameraScan::camera_exit(context, *camera); res != GP_OK)
          HLOG_WARNING("Unable to unlock camera: %s", GPhoto::result_description(res).c_str());
      },
      [state, alive, fail_on_locked] {
        if (auto live = alive.lock())
          (*live)->on_refresh_done(fail_on_locked, state->init, std::shared_ptr<void>(state, &state->scan));
      });
}

// Ends a refresh on the main loop. Status and progress bar are reset before act_on_outcome(),
// because that may open a dialog or lead to unmount_camera(), which refuses to start while busy_
// is set.
void ImportPage::on_refresh_done(bool fail_on_locked, int init_result, std::shared_ptr<void> scan_ptr) {
  refresh_result_ = init_result;
  if (init_result != GP_OK) {
    HLOG_WARNING("Unable to initialize camera: %s", GPhoto::result_description(init_result).c_str());
    reset_launcher();
    reset_progress();
    update_status(false, false);
    act_on_outcome(init_result == IO_LOCK ? RefreshResult::LOCKED : RefreshResult::LIBRARY_ERROR, fail_on_locked);
    idle_again_.emit();
    return;
  }
  auto& scan = *static_cast<CameraScan::Result*>(scan_ptr.get());
  refresh_result_ = scan.result;
  refresh_error_ = scan.error;
  clear_all_import_sources();
  DataObjectList sources = make_sources(camera_name_, camera_, scan.files);
  // The scan can return the files found before a failure. They are not added, so the page shows
  // either the complete list or none of it.
  if (refresh_result_ == GP_OK) import_sources_->add_many(sources);
  reset_launcher();
  reset_progress();
  if (refresh_result_ != GP_OK) {
    // refreshed_ stays false after a failure, which lets a later try_refreshing_camera() read the
    // camera again.
    update_status(false, false);
    clear_all_import_sources();
  } else {
    update_status(false, true);
  }
  RefreshResult outcome = RefreshResult::OK;
  if (refresh_result_ == IO_LOCK)
    outcome = RefreshResult::LOCKED;
  else if (refresh_result_ != GP_OK)
    outcome = RefreshResult::LIBRARY_ERROR;
  act_on_outcome(outcome, fail_on_locked);
  idle_again_.emit();
}

// Builds page sources from plain scan data, one for each file; a JPEG twin becomes part of its RAW
// photo and gets no entry of its own. A RAW file, its twin and a video therefore give two sources.
DataObjectList ImportPage::make_sources(const std::string& camera_name, const GPhoto::CameraPtr& camera,
                                       const std::vector<CameraScan::File>& files) {
  DataObjectList sources;
  for (const CameraScan::File& file : files) {
    if (file.is_video) {
      auto video = VideoImportSource::create(camera_name, camera, file.fsid, file.folder, file.filename, file.filesize,
                                             file.mtime);
      video->update(file.preview ? file.preview : UiResources::get_noninterpretable_badge_pixbuf());
      sources.push_back(video);
      continue;
    }
    auto photo = make_photo(camera_name, camera, file);
    if (file.associated) {
      auto twin = make_photo(camera_name, camera, *file.associated);
      // The second update gives the twin the pair's shared preview and checksum with its own
      // metadata. It has no EXIF checksum, as the scan computes one for the RAW file alone.
      twin->update(file.preview, file.preview_md5, file.associated->metadata, std::nullopt);
      photo->set_associated(twin);
    }
    sources.push_back(photo);
  }
  return sources;
}

// Expects the status to be settled already. OK and BUSY need no message, a library error is
// reported at once, and a locked camera goes on to the code below the switch.
void ImportPage::act_on_outcome(RefreshResult outcome, bool fail_on_locked) {
  switch (outcome) {
    case RefreshResult::OK:
    case RefreshResult::BUSY:
      return;
    case RefreshResult::LIBRARY_ERROR:
      AppWindow::error_message(
          Halcyra::format(_("Unable to fetch previews from the camera:\n%s"), get_refresh_message().value_or("").c_str()));
      return;
    case RefreshResult::LOCKED:
      break;
  }
  if (fail_on_locked) {
    AppWindow::error_message(_("Unable to unmount camera.  Try unmounting the camera from the file manager."));
    return;
  }
  HLOG_DEBUG("Checking if %s is mounted ...", uri_.c_str());
  std::weak_ptr<ImportPage*> alive = alive_;
  // The answer comes later, so the callback holds the page weakly. It may carry a null mount,
  // which on_locked() takes to mean that some other program holds the camera.
  CameraMounts::find_enclosing_mount(uri_, [alive](CameraMountPtr mount) {
    if (auto live = alive.lock()) (*live)->on_locked(mount);
  });
}

// With a mount the desktop itself holds the camera, and the user may agree to release it. Without
// one the page can just ask for the other program to be closed. Both branches leave a message on
// the page unless the unmount starts, and both emit locked_handled_ at the end.
void ImportPage::on_locked(const CameraMountPtr& mount) {
  if (mount) {
    const int answer = AppWindow::cancel_affirm_question(
        _("Lumbra needs to unmount the camera from the filesystem in order to access it.  Continue?"), _("_Unmount"),
        std::string(_("Photos")));
    if (answer == Gtk::RESPONSE_YES)
      unmount_camera(mount);
    else
      set_page_message(_("Please unmount the camera."));
    locked_handled_.emit();
    return;
  }
  Gtk::MessageDialog dialog(_("The camera is locked by another application.  Lumbra can only access the camera when "
                              "it's unlocked.  Please close any other application using the camera and try again."),
                            false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_OK, true);
  dialog.set_title(_("Photos"));
  if (auto* parent = AppWindowSeam::get_instance()) dialog.set_transient_for(*parent);
  AppWindowSeam::run_dialog(dialog);
  set_page_message(_("Please close any other application using the camera."));
  locked_handled_.emit();
}

// Success and failure arrive by separate routes: the unmounted signal continues with a refresh,
// the callback of unmount() reports an error. Each disconnects the signal, drops the mount and
// clears the busy state. Returns false if another operation is running, true once the unmount has
// been started.
bool ImportPage::unmount_camera(const CameraMountPtr& mount) {
  if (busy_) return false;
  update_status(true, false);
  progress_bar_.set_visible(true);
  progress_bar_.set_fraction(0);
  progress_bar_.set_ellipsize(Pango::ELLIPSIZE_NONE);
  progress_bar_.set_text(_("Unmounting..."));
  std::weak_ptr<ImportPage*> alive = alive_;
  unmounting_ = mount;
  // Connected before unmount() is called, so that the signal cannot be missed.
  unmounted_ = mount->signal_unmounted().connect([alive] {
    auto live = alive.lock();
    if (!live) return;
    ImportPage& page = **live;
    HLOG_DEBUG("on_unmounted");
    page.unmounted_.disconnect();
    page.unmounting_.reset();
    // The busy state has to end before try_refreshing_camera(), which returns at once while it is
    // set. refreshed_ was cleared when the unmount started, so it does not block the refresh
    // either.
    page.update_status(false, page.refreshed_);
    page.reset_progress();
    page.try_refreshing_camera(true);
  });
  HLOG_DEBUG("Unmounting camera ...");
  Glib::RefPtr<Gio::MountOperation> operation;
  if (auto* window = AppWindowSeam::get_instance()) operation = Glib::wrap(gtk_mount_operation_new(window->gobj()));
  mount->unmount(operation, [alive](std::optional<std::string> error) {
    HLOG_DEBUG("Async unmount finished");
    // Without an error there is nothing to do here: the handler of the unmounted signal carries
    // on.
    if (!error) return;
    auto live = alive.lock();
    if (!live) return;
    ImportPage& page = **live;
    AppWindow::error_message(_("Unable to unmount camera.  Try unmounting the camera from the file manager."));
    page.unmounted_.disconnect();
    page.unmounting_.reset();
    page.update_status(false, page.refreshed_);
    page.reset_progress();
  });
  return true;
}

// Locks the camera on the worker, then builds and starts the batch on the main loop. The lock
// stays in place for the downloads, so each path after a successful lock has to reach
// close_import().
void ImportPage::import(const DataObjectList& items) {
  if (busy_) return;
  // refreshed_ keeps its value, so the tiles still count as a completed read when the import ends.
  update_status(true, refreshed_);
  progress_bar_.hide();
  // The previews are collected now and held by shared pointers, so a selection that changes while
  // the camera is being locked does not alter what is imported.
  std::vector<std::shared_ptr<ImportPreview>> previews;
  for (const auto& item : items)
    if (auto preview = std::dynamic_pointer_cast<ImportPreview>(item)) previews.push_back(preview);
  auto locked = std::make_shared<int>(GP_OK);
  run_camera_call(
      alive_,
      [locked, camera = camera_] {
        GPhoto::ContextWrapper context;
        *locked = CameraScan::camera_init(context, *camera);
      },
      [locked, previews](ImportPage& page) {
        // The lock was not obtained, so close_import() is not called; clearing the busy state is
        // enough to allow another try.
        if (*locked != GP_OK) {
          page.update_status(false, page.refreshed_);
          AppWindow::error_message(Halcyra::format(_("Unable to lock camera: %s"),
                                                   GPhoto::result_description(*locked).c_str()));
          return;
        }
        std::vector<std::shared_ptr<CameraImportJob>> jobs;
        BatchImport::Jobs already_imported;
        for (const auto& preview : previews) {
          auto source = preview->get_import_source();
          // Files known to the library are not downloaded again. They still get a job, which
          // carries the duplicate, so that the final report can list them.
          if (auto duplicate = preview->get_duplicated_file()) {
            HLOG_DEBUG("Skipping import of %s: checksum detected in library", source->get_filename().c_str());
            already_imported.push_back(std::make_shared<CameraImportJob>(source, duplicate));
            continue;
          }
          auto job = std::make_shared<CameraImportJob>(source);
          // The twin has no tile of its own, so it is hung on the RAW file's job here; otherwise
          // it would not be downloaded.
          if (auto* photo = dynamic_cast<PhotoImportSource*>(source.get()); photo && photo->get_associated())
            job->set_associated(std::make_shared<CameraImportJob>(photo->get_associated()));
          jobs.push_back(job);
        }
        // Imports in the order the pictures were taken, whatever order the tiles were selected in.
        // Files with equal times keep their order.
        std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
          return a->get_source()->get_exposure_time() < b->get_source()->get_exposure_time();
        });
        HLOG_DEBUG("Importing %d files from %s", int(jobs.size()), page.camera_name_.c_str());
        std::weak_ptr<ImportPage*> alive = page.alive_;
        // With nothing to download no batch is created, so the report and the release of the
        // camera, which the batch's callbacks would bring about, are done directly. An empty
        // selection gives no report but still unlocks the camera.
        if (jobs.empty()) {
          if (!already_imported.empty()) page.report(std::make_shared<ImportManifest>(BatchImport::Jobs{}, already_imported));
          page.close_import();
          return;
        }
        BatchImport::Jobs batch_jobs(jobs.begin(), jobs.end());
        auto batch = BatchImport::create(
            std::move(batch_jobs), page.camera_name_,
            [alive](const std::shared_ptr<ImportManifest>& manifest, const std::shared_ptr<BatchImportRoll>&) {
              if (auto live = alive.lock()) (*live)->report(manifest);
            },
            {}, already_imported);
        // A job downloads straight into the library folder, so a file whose import failed would
        // stay there without a library entry. Results without a file, and successful ones, are
        // left alone.
        page.connections_ += batch->signal_import_job_failed().connect([](const std::shared_ptr<BatchImportResult>& result) {
          if (!result->file || result->result == ImportResult::SUCCESS) return;
          try {
            result->file->remove();
          } catch (const Glib::Error& error) {
            HLOG_WARNING("Unable to delete downloaded file %s: %s", result->file->get_path().c_str(),
                         error.what().c_str());
          }
        });
        // The page may close before the batch ends, so its two callbacks hold the page weakly.
        page.connections_ += batch->signal_import_complete().connect(
            [alive](const std::shared_ptr<ImportManifest>&, const std::shared_ptr<BatchImportRoll>&) {
              if (auto live = alive.lock()) (*live)->close_import();
            });
        if (batch_hook())
          batch_hook()(batch);
        else
          batch->schedule();
      });
}

// Shows the result and, when at least one file was imported, asks about deleting the originals.
// The question depends on number and kind: one photo gives "Delete this photo from camera?", three
// give "Delete these 3 photos from camera?". Only a confirmed question goes on to the deletion.
void ImportPage::report(const std::shared_ptr<ImportManifest>& manifest) {
  if (manifest->success.empty()) {
    ImportUI::report_manifest(*manifest);
    return;
  }
  const int n = static_cast<int>(manifest->success.size());
  const std::string question = ImportUI::get_media_specific_string(
      manifest->success,
      Halcyra::format(ngettext("Delete this photo from camera?", "Delete these %d photos from camera?", n), n),
      Halcyra::format(ngettext("Delete this video from camera?", "Delete these %d videos from camera?", n), n),
      Halcyra::format(ngettext("Delete this photo/video from camera?", "Delete these %d photos/videos from camera?", n),
                      n),
      Halcyra::format(ngettext("Delete these files from camera?", "Delete these %d files from camera?", n), n));
  auto params = std::make_shared<ImportUI::QuestionParams>(question, "gtk-delete", _("_Keep"));
  if (!ImportUI::report_manifest(*manifest, params)) return;
  std::vector<std::shared_ptr<CameraImportJob>> jobs;
  for (const auto& result : manifest->success)
    if (auto job = std::dynamic_pointer_cast<CameraImportJob>(result->job)) jobs.push_back(job);
  delete_from_camera(std::move(jobs));
}

// Deletes on the camera worker and updates the page afterwards. deleting_ is set first, so that a
// close_import() arriving meanwhile is put off and the camera stays locked until the last file is
// done.
void ImportPage::delete_from_camera(std::vector<std::shared_ptr<CameraImportJob>> jobs) {
  deleting_ = true;
  // Only a file saved whole leaves the camera; the others stay for another try.
  std::vector<std::shared_ptr<ImportSource>> sources;
  int failed = 0;
  for (const auto& job : jobs) {
    if (job->is_download_verified())
      sources.push_back(job->get_source());
    else
      ++failed;
  }
  struct State {
    int failures = 0;
    // How many sources the worker got to before a cancel.
    size_t done = 0;
  };
  auto state = std::make_shared<State>();
  // Files held back count as failures from the start. Of ten jobs with two unverified, eight are
  // tried; if one of those fails, the message speaks of 3.
  state->failures = failed;
  auto cancellable = Gio::Cancellable::create();
  auto dialog = std::make_shared<ProgressDialog>(AppWindowSeam::get_instance(), _("Removing photos/videos from camera"),
                                                 cancellable);
  std::weak_ptr<ImportPage*> alive = alive_;
  // The worker holds the dialog weakly: a window ends on the main loop.
  std::weak_ptr<ProgressDialog> shown = dialog;
  CameraWorker::run(
      [sources, state, cancellable, shown](const CameraWorker::Post& post) {
        for (const auto& source : sources) {
          // Checked between files, so a cancel lets the current deletion finish and leaves the
          // rest on the camera.
          if (cancellable->is_cancelled()) break;
          if (!source->internal_delete_backing()) ++state->failures;
          const uint64_t count = ++state->done;
          post([shown, count, total = sources.size()] {
            if (auto dialog = shown.lock()) dialog->monitor(count, total, false);
          });
        }
      },
      [sources, state, dialog, alive] {
        dialog->close();
        auto live = alive.lock();
        if (!live) return;
        ImportPage& page = **live;
        auto marker = page.import_sources_->start_marking();
        // After a cancel done is smaller than the list: with 4 of 9 reached, sources 0 to 3 leave
        // the page and the other five keep their tiles.
        for (size_t i = 0; i < state->done; ++i) marker->mark(sources[i]);
        page.import_sources_->destroy_marked(*marker, false);
        if (state->failures > 0)
          AppWindow::error_message(Halcyra::format(ngettext("Unable to delete %d photo/video from the camera due to errors.",
                                                            "Unable to delete %d photos/videos from the camera due to errors.",
                                                            state->failures),
                                                   state->failures));
        // Cleared before the postponed close runs, as close_import() would otherwise put itself
        // off again.
        page.deleting_ = false;
        if (page.close_pending_) page.close_import();
      });
}

// Gives up the camera lock that import() took and makes the page idle. If a deletion is running it
// just notes the request, and the end of delete_from_camera() calls it again.
void ImportPage::close_import() {
  if (deleting_) {
    close_pending_ = true;
    return;
  }
  close_pending_ = false;
  run_camera_call(
      alive_,
      [camera = camera_] {
        GPhoto::ContextWrapper context;
        if (int res = CameraScan::camera_exit(context, *camera); res != GP_OK)
          HLOG_WARNING("Unable to unlock camera: %s", GPhoto::result_description(res).c_str());
      },
      [](ImportPage& page) {
        // The page stays busy until the worker has released the camera, so a new import cannot try
        // to lock it in between. idle_again_ comes last, when its listeners can already start
        // something new.
        page.update_status(false, page.refreshed_);
        page.idle_again_.emit();
      });
}

/*
 * Runs the main library window: a sidebar of branches beside a notebook of pages, with title,
 * toolbar, search bar and metadata pane following the current page. Signals of the sidebar tree
 * put new pages into the notebook and page_map_, and selections lead to switch_to_page(), which
 * leaves the old page before it sets up the new one. Folder imports and external drops meet in
 * dispatch_import(), which hands a batch to the import queue. The hooks that the constructor gives
 * to dialogs and pages capture the window, so the destructor empties them.
 */
#include "photos/library/library-window.h"

#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/radioaction.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/dialogs.h"
#include "photos/dialogs/saved-search-dialog.h"
#include "photos/dialogs/import-ui.h"
#include "photos/import/batch-import.h"
#include "photos/library/camera-branch.h"
#include "photos/library/import-queue/import-queue-page.h"
#include "photos/library/import-queue/library-import-queue-sidebar-entry.h"
#include "photos/main/app-dirs.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/metadata-pane/metadata-view.h"
#include "photos/pages/trash/trash-page.h"
#include "photos/video/video-source-collection.h"
#include "photos/commands/command-manager.h"
#include "photos/media/media-collection-registry.h"
#include "photos/main/app-window-seam.h"
#include "photos/monitors/library-progress.h"
#include "photos/library-photo/library-photo.h"
#include "photos/pages/camera-import/import-page.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/collection/collection-page.h"
#include "photos/pages/checkerboard/thumbnail.h"
#include "photos/pages/library-photo/library-photo-page.h"
#include "photos/pages/tag/sidebar-renaming.h"
#include "photos/pages/ui-resources.h"
#include "photos/preferences/preferences-dialog.h"
#include "photos/threads/one-shot-scheduler.h"
#include "photos/windows/stock-icons.h"

// Compiled into every build, unlike the standard assert. Some uses rely on that, because the call
// that does the work, such as append_page() or erase(), stands inside the condition.
#define WINDOW_ASSERT(expr)                                                  \
  do {                                                                       \
    if (!(expr)) HLOG_FATAL("%s: assertion failed: (%s)", G_STRFUNC, #expr); \
  } while (0)

// The bundle that holds "top.ui".
extern "C" GResource* photos_library_ui_get_resource(void);

namespace {

// The sidebar sections in their order.
constexpr int LIBRARY_POSITION = 0;
constexpr int CAMERAS_POSITION = 1;
constexpr int SAVED_SEARCH_POSITION = 2;
constexpr int EVENTS_POSITION = 3;
constexpr int TAGS_POSITION = 4;
constexpr int METADATA_PANE_MIN_WIDTH = 150;
constexpr int PAGE_SPLIT_MIN_WIDTH = 150;
constexpr int SIDEBAR_MIN_WIDTH = 96;
// After the views' own idle work.
constexpr int PROPERTIES_PRIORITY = 200;

}  // namespace

// Follows the largest thumbnail scale, so raising that maximum widens the notebook's smallest
// width with it.
int LibraryWindow::get_PAGE_MIN_WIDTH() { return Thumbnail::MAX_SCALE + 48; }

// Gives null when there is no window yet or when the instance is another kind of AppWindow, so
// callers have to test the result.
LibraryWindow* LibraryWindow::get_app() { return dynamic_cast<LibraryWindow*>(AppWindow::get_instance()); }

// The order of the steps matters. The tree's signals are connected before the first branch is
// grafted, the widgets are packed before the first switch to a page, and the stored search bar
// state is applied when a current page exists. The action group is made in the initialiser list,
// ready for create_common_action_groups() to fill.
LibraryWindow::LibraryWindow()
    : AppWindow(Mode::LIBRARY),
      import_folder_(Glib::get_home_dir()),
      common_action_group_(Gtk::ActionGroup::create("LibraryWindowGlobalActionGroup")),
      sidebar_tree_({Gtk::TargetEntry("text/uri-list", Gtk::TARGET_OTHER_APP, 0),
                     Gtk::TargetEntry("lumbra/media-id-atom", Gtk::TARGET_SAME_APP, 1),
                     Gtk::TargetEntry("lumbra/tag-path", Gtk::TARGET_SAME_WIDGET, 2)},
                    Gdk::ACTION_ASK,
                    [this](const Glib::RefPtr<Gdk::DragContext>& context, SidebarEntry*,
                           const Gtk::SelectionData& data, guint, guint time) {
                      on_sidebar_external_drop(context, data, time);
                    }),
      library_branch_(std::make_shared<LibraryBranch>()),
      events_branch_(std::make_shared<EventsBranch>()),
      disabled_filter_(std::make_shared<DisabledViewFilter>()) {
  construct_common();
  get_style_context()->add_class("sidebar-pane-separator");

  // Connected ahead of the grafts, so that a page created from here on reaches the notebook and
  // page_map_. A page missing from the map would fail the assertion when it is destroyed.
  tree_connections_ += sidebar_tree_.signal_page_created().connect(
      [this](const SidebarTree::EntryPtr& entry, Page& page) { on_page_created(entry, page); });
  tree_connections_ += sidebar_tree_.signal_destroying_page().connect(
      [this](const SidebarTree::EntryPtr& entry, Page& page) { on_destroying_page(entry, page); });
  tree_connections_ +=
      sidebar_tree_.signal_entry_selected().connect([this](const SidebarTree::EntryPtr& e) { on_entry_selected(e); });
  tree_connections_ += sidebar_tree_.signal_selected_entry_removed().connect(
      [this](const SidebarTree::EntryPtr& e) { on_selected_entry_removed(e); });
  sidebar_tree_.graft(library_branch_, LIBRARY_POSITION);
  saved_searches_branch_ = std::make_shared<SearchesBranch>();
  sidebar_tree_.graft(saved_searches_branch_, SAVED_SEARCH_POSITION);
  tags_branch_ = std::make_shared<TagsBranch>();
  sidebar_tree_.graft(tags_branch_, TAGS_POSITION);
  // These hooks let code that has no pointer to the window rename an entry in its sidebar. They
  // capture this: whatever hook is added in this constructor also needs its reset in the
  // destructor.
  SidebarRenaming::get().rename_tag_in_sidebar = [this](const Tag& tag) {
    if (auto entry = tags_branch_->get_entry_for_tag(tag)) rename_in_sidebar(*entry);
  };
  SidebarRenaming::get().rename_search_in_sidebar = [this](const SavedSearch& search) {
    if (auto entry = saved_searches_branch_->get_entry_for_saved_search(search)) rename_in_sidebar(*entry);
  };
  // A batch started on a camera's page joins the same queue as folder imports. The true lets the
  // user cancel it.
  ImportPage::set_batch_hook([this](const std::shared_ptr<BatchImport>& batch) {
    enqueue_batch_import(batch, true);
    switch_to_import_queue_page();
  });
  camera_branch_ = std::make_shared<CameraBranch>();
  // The position argument places the section, not the order of the grafts: the cameras join after
  // the tags here but carry position 1, while the tags carry 4.
  sidebar_tree_.graft(camera_branch_, CAMERAS_POSITION);
  camera_branch_->switch_to_new_cameras([this](Page& page) { switch_to_page(page); });
  sidebar_tree_.graft(events_branch_, EVENTS_POSITION);
  // The menu over the sidebar's empty space offers what the two sections' headers offer.
  sidebar_tree_.default_menu_actions().new_search = [this] {
    // Relies on the branch's root being a SearchesGrouping, as the new_tag action below relies on
    // a TagsGrouping.
    std::dynamic_pointer_cast<SearchesGrouping>(saved_searches_branch_->get_root())->on_new_search();
  };
  sidebar_tree_.default_menu_actions().new_tag = [this] {
    std::dynamic_pointer_cast<TagsGrouping>(tags_branch_->get_root())->on_new_tag();
  };
  // A search that has just been stored is opened at once, provided that the branch already has an
  // entry for it. Without an entry the current page stays.
  SavedSearchDialog::stored_hook() = [this](const std::shared_ptr<SavedSearch>& search) {
    if (auto entry = saved_searches_branch_->get_entry_for_saved_search(*search)) switch_to_page(entry->get_page());
  };

  metadata_view_ = std::make_unique<MetadataView>();
  metadata_pane_.pack_start(*metadata_view_, true, true);
  // The title and the properties are refreshed together by one scheduled job. The job asks for the
  // current page when it runs, not when it was scheduled, so a switch in between cannot make it
  // show the old page.
  properties_update_ = std::make_unique<OneShotScheduler>("LibraryWindow properties", [this] {
    update_window_title();
    if (Page* page = get_current_page()) metadata_view_->update_properties(*page);
  });
  if (auto registry = MediaCollectionRegistry::get_instance())
    for (const auto& collection : registry->get_all())
      trash_connections_ += collection->signal_trashcan_contents_altered().connect(
          [this](const DataSourceList*, const DataSourceList*) { update_empty_trash_action(); });
  // Closing the bar goes through the toggle action and not straight to the widget. Changing the
  // action runs on_display_searchbar(), which stores the setting and folds the bar, and the menu
  // item and header button follow the action.
  toolbar_close_ = search_toolbar_.signal_close().connect([this] {
    if (auto action = get_toggle_action("CommonDisplaySearchbar")) action->set_active(false);
  });

  (void)photos_library_ui_get_resource();
  try {
    ui_->add_ui_from_resource(UiResources::get_ui("top.ui"));
  } catch (const Glib::Error& error) {
    HLOG_FATAL("Unable to load top.ui: %s", error.what().c_str());
  }
  // The UI manager builds its widgets in an idle handler. This does the pending work now, before
  // the settings menu is looked up by its path.
  ui_->ensure_update();
  if (auto* menu = dynamic_cast<Gtk::Menu*>(ui_->get_widget("/LibraryWindowSettingsMenu")))
    settings_button_.set_popup(*menu);

  // Tabs hidden before the first page: a page added while they show gets a default tab label, which
  // the toolkit leaks once they are hidden.
  page_notebook_.set_show_tabs(false);
  page_notebook_.set_show_border(false);
  // The start page enters the notebook through "page-created".
  Page& start_page = library_branch_->get_photos_entry()->get_page();
  sidebar_scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  sidebar_scroll_.get_style_context()->add_class("sidebar");
  sidebar_scroll_.add(sidebar_tree_);
  sidebar_box_.pack_start(sidebar_scroll_, true, true);
  sidebar_column_.pack1(sidebar_box_, true, false);
  page_frame_.set_shadow_type(Gtk::SHADOW_NONE);
  page_box_.pack_start(search_toolbar_, false, false);
  page_box_.pack_start(page_split_, true, true);
  page_split_.pack1(page_notebook_, true, false);
  page_split_.pack2(metadata_pane_, false, false);
  page_frame_.add(page_box_);
  // The sidebar has resizing off and the page frame has it on, so a window made 200 pixels wider
  // gives all 200 to the page. The inner split treats the notebook and the metadata pane in the
  // same way. No side may shrink below its minimum size.
  main_split_.pack1(sidebar_column_, false, false);
  main_split_.pack2(page_frame_, true, false);
  window_box_.pack_end(main_split_, true, true);

  metadata_pane_.set_size_request(METADATA_PANE_MIN_WIDTH, -1);
  page_split_.set_size_request(PAGE_SPLIT_MIN_WIDTH, -1);
  sidebar_tree_.set_size_request(SIDEBAR_MIN_WIDTH, -1);
  page_notebook_.set_size_request(get_PAGE_MIN_WIDTH(), -1);
  auto config = ConfigFacade::get_instance();
  main_split_.set_position(config->get_sidebar_position());
  // A stored position of 0 or less is not applied, and the split then places its divider by the
  // sizes its children ask for.
  if (const int position = config->get_metadata_sidebar_position(); position > 0) page_split_.set_position(position);
  add(window_box_);
  window_box_.show_all();
  // The page is already in the notebook, because fetching it raised the page-created signal. The
  // frame and the boxes are packed too, so the switch can add the page's toolbar to page_box_.
  switch_to_page(start_page);
  start_page.grab_focus();

  // Media dragged inside the application match a target too. That lets on_drag_motion() answer
  // them with a private action instead of refusing them, and on_drag_data_received() ends such a
  // drop without an import.
  drag_dest_set({Gtk::TargetEntry("text/uri-list", Gtk::TargetFlags(0), 0),
                 Gtk::TargetEntry("lumbra/media-id-atom", Gtk::TARGET_SAME_APP, 1)},
                Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY | Gdk::ACTION_LINK | Gdk::ACTION_ASK);
  AppWindowSeam::set_mount_notification(
      [this](const std::string& uri, bool at_startup) { mounted_camera_shell_notification(uri, at_startup); });

  auto searchbar = get_toggle_action("CommonDisplaySearchbar");
  WINDOW_ASSERT(searchbar);
  // When the stored value differs from the action's present state, this runs
  // on_display_searchbar(). It has to come after the first page switch, because show_search_bar()
  // returns early without a current grid page.
  searchbar->set_active(config->get_display_search_bar());
  auto sort = Glib::RefPtr<Gtk::RadioAction>::cast_dynamic(common_action_group_->get_action("CommonSortEventsAscending"));
  WINDOW_ASSERT(sort);
  // The values are those given to the two radio actions: 0 is ascending, 1 is descending.
  // on_events_sort_changed() reads them back in the same way.
  sort->set_current_value(config->get_events_sort_ascending() ? 0 : 1);
}

// The hooks and connections go first, so that nothing set off by the later steps calls back into a
// window that is being taken apart. Then the current page is told that it is left, and the pages
// come out of the notebook.
LibraryWindow::~LibraryWindow() {
  AppWindowSeam::set_mount_notification({});
  SidebarRenaming::get() = {};
  ImportPage::set_batch_hook({});
  camera_branch_->switch_to_new_cameras({});
  SavedSearchDialog::stored_hook() = {};
  tree_connections_.clear();
  page_view_connections_.clear();
  filter_tracking_.clear();
  filter_refreshes_.clear();
  page_filter_refresh_ = sigc::connection();
  properties_update_.reset();
  trash_connections_.clear();
  if (Page* page = get_current_page()) page->switching_from();
  clear_current_page();
  // The tree's connections are already cut, so on_destroying_page() cannot erase from page_map_
  // while this loop walks it.
  for (auto& [page, entry] : page_map_) page_notebook_.remove(*page);
  page_map_.clear();
  // While the loop can still finish what its folder button had begun: left to the process's end,
  // the button would outlive it.
  PreferencesDialog::internal_reset();
}

// Actions and header bar.

std::vector<Glib::RefPtr<Gtk::ActionGroup>> LibraryWindow::create_common_action_groups() {
  std::vector<Glib::RefPtr<Gtk::ActionGroup>> groups = AppWindow::create_common_action_groups();
  auto import = Gtk::Action::create("CommonFileImport", _("_Import From Folder…"),
                                    _("Import photos from disk to library"));
  import->set_icon_name("lumbra-import");
  common_action_group_->add(import, Gtk::AccelKey("<Ctrl>I"), [this] { on_file_import(); });
  auto empty_trash = Gtk::Action::create("CommonEmptyTrash", _("_Empty Trash"), _("Delete all photos in the trash"));
  common_action_group_->add(empty_trash, [this] { on_empty_trash(); });
  auto new_search = Gtk::Action::create("CommonNewSearch", _("New Smart Album…"));
  common_action_group_->add(new_search, Gtk::AccelKey("<Ctrl>S"), [] {
    SavedSearchDialog dialog;
    dialog.show();
  });
  auto preferences = Gtk::Action::create("CommonPreferences", _("_Preferences"));
  Photos::set_action_icon(preferences, "gtk-preferences");
  common_action_group_->add(preferences, [] { PreferencesDialog::show(); });

  struct Toggle {
    const char* name;
    const char* icon;
    const char* label;
    const char* accelerator;
    const char* tooltip;
    void (LibraryWindow::*handler)();
    bool active;
  };
  auto config = ConfigFacade::get_instance();
  // N_() marks the texts for translation where they stand, and _() translates them in the loop
  // below. A null icon sets none, and a null tooltip becomes an empty text.
  const Toggle toggles[] = {
      {"CommonDisplaySearchbar", "gtk-find", N_("_Search Bar"), "F8", N_("Display the search bar"),
       &LibraryWindow::on_display_searchbar, search_bar_wanted_},
      {"CommonDisplaySidebar", nullptr, N_("S_idebar"), "F9", N_("Display the sidebar"),
       &LibraryWindow::on_display_sidebar, config->get_display_sidebar()},
      {"CommonDisplayMetadataSidebar", nullptr, N_("Edit Photo In_fo"), "F10", nullptr,
       &LibraryWindow::on_display_metadata_sidebar, config->get_display_metadata_sidebar()},
  };
  for (const Toggle& t : toggles) {
    auto action = Gtk::ToggleAction::create(t.name, _(t.label), t.tooltip ? _(t.tooltip) : "", t.active);
    if (t.icon) Photos::set_action_icon(action, t.icon);
    common_action_group_->add(action, Gtk::AccelKey(t.accelerator));
    // Connected after the action has been created with its initial state, so building the actions
    // neither writes to the configuration nor touches panes that are not set up yet.
    sigc::connection handler = action->signal_activate().connect([this, h = t.handler] { (this->*h)(); });
    // Kept apart because update_common_toggle_actions() has to block this one handler while it
    // sets the state.
    if (std::string(t.name) == "CommonDisplayMetadataSidebar") metadata_toggled_ = handler;
  }
  auto searchbar = common_action_group_->get_action("CommonDisplaySearchbar");
  searchbar->set_short_label(_("Find"));
  searchbar->set_is_important(true);

  Gtk::RadioAction::Group sort_group;
  auto ascending = Gtk::RadioAction::create(sort_group, "CommonSortEventsAscending", _("_Ascending"),
                                            _("Sort photos in an ascending order"));
  Photos::set_action_icon(ascending, "gtk-sort-ascending");
  ascending->property_value() = 0;
  auto descending = Gtk::RadioAction::create(sort_group, "CommonSortEventsDescending", _("D_escending"),
                                             _("Sort photos in a descending order"));
  Photos::set_action_icon(descending, "gtk-sort-descending");
  descending->property_value() = 1;
  common_action_group_->add(ascending);
  common_action_group_->add(descending);
  // A radio group emits "changed" on each of its members, so a single connection hears both
  // choices.
  ascending->signal_changed().connect([this](const Glib::RefPtr<Gtk::RadioAction>&) { on_events_sort_changed(); });

  groups.push_back(common_action_group_);
  return groups;
}

void LibraryWindow::build_header_bar() {
  AppWindow::build_header_bar();
  build_settings_header();
  if (auto searchbar = common_action_group_->get_action("CommonDisplaySearchbar")) {
    // The button is made by the action, so it shares the action's state and sensitivity with the
    // menu item. search_button_ owns it.
    search_button_.reset(searchbar->create_tool_item());
    get_header().pack_end(*search_button_);
    search_button_->show_all();
  }
  get_header().set_custom_title(top_display_);
  top_display_.show();
  // The signal reports later changes of the title; the line after it brings in the title the
  // window already has.
  title_connection_ = property_title().signal_changed().connect([this] { top_display_.set_title(get_title()); });
  top_display_.set_title(get_title());
  library_progress_ = std::make_unique<LibraryProgress<TopDisplay>>(top_display_);
}

void LibraryWindow::build_settings_header() {
  settings_button_.set_image_from_icon_name("document-properties", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  settings_button_.set_tooltip_text(_("Settings"));
  settings_button_.get_accessible()->set_name(_("Settings"));
  get_header().pack_end(settings_button_);
  settings_button_.show_all();
}

// The result is empty when no action has the name or when the action found is no toggle. Callers
// test it or assert it, except for the handlers of the toggles themselves, which run because their
// action exists.
Glib::RefPtr<Gtk::ToggleAction> LibraryWindow::get_toggle_action(const std::string& name) {
  return Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(common_action_group_->get_action(name));
}

void LibraryWindow::update_common_action_availability(Page* old_page, Page* new_page) {
  AppWindow::update_common_action_availability(old_page, new_page);
  // The toggle is made insensitive on pages without a grid, but its state is left alone, so the
  // user's choice outlasts a visit to a single photo.
  const bool checkerboard = dynamic_cast<CheckerboardPage*>(new_page) != nullptr;
  set_common_action_sensitive("CommonDisplaySearchbar", checkerboard);
}

void LibraryWindow::on_display_searchbar() {
  const bool active = get_toggle_action("CommonDisplaySearchbar")->get_active();
  ConfigFacade::get_instance()->set_display_search_bar(active);
  show_search_bar(active);
}

void LibraryWindow::on_display_sidebar() {
  const bool active = get_toggle_action("CommonDisplaySidebar")->get_active();
  sidebar_column_.set_visible(active);
  ConfigFacade::get_instance()->set_display_sidebar(active);
}

void LibraryWindow::on_display_metadata_sidebar() {
  set_metadata_sidebar_visible(get_toggle_action("CommonDisplayMetadataSidebar")->get_active());
  if (Page* page = get_current_page()) page->update_sidebar_action(!metadata_pane_.get_visible());
}

void LibraryWindow::on_events_sort_changed() {
  auto sort = Glib::RefPtr<Gtk::RadioAction>::cast_dynamic(common_action_group_->get_action("CommonSortEventsAscending"));
  ConfigFacade::get_instance()->set_events_sort_ascending(sort->get_current_value() == 0);
}

namespace {

// The photo page of the fullscreen window: it opens on its start photo within the collection page it
// came from, and takes only the photo page's context menu.
class LibraryWindowFullscreenPhotoPage : public LibraryPhotoPage {
 public:
  LibraryWindowFullscreenPhotoPage(CheckerboardPage& collection, std::shared_ptr<Photo> start,
                                   std::shared_ptr<ViewCollection> view)
      : collection_(collection), start_(std::move(start)), view_(std::move(view)) {}

  void switched_to() override {
    // The collection, photo and view are set before the base class reacts to the switch, so it
    // already finds the photo to show.
    display_for_collection(collection_, start_, view_);
    LibraryPhotoPage::switched_to();
  }

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override { files.push_back("photo_context.ui"); }

 private:
  // A plain reference: the collection page has to outlive this page. The photo and the view are
  // shared and are kept alive from here.
  CheckerboardPage& collection_;
  std::shared_ptr<Photo> start_;
  std::shared_ptr<ViewCollection> view_;
};

// The first selected library photo, else the first of the view. It stops at the first one: the
// fullscreen action's sensitivity asks at every selection change, over views of any size.
std::shared_ptr<Photo> first_library_photo(ViewCollection& view) {
  auto first_of = [](const auto& views) -> std::shared_ptr<Photo> {
    for (const auto& object : views)
      if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(static_cast<DataView&>(*object).get_source()))
        return photo;
    return nullptr;
  };
  // The selection goes first. With a video and then a photo selected, the photo is taken; with
  // videos alone selected, the search falls back to the first library photo in the whole view. The
  // result is null when the view has none.
  auto photo = first_of(view.get_selected());
  return photo ? photo : first_of(view.get_all());
}

}  // namespace

// Serves both the action and its sensitivity, so the two agree on when fullscreen is possible. A
// collection page hands over no view. A photo page hands over its own view, together with the
// collection page it was opened from, and gives nothing while it lacks a photo or that page.
std::optional<LibraryWindow::FullscreenStart> LibraryWindow::find_fullscreen_start(Page& page) {
  if (auto* collection = dynamic_cast<CollectionPage*>(&page)) {
    if (auto photo = first_library_photo(*collection->get_view())) return FullscreenStart{*collection, photo, nullptr};
  } else if (auto* photo_page = dynamic_cast<LibraryPhotoPage*>(&page)) {
    if (photo_page->has_photo() && photo_page->get_controller_page())
      return FullscreenStart{*photo_page->get_controller_page(), photo_page->get_photo(), photo_page->get_view()};
  }
  return std::nullopt;
}

void LibraryWindow::on_fullscreen() {
  Page* page = get_current_page();
  if (!page) return;
  if (auto start = find_fullscreen_start(*page))
    go_fullscreen(std::make_unique<LibraryWindowFullscreenPhotoPage>(start->collection, start->photo, start->view));
}

void LibraryWindow::update_common_actions(Page& page, int selected_count, int count) {
  set_common_action_sensitive("CommonFullscreen", find_fullscreen_start(page).has_value());
  update_empty_trash_action();
  AppWindow::update_common_actions(page, selected_count, count);
}

namespace {

// Gathers the trash of photos, then of videos; a global collection that does not exist adds
// nothing. The result is a separate list, so removing the media from their collections does not
// change the list being worked through.
MediaSourceList trash_contents() {
  MediaSourceList media;
  if (auto photos = LibraryPhoto::global())
    for (const auto& m : photos->get_trashcan_contents()) media.push_back(m);
  if (auto videos = VideoSourceCollection::global())
    for (const auto& m : videos->get_trashcan_contents()) media.push_back(m);
  return media;
}

}  // namespace

void LibraryWindow::update_empty_trash_action() {
  set_common_action_sensitive("CommonEmptyTrash", !trash_contents().empty());
}

void LibraryWindow::on_empty_trash() {
  // Taken once, before the question. What is deleted is the list the user was asked about, even if
  // the trash changes while the dialog is open.
  const MediaSourceList media = trash_contents();
  if (media.empty()) return;
  // It deletes files, originals imported in place included, and the history: never without asking.
  if (!TrashPage::confirm_delete_files(media, _("Empty Trash"), true)) return;
  remove_from_app(media, _("Empty Trash"), _("Emptying Trash…"), true);
  // Commands in the history may still refer to the media just deleted, so they must not be undone
  // or redone any more.
  if (auto manager = get_command_manager()) manager->reset();
}

std::string LibraryWindow::get_app_role() { return _("Photo Manager"); }

void LibraryWindow::on_quit() {
  // The window state and the divider positions are stored before the base class carries on with
  // quitting, while the widgets still hold them.
  auto config = ConfigFacade::get_instance();
  config->set_library_window_state(maximized_, dimensions_);
  config->set_sidebar_position(main_split_.get_position());
  config->set_metadata_sidebar_position(page_split_.get_position());
  AppWindow::on_quit();
}

// Pages.

void LibraryWindow::set_current_page(Page& page) { switch_to_page(page); }

bool LibraryWindow::rename_in_sidebar(SidebarEntry& entry) { return sidebar_tree_.rename_entry_in_place(entry); }

void LibraryWindow::switch_to_library_page() { switch_to_page(library_branch_->get_photos_entry()->get_page()); }

// One photo page is made on first use and serves every later photo. It is not entered in
// page_map_, so switching to it leaves the sidebar's cursor where it is. When it is already the
// current page, switch_to_page() returns at once and display_for_collection() alone changes the
// photo.
void LibraryWindow::switch_to_photo_page(CheckerboardPage& page, const std::shared_ptr<Photo>& photo) {
  if (!photo_page_) {
    photo_page_ = std::make_unique<LibraryPhotoPage>();
    add_to_notebook(*photo_page_);
  }
  photo_page_->display_for_collection(page, photo);
  switch_to_page(*photo_page_);
}

void LibraryWindow::add_to_notebook(Page& page) {
  // A GTK notebook refuses to switch to a page whose widget is hidden, so the page is shown before
  // it goes in.
  page.show_all();
  WINDOW_ASSERT(page_notebook_.append_page(page) >= 0);
  page_notebook_.show_all();
}

// Makes a page current and moves everything around it. The call does nothing while switching is
// disabled or when the page is already the current one. The page must be in the notebook by then,
// through on_page_created() or add_to_notebook().
void LibraryWindow::switch_to_page(Page& page) {
  if (!page_switching_enabled_) return;
  Page* old_page = get_current_page();
  if (old_page == &page) return;

  if (old_page) {
    // Edits still open in the pane belong to the page being left, so they are saved while it is
    // still the current one.
    metadata_view_->save_changes();
    // The page's toolbar is its UI manager's or its own: taken out without the reference gtkmm's
    // remove() gives the widget, which nothing would drop.
    if (toolbar_) gtk_container_remove(GTK_CONTAINER(page_box_.gobj()), GTK_WIDGET(toolbar_->gobj()));
    toolbar_ = nullptr;
    if (header_buttons_) get_header().remove(*header_buttons_);
    header_buttons_ = nullptr;
    old_page->switching_from();
    if (dynamic_cast<LibraryPhotoPage*>(old_page)) sidebar_tree_.enable_editing();
    // Otherwise the views of pages already left would go on scheduling updates of the properties
    // and the title.
    page_view_connections_.clear();
  }

  page_notebook_.set_current_page(page_notebook_.page_num(page));
  // The class name is needed: this class's own set_current_page() leads back to switch_to_page(),
  // and with the old page still recorded as current the two would call each other without end.
  PageWindow::set_current_page(page);
  // No renaming in the sidebar while a single photo is shown.
  if (dynamic_cast<LibraryPhotoPage*>(&page)) sidebar_tree_.disable_editing();

  if ((header_buttons_ = page.get_header_buttons())) get_header().pack_start(*header_buttons_);
  get_header().show_all();

  auto* checkerboard = dynamic_cast<CheckerboardPage*>(&page);
  // Both conditions count: a grid page with the bar wanted shows it, any other page folds it.
  // search_bar_wanted_ is not changed, so the bar comes back with the next grid page.
  apply_search_bar(checkerboard && search_bar_wanted_, checkerboard);

  if (auto it = page_map_.find(&page); it != page_map_.end()) {
    SidebarEntry& entry = *it->second;
    if (auto* expandable = dynamic_cast<SidebarExpandableEntry*>(&entry); expandable && expandable->expand_on_select())
      sidebar_tree_.expand_to_entry(entry);
    // If moving the cursor reports the entry as selected, on_entry_selected() calls
    // switch_to_page() again. The page is already recorded as current by then, so that inner call
    // returns at once.
    sidebar_tree_.place_cursor(entry, true);
  }

  schedule_properties_update();
  if (checkerboard) init_view_filter(*checkerboard);

  page.show_all();
  auto view = page.get_view();
  // Changes of selection, content or visibility in the view alter what the pane describes. They
  // schedule the refresh instead of doing it inside the signal.
  page_view_connections_ += view->signal_items_state_changed().connect(
      [this](const DataViewList&) { schedule_properties_update(); });
  page_view_connections_ +=
      view->signal_items_altered().connect([this](const auto&) { schedule_properties_update(); });
  page_view_connections_ += view->signal_contents_altered().connect(
      [this](const DataObjectList*, const DataObjectList*) { schedule_properties_update(); });
  page_view_connections_ +=
      view->signal_items_visibility_changed().connect([this](const auto&) { schedule_properties_update(); });
  page_view_connections_ += page.signal_page_name_changed().connect([this] { update_window_title(); });

  page.switched_to();
  // Asked for after switched_to(), so the toolbar is the one the page has once it has reacted to
  // the switch. The pointer is kept so that the next switch can take the toolbar out again.
  if ((toolbar_ = page.get_toolbar())) {
    page_box_.pack_end(*toolbar_, false, false);
    toolbar_->show_all();
  }
  // Comes last, when the page is current, shown and has its toolbar in place.
  page.ready();
}

void LibraryWindow::on_page_created(const SidebarTree::EntryPtr& entry, Page& page) {
  WINDOW_ASSERT(page_map_.count(&page) == 0);
  // The key is a plain pointer that does not keep the page alive, so on_destroying_page() has to
  // erase it before the page is gone.
  page_map_[&page] = entry;
  add_to_notebook(page);
}

void LibraryWindow::on_destroying_page(const SidebarTree::EntryPtr&, Page& page) {
  if (get_current_page() == &page) {
    // The page goes whatever holds the current page in place: it must not stay current.
    const bool enabled = std::exchange(page_switching_enabled_, true);
    // Leaving the page first lets its switching_from() run and its toolbar and header buttons come
    // out while it still exists.
    switch_to_library_page();
    page_switching_enabled_ = enabled;
  }
  page_notebook_.remove(page);
  page_notebook_.show_all();
  WINDOW_ASSERT(page_map_.erase(&page) == 1);
}

// An entry that stands for no page leaves the current page as it is. For the others get_page() may
// create the page first, which then passes through on_page_created() before the switch.
void LibraryWindow::on_entry_selected(const SidebarTree::EntryPtr& entry) {
  if (auto* representative = dynamic_cast<SidebarPageRepresentative*>(entry.get()))
    switch_to_page(representative->get_page());
}

void LibraryWindow::on_selected_entry_removed(const SidebarTree::EntryPtr& entry) {
  // A finished import leaves for what it imported, when the library keeps a last import.
  if (entry == std::static_pointer_cast<SidebarEntry>(library_branch_->get_import_queue_entry()))
    if (const auto& last = library_branch_->get_last_imported_entry(); last->get_visible()) {
      switch_to_page(last->get_page());
      return;
    }
  // A removed event, month or year leads to the overview of events as long as that branch is
  // shown. With the branch hidden, or for another kind of entry, the page of all photos follows.
  const bool events_entry = dynamic_cast<EventsEventEntry*>(entry.get()) ||
                            dynamic_cast<EventsYearDirectoryEntry*>(entry.get()) ||
                            dynamic_cast<EventsMonthDirectoryEntry*>(entry.get());
  if (events_entry && events_branch_->get_show_branch()) {
    switch_to_event_directory();
    return;
  }
  switch_to_library_page();
}

void LibraryWindow::switch_to_event_directory() { switch_to_page(events_branch_->get_master_entry()->get_page()); }

// An event without an entry in the branch leaves the current page in place.
void LibraryWindow::switch_to_event(const Event& event) {
  if (auto entry = events_branch_->get_entry_for_event(event)) switch_to_page(entry->get_page());
}

void LibraryWindow::rename_event_in_sidebar(const Event& event) {
  auto entry = events_branch_->get_entry_for_event(event);
  if (!entry) {
    HLOG_DEBUG("No event entry found for rename");
    return;
  }
  sidebar_tree_.rename_entry_in_place(*entry);
}

bool LibraryWindow::on_key_press_event(GdkEventKey* event) {
  // The sidebar's own keys go to it first while it has the focus.
  if (sidebar_tree_.has_focus() && SidebarTree::is_keypress_interpreted(event) &&
      sidebar_tree_.event(reinterpret_cast<GdkEvent*>(event)))
    return true;
  return AppWindow::on_key_press_event(event);
}

void LibraryWindow::on_sidebar_external_drop(const Glib::RefPtr<Gdk::DragContext>& context,
                                             const Gtk::SelectionData& data, guint time) {
  std::vector<std::string> uris;
  for (const Glib::ustring& uri : data.get_uris()) uris.push_back(uri);
  const bool imported = !uris.empty() && on_external_drop(uris, context->get_selected_action());
  // Success is reported when there were URIs and the drop was not cancelled. The second argument
  // stays false, so the source is not asked to delete its files, whether they were copied or kept
  // in place.
  context->drag_finish(imported, false, time);
}

// Imports.

void LibraryWindow::switch_to_import_queue_page() {
  switch_to_page(library_branch_->get_import_queue_entry()->get_page());
}

void LibraryWindow::enqueue_batch_import(const std::shared_ptr<BatchImport>& batch, bool allow_user_cancel) {
  library_branch_->get_import_queue_entry()->enqueue_and_schedule(batch, allow_user_cancel);
}

void LibraryWindow::dispatch_import(const std::vector<ImportRequest>& requests, const std::string& job_name) {
  // Asked until the user agrees once: going on clears the flag for the life of the window, while
  // cancelling leaves it set, so the next import asks again. Cancelling drops all the requests.
  if (AppDirs::get_import_dir()->get_path() == Glib::get_home_dir() && home_import_warning_pending_) {
    const std::string message = Halcyra::format(
        _("Lumbra is configured to import photos to your home directory.\nWe recommend changing this in "
          "<span weight=\"bold\">Edit %s Preferences</span>.\nDo you want to continue importing photos?"),
        "▸");
    if (AppWindow::cancel_affirm_question(message, _("_Import"), std::string(_("Library Location"))) ==
        Gtk::RESPONSE_CANCEL)
      return;
    home_import_warning_pending_ = false;
  }

  BatchImport::Jobs jobs;
  for (const ImportRequest& request : requests) {
    // A location without a local path is reported and skipped, and the rest go on. Three folders
    // of which one has no path give one message and two jobs.
    if (request.file->get_path().empty()) {
      AppWindow::error_message(_("Photos cannot be imported from this directory."));
      continue;
    }
    jobs.push_back(FileImportJob::create(request.file, request.copy_to_library));
  }
  // With each request skipped there is nothing to queue, and the current page stays.
  if (jobs.empty()) return;
  auto batch = BatchImport::create(
      std::move(jobs), job_name,
      [](const std::shared_ptr<ImportManifest>& manifest, const std::shared_ptr<BatchImportRoll>&) {
        ImportUI::report_manifest(*manifest);
      });
  enqueue_batch_import(batch, true);
  switch_to_import_queue_page();
}

void LibraryWindow::on_file_import() {
  Gtk::FileChooserDialog chooser(_("Import From Folder"), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  chooser.add_button(_("Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(_("Import"), Gtk::RESPONSE_OK);
  // Remote places may be picked too. Those that have no local path are turned down later, in
  // dispatch_import().
  chooser.set_local_only(false);
  chooser.set_select_multiple(true);
  chooser.set_current_folder(import_folder_);
  const int response = AppWindowSeam::run_dialog(chooser);
  if (response == Gtk::RESPONSE_OK) {
    // Hidden before the import starts, so that the question about copying does not compete with
    // the chooser. The object still exists, and its selection can be read.
    chooser.hide();
    import_folders(chooser.get_files());
  }
  // The folder is remembered after a cancelled dialog as well. An empty result, as when the
  // chooser shows no particular folder, keeps the earlier one.
  if (const std::string current = chooser.get_current_folder(); !current.empty()) import_folder_ = current;
}

void LibraryWindow::import_folders(const std::vector<Glib::RefPtr<Gio::File>>& folders) {
  // Each folder is copied or kept in place by where it lies itself, not by where one of them lies.
  bool any_outside = false;
  for (const auto& folder : folders) any_outside = any_outside || !AppDirs::is_in_import_dir(folder);
  bool copy = false;
  // With each folder inside the library folder no question is needed and copy stays false. One
  // folder outside is enough to ask, and the one answer goes with all the requests.
  if (any_outside) {
    const int answer = copy_files_dialog();
    if (answer == Gtk::RESPONSE_CANCEL) return;
    copy = answer == Gtk::RESPONSE_ACCEPT;
  }
  std::vector<ImportRequest> requests;
  // The import itself never copies a file that already lies in the library folder.
  for (const auto& folder : folders) requests.push_back({folder, copy});
  dispatch_import(requests, "folders");
}

bool LibraryWindow::on_external_drop(const std::vector<std::string>& uris, Gdk::DragAction action) {
  std::vector<Glib::RefPtr<Gio::File>> files;
  for (const std::string& uri : uris) files.push_back(Gio::File::create_for_uri(uri));
  // A plain copy or link action decides without a question. With ACTION_ASK the user is asked if
  // at least one file lies outside the library folder: ACCEPT copies, REJECT keeps the files in
  // place, and any other answer, such as closing the dialog, gives the drop up and returns false.
  bool copy = action == Gdk::ACTION_COPY;
  if (action == Gdk::ACTION_ASK) {
    bool any_outside = false;
    for (const auto& file : files) any_outside = any_outside || !AppDirs::is_in_import_dir(file);
    copy = false;
    if (any_outside) {
      const int answer = copy_files_dialog();
      if (answer == Gtk::RESPONSE_ACCEPT)
        copy = true;
      else if (answer != Gtk::RESPONSE_REJECT)
        return false;
    }
  }
  std::vector<ImportRequest> requests;
  for (const auto& file : files) requests.push_back({file, copy});
  dispatch_import(requests, "drag-and-drop");
  return true;
}

bool LibraryWindow::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
  if (drag_dest_find_target(context).empty()) {
    HLOG_DEBUG("drag target is GDK_NONE");
    context->drag_refuse(time);
    return true;
  }
  // A source widget exists just for drags that began in this application. They get a private
  // action, not one of the import actions.
  if (Gtk::Widget::drag_get_source_widget(context)) {
    context->drag_status(Gdk::ACTION_PRIVATE, time);
    return true;
  }
  // Stays zero when the widget has no window yet, which leads to ACTION_ASK below.
  GdkModifierType mask{};
  if (Glib::RefPtr<Gdk::Window> window = get_window()) {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window->gobj())));
    gdk_window_get_device_position(window->gobj(), pointer, nullptr, nullptr, &mask);
  }
  Gdk::DragAction action = Gdk::ACTION_ASK;
  // Control alone copies and Control with Shift links. Without Control, or with Control and Mod1
  // together, the choice is left to the question in on_external_drop(). The keys are read at each
  // motion, so pressing one in the middle of a drag counts.
  if ((mask & GDK_CONTROL_MASK) && !(mask & GDK_MOD1_MASK))
    action = (mask & GDK_SHIFT_MASK) ? Gdk::ACTION_LINK : Gdk::ACTION_COPY;
  context->drag_status(action, time);
  return true;
}

void LibraryWindow::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                          const Gtk::SelectionData& selection, guint, guint time) {
  // Media dragged from the application's own pages are already in the library: the drop is
  // finished as unsuccessful and nothing is imported.
  if (Gtk::Widget::drag_get_source_widget(context)) {
    context->drag_finish(false, false, time);
    return;
  }
  std::vector<std::string> uris;
  for (const Glib::ustring& uri : selection.get_uris()) uris.push_back(uri);
  const bool imported = !uris.empty() && on_external_drop(uris, context->get_selected_action());
  context->drag_finish(imported, false, time);
}

void LibraryWindow::mounted_camera_shell_notification(const std::string& uri, bool) {
  HLOG_DEBUG("mount point reported: %s", uri.c_str());
  if (!AppWindowSeam::is_mount_uri_supported(uri)) {
    HLOG_DEBUG("Unsupported mount scheme: %s", uri.c_str());
    return;
  }
  // Cameras reach the window through the camera table; the lookup only reports what it finds.
  Glib::RefPtr<Gio::File> file = Gio::File::create_for_uri(uri);
  // The lambda holds the file, so it lives until the answer comes, and it does not hold the
  // window, which may be gone by then. A failed lookup ends as a debug message.
  file->find_enclosing_mount_async([file](Glib::RefPtr<Gio::AsyncResult>& result) {
    try {
      file->find_enclosing_mount_finish(result);
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("%s", error.what().c_str());
    }
  });
}

// Search bar and filters.

void LibraryWindow::init_view_filter(CheckerboardPage& page) {
  // The bar and the view have to get the same filter object. Otherwise what is typed in the bar
  // would change one filter while the view went by another.
  search_toolbar_.set_view_filter(page.get_search_view_filter());
  page.get_view()->install_view_filter(page.get_search_view_filter());
}

// Showing the bar needs a page; hiding it does not. For a single photo switch_to_page() passes
// false and null, and then the bar is folded and no view is touched.
void LibraryWindow::apply_search_bar(bool show, CheckerboardPage* page) {
  search_toolbar_.set_reveal_child(show);
  if (show) {
    WINDOW_ASSERT(page);
    search_toolbar_.set_view_filter(page->get_search_view_filter());
    search_toolbar_.take_focus();
    page->get_view()->install_view_filter(page->get_search_view_filter());
  } else if (page) {
    page->get_view()->install_view_filter(disabled_filter_);
  }
}

void LibraryWindow::show_search_bar(bool show) {
  auto* page = dynamic_cast<CheckerboardPage*>(get_current_page());
  // Without a grid page on display nothing changes here, and search_bar_wanted_ keeps its last
  // value.
  if (!page) return;
  search_bar_wanted_ = show;
  apply_search_bar(show, page);
}

// Moves the tracking of filters from the old page's view to the new one's. Without a new page
// nothing is tracked afterwards.
void LibraryWindow::switched_pages(Page* old_page, Page* new_page) {
  AppWindow::switched_pages(old_page, new_page);
  filter_tracking_.clear();
  filter_refreshes_.clear();
  if (!new_page) return;
  auto view = new_page->get_view();
  filter_tracking_ += view->signal_view_filter_installed().connect([this](ViewFilter& f) { on_view_filter_installed(f); });
  // The map is keyed by the filter's address, which another filter could be given later, so the
  // entry goes together with its filter.
  filter_tracking_ += view->signal_view_filter_removed().connect([this](ViewFilter& f) { filter_refreshes_.erase(&f); });
  // The page's filter stays installed between visits: follow it again.
  if (auto* checkerboard = dynamic_cast<CheckerboardPage*>(new_page))
    if (auto filter = checkerboard->get_search_view_filter()) {
      if (view->is_view_filter_installed(filter)) on_view_filter_installed(*filter);
      // This handler is stored in the filter's own signal. A shared pointer captured there would
      // make the filter keep itself alive.
      std::weak_ptr<SearchViewFilter> weak = filter;
      page_filter_refresh_ = filter->signal_refresh().connect([this, weak] {
        if (auto f = weak.lock()) on_page_filter_refresh(*f);
      });
    }
}

void LibraryWindow::on_page_filter_refresh(SearchViewFilter& filter) {
  // The bar writes its own choice into the filter before each refresh: another rating came from the
  // page's shortcuts. The bar takes it, so that what is typed next keeps it, and shows itself, which
  // puts the filter into the view.
  if (filter.get_rating_filter() == search_toolbar_.get_rating_filter()) return;
  search_toolbar_.show_rating_filter(filter.get_rating_filter());
  if (auto action = get_toggle_action("CommonDisplaySearchbar")) action->set_active(true);
}

void LibraryWindow::on_view_filter_installed(ViewFilter& filter) {
  filter_refreshes_[&filter] = filter.signal_refresh().connect([this] { on_view_filter_refresh(); });
}

// A filter that hides items must not work unseen: the toggle is turned on so that the bar shows
// what is filtering. If it is already on, setting it again runs no handler, so repeated refreshes
// have no further effect.
void LibraryWindow::on_view_filter_refresh() {
  Page* page = get_current_page();
  if (page && page->get_view()->are_items_filtered_out())
    if (auto action = get_toggle_action("CommonDisplaySearchbar")) action->set_active(true);
}

// Panes, title and properties.

bool LibraryWindow::is_metadata_sidebar_visible() { return ConfigFacade::get_instance()->get_display_metadata_sidebar(); }

// The configuration is written along with the widget, because is_metadata_sidebar_visible()
// answers from there. A show_all() can therefore show the pane without losing the user's choice.
void LibraryWindow::set_metadata_sidebar_visible(bool visible) {
  metadata_pane_.set_visible(visible);
  ConfigFacade::get_instance()->set_display_metadata_sidebar(visible);
}

void LibraryWindow::update_common_toggle_actions() {
  auto action = get_toggle_action("CommonDisplayMetadataSidebar");
  if (!action) return;
  // Setting the state is no user's toggle: the handler stays out of it.
  metadata_toggled_.block();
  action->set_active(is_metadata_sidebar_visible());
  // set_active() runs its handlers before it returns, so the handler can be let in again right
  // away. Each block() needs its unblock(), or the user's own toggling would stop working.
  metadata_toggled_.unblock();
}

void LibraryWindow::update_window_title() {
  if (Page* page = get_current_page())
    set_title(page->to_string());
  else
    set_default_title();
}

void LibraryWindow::toggle_welcome_page(bool show, const std::string& title, const std::string& subtitle,
                                        bool show_import_items) {
  if (show) {
    auto welcome = std::make_unique<Obsidra::Widgets::Welcome>(title, subtitle);
    if (show_import_items) {
      welcome->append("lumbra-import", _("Import Photos"), _("Copy photos from a folder or external device."));
      welcome->append("folder-pictures", _("Change Library Folder"), _("Choose where to keep your photos."));
      // The index follows the order of the append() calls above: 0 is the import, 1 the library
      // folder. An item put in between would shift the numbers tested here.
      welcome->signal_activated().connect([this](int index) {
        if (index == 0) {
          if (auto import = common_action_group_->get_action("CommonFileImport")) import->activate();
        } else if (index == 1) {
          PreferencesDialog::show();
        }
      });
    }
    // The frame holds a single child, so the old one has to leave before the new one is added. An
    // earlier welcome page is out of the frame by the time the assignment in the next line
    // destroys it.
    if (page_frame_.get_child()) page_frame_.remove();
    welcome_page_ = std::move(welcome);
    page_frame_.add(*welcome_page_);
  } else {
    // The pages ask for this at every change of what their view shows: taking out the page box that
    // is already in place would take the keyboard focus from the search entry as the user types.
    if (!welcome_page_ && page_frame_.get_child() == &page_box_) return;
    if (page_frame_.get_child()) page_frame_.remove();
    page_frame_.add(page_box_);
    // A null welcome_page_ also tells the early return above that no welcome page is up, so it is
    // reset once page_box_ is back in the frame.
    welcome_page_.reset();
  }
  page_frame_.show_all();
  // show_all() has just shown the metadata pane as well, even if the user had hidden it, so its
  // state is set again from the configuration.
  metadata_pane_.set_visible(is_metadata_sidebar_visible());
}

void LibraryWindow::schedule_properties_update() { properties_update_->at_priority_idle(PROPERTIES_PRIORITY); }

void LibraryWindow::show_all_vfunc() {
  // The base class shows all the children, hidden panes included. The search bar, the sidebar and
  // the metadata pane are therefore put back to their wanted states after this call, not before
  // it.
  AppWindow::show_all_vfunc();
  auto searchbar = get_toggle_action("CommonDisplaySearchbar");
  WINDOW_ASSERT(searchbar);
  auto* page = dynamic_cast<CheckerboardPage*>(get_current_page());
  if (page) init_view_filter(*page);
  apply_search_bar(search_bar_wanted_ && page, page);
  auto config = ConfigFacade::get_instance();
  const bool sidebar = config->get_display_sidebar();
  sidebar_column_.set_visible(sidebar);
  config->set_display_sidebar(sidebar);
  const bool metadata = config->get_display_metadata_sidebar();
  metadata_pane_.set_visible(metadata);
  config->set_display_metadata_sidebar(metadata);
}

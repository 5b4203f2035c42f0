#pragma once
// The main window of library mode: the sidebar of sections on the left, the pages in a tab-less
// notebook beside the metadata pane, the search bar above the pages and the current page's toolbar
// below them, and the top display as the header bar's title. Sidebar entries create their pages the
// first time they are asked; the window keeps every created page in its notebook until its entry
// destroys it, and every request to show a page goes through switch_to_page.
#include <gtkmm/box.h>
#include <gtkmm/frame.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/toggleaction.h>
#include <gtkmm/toolbar.h>

#include <map>
#include <memory>
#include <optional>

#include "common/connections.h"
#include "platform/obsidra/widgets/welcome.h"
#include "photos/library/events-branch.h"
#include "photos/library/library-branch.h"
#include "photos/library/saved-searches-branch.h"
#include "photos/library/tags-branch.h"
#include "photos/library/search-filter-toolbar.h"
#include "photos/library/top-display.h"
#include "photos/sidebar/sidebar-tree.h"
#include "photos/windows/app-window.h"

class BatchImport;
class CameraBranch;
template <class Display>
class LibraryProgress;

class CheckerboardPage;
class DisabledViewFilter;
class MetadataView;
class LibraryPhotoPage;
class Photo;
class OneShotScheduler;
class ViewCollection;
class ViewFilter;

class LibraryWindow : public AppWindow {
 public:
  // The largest thumbnail plus room around it: the notebook is never narrower.
  static int get_PAGE_MIN_WIDTH();

  LibraryWindow();
  ~LibraryWindow() override;

  // The process's application window as a library window, or null in another mode.
  static LibraryWindow* get_app();

  void on_fullscreen() override;
  // The collection page, start photo and view (none: the page's own) a fullscreen view of `page`
  // browses; none for a page without a library photo.
  struct FullscreenStart {
    CheckerboardPage& collection;
    std::shared_ptr<Photo> photo;
    std::shared_ptr<ViewCollection> view;
  };
  static std::optional<FullscreenStart> find_fullscreen_start(Page& page);
  std::string get_app_role() override;
  // Keeps the window's size, maximized state and pane dividers for the next start, then ends the
  // application.
  void on_quit() override;

  // Makes the page current: the old one is left, the new one shown with its header buttons, search
  // bar, sidebar cursor and toolbar, then told that it is ready. Nothing while switching is off or
  // when the page is current already.
  void switch_to_page(Page& page);
  // Through the base class too, a page becomes current by the full switch.
  void set_current_page(Page& page) override;
  void set_page_switching_enabled(bool enabled) { page_switching_enabled_ = enabled; }
  void switch_to_library_page();
  // Shows the photo on the photo page, which goes back to `page`.
  void switch_to_photo_page(CheckerboardPage& page, const std::shared_ptr<Photo>& photo);
  void switch_to_import_queue_page();
  // The page of all events, and the page of one event (nothing when the event has no entry).
  void switch_to_event_directory();
  void switch_to_event(const Event& event);
  // Starts editing the event's name in the sidebar.
  void rename_event_in_sidebar(const Event& event);
  // Queues the batch on the import queue page, which runs it once those before it have run.
  void enqueue_batch_import(const std::shared_ptr<BatchImport>& batch, bool allow_user_cancel);
  // One file or folder to import, and whether it is copied into the library folder.
  struct ImportRequest {
    Glib::RefPtr<Gio::File> file;
    bool copy_to_library;
  };
  // After the home-folder warning, every local file is queued as one batch, reported when it ends.
  void dispatch_import(const std::vector<ImportRequest>& requests, const std::string& job_name);
  // The menu's folder import: the chooser, then import_folders() with the folders chosen.
  void on_file_import();
  // Asks whether to copy when a folder lies outside the library folder, then imports them all.
  void import_folders(const std::vector<Glib::RefPtr<Gio::File>>& folders);
  // A uri-list dropped from another program (on the window or the sidebar); true when imported.
  bool on_external_drop(const std::vector<std::string>& uris, Gdk::DragAction action);
  // Deletes everything in the trash with its files, once the user agreed, and drops the undo history.
  void on_empty_trash();
  MetadataView& get_metadata_view() { return *metadata_view_; }
  // A camera or mount handed over on the command line: looked up and logged, nothing more.
  void mounted_camera_shell_notification(const std::string& uri, bool at_startup);
  void add_to_notebook(Page& page);

  bool is_metadata_sidebar_visible();
  void set_metadata_sidebar_visible(bool visible);
  // Only on a thumbnail page: records the wish and shows or hides the bar there.
  void show_search_bar(bool show);
  void update_common_toggle_actions();
  void update_window_title();
  // Shows the welcome screen instead of the pages, with the import and library-folder items when
  // asked, or the pages again.
  void toggle_welcome_page(bool show, const std::string& title = "", const std::string& subtitle = "",
                           bool show_import_items = false);
  Obsidra::Widgets::Welcome* get_welcome_page() const { return welcome_page_.get(); }
  Gtk::Frame& get_page_frame() { return page_frame_; }

  SidebarTree& get_sidebar_tree() { return sidebar_tree_; }
  const std::shared_ptr<LibraryBranch>& get_library_branch() const { return library_branch_; }
  const std::shared_ptr<TagsBranch>& get_tags_branch() const { return tags_branch_; }
  const std::shared_ptr<SearchesBranch>& get_saved_searches_branch() const { return saved_searches_branch_; }
  // Starts renaming the entry in place; false when it has no row.
  bool rename_in_sidebar(SidebarEntry& entry);
  const std::shared_ptr<CameraBranch>& get_camera_branch() const { return camera_branch_; }
  const std::shared_ptr<EventsBranch>& get_events_branch() const { return events_branch_; }
  TopDisplay& get_top_display() { return top_display_; }
  SearchFilterToolbar& get_search_toolbar() { return search_toolbar_; }
  Gtk::Notebook& get_page_notebook() { return page_notebook_; }
  Gtk::Paned& get_main_split() { return main_split_; }
  Gtk::Paned& get_page_split() { return page_split_; }
  Gtk::Widget& get_metadata_pane() { return metadata_pane_; }
  Gtk::Widget& get_sidebar_column() { return sidebar_column_; }

 protected:
  void build_header_bar() override;
  std::vector<Glib::RefPtr<Gtk::ActionGroup>> create_common_action_groups() override;
  void update_common_action_availability(Page* old_page, Page* new_page) override;
  void update_common_actions(Page& page, int selected_count, int count) override;
  void switched_pages(Page* old_page, Page* new_page) override;
  void show_all_vfunc() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) override;
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& selection, guint info, guint time) override;

 private:
  Glib::RefPtr<Gtk::ToggleAction> get_toggle_action(const std::string& name);
  // The header bar's menu button: the import from a folder and the preferences.
  void build_settings_header();
  void on_page_created(const SidebarTree::EntryPtr& entry, Page& page);
  void on_destroying_page(const SidebarTree::EntryPtr& entry, Page& page);
  void on_entry_selected(const SidebarTree::EntryPtr& entry);
  void on_selected_entry_removed(const SidebarTree::EntryPtr& entry);
  void init_view_filter(CheckerboardPage& page);
  void apply_search_bar(bool show, CheckerboardPage* page);
  void on_view_filter_installed(ViewFilter& filter);
  void on_view_filter_refresh();
  void on_page_filter_refresh(SearchViewFilter& filter);
  void schedule_properties_update();
  void on_display_searchbar();
  void on_display_sidebar();
  void on_display_metadata_sidebar();
  void on_events_sort_changed();
  void on_sidebar_external_drop(const Glib::RefPtr<Gdk::DragContext>& context, const Gtk::SelectionData& data,
                                guint time);
  void update_empty_trash_action();

  std::string import_folder_;
  bool home_import_warning_pending_ = true;
  Gtk::Paned sidebar_column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Paned main_split_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Paned page_split_{Gtk::ORIENTATION_HORIZONTAL};
  // Where the metadata pane goes; empty until the pane is built.
  Gtk::Box metadata_pane_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<MetadataView> metadata_view_;
  Halcyra::Connections trash_connections_;
  Glib::RefPtr<Gtk::ActionGroup> common_action_group_;
  std::unique_ptr<OneShotScheduler> properties_update_;
  std::unique_ptr<Obsidra::Widgets::Welcome> welcome_page_;
  Gtk::Frame page_frame_;
  SidebarTree sidebar_tree_;
  std::shared_ptr<LibraryBranch> library_branch_;
  std::shared_ptr<SearchesBranch> saved_searches_branch_;
  std::shared_ptr<TagsBranch> tags_branch_;
  std::shared_ptr<CameraBranch> camera_branch_;
  std::shared_ptr<EventsBranch> events_branch_;
  bool page_switching_enabled_ = true;
  std::map<Page*, SidebarTree::EntryPtr> page_map_;
  bool search_bar_wanted_ = false;
  SearchFilterToolbar search_toolbar_;
  Gtk::Widget* header_buttons_ = nullptr;
  Gtk::MenuButton settings_button_;
  std::unique_ptr<Gtk::Widget> search_button_;
  Gtk::Box sidebar_box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::ScrolledWindow sidebar_scroll_;
  TopDisplay top_display_;
  std::unique_ptr<LibraryProgress<TopDisplay>> library_progress_;
  Gtk::Notebook page_notebook_;
  Gtk::Box window_box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box page_box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Toolbar* toolbar_ = nullptr;
  // One filter that lets everything through, for every page whose search bar is hidden: installing
  // it again on a view changes nothing, so hiding the bar never piles filters up.
  std::shared_ptr<DisabledViewFilter> disabled_filter_;

  Halcyra::Connections tree_connections_;
  Halcyra::Connections page_view_connections_;
  Halcyra::Connections filter_tracking_;
  std::map<ViewFilter*, Halcyra::ScopedConnection> filter_refreshes_;
  // The current page's own filter, installed in its view or not.
  Halcyra::ScopedConnection page_filter_refresh_;
  Halcyra::ScopedConnection title_connection_;
  Halcyra::ScopedConnection toolbar_close_;
  sigc::connection metadata_toggled_;
  // Made at the first photo opened; it goes before the notebook it is in.
  std::unique_ptr<LibraryPhotoPage> photo_page_;
};

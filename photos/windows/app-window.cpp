/*
 * Runs the main window from construction to shutdown and keeps its shared actions in step with the
 * current page. The constructor claims the process-wide instance and command manager;
 * construct_common() then creates the actions, their accelerators and the header buttons, in that
 * order. From there, page switches and signals from the page's view lead to
 * update_common_actions(), while changes in the command manager relabel Undo and Redo directly.
 * Going fullscreen hides this window behind a second one, and coming back defers that one's
 * destruction to an idle callback. The destructor releases the shared state again.
 */
#include "photos/windows/app-window.h"

#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/toolitem.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/window-command-host.h"
#include "photos/main/application.h"
#include "photos/media/media-source.h"
#include "photos/pages/page.h"
#include "photos/pages/ui-resources.h"
#include "photos/windows/fullscreen-window.h"
#include "photos/windows/stock-icons.h"

// Does not own the window: the constructor sets it and the destructor clears it.
AppWindow* AppWindow::instance_ = nullptr;
// Created and released with the window, but a caller still holding the pointer from
// get_command_manager() keeps the object alive longer.
std::shared_ptr<CommandManager> AppWindow::command_manager_;

namespace {

// A UI description naming every action as an accelerator, so that the accelerators of actions no
// menu holds work.
std::string build_dummy_ui_string(const std::vector<Glib::RefPtr<Gtk::ActionGroup>>& groups) {
  // The names go into the XML unescaped, so an action name must not contain quotes, ampersands or
  // angle brackets.
  std::string ui = "<ui>";
  for (const auto& group : groups)
    for (const auto& action : group->get_actions())
      ui += "<accelerator name=\"" + action->get_name() + "\" action=\"" + action->get_name() + "\" />";
  return ui + "</ui>";
}

}  // namespace

AppWindow::AppWindow(Mode mode) {
  if (instance_) HLOG_FATAL("assertion failed: instance == null");
  // Set before the rest of the setup, so that code called from here on already finds the window
  // through get_instance().
  instance_ = this;
  header_.set_show_close_button(true);
  set_titlebar(header_);
  header_.show();

  // Each mode has its own remembered window state, so the two do not overwrite one another's size
  // on loading.
  const ConfigurationFacade::WindowState state = mode == Mode::LIBRARY
                                                      ? ConfigFacade::get_instance()->get_library_window_state()
                                                      : ConfigFacade::get_instance()->get_direct_window_state();
  maximized_ = state.maximize;
  dimensions_ = state.dimensions;
  // The normal size is given before maximizing, so there is a size to return to when the window is
  // unmaximized.
  set_default_size(dimensions_.width, dimensions_.height);
  if (maximized_) maximize();

  if (command_manager_) HLOG_FATAL("assertion failed: command_manager == null");
  command_manager_ = CommandManager::create(COMMAND_MANAGER_DEPTH);
  // The commands find this window's page, cursor, progress and error dialogs through their host.
  WindowCommandHost::install();
  // The handler uses this window, which is why the destructor cuts the connection. The signal's
  // two flags are ignored, as both actions read their state afresh from the command manager.
  altered_connection_ = command_manager_->signal_altered().connect([this](bool, bool) {
    decorate_undo_action();
    decorate_redo_action();
  });
  // Stays empty until create_common_action_groups() fills it during construct_common().
  global_action_group_ = Gtk::ActionGroup::create("AppWindowGlobalActionGroup");
}

void AppWindow::construct_common() {
  set_default_title();
  common_action_groups_ = create_common_action_groups();
  // The groups go in before the UI description is loaded, because the UI manager looks up the
  // description's actions by name in them. Position 0 puts each group ahead of those inserted
  // earlier.
  for (const auto& group : common_action_groups_) ui_->insert_action_group(group, 0);
  try {
    ui_->add_ui_from_string(build_dummy_ui_string(common_action_groups_));
  } catch (const Glib::Error& error) {
    HLOG_FATAL("Unable to add AppWindow UI: %s", error.what().c_str());
  }
  // Applies the pending UI now; otherwise the UI manager would do it in a later idle callback.
  ui_->ensure_update();
  add_accel_group(ui_->get_accel_group());
  // The header bar and the two decorate calls find their actions through common_action_groups_, so
  // they have to follow its assignment above.
  build_header_bar();
  decorate_undo_action();
  decorate_redo_action();
}

AppWindow::~AppWindow() {
  // The idle callback uses closing_fullscreen_, so it is cancelled before that window is
  // destroyed.
  closing_idle_.disconnect();
  closing_fullscreen_.reset();
  fullscreen_window_.reset();
  // Signals from the view must no longer reach this window while the page is being detached and
  // the members go.
  view_connections_.clear();
  altered_connection_.disconnect();
  if (Page* page = get_current_page()) page->clear_container();
  // The shared state is released only by the window that holds it. Afterwards the static lookups
  // find no groups and the commands have no host.
  if (instance_ == this) {
    instance_ = nullptr;
    command_manager_.reset();
    CommandHost::install(nullptr);
  }
}

std::shared_ptr<CommandManager> AppWindow::get_command_manager() { return command_manager_; }

std::vector<Glib::RefPtr<Gtk::ActionGroup>> AppWindow::get_common_action_groups() {
  return instance_ ? instance_->common_action_groups_ : std::vector<Glib::RefPtr<Gtk::ActionGroup>>{};
}

Glib::RefPtr<Gtk::Action> AppWindow::get_common_action(const std::string& name) {
  // Groups are searched in order, so the first one wins if two contain the same name. Before the
  // window exists there are no groups, and every name ends in the warning.
  for (const auto& group : get_common_action_groups())
    if (auto action = group->get_action(name)) return action;
  HLOG_WARNING("No common action found: %s", name.c_str());
  return {};
}

void AppWindow::set_common_action_sensitive(const std::string& name, bool sensitive) {
  // An unknown name changes nothing beyond the warning from the lookup; the two setters below work
  // the same way.
  if (auto action = get_common_action(name)) action->set_sensitive(sensitive);
}

void AppWindow::set_common_action_important(const std::string& name, bool important) {
  if (auto action = get_common_action(name)) action->set_is_important(important);
}

void AppWindow::set_common_action_visible(const std::string& name, bool visible) {
  if (auto action = get_common_action(name)) action->set_visible(visible);
}

void AppWindow::set_default_title() { set_title(_("Photos")); }

void AppWindow::add_common_actions(const Glib::RefPtr<Gtk::ActionGroup>& group) {
  struct Entry {
    const char* name;
    const char* icon;
    const char* label;
    const char* accelerator;
    // Null for actions that are not a plain call of a member; their slots are chosen by name
    // below. A call through this pointer is still virtual, so a subclass's on_quit() or
    // on_fullscreen() runs.
    void (AppWindow::*activate)();
  };
  // The labels are only marked for translation here and are translated when each action is
  // created.
  const Entry entries[] = {
      {"CommonQuit", "application-exit", N_("_Quit"), "<Ctrl>Q", &AppWindow::on_quit},
      {"CommonFullscreen", "view-fullscreen", N_("Fulls_creen"), "F11", &AppWindow::on_fullscreen},
      {"CommonUndo", "edit-undo", N_("_Undo"), "<Ctrl>Z", nullptr},
      {"CommonRedo", "edit-redo", N_("_Redo"), "<Ctrl><Shift>Z", nullptr},
      {"CommonJumpToFile", "go-jump", N_("Show in File Mana_ger"), "<Ctrl><Shift>M", &AppWindow::on_jump_to_file},
      {"CommonSelectAll", "edit-select-all", N_("Select _All"), "<Ctrl>A", nullptr},
      {"CommonSelectNone", nullptr, nullptr, "<Ctrl><Shift>A", nullptr},
  };
  for (const Entry& e : entries) {
    auto action = Gtk::Action::create(e.name, e.label ? _(e.label) : "");
    if (e.icon) Photos::set_action_icon(action, e.icon);
    sigc::slot<void> slot;
    // A std::string makes the comparisons below compare text; with the bare pointers they would
    // compare addresses.
    const std::string name = e.name;
    // The member pointer is copied into the slot because the table is gone when this method
    // returns. The last branch takes every remaining entry, so a new one without a member needs
    // its own test before it, or it will clear the selection.
    if (e.activate)
      slot = [this, f = e.activate] { (this->*f)(); };
    else if (name == "CommonUndo")
      slot = [] { command_manager_->undo(); };
    else if (name == "CommonRedo")
      slot = [] { command_manager_->redo(); };
    else if (name == "CommonSelectAll")
      slot = [this] { select_all_items(true); };
    else
      slot = [this] { select_all_items(false); };
    group->add(action, Gtk::AccelKey(e.accelerator), slot);
  }
}

// An override that adds groups should keep this one in its result, as the lookups of Undo, Redo
// and the other common actions depend on it.
std::vector<Glib::RefPtr<Gtk::ActionGroup>> AppWindow::create_common_action_groups() {
  add_common_actions(global_action_group_);
  return {global_action_group_};
}

void AppWindow::build_header_bar() {
  for (auto [name, item] : {std::pair{"CommonUndo", &undo_item_}, std::pair{"CommonRedo", &redo_item_}}) {
    auto action = get_common_action(name);
    if (!action) continue;
    // The member owns the button while the header bar displays it. The button is a proxy of the
    // action, so label, tooltip and sensitivity set by the decorate methods reach it without
    // further code.
    item->reset(action->create_tool_item());
    (*item)->set_sensitive(true);
    header_.pack_start(**item);
    (*item)->show_all();
  }
}

void AppWindow::decorate_command_manager_action(const std::string& name, const std::string& prefix, bool undo) {
  auto action = get_common_action(name);
  if (!action) return;
  // No command manager counts as an empty stack: the description is null and the action is
  // disabled below. With a command named Rotate on top, the label becomes "Undo Rotate".
  auto description = command_manager_ ? (undo ? command_manager_->get_undo_description()
                                              : command_manager_->get_redo_description())
                                      : nullptr;
  if (description) {
    const std::string label = prefix + " " + description->get_name();
    action->set_label(label);
    action->set_tooltip(label);
    action->set_sensitive(true);
  } else {
    action->set_label(prefix);
    action->set_tooltip("");
    action->set_sensitive(false);
  }
}

void AppWindow::decorate_undo_action() { decorate_command_manager_action("CommonUndo", _("Undo"), true); }

void AppWindow::decorate_redo_action() { decorate_command_manager_action("CommonRedo", _("Redo"), false); }

void AppWindow::go_fullscreen(std::unique_ptr<Page> page) {
  // The page passed in is not used in this case and is destroyed on return.
  if (fullscreen_window_) {
    fullscreen_window_->present();
    return;
  }
  // Read while the window is still shown, because end_fullscreen() moves it back to this place.
  get_position(restore_x_, restore_y_);
  fullscreen_window_ = std::make_unique<FullscreenWindow>(std::move(page));
  // The application ends when its last window goes, and a hidden window leaves it: the fullscreen
  // window joins before this one is hidden, and this one joins again on the way back.
  if (auto app = get_application()) app->add_window(*fullscreen_window_);
  hide();
  // The current page is told only once the fullscreen window exists, as it receives a reference to
  // it.
  if (Page* current = get_current_page()) current->switching_to_fullscreen(*fullscreen_window_);
  fullscreen_window_->present();
}

void AppWindow::end_fullscreen() {
  if (!fullscreen_window_) return;
  move(restore_x_, restore_y_);
  show_all();
  if (auto app = fullscreen_window_->get_application()) app->add_window(*this);
  // Page and fullscreen window are both still alive here; the fullscreen window gives up its page
  // only afterwards.
  if (Page* current = get_current_page()) current->returning_from_fullscreen(*fullscreen_window_);
  fullscreen_window_->release_page();
  // Called from the fullscreen window's own handlers: it goes once they have returned. It stays shown
  // until then, as keys already sent to it (a quit typed right after the Escape) would be dropped by
  // the toolkit for a hidden window; it passes them on to this one.
  closing_fullscreen_ = std::move(fullscreen_window_);
  // From the move above on, get_fullscreen() returns null although the old window is still on
  // screen. Returning false makes the callback run once.
  closing_idle_ = Glib::signal_idle().connect([this] {
    closing_fullscreen_->hide();
    closing_fullscreen_.reset();
    return false;
  });
  present();
}

void AppWindow::on_quit() {
  // Does nothing when there is no application object.
  if (Application::exists()) Application::get_instance()->exit();
}

void AppWindow::replace_common_placeholders(const Glib::RefPtr<Gtk::UIManager>&) {}

void AppWindow::select_all_items(bool select) {
  Page* page = get_current_page();
  // Pages that are not item grids ignore both select actions.
  if (!page || !page->is_item_grid()) return;
  if (select)
    page->get_view()->select_all();
  else
    page->get_view()->unselect_all();
}

void AppWindow::update_common_action_availability(Page*, Page* new_page) {
  // Without a new page both actions become insensitive. The number of items is not considered
  // here; update_common_actions() narrows that down.
  const bool grid = new_page && new_page->is_item_grid();
  set_common_action_sensitive("CommonSelectAll", grid);
  set_common_action_sensitive("CommonSelectNone", grid);
}

void AppWindow::update_common_actions(Page& page, int selected_count, int count) {
  // For other pages the value set on the page switch is left alone.
  if (page.is_item_grid()) set_common_action_sensitive("CommonSelectAll", count > 0);
  // Exactly one item has to be selected: 0 or 2 disable the action. on_jump_to_file() checks the
  // same condition, as it can also be called directly.
  set_common_action_sensitive("CommonJumpToFile", selected_count == 1);
  decorate_undo_action();
  decorate_redo_action();
}

// Reads the counts from the view instead of from the signals' arguments, so one handler serves all
// three signals.
void AppWindow::on_update_common_actions() {
  if (Page* page = get_current_page())
    update_common_actions(*page, page->get_view()->get_selected_count(), page->get_view()->get_count());
}

void AppWindow::switched_pages(Page* old_page, Page* new_page) {
  // The page's kind is applied first and its counts after. For an empty grid, Select All is
  // enabled here and disabled again by the update below.
  update_common_action_availability(old_page, new_page);
  // Dropped before connecting to the new view, or the old page's view would go on triggering
  // updates.
  view_connections_.clear();
  if (new_page) {
    auto view = new_page->get_view();
    view_connections_ += view->signal_contents_altered().connect(
        [this](const DataObjectList*, const DataObjectList*) { on_update_common_actions(); });
    view_connections_ += view->signal_selection_group_altered().connect([this] { on_update_common_actions(); });
    view_connections_ +=
        view->signal_items_state_changed().connect([this](const DataViewList&) { on_update_common_actions(); });
    update_common_actions(*new_page, view->get_selected_count(), view->get_count());
  }
  PageWindow::switched_pages(old_page, new_page);
}

bool AppWindow::on_configure_event(GdkEventConfigure* event) {
  Glib::RefPtr<Gdk::Window> window = get_window();
  if (window && window->get_state() == Gdk::WINDOW_STATE_MAXIMIZED) {
    maximized_ = true;
  } else {
    maximized_ = false;
    int width = 0, height = 0;
    // get_size() is used rather than the event's size because it fits what set_default_size()
    // takes, leaving out client-side decorations.
    get_size(width, height);
    dimensions_ = Dimensions(width, height);
  }
  return PageWindow::on_configure_event(event);
}

bool AppWindow::on_delete_event(GdkEventAny*) {
  // Closing the window takes the same path as the Quit action, so an override of on_quit() covers
  // both. Returning true keeps GTK from destroying the window itself.
  on_quit();
  return true;
}

void AppWindow::on_jump_to_file() {
  Page* page = get_current_page();
  if (!page || page->get_view()->get_selected_count() != 1) return;
  // Null when the selected item does not come from a media source; nothing is opened then.
  auto source = std::dynamic_pointer_cast<MediaSource>(page->get_view()->get_selected_source_at(0));
  if (!source) return;
  try {
    // Both a missing folder application and a failed launch arrive as exceptions and end in the
    // same dialog.
    show_file_uri(source->get_master_file());
  } catch (const Glib::Error& error) {
    error_message(Halcyra::format(_("Unable to open in file manager: %s"), error.what().c_str()));
  }
}

void AppWindow::show_file_uri(const Glib::RefPtr<Gio::File>& file) {
  Glib::RefPtr<Gio::AppInfo> app = Gio::AppInfo::get_default_for_type("inode/directory", true);
  // Said like any other failure to open the folder, rather than nothing happening.
  if (!app) throw Gio::Error(Gio::Error::NOT_FOUND, _("No application is set to open folders"));
  // The file itself is passed to the application for folders, not its parent folder. The display's
  // launch context ties the start to the user's screen.
  app->launch(file, get_display()->get_app_launch_context());
}

void AppWindow::show_uri(const std::string& uri) {
  GError* error = nullptr;
  // The exception takes ownership of the GError, so it is not freed here. Callers have to catch
  // it, as nothing is shown to the user from here.
  if (!gtk_show_uri_on_window(gobj(), uri.c_str(), GDK_CURRENT_TIME, &error)) throw Glib::Error(error);
}

Glib::RefPtr<Gtk::Builder> AppWindow::create_builder(const std::string& file_name) {
  auto builder = Gtk::Builder::create();
  try {
    builder->add_from_resource(UiResources::get_ui(file_name));
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to create Gtk.Builder: %s\n", error.what().c_str());
  }
  return builder;
}

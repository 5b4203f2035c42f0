/*
 * Builds the main window and keeps its tabs, header bar, sidebar and settings in step. Notebook
 * signals, header bar requests, keys and mouse buttons end as calls on current_tab_ or as new tabs
 * and windows. Paths pass through uri_path_change_request and file_path_change_request, which
 * choose between the current tab and a new container. containers_ leads from a notebook tab back
 * to its page, and change_tab is where current_tab_ moves to another page. The actions must exist
 * before the header bar is built, and the destructor cuts the connections before it removes the
 * tabs.
 */
#include "files/src/view/window.h"

#include <giomm/appinfo.h>
#include <giomm/desktopappinfo.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/accelgroup.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/icontheme.h>

#include <algorithm>
#include <cstdio>

#include "common/gio-volumes.h"
#include "common/log.h"
#include "files/src/application.h"
#include "files/src/view/places-sidebar.h"
#include "files/src/view/view-container.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/vindle-undo-manager.h"

namespace Vindle::View {

namespace {

constexpr const char* APP_ID = "org.halcyra.files.desktop";

// Whether another program is the default for folders or the trash.
bool is_default_file_manager() {
  // True only when folders and the trash both open with this program; a type with no default
  // application counts as not.
  for (const char* type : {"inode/directory", "x-scheme-handler/trash"}) {
    auto app = Gio::AppInfo::get_default_for_type(type, false);
    if (!app || app->get_id() != APP_ID) return false;
  }
  return true;
}

}  // namespace

Window::Window(Application& application)
    : application_(application), actions_(Gio::SimpleActionGroup::create()) {
  window_number_ = application.get_window_count();
  // The first window sets the accelerators, binds the sidebar to the settings and saves the state
  // on quitting; later windows do not.
  is_first_window_ = window_number_ == 0;
  add_actions();
  insert_action_group("win", actions_);
  if (is_first_window_) set_accels(application);
  // Both stay disabled until the undo manager asks for a menu update.
  action("undo")->set_enabled(false);
  action("redo")->set_enabled(false);

  build_header_bar();
  build_info_bar();

  tabs_.set_tab_bar_behavior(Obsidra::Widgets::DynamicNotebook::TabBarBehavior::ALWAYS);
  tabs_.set_allow_restoring(true);
  tabs_.set_allow_duplication(true);
  tabs_.set_allow_new_window(true);
  signal_configure_event().connect(
      [this](GdkEventConfigure* event) {
        // Each resize requests half the window's width for the notebook, 600 in a window 1200
        // wide. False lets the event go on to other handlers.
        tabs_.set_size_request(event->width / 2, -1);
        return false;
      },
      true);
  tabs_.show_all();

  sidebar_ = std::make_unique<PlacesSidebar>(*this);
  lside_pane_.pack1(*sidebar_, false, false);
  lside_pane_.pack2(tabs_, true, false);
  lside_pane_.show();
  box_.pack_start(info_bar_, false, false, 0);
  box_.pack_start(lside_pane_, true, true, 0);
  add(box_);
  box_.show();

  set_title(_("Files"));
  // A theme without the icon throws; the window then goes on without one.
  try {
    set_icon(
        Gtk::IconTheme::get_default()->load_icon("system-file-manager", 32, Gtk::ICON_LOOKUP_FORCE_SIZE));
  } catch (const Glib::Error& error) {
    std::fprintf(stderr, "Unable to load vindle icon: %s\n", error.what().c_str());
  }

  auto settings = application_.get_settings();
  // set_state, unlike change_state, does not run the toggle handlers, so loading these values does
  // not flip them and write them back.
  action("show_hidden")->set_state(Glib::Variant<bool>::create(settings->get_boolean("show-hiddenfiles")));
  action("show_remote_thumbnails")
      ->set_state(Glib::Variant<bool>::create(settings->get_boolean("show-remote-thumbnails")));
  action("show_sidebar")->set_state(Glib::Variant<bool>::create(settings->get_boolean("show-sidebar")));
  // Comes after the action's state is set, since show_sidebar reads that state to choose between
  // the stored width and 0.
  show_sidebar(true);
  if (is_first_window_) set_position(Gtk::WIN_POS_CENTER);

  // The connections are collected for the destructor to end: the undo manager is shared and does
  // not go away with this window.
  connections_.push_back(UndoManager::get().signal_request_menu_update().connect(
      sigc::mem_fun(*this, &Window::update_undo_actions)));
  connections_.push_back(tabs_.signal_new_tab_requested().connect(
      [this] { add_tab(Gio::File::create_for_path(Glib::get_home_dir()), 4); }));
  connections_.push_back(
      tabs_.signal_close_tab_requested().connect(sigc::mem_fun(*this, &Window::on_close_tab_requested)));
  connections_.push_back(tabs_.signal_tab_removed().connect(sigc::mem_fun(*this, &Window::on_tab_removed)));
  connections_.push_back(tabs_.signal_tab_switched().connect(
      [this](std::shared_ptr<Obsidra::Widgets::Tab>, std::shared_ptr<Obsidra::Widgets::Tab> tab) {
        // change_tab takes a position, so the tab is looked up first; one that is not in the
        // notebook is ignored.
        const auto& all = tabs_.get_tabs();
        auto at = std::find(all.begin(), all.end(), tab);
        if (at != all.end()) change_tab(int(at - all.begin()));
      }));
  // The data is the URI that on_close_tab_requested stored with the tab; empty data opens nothing.
  connections_.push_back(
      tabs_.signal_tab_restored().connect([this](Glib::ustring, std::string data, Glib::RefPtr<Gio::Icon>) {
        if (!data.empty()) add_tab(Gio::File::create_for_uri(data), 4);
      }));
  connections_.push_back(
      tabs_.signal_tab_duplicated().connect([this](std::shared_ptr<Obsidra::Widgets::Tab> tab) {
        if (auto* container = container_of(tab)) add_tab(Gio::File::create_for_uri(container->get_uri()), 4);
      }));
  connections_.push_back(tabs_.signal_tab_moved().connect(sigc::mem_fun(*this, &Window::on_tab_moved)));

  // A pointer passing over the sidebar does not take the keyboard from the location bar or a rename.
  connections_.push_back(sidebar_->signal_request_focus().connect([this] {
    GOF::AbstractSlot* view = current_tab_ ? current_tab_->get_view() : nullptr;
    return !((top_menu_ && top_menu_->get_locked_focus()) || (view && view->get_locked_focus()));
  }));
  connections_.push_back(sidebar_->signal_sync_needed().connect([this] {
    if (current_tab_) loading_uri_.emit(current_tab_->get_uri());
  }));
  if (is_first_window_) {
    settings->bind("show-sidebar", sidebar_.get(), "visible", Gio::SETTINGS_BIND_GET);
    // The width follows the divider while the sidebar shows; a binding both ways would also store
    // the 0 of a hidden sidebar, which would then never come back.
    connections_.push_back(lside_pane_.property_position().signal_changed().connect([this] {
      bool shown = false;
      action("show_sidebar")->get_state(shown);
      const int position = lside_pane_.get_position();
      if (shown && position > 0 && position != application_.get_settings()->get_int("sidebar-width"))
        application_.get_settings()->set_int("sidebar-width", position);
    }));
  }

  add_events(Gdk::BUTTON_PRESS_MASK);
  auto width = settings->get_int("window-width"), height = settings->get_int("window-height");
  if (settings->get_boolean("maximized"))
    maximize();
  else if (width > 0 && height > 0)
    set_default_size(width, height);
}

Window::~Window() {
  // With the handlers gone, on_tab_removed does not run for the removals below, which is why
  // current_tab_ and containers_ are cleared here.
  for (auto& c : connections_) c.disconnect();
  if (is_first_window_) g_settings_unbind(sidebar_->gobj(), "visible");
  new_window_timer_.disconnect();
  // The pages go before the notebook does; nothing is left to hear of their removal.
  const auto tabs = tabs_.get_tabs();
  for (const auto& tab : tabs) tabs_.remove_tab(tab);
  current_tab_ = nullptr;
  for (auto* c : containers_) c->close();
  containers_.clear();
}

void Window::build_header_bar() {
  // The switcher works on the same view_mode action as the keys, and has to exist before TopMenu,
  // which takes it.
  view_switcher_ = std::make_unique<Chrome::ViewSwitcher>(action("view_mode"));
  view_switcher_->set_mode(application_.get_settings()->get_enum("default-viewmode"));
  top_menu_ = std::make_unique<Chrome::TopMenu>(*view_switcher_);
  top_menu_->set_show_close_button(true);
  top_menu_->set_custom_title(title_label_);
  set_titlebar(*top_menu_);
  auto& bar = *top_menu_;
  connections_.push_back(bar.signal_forward().connect([this](int n) {
    if (current_tab_) current_tab_->go_forward(unsigned(n));
  }));
  connections_.push_back(bar.signal_back().connect([this](int n) {
    if (current_tab_) current_tab_->go_back(unsigned(n));
  }));
  auto give_back_keyboard = [this] {
    if (current_tab_)
      if (auto* view = current_tab_->get_view()) view->grab_focus();
  };
  connections_.push_back(bar.signal_escape().connect(give_back_keyboard));
  // Escape and Down in the path editor ask for no path: the keyboard goes back to the folder.
  connections_.push_back(bar.signal_path_change_request().connect(
      [this, give_back_keyboard](const std::string& path, Chrome::OpenFlag flag) {
        if (path.empty())
          give_back_keyboard();
        else
          uri_path_change_request(path, int(flag));
      }));
  connections_.push_back(bar.signal_reload_request().connect([this] { action_refresh(); }));
  connections_.push_back(bar.signal_focus_location_request().connect([this](Glib::RefPtr<Gio::File> location) {
    if (current_tab_ && location) current_tab_->focus_location(location, true, true);
  }));
}

void Window::build_info_bar() {
  info_label_.set_text(_("Files isn't your default file manager."));
  info_label_.set_line_wrap(true);
  auto* content = dynamic_cast<Gtk::Container*>(info_bar_.get_content_area());
  auto* buttons = Gtk::manage(new Gtk::ButtonBox(Gtk::ORIENTATION_HORIZONTAL));
  buttons->set_spacing(3);
  auto* set_default = Gtk::manage(new Gtk::Button(_("Set as Default")));
  auto* ignore = Gtk::manage(new Gtk::Button(_("Ignore")));
  buttons->pack_start(*set_default, true, true, 5);
  buttons->pack_start(*ignore, true, true, 5);
  if (auto* box = dynamic_cast<Gtk::Box*>(content)) {
    box->pack_start(info_label_, false, false, 0);
    box->pack_start(info_spacer_, true, true, 0);
    box->pack_start(*buttons, false, false, 0);
  }
  set_default->signal_clicked().connect([this] {
    // Without a desktop entry of this id the pointer is empty, and a default that cannot be set
    // throws. Both are logged, and the bar hides all the same.
    auto app = Gio::DesktopAppInfo::create(APP_ID);
    if (!app) {
      HLOG_CRITICAL("Failed to make Halcyra Files App Info");
    } else {
      try {
        app->set_as_default_for_type("inode/directory");
        app->set_as_default_for_type("x-scheme-handler/trash");
      } catch (const Glib::Error& error) {
        HLOG_CRITICAL("Can't set Vindle default FM: %s", error.what().c_str());
      }
    }
    info_bar_.hide();
  });
  // Declining the offer only hides it: the user's own choices of applications for folders and the
  // trash stay as they are.
  ignore->signal_clicked().connect([this] { info_bar_.hide(); });
  info_bar_.set_message_type(Gtk::MESSAGE_INFO);
  info_bar_.show_all();
  // show_all has just shown the bar, so hiding it has to come after.
  if (is_default_file_manager()) info_bar_.hide();
}

// Resolves a requested mode: 0 to 2 stay as they are, 3 copies the current tab's mode, and 4 takes
// the default from the settings. With no current tab, 3 takes the default too.
int Window::real_mode(int mode) const {
  if (mode < 3) return mode;
  if (mode == 3 && current_tab_) return current_tab_->view_mode;
  return application_.get_settings()->get_enum("default-viewmode");
}

// Compares pages by address. Null for an empty tab and for a page that is not in containers_, so
// callers test the result.
ViewContainer* Window::container_of(const std::shared_ptr<Obsidra::Widgets::Tab>& tab) const {
  if (!tab) return nullptr;
  for (auto* c : containers_)
    if (&tab->get_page() == c) return c;
  return nullptr;
}

void Window::add_tab(const Glib::RefPtr<Gio::File>& location, int mode) {
  if (!location) return;
  // Resolved before the new page becomes current, since 3 copies the mode of the tab the user came
  // from.
  const int resolved = real_mode(mode);
  auto* page = Gtk::manage(new ViewContainer(*this));
  auto tab = Obsidra::Widgets::Tab::create("", {}, *page);
  // The tab is looked up from its page at each change, so the page's signal holds no shared
  // pointer that would keep the tab alive.
  page->signal_tab_name_changed().connect([page](Glib::ustring name) {
    if (auto* t = Obsidra::Widgets::Tab::from_page(*page)) t->set_label(name);
  });
  page->signal_loading().connect([this](bool) { update_top_menu(); });
  // Listed before change_tab runs, because container_of finds only pages in this list.
  containers_.push_back(page);
  page->update_tab_name(location);
  page->add_view(resolved, location);
  const int position = tabs_.insert_tab(tab, -1);
  // The page is made current before set_current, so a switch signal from there finds it already
  // current and change_tab returns early.
  change_tab(position);
  tabs_.set_current(tab);
}

void Window::add_window(const Glib::RefPtr<Gio::File>& location, int mode, int x, int y) {
  application_.create_window(location, real_mode(mode), x, y);
}

void Window::remove_tab(ViewContainer& container) {
  if (auto* tab = Obsidra::Widgets::Tab::from_page(container)) tab->close();
}

// Keeps the folder's URI with the tab for a later restore and closes the page, whose entry in
// containers_ stays until on_tab_removed.
bool Window::on_close_tab_requested(const std::shared_ptr<Obsidra::Widgets::Tab>& tab) {
  auto* container = container_of(tab);
  if (!container) return true;
  tab->set_restore_data(container->get_uri());
  // Cleared first, so that the add_tab below does not reach the closed page through change_tab.
  if (container == current_tab_) current_tab_ = nullptr;
  container->close();
  // The closing tab still counts, so 1 means it is the last; a tab on the home folder takes its
  // place.
  if (tabs_.get_n_tabs() == 1) add_tab(Gio::File::create_for_path(Glib::get_home_dir()), 4);
  return true;
}

// Can follow on_close_tab_requested for the same page, so the page's close has to bear a second
// call. If the current page went, the notebook's present tab takes over.
void Window::on_tab_removed(const std::shared_ptr<Obsidra::Widgets::Tab>& tab) {
  auto found = std::find(containers_.begin(), containers_.end(), container_of(tab));
  if (found == containers_.end()) return;
  if (*found == current_tab_) current_tab_ = nullptr;
  (*found)->close();
  containers_.erase(found);
  if (!current_tab_ && tabs_.get_current()) {
    const auto& all = tabs_.get_tabs();
    auto at = std::find(all.begin(), all.end(), tabs_.get_current());
    if (at != all.end()) change_tab(int(at - all.begin()));
  }
}

// Opens the same folder in the same view mode in a new window at the given point, then removes the
// tab here. Only the location and the mode are passed on, not the page or its history.
void Window::on_tab_moved(const std::shared_ptr<Obsidra::Widgets::Tab>& tab, int x, int y) {
  auto* container = container_of(tab);
  if (!container) return;
  application_.create_window(container->get_location(), container->view_mode, x, y);
  // The removal waits for an idle turn, after the notebook's signal has returned. The weak pointer
  // does not keep the tab alive, and a tab gone by then is left alone.
  std::weak_ptr<Obsidra::Widgets::Tab> weak = tab;
  Glib::signal_idle().connect_once([this, weak] {
    if (auto t = weak.lock())
      if (auto* c = container_of(t)) remove_tab(*c);
  });
}

// Makes the page at this position current. A tab without a known page, or the page that is already
// current, changes nothing, so the call can be repeated.
void Window::change_tab(int index) {
  if (restoring_tabs_) return;
  auto tab = tabs_.get_tab_by_index(index);
  auto* container = container_of(tab);
  if (!container || container == current_tab_) return;
  // The old page is deactivated while current_tab_ still names it, and the new one is activated
  // after the change.
  if (current_tab_) current_tab_->set_active_state(false, true);
  current_tab_ = container;
  loading_uri_.emit(container->get_uri());
  container->set_active_state(true, false);
  if (auto* view = container->get_view()) view->grab_focus();
  update_labels(container->get_location() ? container->get_location()->get_parse_name() : Glib::ustring(),
                container->get_tab_name());
  update_top_menu();
}

Slot* Window::get_active_slot() const { return current_tab_ ? current_tab_->get_current_slot() : nullptr; }

void Window::update_select_all() {
  if (auto* slot = get_active_slot(); slot && slot->has_view()) slot->get_view().update_select_all();
}

void Window::update_labels(const Glib::ustring& path, const Glib::ustring& tab_name) {
  // A page without a location gives an empty path, and the title and location bar stay as they
  // were.
  if (path.empty()) return;
  set_title(tab_name);
  top_menu_->update_location_bar(path, true);
}

// Brings the header bar in line with the current tab. Runs on a change of tab and on the loading
// signal of each page, whether or not that page is the current one.
void Window::update_top_menu() {
  if (restoring_tabs_ || !current_tab_) return;
  auto* tab = current_tab_;
  top_menu_->set_back_menu(tab->get_go_back_path_list());
  top_menu_->set_forward_menu(tab->get_go_forward_path_list());
  top_menu_->set_can_go_back(tab->get_can_go_back());
  top_menu_->set_can_go_forward(tab->folder_shown && tab->get_can_go_forward());
  view_switcher_->set_mode(tab->view_mode);
  view_switcher_->set_sensitive(tab->folder_shown);
  if (tab->view_mode < 0 || tab->view_mode > 2) return;
  static const char* const names[] = {"ICON", "LIST", "MILLER"};
  // change_state does not emit activate, so action_view_mode does not run and the tab is not asked
  // to change mode again.
  action("view_mode")->change_state(Glib::Variant<Glib::ustring>::create(names[tab->view_mode]));
  // The mode in use becomes the default, which is what mode 4 gives the next new tab. It is
  // written only when it differs.
  if (application_.get_settings()->get_enum("default-viewmode") != tab->view_mode)
    application_.get_settings()->set_enum("default-viewmode", tab->view_mode);
}

void Window::plugin_directory_loaded(ViewContainer& container) {
  auto* slot = container.get_current_slot();
  auto* plugins = application_.get_plugins();
  if (slot && plugins && slot->get_directory())
    plugins->directory_loaded(*this, *slot, slot->get_directory()->get_file());
}

void Window::uri_path_change_request(const std::string& text, int flag) {
  std::string path = text;
  // A relative text is read in the current folder.
  const bool absolute =
      path.empty() || path[0] == '/' || path[0] == '~' || path.find("://") != std::string::npos;
  // In /home/u the text Docs becomes /home/u/Docs. Where the current folder has no local path, the
  // text goes on as typed.
  if (!absolute && current_tab_ && current_tab_->get_location()) {
    const std::string base = current_tab_->get_location()->get_path();
    if (!base.empty()) path = base + "/" + path;
  }
  const std::string sanitized = Zilm::FileUtils::sanitize_path(path);
  if (sanitized.empty()) {
    HLOG_WARNING("Cannot browse %s", text.c_str());
    return;
  }
  file_path_change_request(Gio::File::create_for_commandline_arg(sanitized), flag);
}

// Flag 0 moves the current tab; other flags go to new_container_request.
void Window::file_path_change_request(const Glib::RefPtr<Gio::File>& location, int flag) {
  if (restoring_tabs_ || !location) return;
  if (flag != 0) {
    new_container_request(location, flag);
  } else if (current_tab_) {
    if (auto* view = current_tab_->get_view()) view->grab_focus();
    current_tab_->focus_location(location, false, false);
  }
}

// 2 opens a tab and 3 a window, both in the current tab's mode through real_mode; other flags do
// nothing.
void Window::new_container_request(const Glib::RefPtr<Gio::File>& location, int flag) {
  if (flag == 2)
    add_tab(location, 3);
  else if (flag == 3)
    add_window(location, 3, -1, -1);
}

// The current tab goes to the home folder when its own was on the mount, so the window keeps it;
// other tabs on the mount are closed.
void Window::mount_removed(const Glib::RefPtr<Gio::Mount>& mount) {
  HLOG_DEBUG("Mount %s removed", mount->get_name().c_str());
  auto root = Halcyra::GioVolumes::root(mount);
  std::vector<ViewContainer*> gone;
  for (auto* c : containers_) {
    auto location = c->get_location();
    if (!location || !(location->equal(root) || location->has_prefix(root))) continue;
    if (c == current_tab_)
      c->focus_location(Gio::File::create_for_path(Glib::get_home_dir()), false, false);
    else
      gone.push_back(c);
  }
  // Removed after the loop, because removing a tab can erase its page from containers_ while the
  // loop walks it.
  for (auto* c : gone) remove_tab(*c);
}

void Window::bookmark_uri(const std::string& uri, const std::string& label) { sidebar_->add_uri(uri, label); }

bool Window::can_bookmark_uri(const std::string& uri) const { return !sidebar_->has_place(uri); }

bool Window::on_key_press_event(GdkEventKey* event) {
  // Typing in the location bar goes there before any accelerator; then the focused widget and the
  // accelerators; then the window's own key bindings.
  if (top_menu_->on_key_press_event(event)) return true;
  // A text field with the keyboard (the rename editor, a dialog's entry) has the keys before the
  // accelerators: Ctrl+A there marks its text, not every file.
  auto* focus = get_focus();
  const bool typing = focus && (GTK_IS_EDITABLE(focus->gobj()) || GTK_IS_TEXT_VIEW(focus->gobj()));
  if (typing && gtk_window_propagate_key_event(GTK_WINDOW(gobj()), event)) return true;
  // While the tab's folder loads with no view of it on screen, the accelerators and the window's own
  // keys act at once and the other keys wait for the view: whatever has the focus meanwhile (the
  // header bar's first button) is not what they were typed for. The sidebar keeps the keys it is given.
  if (current_tab_ && current_tab_->awaits_view() && !event->is_modifier && !typing &&
      !(focus && focus->is_ancestor(*sidebar_))) {
    // Only a key that neither the accelerators nor the window's bindings take is held. When
    // hold_key refuses it, the key goes on the ordinary way below.
    if (gtk_window_activate_key(GTK_WINDOW(gobj()), event) || on_window_key(event)) return true;
    if (current_tab_->hold_key(event)) return true;
  }
  if (Gtk::ApplicationWindow::on_key_press_event(event)) return true;
  // Reached only when nothing before used the key, so Backspace in a text field deletes a
  // character and does not go back.
  return on_window_key(event);
}

bool Window::on_window_key(const GdkEventKey* event) {
  // The mask leaves out Caps Lock and Num Lock, so the comparisons below hold with either of them
  // on.
  const auto mods = event->state & Gtk::AccelGroup::get_default_mod_mask();
  if (mods == GDK_CONTROL_MASK && event->keyval == GDK_KEY_l) return top_menu_->enter_navigate_mode();
  if (mods == 0 && (event->keyval == GDK_KEY_BackSpace || event->keyval == GDK_KEY_Back)) {
    if (current_tab_) current_tab_->go_back();
    return true;
  }
  if (mods == 0 && event->keyval == GDK_KEY_Forward) {
    if (current_tab_) current_tab_->go_forward();
    return true;
  }
  return false;
}

bool Window::on_button_press_event(GdkEventButton* event) {
  // Only presses without a modifier move through the history: 6 and 8 go back, 7 and 9 forward.
  // The others go to the base class.
  if (!(event->state & Gtk::AccelGroup::get_default_mod_mask()) && current_tab_) {
    if (event->button == 6 || event->button == 8) {
      current_tab_->go_back();
      return true;
    }
    if (event->button == 7 || event->button == 9) {
      current_tab_->go_forward();
      return true;
    }
  }
  return Gtk::ApplicationWindow::on_button_press_event(event);
}

bool Window::on_window_state_event(GdkEventWindowState* event) {
  // The mask tells which bits changed and new_window_state what they are now, so leaving the
  // maximized state stores false.
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
    application_.get_settings()->set_boolean("maximized",
                                             (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
  else if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
    top_menu_->cancel();
  Gtk::ApplicationWindow::on_window_state_event(event);
  return false;
}

// Quitting hides the window, and the application deletes it: the toolkit need not destroy it too.
bool Window::on_delete_event(GdkEventAny*) {
  quit();
  return true;
}

}  // namespace Vindle::View

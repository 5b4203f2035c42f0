// The window's actions under "win", their accelerators and what each one does.
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtk/gtk.h>

#include "common/log.h"
#include "common/time-scale.h"
#include "files/src/application.h"
#include "files/src/connect-server-dialog.h"
#include "files/src/view/view-container.h"
#include "files/src/view/window.h"
#include "files/src/view/places-sidebar.h"
#include "platform/files-core/core/vindle-bookmark-list.h"
#include "platform/files-core/core/vindle-undo-manager.h"

namespace Vindle::View {

namespace {

// The help page that action_info opens for F1.
constexpr const char* HELP_URL = "https://halcyra.example.org/files/help";

}  // namespace

// Looks the action up by name and casts it to the type that has set_enabled and set_state. A name
// that was not added gives an empty pointer, so callers rely on add_actions having run and on
// using the names listed there.
Glib::RefPtr<Gio::SimpleAction> Window::action(const char* name) const {
  return Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(actions_->lookup_action(name));
}

void Window::add_actions() {
  using Param = Glib::VariantType;
  const Param text(G_VARIANT_TYPE_STRING);
  auto with_text = [this, &text](const char* name, void (Window::*handler)(const Glib::ustring&)) {
    // An action checks its parameter against the declared type before it activates, so the value
    // here is a string variant and the cast holds.
    actions_->add_action_with_parameter(name, text, [this, handler](const Glib::VariantBase& value) {
      (this->*handler)(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
    });
  };
  actions_->add_action("new_window", sigc::mem_fun(*this, &Window::action_new_window));
  actions_->add_action("quit", [this] { application_.quit(); });
  actions_->add_action("refresh", sigc::mem_fun(*this, &Window::action_refresh));
  actions_->add_action("undo", [this] { action_undo(true); });
  actions_->add_action("redo", [this] { action_undo(false); });
  actions_->add_action("bookmark", sigc::mem_fun(*this, &Window::action_bookmark));
  with_text("find", &Window::action_find);
  with_text("tab", &Window::action_tab);
  with_text("go_to", &Window::action_go_to);
  with_text("zoom", &Window::action_zoom);
  with_text("info", &Window::action_info);
  // With a handler on activate, the toolkit does not change the state by itself: action_view_mode
  // changes the tab, and the state follows when update_top_menu asks for it.
  auto view_mode =
      Gio::SimpleAction::create("view_mode", text, Glib::Variant<Glib::ustring>::create("MILLER"));
  view_mode->signal_activate().connect([this](const Glib::VariantBase& value) {
    action_view_mode(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
  });
  actions_->add_action(view_mode);
  const std::pair<const char*, void (Window::*)(const Glib::RefPtr<Gio::SimpleAction>&)> toggles[] = {
      {"select_all", &Window::action_select_all},
      {"show_hidden", &Window::change_state_show_hidden},
      {"show_remote_thumbnails", &Window::change_state_show_remote_thumbnails},
      {"show_sidebar", &Window::action_show_sidebar}};
  for (const auto& [name, handler] : toggles) {
    auto a = Gio::SimpleAction::create_bool(name, false);
    // Activating a boolean action that has no activate handler requests the opposite state, and a
    // change_state handler then has to set it itself. So the handlers read the old state and call
    // set_state with the new one; without that call the action would stay as it was.
    a->signal_change_state().connect(
        [this, name = std::string(name), handler = handler](const Glib::VariantBase&) {
          (this->*handler)(action(name.c_str()));
        });
    actions_->add_action(a);
  }
}

// Accelerators belong to the application and name their actions with the "win." prefix, so setting
// them once, from the first window, serves the windows that follow.
void Window::set_accels(Gtk::Application& application) {
  // The part after "::" is the string handed to the action: "win.tab::NEXT" runs action_tab with
  // "NEXT". These strings have to stay in step with the ones the handlers compare.
  const std::pair<const char*, std::vector<Glib::ustring>> accels[] = {
      {"win.quit", {"<Ctrl>Q"}},
      {"win.new_window", {"<Ctrl>N"}},
      {"win.undo", {"<Ctrl>Z"}},
      {"win.redo", {"<Ctrl><Shift>Z"}},
      {"win.select_all", {"<Ctrl>A"}},
      {"win.bookmark", {"<Ctrl>D"}},
      {"win.find::GLOBAL", {"<Ctrl>F"}},
      {"win.tab::NEW", {"<Ctrl>T"}},
      {"win.tab::CLOSE", {"<Ctrl>W"}},
      {"win.tab::NEXT", {"<Ctrl>Page_Down"}},
      {"win.tab::PREVIOUS", {"<Ctrl>Page_Up"}},
      {"win.view_mode::ICON", {"<Ctrl>1"}},
      {"win.view_mode::LIST", {"<Ctrl>2"}},
      {"win.view_mode::MILLER", {"<Ctrl>3"}},
      {"win.zoom::ZOOM_IN", {"<Ctrl>plus", "<Ctrl>equal"}},
      {"win.zoom::ZOOM_OUT", {"<Ctrl>minus"}},
      {"win.zoom::ZOOM_NORMAL", {"<Ctrl>0"}},
      {"win.show_hidden", {"<Ctrl>H"}},
      {"win.refresh", {"<Ctrl>R", "F5"}},
      {"win.go_to::HOME", {"<Alt>Home"}},
      {"win.go_to::TRASH", {"<Alt>T"}},
      {"win.go_to::NETWORK", {"<Alt>N"}},
      {"win.go_to::SERVER", {"<Alt>C"}},
      {"win.go_to::UP", {"<Alt>Up"}},
      {"win.go_to::FORWARD", {"<Alt>Right"}},
      {"win.go_to::BACK", {"<Alt>Left"}},
      {"win.info::HELP", {"F1"}},
      {"win.info::ABOUT", {"F3"}},
  };
  for (const auto& [detailed, keys] : accels) application.set_accels_for_action(detailed, keys);
}

void Window::action_new_window() {
  // A held Ctrl+N repeats; presses are dropped until the timer below clears the flag, so a burst
  // opens one window per interval.
  if (new_window_pending_) return;
  new_window_pending_ = true;
  add_window(Gio::File::create_for_path(Glib::get_home_dir()), 4, -1, -1);
  new_window_timer_ = Glib::signal_timeout().connect(
      [this] {
        new_window_pending_ = false;
        return false;
      },
      Halcyra::scaled_ms(NEW_WINDOW_MS));
}

void Window::action_refresh() {
  if (!current_tab_) return;
  // While the folder still loads, another refresh is dropped, sidebar included, so holding F5 does
  // not restart the load over and over.
  if (current_tab_->get_is_loading()) {
    HLOG_WARNING("Too rapid reloading suppressed");
    return;
  }
  current_tab_->reload();
  sidebar_->reload();
}

void Window::action_undo(bool undo) {
  // One undo or redo runs at a time: the flag stays set until the manager calls done, and both
  // actions are disabled at once so that a second press starts nothing.
  if (doing_undo_redo_) return;
  doing_undo_redo_ = true;
  action("undo")->set_enabled(false);
  action("redo")->set_enabled(false);
  // The result passed in is ignored and the flag is cleared either way. A folder of recent files
  // is reloaded explicitly. The actions are enabled again by update_undo_actions, when the manager
  // asks for a menu update.
  auto done = [this](bool) {
    if (auto* slot = get_active_slot())
      if (slot->get_directory() && slot->get_directory()->get_is_recent() && current_tab_)
        current_tab_->reload();
    doing_undo_redo_ = false;
  };
  if (undo)
    UndoManager::get().undo(done);
  else
    UndoManager::get().redo(done);
}

// An action needs both a label and something to act on; if either is missing it stays disabled.
void Window::update_undo_actions() {
  auto& manager = UndoManager::get();
  action("undo")->set_enabled(!manager.get_undo_label().empty() && manager.can_undo());
  action("redo")->set_enabled(!manager.get_redo_label().empty() && manager.can_redo());
}

// A folder already among the bookmarks is not bookmarked twice.
void Window::action_bookmark() {
  if (!current_tab_ || current_tab_->get_uri().empty()) return;
  const std::string uri = current_tab_->get_uri();
  if (!BookmarkList::get_instance().contains(uri)) bookmark_uri(uri);
}

void Window::action_find(const Glib::ustring& parameter) {
  // Another string, such as the GLOBAL of Ctrl+F, gives false for both arguments.
  const bool limited = parameter == "CURRENT_DIRECTORY_ONLY";
  top_menu_->enter_search_mode(limited, limited);
}

void Window::action_tab(const Glib::ustring& parameter) {
  if (parameter == "NEW") {
    add_tab(Gio::File::create_for_path(Glib::get_home_dir()), 4);
  } else if (parameter == "CLOSE") {
    if (auto tab = tabs_.get_current()) tab->close();
  } else if (parameter == "NEXT") {
    tabs_.next_page();
  } else if (parameter == "PREVIOUS") {
    tabs_.previous_page();
  }
}

void Window::action_go_to(const Glib::ustring& parameter) {
  if (parameter == "RECENT") {
    uri_path_change_request("recent://", 0);
  } else if (parameter == "HOME") {
    uri_path_change_request("file://" + Glib::get_home_dir(), 0);
  } else if (parameter == "TRASH") {
    uri_path_change_request("trash://", 0);
  } else if (parameter == "NETWORK") {
    uri_path_change_request("network://", 0);
  } else if (parameter == "SERVER") {
    auto* dialog = ConnectServerDialog::create(*this);
    dialog->show();
  } else if (!current_tab_) {
    // The parameters below are calls on the tab itself, so this test has to stand before them.
    return;
  } else if (parameter == "UP") {
    current_tab_->go_up();
  } else if (parameter == "FORWARD") {
    current_tab_->go_forward();
  } else if (parameter == "BACK") {
    current_tab_->go_back();
  }
}

void Window::action_zoom(const Glib::ustring& parameter) {
  auto* view = current_tab_ ? current_tab_->get_view() : nullptr;
  if (!view) return;
  if (parameter == "ZOOM_IN")
    view->zoom_in();
  else if (parameter == "ZOOM_OUT")
    view->zoom_out();
  else if (parameter == "ZOOM_NORMAL")
    view->zoom_normal();
}

void Window::action_info(const Glib::ustring& parameter) {
  if (parameter == "HELP") {
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(gobj()), HELP_URL, GDK_CURRENT_TIME, &error)) {
      HLOG_CRITICAL("Can't open the link");
      g_clear_error(&error);
    }
  } else if (parameter == "ABOUT") {
    show_about();
  }
}

void Window::action_view_mode(const Glib::ustring& parameter) {
  // A string other than ICON and LIST means columns, mode 2.
  const int mode = parameter == "ICON" ? 0 : parameter == "LIST" ? 1 : 2;
  if (current_tab_) current_tab_->change_view_mode(mode);
}

// Selects everything or clears it. With 12 files, the first press selects them and stores the slot
// and 12; a second press finds the same slot with 12 still selected, and clears. If a click has
// left 1 selected, 1 differs from 12 and the press selects everything again.
void Window::action_select_all(const Glib::RefPtr<Gio::SimpleAction>& action) {
  // The column the commands act on, not its tab's view: the tab stays the same from one column to
  // another, and a press there would have cleared a column the last one never selected.
  auto* slot = get_active_slot();
  if (!slot) return;
  bool state = false;
  action->get_state(state);
  // The state says the last press selected everything; once a click or a key has changed that
  // selection, the next press selects everything again instead of clearing what the user picked.
  const bool all = state && slot == select_all_slot_ && slot->get_selected_files().size() == select_all_count_;
  // When the slot refuses, the state, the stored slot and the count stay untouched, so the next
  // press decides from the same facts.
  if (!slot->set_all_selected(!all)) return;
  action->set_state(Glib::Variant<bool>::create(!all));
  select_all_slot_ = slot;
  select_all_count_ = all ? 0 : slot->get_selected_files().size();
}

void Window::change_state_show_hidden(const Glib::RefPtr<Gio::SimpleAction>& action) {
  // The state read here is the old one; its opposite becomes the new state and goes into the
  // settings.
  bool state = false;
  action->get_state(state);
  action->set_state(Glib::Variant<bool>::create(!state));
  application_.get_settings()->set_boolean("show-hiddenfiles", !state);
}

void Window::change_state_show_remote_thumbnails(const Glib::RefPtr<Gio::SimpleAction>& action) {
  bool state = false;
  action->get_state(state);
  action->set_state(Glib::Variant<bool>::create(!state));
  application_.get_settings()->set_boolean("show-remote-thumbnails", !state);
}

void Window::action_show_sidebar(const Glib::RefPtr<Gio::SimpleAction>& action) {
  bool state = false;
  action->get_state(state);
  // Set before show_sidebar, which reads the state back. Hiding a sidebar 200 wide stores 200
  // while the divider still stands there, then moves it to 0; the next press sets the state to
  // true and takes the 200 from the settings.
  action->set_state(Glib::Variant<bool>::create(!state));
  if (state) application_.get_settings()->set_int("sidebar-width", lside_pane_.get_position());
  show_sidebar(!state);
}

void Window::show_sidebar(bool show) {
  bool state = false;
  action("show_sidebar")->get_state(state);
  // The divider opens only when the action's state and the argument both say so; otherwise
  // position 0 closes the pane.
  lside_pane_.set_position(state && show ? application_.get_settings()->get_int("sidebar-width") : 0);
}

void Window::show_about() { application_.show_about(*this); }

}  // namespace Vindle::View

/*
 * Runs one tab: it holds the current view, which is a single slot or a set of columns, and swaps
 * in a message page when a folder cannot be shown. A change of folder goes to the view, whose
 * path-changed signal leads to loading_starts, and the finished load ends in
 * directory_done_loading. That step picks the content, restores the selection kept in
 * selected_locations_, replays keys typed ahead and records the history. Changing the mode closes
 * the view and builds another for the same location. The signal connections are kept so that close
 * or a mode change can cut them.
 */
#include "files/src/view/view-container.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/uriutils.h>
#include <unistd.h>

#include "common/log.h"
#include "files/libwidgets/protocols.h"
#include "files/libwidgets/view/welcome.h"
#include "files/src/view/directory-not-found.h"
#include "files/src/view/window.h"
#include "files/src/zeitgeist-manager.h"

namespace Vindle::View {

ViewContainer::ViewContainer(Window& window)
    : window_(window), browser_([](const std::string& left, const std::string& opened) {
        ZeitgeistManager::report_event(left, ZeitgeistEvent::LEAVE);
        ZeitgeistManager::report_event(opened, ZeitgeistEvent::ACCESS);
      }) {
  // Kept apart from view_connections_, which a mode change empties: the tab must go on hearing of
  // deleted folders whichever view it has.
  folder_deleted_connection_ =
      window_.signal_folder_deleted().connect(sigc::mem_fun(*this, &ViewContainer::on_folder_deleted));
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  // Returning false lets the event go on to other handlers.
  signal_enter_notify_event().connect([this](GdkEventCrossing*) {
    overlay_bar_.cancel();
    return false;
  });
}

ViewContainer::~ViewContainer() {
  HLOG_DEBUG("ViewContainer destruct");
  close();
}

// Order matters here: the view's signals are connected and view_ is set before init starts the
// load, so no result is missed. A null location leaves the tab unchanged.
void ViewContainer::add_view(int mode, const Glib::RefPtr<Gio::File>& location) {
  if (!location) return;
  overlay_bar_.cancel();
  view_mode = mode;
  // The overlay bar is off in list mode (1) and on for the grid and the columns.
  overlay_bar_.bar_enabled = mode != 1;
  auto hovered = [this](const Glib::RefPtr<GOF::File>& file) { overlay_bar_.update_hovered(file); };
  auto selected = [this](const FM::FileList& files) { overlay_bar_.selection_changed(files); };
  if (mode == 2) {
    auto miller = Miller::create(location);
    view_connections_.push_back(
        miller->signal_column_loaded().connect([this](Slot& column) { directory_done_loading(column); }));
    view_connections_.push_back(miller->signal_new_container_request().connect(
        sigc::mem_fun(*this, &ViewContainer::new_container_request)));
    view_connections_.push_back(miller->signal_go_up().connect([this] { go_up(); }));
    view_connections_.push_back(miller->signal_item_hovered().connect(hovered));
    view_connections_.push_back(miller->signal_selection_changed().connect(selected));
    view_ = miller;
  } else {
    auto slot = Slot::create(location, mode);
    // The raw pointer avoids a slot kept alive by its own signal. view_ is set only further down,
    // and directory_done_loading uses it, so a signal that comes earlier is ignored.
    view_connections_.push_back(slot->signal_done_loading().connect([this, raw = slot.get()] {
      if (view_) directory_done_loading(*raw);
    }));
    view_connections_.push_back(slot->signal_new_container_request().connect(
        sigc::mem_fun(*this, &ViewContainer::new_container_request)));
    view_connections_.push_back(slot->get_view().signal_item_hovered().connect(hovered));
    view_connections_.push_back(slot->get_view().signal_selection_changed().connect(selected));
    slot->make_view();
    view_ = slot;
  }
  view_connections_.push_back(
      view_->signal_path_changed().connect(sigc::mem_fun(*this, &ViewContainer::on_view_path_changed)));
  view_connections_.push_back(view_->signal_active().connect([this](bool, bool) { on_view_active(); }));
  // Must come before init: a load reported first would have its finished state overwritten, and
  // is_loading_ would stay true.
  loading_starts(location);
  if (auto directory = view_->get_directory()) directory->init();
  show_all();
}

void ViewContainer::on_view_active() {
  // Another column of this tab is the one the window's commands act on now.
  if (window_.get_current_tab() == this) window_.update_select_all();
  auto location = get_location();
  if (!location) return;
  update_tab_name(location);
  window_.update_labels(location->get_parse_name(), tab_name_);
  window_.update_top_menu();
}

// Null when there is no view, or when the view's current slot is not a Slot.
Slot* ViewContainer::get_current_slot() const {
  return view_ ? dynamic_cast<Slot*>(view_->get_current_slot()) : nullptr;
}

void ViewContainer::set_active_state(bool is_active, bool animate) {
  if (view_) view_->set_active_state(is_active, animate);
}

// The selection is saved as fresh files made from URIs, so it does not depend on the old view. The
// new view loads the folder again, and directory_done_loading then selects them. Asking for the
// mode already in use does nothing.
void ViewContainer::change_view_mode(int mode) {
  if (mode == view_mode || !view_ || !view_->get_location()) return;
  auto location = view_->get_location();
  selected_locations_.clear();
  for (const auto& file : view_->get_selected_files())
    selected_locations_.push_back(Gio::File::create_for_uri(file->get_location()->get_uri()));
  view_->close();
  for (auto& c : view_connections_) c.disconnect();
  view_connections_.clear();
  // content_ is a plain pointer to a widget the view may own, so it is taken out of the tab before
  // the view is released.
  set_content(nullptr);
  view_.reset();
  add_view(mode, location);
  view_->set_active_state(true, true);
}

void ViewContainer::user_path_change_request(const Glib::RefPtr<Gio::File>& location, bool allow_mode_change,
                                             bool make_root) {
  if (view_ && location) view_->user_path_change_request(location, allow_mode_change, make_root);
}

// Opens the loading state that directory_done_loading closes; is_loading_ is set before the
// signal, so listeners see the new value.
void ViewContainer::loading_starts(const Glib::RefPtr<Gio::File>& location) {
  overlay_bar_.clear();
  update_tab_name(location);
  window_.signal_loading_uri().emit(location->get_uri());
  window_.update_labels(location->get_parse_name(), tab_name_);
  folder_shown = false;
  is_loading_ = true;
  loading_.emit(true);
}

// A switch to icons needs no loading_starts of its own, because change_view_mode reaches it
// through add_view.
void ViewContainer::on_view_path_changed(bool switch_to_icons) {
  if (switch_to_icons && view_mode != 0) {
    change_view_mode(0);
  } else if (view_ && view_->get_location()) {
    loading_starts(view_->get_location());
  }
}

// The new page goes in while the old one still exists; assigning page_ first would destroy a
// widget that content_ still points to.
void ViewContainer::show_page(std::unique_ptr<Gtk::Widget> page) {
  set_content(page.get());
  page_ = std::move(page);
}

// The tests run from the most specific cause to the most general, and the first match decides. An
// existing folder that has neither network nor permission gets the network page; one that does not
// exist gets the page offering to create it only if the slot can create it.
void ViewContainer::directory_done_loading(Slot& slot) {
  auto directory = slot.get_directory();
  if (!directory) return;
  folder_shown = directory->get_can_load();
  if (folder_shown) {
    if (!selected_locations_.empty()) {
      // The first saved location also gets the focus. The list is then emptied so that the next
      // folder does not inherit it.
      slot.select_glib_files(selected_locations_, selected_locations_.front());
      selected_locations_.clear();
    }
  } else if (directory->get_exists() && !directory->get_network_available()) {
    show_page(std::make_unique<Welcome>(_("The network is unavailable"),
                                        _("A working network is needed to reach this folder")));
  } else if (directory->get_exists() && directory->get_permission_denied()) {
    show_page(std::make_unique<Welcome>(_("This Folder Does Not Belong to You"),
                                        _("You don't have permission to view this folder.")));
  } else if (directory->get_exists() && directory->get_file()->is_mounted) {
    show_page(std::make_unique<Welcome>(_("Unable to Show Folder"),
                                        _("The server for this folder could not be located.")));
  } else if (directory->get_exists()) {
    show_page(std::make_unique<Welcome>(_("Unable to Mount Folder"),
                                        _("Could not connect to the server for this folder.")));
  } else if (slot.get_can_create()) {
    show_page(std::make_unique<DirectoryNotFound>(directory, *this));
  } else {
    show_page(
        std::make_unique<Welcome>(_("This Folder Does Not Exist"), _("You cannot create a folder here.")));
  }
  if (folder_shown) {
    // The view replaces the page before the page is destroyed, for the same reason as in
    // show_page.
    set_content(&view_->get_content_box());
    page_.reset();
    // The folder shown in the current tab takes the keyboard, so the keys move through its items.
    if (window_.get_current_tab() == this) {
      view_->grab_focus();
      // After the view's own handling of the load and the selection it restores (idles at 300).
      if (!held_keys_.empty() && !replay_.connected())
        replay_ = Glib::signal_idle().connect(
            [this] {
              // The keys are moved out first, so a key held again during the replay goes into a
              // fresh list and not the one being walked. The tab is checked for each key because
              // an earlier one may have switched tabs; the rest are then dropped.
              auto keys = std::move(held_keys_);
              held_keys_.clear();
              for (auto& key : keys)
                if (window_.get_current_tab() == this) {
                  gboolean handled = FALSE;
                  // Emitted on the window, so a replayed key passes through the same handlers as
                  // one typed now.
                  g_signal_emit_by_name(window_.gobj(), "key-press-event", key.get(), &handled);
                }
              return false;
            },
            300);
    } else {
      held_keys_.clear();
    }
    browser_.record_uri(slot.get_uri());
    window_.plugin_directory_loaded(*this);
  } else {
    // Keys meant for a folder that cannot be shown are not handed to whatever shows instead.
    held_keys_.clear();
    browser_.record_uri(std::nullopt);
  }
  is_loading_ = false;
  loading_.emit(false);
  overlay_bar_.update_hovered({});
}

// True means the key was taken and will be replayed or dropped later; false leaves it to the
// caller. With 64 keys waiting, the next one is refused. The event is copied because GDK's own is
// valid only during its handler.
bool ViewContainer::hold_key(const GdkEventKey* event) {
  // Enough for what a person types ahead; beyond it the keys go where they would have gone.
  constexpr size_t MAX_HELD_KEYS = 64;
  if (!awaits_view() || held_keys_.size() >= MAX_HELD_KEYS) return false;
  held_keys_.emplace_back(gdk_event_copy(reinterpret_cast<const GdkEvent*>(event)));
  return true;
}

// The container holds one child, so the old one is removed before the new one is added. Ownership
// stays with view_ or page_; null leaves the tab empty.
void ViewContainer::set_content(Gtk::Widget* content) {
  if (content_ == content) return;
  if (content_) remove();
  content_ = content;
  if (content_) {
    add(*content_);
    content_->show_all();
  }
}

void ViewContainer::set_tab_name(const Glib::ustring& name) {
  tab_name_ = name;
  tab_name_changed_.emit(name);
}

// The name signal goes out twice, so a reload of the same folder still gives listeners a change:
// "Music", then "-----", then "Music" again.
void ViewContainer::update_tab_name(const Glib::RefPtr<Gio::File>& location) {
  set_tab_name("-----");
  set_tab_name(tab_name_for(location));
  overlay_bar_.hide();
}

Glib::ustring ViewContainer::tab_name_for(const Glib::RefPtr<Gio::File>& location) {
  const Glib::ustring placeholder = "-----";
  Glib::ustring name = placeholder;
  const std::string path = location->get_path();
  const std::string uri = location->get_uri();
  // A remote location may have a local path too (through a FUSE bridge), but its URI is what names it:
  // the root of a server ends in "/".
  const auto slash = uri.find_last_of('/');
  const std::string last = slash == std::string::npos ? std::string() : uri.substr(slash + 1);
  if (!path.empty() && (location->is_native() || !last.empty())) {
    if (path == Glib::get_home_dir()) {
      name = _("Home");
    } else if (path == "/") {
      name = _("File System");
    } else {
      name = Glib::uri_unescape_string(last);
    }
  } else {
    const std::string decoded = Glib::uri_unescape_string(uri);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= decoded.size()) {
      const auto slash = decoded.find('/', start);
      parts.push_back(decoded.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    for (size_t i = parts.size(); i-- > 0;) {
      if (parts[i].empty()) continue;
      name = i == 0 ? Glib::ustring(protocol_to_name(parts[i])) : Glib::ustring(parts[i]);
      break;
    }
  }
  if (name == placeholder) name = uri;
  if (getuid() == 0) name += Glib::ustring(" ") + _("(as Administrator)");
  return name;
}

Glib::RefPtr<Gio::File> ViewContainer::get_location() const {
  return view_ ? view_->get_location() : Glib::RefPtr<Gio::File>();
}

std::string ViewContainer::get_uri() const { return view_ ? view_->get_uri() : std::string(); }

// A null location clears the selection, and the current folder is left alone. A folder listed in
// the view is opened, other files are selected. With select_in_current_only nothing is opened: a
// listed folder is just selected and an unlisted location is ignored.
void ViewContainer::focus_location(const Glib::RefPtr<Gio::File>& location, bool select_in_current_only,
                                   bool unselect_others) {
  if (!view_) return;
  if (!location) {
    view_->set_all_selected(false);
    return;
  }
  if (auto current = get_location(); current && current->equal(location)) return;
  if (auto info = view_->lookup_file_info(location)) {
    if (!select_in_current_only && info->get_file_type() == Gio::FILE_TYPE_DIRECTORY) {
      user_path_change_request(location, true, true);
      return;
    }
    if (unselect_others) {
      view_->set_all_selected(false);
      // Also forgets a selection still waiting for a load, which would otherwise come back when
      // that load ends.
      selected_locations_.clear();
    }
    view_->select_glib_files({location}, location);
  } else if (!select_in_current_only) {
    user_path_change_request(location, true, true);
  }
}

// The folder being left is noted for selection, so going back from /a/b to /a selects b there.
// Without a history entry nothing changes.
void ViewContainer::go_back(unsigned places) {
  auto uri = browser_.go_back(places);
  if (!uri) return;
  if (auto current = get_location()) selected_locations_.push_back(current);
  user_path_change_request(Gio::File::create_for_commandline_arg(*uri), false, false);
}

void ViewContainer::go_forward(unsigned places) {
  auto uri = browser_.go_forward(places);
  if (uri) user_path_change_request(Gio::File::create_for_commandline_arg(*uri), false, false);
}

// The directory's own parent is preferred, and Gio's is used when it has none. At a root with
// neither, no path change is made.
void ViewContainer::go_up() {
  auto current = get_location();
  if (!current || !view_->get_directory()) return;
  selected_locations_.push_back(current);
  auto directory = view_->get_directory();
  Glib::RefPtr<Gio::File> parent = directory->has_parent() ? directory->get_parent() : current->get_parent();
  if (parent) user_path_change_request(parent, false, false);
}

void ViewContainer::reload() {
  if (view_) view_->reload(false);
}

// The new tab or window opens in this tab's mode; flags other than 2 and 3 are ignored.
void ViewContainer::new_container_request(const Glib::RefPtr<Gio::File>& location, int flag) {
  if (flag == 2)
    window_.add_tab(location, view_mode);
  else if (flag == 3)
    window_.add_window(location, view_mode, -1, -1);
}

// Closing first cuts the view's signals, so the view cannot call back into the tab while the
// window removes it.
void ViewContainer::on_folder_deleted(const Glib::RefPtr<GOF::File>& file) {
  auto location = get_location();
  if (file && location && file->get_location()->equal(location)) {
    close();
    window_.remove_tab(*this);
  }
}

// A closed tab hears nothing more of its view, nor tells its window anything.
void ViewContainer::close() {
  folder_deleted_connection_.disconnect();
  // The idle holds a plain pointer to this tab, so it must not outlive it.
  replay_.disconnect();
  held_keys_.clear();
  for (auto& c : view_connections_) c.disconnect();
  view_connections_.clear();
  loading_.clear();
  tab_name_changed_.clear();
  // Called after the connections are cut, so what the view emits while closing no longer reaches
  // the tab. The destructor calls close again, so each step must bear being repeated.
  if (view_) view_->close();
}

}  // namespace Vindle::View

#include "files/src/view/places-sidebar.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/markup.h>
#include <gtkmm/icontheme.h>

#include "common/log.h"
#include "files/src/application.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/vindle-bookmark-list.h"
#include "platform/files-core/core/vindle-trash-monitor.h"

namespace Vindle {

namespace {

Glib::RefPtr<Gio::VolumeMonitor>& monitor_override() {
  static Glib::RefPtr<Gio::VolumeMonitor> monitor;
  return monitor;
}

const AbstractSidebar::Columns& cols() { return AbstractSidebar::columns(); }

// The setting that remembers whether a category is open.
const char* expander_key(int type) {
  switch (static_cast<PlaceType>(type)) {
    case PlaceType::PERSONAL_CATEGORY:
      return "sidebar-cat-personal-expander";
    case PlaceType::DEVICES_CATEGORY:
      return "sidebar-cat-devices-expander";
    case PlaceType::NETWORK_CATEGORY:
      return "sidebar-cat-network-expander";
    default:
      return nullptr;
  }
}

Glib::RefPtr<Gio::Settings> preferences() { return Application::get()->get_settings(); }

}  // namespace

void PlacesSidebar::set_volume_monitor(const Glib::RefPtr<Gio::VolumeMonitor>& monitor) {
  monitor_override() = monitor;
}

PlacesSidebar::PlacesSidebar(View::Window& window) : AbstractSidebar(&window), window_(window) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  connections_.emplace_back(window_.signal_loading_uri().connect([this](std::string uri) {
    select_location(uri);
    current_location_ = uri;
  }));
  connections_.emplace_back(window_.signal_free_space_change().connect([this] { update_places(); }));
  build_tree_view();
  get_content_box().pack_start(tree_view_, true, true, 0);

  auto& bookmarks = BookmarkList::get_instance();
  connections_.emplace_back(bookmarks.signal_contents_changed().connect([this] { update_places(); }));
  connections_.emplace_back(TrashMonitor::get().signal_trash_state_changed().connect([this](bool) {
    update_places();
    check_popup_sensitivity();
  }));
  volume_monitor_ = monitor_override() ? monitor_override() : Gio::VolumeMonitor::get();
  connect_volume_monitor();
  eject_icon_ = Glib::wrap(g_themed_icon_new_with_default_fallbacks("media-eject-symbolic"));
  connections_.emplace_back(Gtk::IconTheme::get_default()->signal_changed().connect([this] {
    if (!eject_icon_) eject_icon_ = Glib::wrap(g_themed_icon_new_with_default_fallbacks("media-eject-symbolic"));
    update_places();
  }));
  show_all();
  update_places();
}

PlacesSidebar::~PlacesSidebar() {
  drag_scroll_timer_.disconnect();
  alive_.reset();
}

void PlacesSidebar::build_tree_view() {
  tree_view_.set_size_request(preferences()->get_int("minimum-sidebar-width"), -1);
  tree_view_.set_headers_visible(false);
  tree_view_.set_show_expanders(false);
  // The accessible name tells the places from the folder lists beside them.
  tree_view_.get_accessible()->set_name(_("Places"));

  column_.set_max_width(-1);
  column_.set_expand(true);
  column_.set_spacing(3);
  const auto& c = cols();
  indent_.property_xpad() = 4;
  indent_.property_ypad() = 1;
  column_.pack_start(indent_, false);
  child_indent_.property_xpad() = 4;
  child_indent_.property_ypad() = 1;
  column_.pack_start(child_indent_, false);
  column_.add_attribute(child_indent_.property_visible(), c.not_category);
  icon_renderer_.property_follow_state() = true;
  icon_renderer_.property_stock_size() = Gtk::ICON_SIZE_MENU;
  icon_renderer_.property_ypad() = 1;
  column_.pack_start(icon_renderer_, false);
  column_.add_attribute(icon_renderer_.property_gicon(), c.icon);
  column_.add_attribute(icon_renderer_.property_visible(), c.not_category);
  name_renderer_.property_ellipsize() = Pango::ELLIPSIZE_END;
  name_renderer_.property_ellipsize_set() = true;
  column_.pack_start(name_renderer_, true);
  column_.add_attribute(name_renderer_.property_text(), c.name);
  column_.add_attribute(name_renderer_.property_free_space(), c.free_space);
  column_.add_attribute(name_renderer_.property_disk_size(), c.disk_size);
  column_.add_attribute(name_renderer_.property_editable_set(), c.is_bookmark);
  column_.set_cell_data_func(name_renderer_, sigc::mem_fun(*this, &PlacesSidebar::name_cell_data));
  name_renderer_.signal_edited().connect(sigc::mem_fun(*this, &PlacesSidebar::on_name_edited));
  name_renderer_.signal_editing_canceled().connect(sigc::mem_fun(*this, &PlacesSidebar::on_editing_canceled));
  spinner_renderer_.property_ypad() = 1;
  column_.pack_end(spinner_renderer_, false);
  column_.add_attribute(spinner_renderer_.property_visible(), c.show_spinner);
  column_.add_attribute(spinner_renderer_.property_active(), c.show_spinner);
  column_.add_attribute(spinner_renderer_.property_pulse(), c.spinner_pulse);
  eject_renderer_.property_follow_state() = true;
  eject_renderer_.property_stock_size() = Gtk::ICON_SIZE_MENU;
  eject_renderer_.property_gicon() = Glib::wrap(g_themed_icon_new_with_default_fallbacks("media-eject-symbolic"));
  eject_renderer_.property_xpad() = 4;
  eject_renderer_.property_ypad() = 1;
  column_.pack_start(eject_renderer_, false);
  column_.add_attribute(eject_renderer_.property_visible(), c.show_eject);
  expander_renderer_.is_category_expander = true;
  expander_renderer_.property_is_expander() = true;
  expander_renderer_.property_xpad() = 4;
  expander_renderer_.property_ypad() = 1;
  column_.pack_end(expander_renderer_, false);
  column_.add_attribute(expander_renderer_.property_visible(), c.is_category);

  tree_view_.append_column(column_);
  tree_view_.set_tooltip_column(13);
  tree_view_.set_model(get_store());
  tree_view_.get_style_context()->add_class("sidebar");
  tree_view_.get_style_context()->add_class("source-list");
  tree_view_.set_search_column(0);
  auto selection = tree_view_.get_selection();
  selection->set_mode(Gtk::SELECTION_BROWSE);
  selection->set_select_function(
      [](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path& path, bool) { return path.size() > 1; });
  setup_drag_and_drop();

  tree_view_.signal_row_expanded().connect(
      [this](const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path&) { expansion_changed(it, true); });
  tree_view_.signal_row_collapsed().connect(
      [this](const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path&) { expansion_changed(it, false); });
  // Before the tree view's own handlers, which stop these events.
  tree_view_.signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        get_vadjustment()->set_value(adjustment_value_);
        return false;
      },
      false);
  signal_scroll_event().connect(
      [this](GdkEventScroll*) {
        adjustment_value_ = get_vadjustment()->get_value();
        return false;
      },
      false);
  tree_view_.signal_enter_notify_event().connect(
      [this](GdkEventCrossing*) {
        if (!tree_view_.has_focus() && !renaming_ && request_focus_.emit()) tree_view_.grab_focus();
        return false;
      },
      false);
  tree_view_.signal_leave_notify_event().connect(
      [this](GdkEventCrossing*) {
        sync_needed_.emit();
        return false;
      },
      false);
  tree_view_.signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) { open_selected_bookmark(path, 0); });
  tree_view_.signal_button_press_event().connect(sigc::mem_fun(*this, &PlacesSidebar::on_tree_button_press),
                                                 false);
  tree_view_.signal_button_release_event().connect(
      sigc::mem_fun(*this, &PlacesSidebar::on_tree_button_release), false);
  tree_view_.signal_key_press_event().connect(sigc::mem_fun(*this, &PlacesSidebar::on_tree_key_press), false);
  tree_view_.signal_popup_menu().connect([this] {
    popup_menu(nullptr);
    return true;
  });
  selection->signal_changed().connect([this] {
    if (popupmenu_) check_popup_sensitivity();
  });
  tree_view_.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::FOCUS_CHANGE_MASK);
}

Gtk::TreeModel::iterator PlacesSidebar::add_category(PlaceType type, const std::string& name,
                                                     const std::string& tooltip) {
  return add_place(type, nullptr, name, {}, {}, {}, {}, {}, 0, tooltip);
}

Gtk::TreeModel::iterator PlacesSidebar::add_place(PlaceType type, const Gtk::TreeModel::iterator* parent,
                                                  const std::string& name, const Glib::RefPtr<Gio::Icon>& icon,
                                                  const std::string& uri, const Glib::RefPtr<Gio::Drive>& drive,
                                                  const Glib::RefPtr<Gio::Volume>& volume,
                                                  const Glib::RefPtr<Gio::Mount>& mount, unsigned index,
                                                  const std::string& tooltip) {
  if (name.empty()) {
    HLOG_CRITICAL("add_place: assertion 'name != NULL' failed");
    return {};
  }
  const bool can_unmount = mount && mount->can_unmount();
  const bool can_eject = (drive && drive->can_eject()) || (volume && volume->can_eject());
  const bool show_eject = type != PlaceType::BOOKMARK && mount && (can_unmount || can_eject);
  std::string shown = name;
  try {
    shown = Glib::locale_to_utf8(name);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Could not convert bookmark name. %s", error.what().c_str());
  }
  auto it = AbstractSidebar::add_place(type, parent, shown, icon, uri, drive, volume, mount, index, tooltip);
  auto row = *it;
  const auto& c = cols();
  row[c.eject] = show_eject;
  row[c.show_eject] = show_eject;
  row[c.no_eject] = !show_eject;
  row[c.eject_icon] = show_eject ? eject_icon_ : Glib::RefPtr<Gio::Icon>();
  return it;
}

bool PlacesSidebar::has_place(const std::string& uri) const {
  bool found = false;
  get_store()->foreach_iter([&](const Gtk::TreeModel::iterator& it) {
    const Glib::ustring row_uri = (*it)[cols().uri];
    found = !row_uri.empty() && row_uri == uri;
    return found;
  });
  return found;
}

void PlacesSidebar::add_uri(const std::string& uri, const std::string& label) {
  BookmarkList::get_instance().insert_uri_at_end(uri, label);
}

void PlacesSidebar::reload() { update_places(); }

void PlacesSidebar::name_cell_data(Gtk::CellRenderer*, const Gtk::TreeModel::iterator& it) {
  auto row = *it;
  const auto& c = cols();
  const Glib::ustring name = row[c.name];
  if (row[c.is_category]) {
    name_renderer_.property_markup() = "<b>" + Glib::Markup::escape_text(name) + "</b>";
    name_renderer_.property_ypad() = 3;
    return;
  }
  name_renderer_.property_text() = name;
  name_renderer_.property_ypad() = 1;
  if (guint64(row[c.disk_size]) != 0) name_renderer_.set_rpad(row[c.show_eject] ? 0 : EJECT_BUTTON_SIZE + 8);
}

void PlacesSidebar::expansion_changed(const Gtk::TreeModel::iterator& it, bool expanded) {
  if (const char* key = expander_key((*it)[cols().row_type])) preferences()->set_boolean(key, expanded);
}

void PlacesSidebar::connect_volume_monitor() {
  auto& m = *volume_monitor_.get();
  auto refill = [this](const auto&) { update_places(); };
  volume_connections_.clear();
  volume_connections_.emplace_back(m.signal_volume_added().connect(refill));
  volume_connections_.emplace_back(m.signal_volume_removed().connect(refill));
  volume_connections_.emplace_back(m.signal_volume_changed().connect(refill));
  volume_connections_.emplace_back(m.signal_mount_added().connect(refill));
  volume_connections_.emplace_back(m.signal_mount_removed().connect(refill));
  volume_connections_.emplace_back(m.signal_mount_changed().connect(refill));
  volume_connections_.emplace_back(m.signal_drive_disconnected().connect(refill));
  volume_connections_.emplace_back(m.signal_drive_changed().connect([this](const Glib::RefPtr<Gio::Drive>& drive) {
    update_places();
    drive_changed(drive);
  }));
}

void PlacesSidebar::disconnect_volume_monitor() { volume_connections_.clear(); }

}  // namespace Vindle

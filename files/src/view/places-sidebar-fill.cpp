// Filling the sidebar, the device tooltips with free space, and keeping the selection on the
// window's current location.
#include <gio/gio.h>
#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/gio-volumes.h"
#include "common/log.h"
#include "files/src/application.h"
#include "files/src/view/places-sidebar.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/vindle-bookmark-list.h"
#include "platform/files-core/core/vindle-trash-monitor.h"
#include "platform/files-core/gtk/vindle-plugin-manager.h"

namespace Vindle {

namespace {

const AbstractSidebar::Columns& cols() { return AbstractSidebar::columns(); }

// Tooltips are markup: what a path or a file-system type holds is shown as it is.
std::string escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '&')
      out += "&amp;";
    else if (ch == '>')
      out += "&gt;";
    else if (ch == '<')
      out += "&lt;";
    else
      out += ch;
  }
  return out;
}

Glib::RefPtr<Gio::Icon> themed(const char* name) { return Gio::ThemedIcon::create(name); }

std::string uri_of(const Glib::RefPtr<Gio::File>& file) { return file ? file->get_uri() : std::string(); }

}  // namespace

void PlacesSidebar::update_places() {
  last_selected_uri_.clear();
  n_builtins_before_ = 0;
  auto store = get_store();
  const auto& c = cols();
  if (auto selected = tree_view_.get_selection()->get_selected()) last_selected_uri_ = Glib::ustring((*selected)[c.uri]);
  store->clear();

  auto personal = add_category(PlaceType::PERSONAL_CATEGORY, _("Personal"), _("Your common places and bookmarks"));
  std::string home_uri;
  try {
    home_uri = Glib::filename_to_uri(Glib::get_home_dir());
  } catch (const Glib::Error&) {
  }
  add_place(PlaceType::PLACE, &personal, _("Home"), themed("user-home"), home_uri, {}, {}, {}, 0,
            _("Open your personal folder"));
  n_builtins_before_ = 1;
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  bool recent = false;
  for (auto* scheme = schemes; scheme && *scheme; ++scheme) recent = recent || std::string(*scheme) == "recent";
  if (recent) {
    add_place(PlaceType::PLACE, &personal, _("Recent"), themed("document-open-recent"), "recent://", {}, {}, {}, 0,
              _("View the list of recently used files"));
    n_builtins_before_ = 2;
  }
  auto& bookmarks = BookmarkList::get_instance();
  const size_t count = bookmarks.length();
  for (size_t j = 0; j < count; ++j) {
    auto bookmark = bookmarks.item_at(j);
    if (!bookmark) continue;
    add_place(PlaceType::BOOKMARK, &personal, bookmark->get_label(), bookmark->get_icon(), bookmark->get_uri(), {},
              {}, {}, unsigned(n_builtins_before_ + j),
              escaped(Zilm::FileUtils::sanitize_path(bookmark->get_parse_name())));
  }
  add_place(PlaceType::PLACE, &personal, _("Trash"), TrashMonitor::get().get_icon(), "trash://", {}, {}, {},
            unsigned(n_builtins_before_ + count), _("Open the Trash"));

  auto devices = add_category(PlaceType::DEVICES_CATEGORY, _("Devices"), _("Your local partitions and devices"));
  auto file_system = add_place(PlaceType::PLACE, &devices, _("File System"),
                               Glib::wrap(g_themed_icon_new_with_default_fallbacks("drive-harddisk-system")),
                               "file:///", {}, {}, {}, 0, {});
  // The root's own URI: "file://" resolves to no file, so nothing could be dropped on the row.
  add_device_tooltip(file_system, Gio::File::create_for_uri("file:///"));

  for (const auto& drive : volume_monitor_->get_connected_drives()) {
    const auto volumes = drive->get_volumes();
    if (!volumes.empty()) {
      for (const auto& volume : volumes) {
        if (auto mount = Halcyra::GioVolumes::mount(volume)) {
          auto root = Halcyra::GioVolumes::default_location(mount);
          auto it = add_place(PlaceType::DEVICE, &devices, mount->get_name(),
                              Halcyra::GioVolumes::icon(mount), uri_of(root), drive, volume, mount, 0, {});
          add_device_tooltip(it, root);
        } else {
          add_place(PlaceType::DEVICE, &devices, volume->get_name(), Halcyra::GioVolumes::icon(volume), {},
                    drive, volume, {}, 0, {});
        }
      }
    } else if (drive->is_media_removable() && !drive->is_media_check_automatic()) {
      add_place(PlaceType::PLACE, &devices, drive->get_name(), Halcyra::GioVolumes::icon(drive), {}, drive,
                {}, {}, 0, {});
    }
  }
  for (const auto& volume : volume_monitor_->get_volumes()) {
    if (Halcyra::GioVolumes::drive(volume)) continue;
    if (auto mount = Halcyra::GioVolumes::mount(volume)) {
      auto root = Halcyra::GioVolumes::default_location(mount);
      auto it = add_place(PlaceType::DEVICE, &devices, mount->get_name(), Halcyra::GioVolumes::icon(mount),
                          uri_of(root), {}, volume, mount, 0, {});
      add_device_tooltip(it, root);
    } else {
      add_place(PlaceType::DEVICE, &devices, volume->get_name(), Halcyra::GioVolumes::icon(volume), {}, {},
                volume, {}, 0, volume->get_name());
    }
  }
  std::vector<Glib::RefPtr<Gio::Mount>> network_mounts;
  for (const auto& mount : volume_monitor_->get_mounts()) {
    if (mount->is_shadowed() || Halcyra::GioVolumes::volume(mount)) continue;
    auto root = Halcyra::GioVolumes::default_location(mount);
    if (root && root->is_native() && root->get_uri_scheme() != "archive") {
      auto it = add_place(PlaceType::DEVICE, &devices, mount->get_name(), Halcyra::GioVolumes::icon(mount),
                          uri_of(root), {}, {}, mount, 0, {});
      add_device_tooltip(it, root);
    } else {
      network_mounts.push_back(mount);
    }
  }

  auto network = add_category(PlaceType::NETWORK_CATEGORY, _("Network"), _("Your network places"));
  network_category_reference = Gtk::TreeRowReference(store, store->get_path(network));
  for (const auto& mount : network_mounts) {
    auto root = Halcyra::GioVolumes::default_location(mount);
    auto it = add_place(PlaceType::PLACE, &network, mount->get_name(), Halcyra::GioVolumes::icon(mount),
                        Zilm::FileUtils::get_smb_share_from_uri(uri_of(root)), {}, {}, mount, 0, {});
    add_device_tooltip(it, root);
  }
  add_place(PlaceType::PLACE, &network, _("Entire Network"), themed("network-workgroup"), "network:///", {}, {}, {}, 0,
            _("Browse the contents of the network"));

  if (auto* application = Application::get())
    if (auto* plugins = application->get_plugins()) plugins->update_sidebar(*this);

  auto settings = Application::get()->get_settings();
  const char* keys[] = {"sidebar-cat-personal-expander", "sidebar-cat-devices-expander",
                        "sidebar-cat-network-expander"};
  for (int i = 0; i < 3; ++i) {
    Gtk::TreeModel::Path path(std::to_string(i));
    if (settings->get_boolean(keys[i]))
      tree_view_.expand_row(path, false);
    else
      tree_view_.collapse_row(path);
  }
  select_location(!last_selected_uri_.empty() ? last_selected_uri_ : current_location_);
}

void PlacesSidebar::add_device_tooltip(const Gtk::TreeModel::iterator& it, const Glib::RefPtr<Gio::File>& location) {
  if (!it || !location) return;
  Gtk::TreeRowReference row(get_store(), get_store()->get_path(it));
  Halcyra::spawn(query_device_tooltip(alive_, this, std::move(row), location), "sidebar device tooltip");
}

Halcyra::Task<> PlacesSidebar::query_device_tooltip(std::weak_ptr<int> alive, PlacesSidebar* self,
                                                    Gtk::TreeRowReference row, Glib::RefPtr<Gio::File> location) {
  guint64 capacity = 0, free_space = 0;
  std::string type;
  const std::string scheme = location->get_uri_scheme();
  // Asking a file system that answers slowly or only over a network that is down would stall it.
  const bool skip = std::string("sftp davs").find(scheme) != std::string::npos ||
                    (std::string("smb afp").find(scheme) != std::string::npos &&
                     // Borrowed: the binding's wrapper of the default monitor holds no reference of its own.
                     !g_network_monitor_get_network_available(g_network_monitor_get_default()));
  if (!skip) {
    auto pending = Halcyra::gio(
        [&](const Gio::SlotAsyncReady& slot) { location->query_filesystem_info_async(slot, "filesystem::*"); });
    auto result = co_await pending;
    try {
      auto info = location->query_filesystem_info_finish(result);
      if (info->has_attribute("filesystem::size")) capacity = info->get_attribute_uint64("filesystem::size");
      if (info->has_attribute("filesystem::free")) free_space = info->get_attribute_uint64("filesystem::free");
      if (info->has_attribute("filesystem::type")) type = info->get_attribute_as_string("filesystem::type");
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Error querying %s filesystem info: %s", location->get_uri().c_str(), error.what().c_str());
    }
  }
  if (alive.expired()) co_return;
  std::string tooltip = Zilm::FileUtils::sanitize_path(location->get_parse_name());
  if (!type.empty()) tooltip += " - " + type;
  if (capacity != 0) {
    char* free_text = g_format_size_full(free_space, G_FORMAT_SIZE_DEFAULT);
    char* size_text = g_format_size_full(capacity, G_FORMAT_SIZE_DEFAULT);
    char* text = g_strdup_printf(_("(%s Free of %s)"), free_text, size_text);
    tooltip += std::string(" ") + text;
    g_free(text);
    g_free(size_text);
    g_free(free_text);
  }
  tooltip = escaped(tooltip);
  // A refill meanwhile took the row away, and its new row asked again: nothing went wrong.
  if (!row.is_valid()) co_return;
  auto it = self->get_store()->get_iter(row.get_path());
  const auto& c = cols();
  (*it)[c.free_space] = free_space;
  (*it)[c.disk_size] = capacity;
  (*it)[c.tooltip] = tooltip;
}

void PlacesSidebar::select_location(const std::string& location) {
  auto selection = tree_view_.get_selection();
  selection->unselect_all();
  if (location.empty()) return;
  auto wanted = Zilm::FileUtils::get_file_for_path(location);
  if (!wanted) return;
  for (const auto& category : get_store()->children()) {
    for (const auto& row : category.children()) {
      const Glib::ustring uri = row[cols().uri];
      if (uri.empty()) break;
      auto file = Zilm::FileUtils::get_file_for_path(uri);
      if (file && file->equal(wanted)) {
        selection->select(row);
        last_selected_uri_ = location;
        return;
      }
    }
  }
}

}  // namespace Vindle

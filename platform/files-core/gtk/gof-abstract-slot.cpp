#include "platform/files-core/gtk/gof-abstract-slot.h"

#include <gio/gio.h>

namespace GOF {

AbstractSlot::AbstractSlot() : content_box_(Gtk::ORIENTATION_VERTICAL, 0) {}

AbstractSlot::~AbstractSlot() = default;

void AbstractSlot::set_directory(std::shared_ptr<DirectoryAsync> directory) { directory_ = std::move(directory); }

Glib::RefPtr<Gio::File> AbstractSlot::get_location() const {
  return directory_ ? directory_->get_location() : Glib::RefPtr<Gio::File>();
}

std::string AbstractSlot::get_uri() const { return directory_ ? directory_->get_uri() : std::string(); }

Glib::RefPtr<File> AbstractSlot::get_file() const { return directory_ ? directory_->get_file() : Glib::RefPtr<File>(); }

Glib::RefPtr<Gio::FileInfo> AbstractSlot::lookup_file_info(const Glib::RefPtr<Gio::File>& location) {
  if (!directory_ || !location) return {};
  auto file = directory_->file_hash_lookup_location(location);
  return file ? file->get_info() : Glib::RefPtr<Gio::FileInfo>();
}

bool AbstractSlot::get_can_create() {
  auto location = get_location();
  // Only local folders: asking a server here would block the main loop.
  if (!location || location->get_path().empty()) return false;
  GFile* at = G_FILE(g_object_ref(location->gobj()));
  bool can = false;
  while (at) {
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(at, "standard::type,access::can-write", G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (info) {
      can = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY &&
            g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
      g_object_unref(info);
      break;
    }
    const bool missing = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    g_error_free(error);
    if (!missing) break;
    GFile* parent = g_file_get_parent(at);
    g_object_unref(at);
    at = parent;
  }
  if (at) g_object_unref(at);
  return can;
}

}  // namespace GOF

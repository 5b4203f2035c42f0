/*
 * Compares two files by the GLib filename collation keys of their paths, once the cases with an
 * empty path are settled.
 */
#include "photos/core/file-comparator.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string filename_key(const std::string& path) {
  std::unique_ptr<gchar, decltype(&g_free)> key(g_utf8_collate_key_for_filename(path.c_str(), -1), g_free);
  // Falls back to the raw path when GLib gives no key.
  return key ? std::string(key.get()) : path;
}

}  // namespace

int64_t file_comparator(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) {
  std::string pa = a ? a->get_path() : std::string();
  std::string pb = b ? b->get_path() : std::string();
  // A null file counts as one without a path.
  if (pa.empty()) return pb.empty() ? 0 : 1;
  if (pb.empty()) return -1;
  return std::strcmp(filename_key(pa).c_str(), filename_key(pb).c_str());
}

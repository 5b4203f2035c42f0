#include "photos/core/file-comparator.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The collation key wants UTF-8; a path from disk may be any bytes, and an invalid one would get no
// key at all, so it is made valid first (invalid bytes become U+FFFD, which still orders stably).
std::string filename_key(const std::string& path) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(nullptr, g_free);
  const char* text = path.c_str();
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    valid.reset(g_utf8_make_valid(path.data(), static_cast<gssize>(path.size())));
    text = valid.get();
  }
  std::unique_ptr<gchar, decltype(&g_free)> key(g_utf8_collate_key_for_filename(text, -1), g_free);
  return key ? std::string(key.get()) : std::string(text);
}

}  // namespace

int64_t file_comparator(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) {
  std::string pa = a ? a->get_path() : std::string();
  std::string pb = b ? b->get_path() : std::string();
  if (pa.empty()) return pb.empty() ? 0 : 1;
  if (pb.empty()) return -1;
  return std::strcmp(filename_key(pa).c_str(), filename_key(pb).c_str());
}

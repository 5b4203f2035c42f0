#include "set-backdrop.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <giomm/fileinputstream.h>
#include <giomm/init.h>
#include <giomm/settings.h>
#include <giomm/settingsschemasource.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/main.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "accounts-service-user.h"
#include "common/log.h"
#include "session/session-log.h"
#include "slideshow.h"

namespace SetBackdrop::Brokkar {

namespace {

constexpr const char* system_backgrounds = "/usr/share/backgrounds";
constexpr const char* background_schema = "org.gnome.desktop.background";
// Beyond this many taken names the copy gives up rather than search on.
constexpr int max_name_tries = 10000;

bool same_bytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  char ba[65536], bb[65536];
  for (;;) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.gcount() != fb.gcount() || !std::equal(ba, ba + fa.gcount(), bb)) return false;
    if (fa.gcount() == 0 || fa.eof() || fb.eof()) return fa.eof() == fb.eof();
  }
}

bool same_file(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) {
  if (a->equal(b)) return true;
  try {
    const auto ia = a->query_info(G_FILE_ATTRIBUTE_ID_FILE), ib = b->query_info(G_FILE_ATTRIBUTE_ID_FILE);
    const auto id = ia->get_attribute_string(G_FILE_ATTRIBUTE_ID_FILE);
    return !id.empty() && id == ib->get_attribute_string(G_FILE_ATTRIBUTE_ID_FILE);
  } catch (const Glib::Error&) {
    return false;
  }
}

// "name.jpg", "name-2.jpg", "name-3.jpg", ...
std::string numbered_name(const std::string& base, int n) {
  if (n == 1) return base;
  const auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return base + "-" + std::to_string(n);
  return base.substr(0, dot) + "-" + std::to_string(n) + base.substr(dot);
}

// Where `source` goes in `folder`: under its base name unless another file holds that name. A file
// there that is `source` itself, or (with `reuse_same_bytes`) has its bytes, is taken as the copy.
struct Destination {
  Glib::RefPtr<Gio::File> file;
  bool already_there = false;
};
Destination destination_in(const Glib::RefPtr<Gio::File>& folder, const Glib::RefPtr<Gio::File>& source,
                           bool reuse_same_bytes) {
  const std::string base = source->get_basename();
  for (int n = 1; n <= max_name_tries; ++n) {
    auto candidate = folder->get_child(numbered_name(base, n));
    if (!candidate->query_exists()) return {candidate, false};
    if (same_file(candidate, source)) return {candidate, true};
    if (reuse_same_bytes && !source->get_path().empty() &&
        same_bytes(candidate->get_path(), source->get_path()))
      return {candidate, true};
  }
  return {folder->get_child(base), false};
}

bool copy_into(const Glib::RefPtr<Gio::File>& source, const Glib::RefPtr<Gio::File>& destination) {
  try {
    source->copy(destination, Gio::FILE_COPY_ALL_METADATA);
    return true;
  } catch (const Glib::Error& error) {
    HLOG_WARNING("%s", error.what().c_str());
    return false;
  }
}

// The greeter copies this program made, kept in the user's own data folder so the greeter's folder
// holds nothing but wallpapers.
std::string greeter_record_path() {
  return Glib::build_filename(Glib::get_user_data_dir(), "set-backdrop", "greeter-wallpapers");
}

std::vector<std::string> read_greeter_record() {
  std::vector<std::string> paths;
  std::ifstream in(greeter_record_path());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) paths.push_back(line);
  return paths;
}

void write_greeter_record(const std::string& path) {
  try {
    const std::string record = greeter_record_path();
    g_mkdir_with_parents(Glib::path_get_dirname(record).c_str(), 0700);
    Glib::file_set_contents(record, path + "\n");
  } catch (const Glib::Error& error) {
    HLOG_WARNING("%s", error.what().c_str());
  }
}

// Removes the earlier greeter copies that still lie in `folder` as the regular files written here.
bool remove_own_greeter_copies(const Glib::RefPtr<Gio::File>& folder) {
  for (const auto& path : read_greeter_record()) {
    auto file = Gio::File::create_for_path(path);
    auto parent = file->get_parent();
    if (!parent || !parent->equal(folder)) continue;
    try {
      const auto info =
          file->query_info(G_FILE_ATTRIBUTE_STANDARD_TYPE, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
      if (info->get_file_type() != Gio::FILE_TYPE_REGULAR) continue;
      file->remove();
    } catch (const Gio::Error& error) {
      if (error.code() == Gio::Error::NOT_FOUND) continue;
      HLOG_WARNING("%s", error.what().c_str());
      return false;
    } catch (const Glib::Error& error) {
      HLOG_WARNING("%s", error.what().c_str());
      return false;
    }
  }
  return true;
}

// Read until the image's header is understood; a file whose first megabyte is no image is none.
constexpr gsize max_sniffed_bytes = 1 << 20;

}  // namespace

bool is_image(const Glib::RefPtr<Gio::File>& file) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool known_size = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader*, int, int, gpointer known) {
                     *static_cast<bool*>(known) = true;
                   }),
                   &known_size);
  bool failed = false;
  try {
    auto stream = file->read();
    char chunk[16384];
    for (gsize total = 0; !known_size && !failed && total < max_sniffed_bytes;) {
      const gssize n = stream->read(chunk, sizeof chunk);
      if (n <= 0) break;
      total += gsize(n);
      // No type given: the loader goes by the bytes alone, never by the name.
      failed = !gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(chunk), gsize(n), nullptr);
    }
  } catch (const Glib::Error& error) {
    HLOG_WARNING("%s", error.what().c_str());
    failed = true;
  }
  // What is left unread only makes the close complain of a truncated image.
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  return known_size && !failed;
}

std::string get_local_bg_location() {
  return Glib::build_filename(Glib::get_user_data_dir(), "backgrounds") + "/";
}

Glib::RefPtr<Gio::File> ensure_local_bg_exists() {
  auto folder = Gio::File::create_for_path(get_local_bg_location());
  if (!folder->query_exists()) {
    try {
      folder->make_directory_with_parents();
    } catch (const Glib::Error& error) {
      HLOG_WARNING("%s", error.what().c_str());
    }
  }
  return folder;
}

Glib::RefPtr<Gio::File> copy_for_library(const Glib::RefPtr<Gio::File>& source) {
  const auto destination = destination_in(Gio::File::create_for_path(get_local_bg_location()), source, true);
  if (!destination.already_there && !copy_into(source, destination.file)) return {};
  return destination.file;
}

Glib::RefPtr<Gio::File> copy_for_greeter(const Glib::RefPtr<Gio::File>& source) {
  const char* data_dir = g_getenv("XDG_GREETER_DATA_DIR");
  if (!data_dir || !*data_dir) return {};
  auto folder = Gio::File::create_for_path(Glib::build_filename(data_dir, "wallpaper"));
  if (folder->query_exists()) {
    if (!remove_own_greeter_copies(folder)) return {};
  } else {
    try {
      folder->make_directory_with_parents();
    } catch (const Glib::Error& error) {
      HLOG_WARNING("%s", error.what().c_str());
      return {};
    }
  }
  // Never the same-bytes shortcut here: a file this program did not write is never taken as its own.
  const auto destination = destination_in(folder, source, false);
  if (destination.already_there) return destination.file;
  if (!copy_into(source, destination.file)) return {};
  write_greeter_record(destination.file->get_path());
  return destination.file;
}

bool have_background_schema() {
  auto source = Gio::SettingsSchemaSource::get_default();
  return source && source->lookup(background_schema, true);
}

void set_settings_key(const std::string& uri) {
  auto settings = Gio::Settings::create(background_schema);
  settings->set_string("picture-uri", uri);
  settings->apply();
  g_settings_sync();
}

int main(int argc, char** argv) {
  Gtk::Main::init_gtkmm_internals();
  // Without a display one image is still set; only the slideshow's question needs one.
  const bool have_display = gtk_init_check(&argc, &argv);

  std::optional<AccountsServiceUser> accounts;
  try {
    accounts = AccountsServiceUser::create_sync(getuid());
  } catch (const Glib::Error& error) {
    HLOG_WARNING("%s", error.what().c_str());
  }

  const auto local_folder = ensure_local_bg_exists();
  if (argc < 2) {
    HLOG_WARNING("No images specified, aborting.");
    return 1;
  }
  if (!have_background_schema()) {
    HLOG_WARNING("The settings schema \"%s\" is not installed, aborting.", background_schema);
    return 1;
  }

  // Every image is checked and copied before anything outside this program hears of one, so a bad
  // argument leaves the background and the accounts service as they were.
  std::vector<Glib::RefPtr<Gio::File>> given, backgrounds;
  for (int i = 1; i < argc; ++i) {
    auto file = Gio::File::create_for_commandline_arg(argv[i]);
    try {
      if (file->query_info(G_FILE_ATTRIBUTE_STANDARD_TYPE)->get_file_type() != Gio::FILE_TYPE_REGULAR) {
        HLOG_WARNING("%s is not an image file, aborting.", file->get_parse_name().c_str());
        return 1;
      }
    } catch (const Glib::Error& error) {
      HLOG_WARNING("%s, aborting.", error.what().c_str());
      return 1;
    }
    // By its bytes, not its name: a text file called "x.jpg" would leave the desktop without a picture.
    if (!is_image(file)) {
      HLOG_WARNING("%s is not an image file, aborting.", file->get_parse_name().c_str());
      return 1;
    }
    const bool in_system_folder = file->get_path().rfind(system_backgrounds, 0) == 0;
    auto background = in_system_folder ? file : copy_for_library(file);
    if (!background) {
      HLOG_WARNING("%s could not be copied to %s, aborting.", file->get_parse_name().c_str(),
                   get_local_bg_location().c_str());
      return 1;
    }
    given.push_back(file);
    backgrounds.push_back(background);
  }

  for (const auto& file : given) {
    const auto greeter_copy = copy_for_greeter(file);
    if (accounts) {
      try {
        accounts->set_background_file(greeter_copy ? greeter_copy->get_path() : file->get_path());
      } catch (const Glib::Error& error) {
        HLOG_WARNING("%s", error.what().c_str());
      }
    }
  }

  if (backgrounds.size() == 1) {
    set_settings_key(backgrounds.front()->get_uri());
    return 0;
  }
  if (!have_display) {
    HLOG_WARNING("Cannot open a display to ask for the slideshow interval, aborting.");
    return 1;
  }
  if (!run_delay_dialog()) return 1;
  return update_slideshow(local_folder->get_child("slideshow.xml")->get_path(), backgrounds, delay_value) ? 0
                                                                                                          : 1;
}

}  // namespace SetBackdrop::Brokkar

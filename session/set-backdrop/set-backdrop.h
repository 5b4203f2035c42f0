#pragma once
// The wallpaper setter: copies the given images where the desktop and the login greeter find them,
// tells the accounts service, and points the desktop background at one image or at a slideshow.
#include <giomm/file.h>

#include <string>
#include <vector>

namespace SetBackdrop::Brokkar {

// The whole program; `args` as main() got them. Returns the exit status: 0 when the background was
// set, 1 when no image was given, an argument is no readable image file, an image could not be copied, the
// background schema is missing, the slideshow was cancelled or its file could not be written.
int main(int argc, char** argv);

// Whether the file's content is an image the toolkit reads, whatever its name says (a failure to read
// it is logged and says no).
bool is_image(const Glib::RefPtr<Gio::File>& file);

// The user's own backgrounds folder, with a trailing "/".
std::string get_local_bg_location();
// That folder, created with its parents when missing (a failure is logged).
Glib::RefPtr<Gio::File> ensure_local_bg_exists();

// Copies `source` into the local backgrounds folder and returns the copy. An image already there (the
// same file, or one with the same bytes under its name) is used as it is; another image with the same
// base name keeps its file and the copy gets a free name beside it. Nothing when the copy failed
// (logged).
Glib::RefPtr<Gio::File> copy_for_library(const Glib::RefPtr<Gio::File>& source);

// Copies `source` into the greeter's wallpaper folder ($XDG_GREETER_DATA_DIR/wallpaper) and returns
// the copy, or nothing when there is no such folder or a step failed (logged). The greeter copy this
// program made before is removed first; files it did not write stay.
Glib::RefPtr<Gio::File> copy_for_greeter(const Glib::RefPtr<Gio::File>& source);

// Whether the desktop background settings schema is installed.
bool have_background_schema();

// Sets "picture-uri" of the desktop background settings and waits until the write is stored.
void set_settings_key(const std::string& uri);

}  // namespace SetBackdrop::Brokkar

#pragma once
// Where exports go: a file for one item or a folder for several, each chooser starting in the folder
// chosen last (the home folder at first).
#include <giomm/file.h>

#include <optional>
#include <string>

namespace ExportUI {

// The folder the next chooser starts in; unset until the first chooser.
Glib::RefPtr<Gio::File> get_current_export_dir();
void set_current_export_dir(const Glib::RefPtr<Gio::File>& dir);

// The chosen file, or null.
Glib::RefPtr<Gio::File> choose_file(const std::string& current_file_basename);
// The chosen folder, or null.
Glib::RefPtr<Gio::File> choose_dir(const std::optional<std::string>& title = std::nullopt);

}  // namespace ExportUI

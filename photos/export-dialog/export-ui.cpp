/*
 * Runs the file and folder choosers for exports and keeps the folder they share for the rest of
 * the run. Both take their start from export_dir and, once the user accepts, store the new folder
 * through current_export_dir; a cancel leaves it alone and returns null.
 */
#include "photos/export-dialog/export-ui.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/filechooserdialog.h>

#include "photos/main/app-dirs.h"
#include "photos/main/app-window-seam.h"
#include "photos/video/video-reader.h"

namespace {

Glib::RefPtr<Gio::File>& current_export_dir() {
  static Glib::RefPtr<Gio::File> dir;
  return dir;
}

// Fills in the home folder when none is set, so passing null to set_current_export_dir makes the
// next chooser start there again.
Glib::RefPtr<Gio::File> export_dir() {
  if (!current_export_dir()) current_export_dir() = AppDirs::get_home_dir();
  return current_export_dir();
}

void parent_on_app_window(Gtk::FileChooserDialog& chooser) {
  if (Gtk::Window* window = AppWindowSeam::get_instance()) chooser.set_transient_for(*window);
}

void discard_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

namespace ExportUI {

Glib::RefPtr<Gio::File> get_current_export_dir() { return current_export_dir(); }
void set_current_export_dir(const Glib::RefPtr<Gio::File>& dir) { current_export_dir() = dir; }

Glib::RefPtr<Gio::File> choose_file(const std::string& current_file_basename) {
  Glib::RefPtr<Gio::File> dir = export_dir();
  const std::string title =
      VideoReader::is_supported_video_filename(current_file_basename) ? _("Export Video") : _("Export Photo");
  Gtk::FileChooserDialog chooser(title, Gtk::FILE_CHOOSER_ACTION_SAVE);
  parent_on_app_window(chooser);
  chooser.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(_("_Save"), Gtk::RESPONSE_ACCEPT);
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_current_folder_file(dir);
  chooser.set_current_name(current_file_basename);
  // Places that are not local may be picked too, so the returned file need not have a local path.
  chooser.set_local_only(false);

  // The chooser's own complaints (a folder it cannot list, a missing bookmark) are not the user's.
  const guint handler = g_log_set_handler("Gtk", G_LOG_LEVEL_WARNING, discard_log, nullptr);
  const int response = AppWindowSeam::run_dialog(chooser);
  // The handler is in place only while the chooser runs; left installed, it would go on swallowing
  // the toolkit's warnings elsewhere.
  g_log_remove_handler("Gtk", handler);

  Glib::RefPtr<Gio::File> file;
  if (response == Gtk::RESPONSE_ACCEPT) {
    file = chooser.get_file();
    // The folder is remembered, not the file. A file without a parent leaves the earlier folder in
    // place.
    if (file && file->get_parent()) current_export_dir() = file->get_parent();
  }
  chooser.hide();
  return file;
}

Glib::RefPtr<Gio::File> choose_dir(const std::optional<std::string>& title) {
  Glib::RefPtr<Gio::File> dir = export_dir();
  Gtk::FileChooserDialog chooser(title.value_or(_("Export Photos")), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  parent_on_app_window(chooser);
  chooser.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(_("_Select"), Gtk::RESPONSE_ACCEPT);
  chooser.set_current_folder_file(dir);
  chooser.set_local_only(false);
  Glib::RefPtr<Gio::File> folder;
  if (AppWindowSeam::run_dialog(chooser) == Gtk::RESPONSE_ACCEPT) {
    folder = chooser.get_file();
    // Here the choice is itself the folder, so the next chooser opens inside it.
    if (folder) current_export_dir() = folder;
  }
  chooser.hide();
  return folder;
}

}  // namespace ExportUI

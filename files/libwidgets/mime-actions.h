#pragma once
// Which applications open a file or a set of files: the default one, the ones able to open all of
// them, the ones for folders; and opening a location with an application, or with one the user
// chooses. Every list returned belongs to the caller; the lists given are never changed.
#include <giomm/appinfo.h>
#include <giomm/file.h>
#include <gtkmm/widget.h>

#include <vector>

#include "common/task.h"
#include "platform/files-core/core/gof-file.h"

namespace Vindle::MimeActions {

using AppList = std::vector<Glib::RefPtr<Gio::AppInfo>>;
using FileList = std::vector<Glib::RefPtr<GOF::File>>;

// The file's default handler, else the handler of its location's URI scheme; null when neither.
Glib::RefPtr<Gio::AppInfo> get_default_application_for_file(const Glib::RefPtr<GOF::File>& file);
Glib::RefPtr<Gio::AppInfo> get_default_application_for_glib_file(const Glib::RefPtr<Gio::File>& location);
// The one default application of all `files` (looked up once per content type and folder), or null.
Glib::RefPtr<Gio::AppInfo> get_default_application_for_files(const FileList& files);

// The applications for the file's content type (none when it has none), the scheme's handler put
// first, only those taking URIs for a file without a local path; sorted by display name.
AppList get_applications_for_file(const Glib::RefPtr<GOF::File>& file);
// The same for the folder type, whatever the folder's own type.
AppList get_applications_for_folder(const Glib::RefPtr<GOF::File>& folder);
// The applications (by id) able to open every one of `files`, sorted by display name.
AppList get_applications_for_files(const FileList& files);

// Asks the user for an application to open `location` with; null when the user chose none.
Halcyra::Task<Glib::RefPtr<Gio::AppInfo>> choose_app_for_glib_file(Glib::RefPtr<Gio::File> location,
                                                                     Gtk::Widget* parent);
// Opens `location` with `app`, or, without one, with the application the user chooses (nothing when
// the user chooses none).
Halcyra::Task<void> open_glib_file_request(Glib::RefPtr<Gio::File> location, Gtk::Widget* parent,
                                           Glib::RefPtr<Gio::AppInfo> app);
void launch_glib_file_with_app(const Glib::RefPtr<Gio::File>& location, Gtk::Widget* parent,
                               const Glib::RefPtr<Gio::AppInfo>& app);

}  // namespace Vindle::MimeActions

/*
 * Answers which applications fit one file or a selection, and launches a location with one.
 * Questions about a single file rest on its content type, loaded on demand, and on the handler of
 * its URI scheme. Questions about a selection sort a copy by type, ask once for a run of files
 * with the same type and folder, and merge the answers: two different defaults give none, and the
 * lists are cut down to the ids they share. Choosing and opening are coroutines that wait for the
 * chooser dialog.
 */
#include "files/libwidgets/mime-actions.h"

#include <gio/gio.h>

#include <algorithm>

#include "files/libwidgets/dialogs/choose-app-dialog.h"
#include "platform/files-core/gtk/eel-gtk-extensions.h"

namespace Vindle::MimeActions {
namespace {

std::string parent_uri(const Glib::RefPtr<GOF::File>& file) {
  auto dir = file->get_directory();
  return dir ? std::string(dir->get_uri()) : std::string();
}

// Loads the file's info first when it has none, since the type comes from it.
const std::string& ftype_of(const Glib::RefPtr<GOF::File>& file) {
  if (!file->has_info()) file->ensure_query_info();
  return file->get_ftype();
}

// A location that is not native still counts when it has a path, as with a remote mount that GIO
// maps into the file system.
bool has_local_path(const Glib::RefPtr<GOF::File>& file) {
  return file->get_location()->is_native() || !file->get_location()->get_path().empty();
}

Glib::RefPtr<Gio::AppInfo> scheme_handler(const Glib::RefPtr<Gio::File>& location) {
  const std::string scheme = location->get_uri_scheme();
  if (scheme.empty()) return {};
  return Glib::wrap(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
}

// A stable copy ordered by content type, so each run of one type is looked at once.
FileList by_mime_type(const FileList& files) {
  FileList sorted = files;
  // The types are loaded before the sort, because the comparison reads get_ftype() without loading
  // anything.
  for (const auto& f : sorted) ftype_of(f);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a->get_ftype() < b->get_ftype(); });
  return sorted;
}

// The folder counts as well as the type: text/plain files from folders A, B and A form three runs
// and are looked up three times.
bool same_run(const Glib::RefPtr<GOF::File>& a, const Glib::RefPtr<GOF::File>& b) {
  return a->get_ftype() == b->get_ftype() && parent_uri(a) == parent_uri(b);
}

void sort_by_name(AppList& apps) {
  std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
    return g_utf8_collate(a->get_display_name().c_str(), b->get_display_name().c_str()) < 0;
  });
}

AppList applications_for_type(const Glib::RefPtr<GOF::File>& file, const std::string& type) {
  AppList apps;
  if (type.empty()) return apps;
  GList* all = g_app_info_get_all_for_type(type.c_str());
  // The wrapper takes over the list's reference to the application, so g_list_free() has just the
  // list cells to release.
  for (GList* l = all; l; l = l->next) apps.push_back(Glib::wrap(G_APP_INFO(l->data)));
  g_list_free(all);
  // The handler joins before the filter, so it too is dropped for a file without a path when it
  // takes no URIs.
  if (auto handler = scheme_handler(file->get_location())) apps.insert(apps.begin(), handler);
  if (!has_local_path(file))
    std::erase_if(apps, [](const auto& app) { return !app->supports_uris(); });
  sort_by_name(apps);
  return apps;
}

}  // namespace

Glib::RefPtr<Gio::AppInfo> get_default_application_for_file(const Glib::RefPtr<GOF::File>& file) {
  if (!file) return {};
  ftype_of(file);
  if (auto app = file->get_default_handler()) return app;
  return scheme_handler(file->get_location());
}

Glib::RefPtr<Gio::AppInfo> get_default_application_for_glib_file(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return {};
  return get_default_application_for_file(GOF::File::get(location));
}

// For two text files in one folder and a picture, the defaults of two runs are compared: an editor
// against a viewer gives null, while one application that is the default for both is returned.
Glib::RefPtr<Gio::AppInfo> get_default_application_for_files(const FileList& files) {
  if (files.empty()) return {};
  FileList sorted = by_mime_type(files);
  Glib::RefPtr<Gio::AppInfo> candidate = get_default_application_for_file(sorted.front());
  Glib::RefPtr<GOF::File> previous = sorted.front();
  for (size_t i = 1; i < sorted.size(); ++i) {
    const auto& file = sorted[i];
    if (same_run(file, previous)) continue;
    auto app = get_default_application_for_file(file);
    // A run here without an application ends the search, since no single default can then cover
    // the selection.
    if (!app) return {};
    if (!candidate)
      candidate = app;
    else if (!candidate->equal(app))
      return {};
    previous = file;
  }
  return candidate;
}

AppList get_applications_for_file(const Glib::RefPtr<GOF::File>& file) {
  if (!file) return {};
  return applications_for_type(file, ftype_of(file));
}

AppList get_applications_for_folder(const Glib::RefPtr<GOF::File>& folder) {
  if (!folder) return {};
  // The MIME name can come back null, in which case the literal is used; g_free() accepts null.
  char* type = g_content_type_get_mime_type("inode/directory");
  AppList apps = applications_for_type(folder, type ? type : "inode/directory");
  g_free(type);
  return apps;
}

AppList get_applications_for_files(const FileList& files) {
  if (files.empty()) return {};
  FileList sorted = by_mime_type(files);
  AppList result = get_applications_for_file(sorted.front());
  Glib::RefPtr<GOF::File> previous = sorted.front();
  for (size_t i = 1; i < sorted.size(); ++i) {
    const auto& file = sorted[i];
    if (same_run(file, previous)) continue;
    AppList apps = get_applications_for_file(file);
    if (result.empty()) {
      result = std::move(apps);
    } else {
      // Keeps an application when its id is also in this run's list: {A, B, C} against {B, D}
      // leaves {B}.
      std::erase_if(result, [&](const auto& app) {
        return std::none_of(apps.begin(), apps.end(), [&](const auto& other) {
          return g_strcmp0(app->get_id().c_str(), other->get_id().c_str()) == 0;
        });
      });
    }
    // Returning now also keeps the branch above from refilling, on the next run, a result that has
    // just been emptied.
    if (result.empty()) return {};
    previous = file;
  }
  sort_by_name(result);
  return result;
}

// The location is taken by value, so the coroutine holds its own reference while it is suspended;
// `dialog` likewise stays alive in the coroutine until the answer.
Halcyra::Task<Glib::RefPtr<Gio::AppInfo>> choose_app_for_glib_file(Glib::RefPtr<Gio::File> location,
                                                                     Gtk::Widget* parent) {
  // The dialog needs a window as its parent, and the widget given may lie deep inside one.
  Gtk::Widget* toplevel = parent ? parent->get_toplevel() : nullptr;
  auto dialog = Zilm::ChooseAppDialog::create(toplevel, location);
  if (!dialog) co_return Glib::RefPtr<Gio::AppInfo>();
  co_return co_await dialog->get_app_info();
}

Halcyra::Task<void> open_glib_file_request(Glib::RefPtr<Gio::File> location, Gtk::Widget* parent,
                                           Glib::RefPtr<Gio::AppInfo> app) {
  if (!location) co_return;
  // The parent may be gone once the user has answered; screens stay.
  GdkScreen* screen = Eel::gtk_widget_get_screen(parent);
  if (!app) app = co_await choose_app_for_glib_file(location, parent);
  if (app) GOF::File::get(location)->launch(Eel::launch_context_for_screen(screen), app);
}

// Without an application this does nothing, where the request above would ask the user.
void launch_glib_file_with_app(const Glib::RefPtr<Gio::File>& location, Gtk::Widget* parent,
                               const Glib::RefPtr<Gio::AppInfo>& app) {
  if (!location || !app) return;
  GOF::File::get(location)->launch(Eel::launch_context_for_screen(Eel::gtk_widget_get_screen(parent)), app);
}

}  // namespace Vindle::MimeActions

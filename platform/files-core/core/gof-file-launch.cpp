// Opening files with applications, running programs, and who may change a file's owner and group.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "common/log.h"
#include "platform/files-core/core/detail/file-handlers.h"
#include "platform/files-core/core/eel-users-groups.h"
#include "platform/files-core/core/gof-file.h"

namespace GOF {
namespace {

// Failures go to the installed error handler, or to the log when none is set; callers still return
// false themselves.
void report(const std::string& primary, const std::string& secondary) {
  if (auto& handler = Vindle::FileOperations::detail::handlers().error)
    handler(primary, secondary);
  else
    HLOG_WARNING("%s %s", primary.c_str(), secondary.c_str());
}

}  // namespace

// display_name_ stays empty until update() has run, so messages about a file not yet queried fall
// back to the location's parse name.
std::string File::shown_name() const {
  return display_name_.empty() ? std::string(location_->get_parse_name()) : display_name_;
}

namespace {

std::string quoted(const std::string& name) { return "“" + name + "”"; }

GAppLaunchContext* raw(const Glib::RefPtr<Gio::AppLaunchContext>& context) {
  return context ? context->gobj() : nullptr;
}

// The wider signed type keeps "unknown" (-1) apart from every real id, including 0 for root.
int64_t info_uint32(const Glib::RefPtr<Gio::FileInfo>& info, const char* attribute) {
  if (!info || !g_file_info_has_attribute(info->gobj(), attribute)) return -1;
  return g_file_info_get_attribute_uint32(info->gobj(), attribute);
}

}  // namespace

Glib::RefPtr<Gio::AppInfo> File::get_default_handler() const {
  if (ftype_.empty()) return {};
  // Without a local path the handler must support URIs, since launch() refuses one that does not;
  // for a local file either kind will do.
  return Glib::wrap(g_app_info_get_default_for_type(ftype_.c_str(), location_->get_path().empty()));
}

bool File::launch(const Glib::RefPtr<Gio::AppLaunchContext>& context, const Glib::RefPtr<Gio::AppInfo>& app) {
  const std::string name = shown_name();
  if (!app) {
    report("Unable to open " + quoted(name), "No application was given to open it.");
    return false;
  }
  // An application that only takes local paths gets one; anything else gets the URI.
  const std::string path = location_->get_path();
  if (path.empty() && !g_app_info_supports_uris(app->gobj())) {
    report("Unable to open " + quoted(name), quoted(app->get_name()) + " cannot open files on this location.");
    return false;
  }
  // A one-element list on the stack. Its data is borrowed from location_ or uri_, so there is
  // nothing to free after the call.
  GList one{};
  GError* error = nullptr;
  gboolean ok;
  if (!path.empty() && g_app_info_supports_files(app->gobj())) {
    one.data = location_->gobj();
    ok = g_app_info_launch(app->gobj(), &one, raw(context), &error);
  } else {
    one.data = const_cast<char*>(uri_.c_str());
    ok = g_app_info_launch_uris(app->gobj(), &one, raw(context), &error);
  }
  if (!ok) {
    report("Unable to open " + quoted(name), error ? error->message : "The application did not start.");
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

bool File::open_single(const Glib::RefPtr<Gio::AppLaunchContext>& context, const Glib::RefPtr<Gio::AppInfo>& app) {
  if (app) return launch(context, app);
  // The content type comes from this query. If it fails, ftype_ stays empty, no handler is found
  // and the user gets the message below.
  if (!has_info()) ensure_query_info();
  auto handler = get_default_handler();
  if (!handler) {
    const std::string name = shown_name();
    report("Unable to open " + quoted(name), "There is no application installed for this file type.");
    return false;
  }
  return launch(context, handler);
}

bool File::execute(const Glib::RefPtr<Gio::AppLaunchContext>& context) {
  if (!has_info()) ensure_query_info();
  const std::string name = shown_name();
  const std::string path = location_->get_path();
  // has_info() is tested again because the query above may have failed. A location without a local
  // path is refused as well, since both branches below start from a path.
  if (path.empty() || !has_info() || !is_executable()) {
    report("Unable to run " + quoted(name), "The file is not an executable program.");
    return false;
  }
  GError* error = nullptr;
  GAppInfo* app = nullptr;
  // A desktop entry has passed the executable check too; what starts is the program it describes,
  // not the entry file itself.
  if (is_desktop_file()) {
    app = G_APP_INFO(g_desktop_app_info_new_from_filename(path.c_str()));
    if (!app) {
      report("Unable to run " + quoted(name), "The file is not a valid desktop entry.");
      return false;
    }
  } else {
    // Quoted, so that no character of the name can change what runs.
    char* command = g_shell_quote(path.c_str());
    app = g_app_info_create_from_commandline(command, name.c_str(), G_APP_INFO_CREATE_NONE, &error);
    g_free(command);
  }
  // A null app skips the launch and leaves the error from creating it in place, so the report
  // below covers both steps.
  const bool ok = app && g_app_info_launch(app, nullptr, raw(context), &error);
  if (!ok) report("Unable to run " + quoted(name), error ? error->message : "The program did not start.");
  if (error) g_error_free(error);
  if (app) g_object_unref(app);
  return ok;
}

int64_t File::get_uid() const { return info_uint32(info_, G_FILE_ATTRIBUTE_UNIX_UID); }
int64_t File::get_gid() const { return info_uint32(info_, G_FILE_ATTRIBUTE_UNIX_GID); }

std::string File::get_owner() const {
  const int64_t uid = get_uid();
  if (uid < 0) return {};
  // An id with no account name is shown as its number: uid 1234 becomes "1234". An unknown owner
  // gives an empty string instead.
  return Eel::get_user_name_from_id(static_cast<uid_t>(uid)).value_or(std::to_string(uid));
}

std::string File::get_group() const {
  const int64_t gid = get_gid();
  if (gid < 0) return {};
  return Eel::get_group_name_from_id(static_cast<gid_t>(gid)).value_or(std::to_string(gid));
}

// An unknown owner blocks the change even for root, as on a location that reports no unix::uid.
bool File::can_set_owner() const { return get_uid() >= 0 && geteuid() == 0; }

bool File::can_set_group() const {
  const int64_t uid = get_uid();
  // The sign test comes before the cast, which would turn -1 into a large valid-looking id. With
  // owner 1000, processes running as 1000 or 0 pass and 1001 does not.
  return uid >= 0 && (geteuid() == 0 || static_cast<uid_t>(uid) == geteuid());
}

// Changing the mode follows the same rule as changing the group: the owner or root.
bool File::can_set_permissions() const { return can_set_group(); }

std::vector<std::string> File::get_settable_group_names() const {
  if (!can_set_group()) return {};
  // Root may assign any group, while an owner is offered only the groups that user belongs to.
  if (geteuid() == 0) return Eel::get_all_group_names();
  return Eel::get_group_names_for_user(geteuid());
}

}  // namespace GOF

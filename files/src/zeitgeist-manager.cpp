/*
 * Reports what was done with a file to the desktop's activity log. report_event() starts a chain
 * of asynchronous steps, each begun in the callback of the one before: file information, session
 * bus, then the InsertEvents call. The caller is not told the outcome; a failure ends the chain
 * and shows up only in the program's log.
 */
#include "files/src/zeitgeist-manager.h"

#include <giomm/dbusconnection.h>
#include <giomm/file.h>

#include <ctime>
#include <vector>

#include "common/log.h"
#include "platform/files-core/core/file-utils.h"

namespace Vindle {

namespace {

constexpr const char* USER_ACTIVITY =
    "http://www.zeitgeist-project.com/ontologies/2010/01/27/zg#UserActivity";
constexpr const char* NFO_FOLDER = "http://www.semanticdesktop.org/ontologies/2007/03/22/nfo#Folder";
constexpr const char* NFO_FILE_DATA_OBJECT =
    "http://www.semanticdesktop.org/ontologies/2007/03/22/nfo#FileDataObject";
constexpr const char* ACTOR = "application://org.halcyra.files.desktop";

// The log's event: (event fields, subjects, payload), as its InsertEvents takes them.
Glib::VariantContainerBase make_events(const std::string& uri, const std::string& interpretation,
                                       const Glib::RefPtr<Gio::FileInfo>& info) {
  // Milliseconds, counted in whole seconds: a clock at 5 s gives "5000".
  const std::string timestamp = std::to_string(static_cast<long long>(std::time(nullptr)) * 1000);
  const auto slash = uri.find_last_of('/');
  const std::string origin = slash == std::string::npos ? uri : uri.substr(0, slash);
  std::vector<Glib::ustring> event = {"", timestamp, interpretation, USER_ACTIVITY, ACTOR, ""};
  std::vector<Glib::ustring> subject = {
      uri, NFO_FOLDER, NFO_FILE_DATA_OBJECT, origin, info->get_content_type(), info->get_display_name(), "",
      uri, ""};
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(asaasay)"));
  GVariant* parts[] = {
      Glib::Variant<std::vector<Glib::ustring>>::create(event).gobj_copy(),
      Glib::Variant<std::vector<std::vector<Glib::ustring>>>::create({subject}).gobj_copy(),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
  };
  g_variant_builder_add_value(&events, g_variant_new_tuple(parts, 3));
  for (GVariant* part : parts)
    if (g_variant_is_floating(part)) g_variant_ref_sink(part);
  GVariant* args = g_variant_new("(a(asaasay))", &events);
  // The tuple took its own references to these two, so those from gobj_copy() are given back; the
  // byte array was floating and passed to the tuple entirely.
  for (GVariant* part : {parts[0], parts[1]}) g_variant_unref(part);
  return Glib::VariantContainerBase(args, false);
}

void tell_failure(const Glib::Error& error) {
  if (Zilm::FileUtils::first_activity_log_failure())
    HLOG_WARNING("%s", error.what().c_str());
  else
    HLOG_DEBUG("%s", error.what().c_str());
}

void insert(const Glib::VariantContainerBase& events) {
  Gio::DBus::Connection::get(Gio::DBus::BUS_TYPE_SESSION, [events](Glib::RefPtr<Gio::AsyncResult>& result) {
    try {
      auto bus = Gio::DBus::Connection::get_finish(result);
      bus->call(
          "/org/gnome/zeitgeist/log/activity", "org.gnome.zeitgeist.Log", "InsertEvents", events,
          [bus](Glib::RefPtr<Gio::AsyncResult>& reply) {
            // This runs after the outer try has been left, so the reply's error needs a handler of
            // its own.
            try {
              bus->call_finish(reply);
            } catch (const Glib::Error& error) {
              tell_failure(error);
            }
          },
          "org.gnome.zeitgeist.Engine");
    } catch (const Glib::Error& error) {
      tell_failure(error);
    }
  });
}

}  // namespace

void ZeitgeistManager::report_event(const std::string& uri, const std::string& interpretation) {
  auto file = Gio::File::create_for_commandline_arg(uri);
  // The handler's copy of `file` keeps it alive until the answer and is needed to finish the
  // query. make_events() reads just the two attributes asked for here, so a further field must be
  // added to the list as well.
  file->query_info_async(
      [file, uri, interpretation](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
          insert(make_events(uri, interpretation, file->query_info_finish(result)));
        } catch (const Glib::Error& error) {
          HLOG_DEBUG("Fetching file info folder loggin to zeitgeist failed: %s", error.what().c_str());
        }
      },
      "standard::display-name,standard::content-type");
}

}  // namespace Vindle

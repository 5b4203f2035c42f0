/*
 * Hands a URI to the desktop's default application for it, after a question unless its scheme is
 * http, https or mailto. The task yields true only when the launch succeeded; a missing scheme, a
 * refusal and a failed launch all give false.
 */
#include "mail/client/conversation-viewer/link-opener.h"

#include <gio/gio.h>

#include "common/log.h"

namespace LinkOpener {

bool opens_without_asking(const std::string& uri) {
  char* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  const bool safe = g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0 ||
                    g_ascii_strcasecmp(scheme, "mailto") == 0;
  g_free(scheme);
  return safe;
}

Halcyra::Task<bool> open(GtkWidget* parent, std::string uri, Question ask) {
  char* scheme = g_uri_parse_scheme(uri.c_str());
  g_free(scheme);
  if (!scheme) {
    HLOG_DEBUG("Not opening a link without a scheme");
    co_return false;
  }
  // With no ask to call, a file: URI is refused here; an HTTPS: one goes on without a question, as
  // case is ignored.
  if (!opens_without_asking(uri) && (!ask || !co_await ask(uri))) co_return false;
  GdkDisplay* display = parent ? gtk_widget_get_display(parent) : gdk_display_get_default();
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(display);
  if (parent) gdk_app_launch_context_set_screen(launch, gtk_widget_get_screen(parent));
  GError* error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(launch), &error);
  g_object_unref(launch);
  if (!opened) {
    HLOG_MESSAGE("Unable to open link: %s", error->message);
    g_error_free(error);
  }
  co_return opened;
}

}  // namespace LinkOpener

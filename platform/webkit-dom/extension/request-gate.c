/* The web-process side of the mail views: every outside request is cancelled unless it is a data: URI
 * or its address starts with the prefix the view allowed, which is then stripped. */
#include <string.h>
#include <webkit2/webkit-web-extension.h>

static const char* allowed_prefix(WebKitWebPage* page) {
  return g_object_get_data(G_OBJECT(page), "halcyra-allow-prefix");
}

static gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                                gpointer data) {
  (void)redirected;
  (void)data;
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return TRUE;
  if (g_ascii_strncasecmp(uri, "data:", 5) == 0) return FALSE;
  const char* prefix = allowed_prefix(page);
  if (prefix && *prefix && strncmp(uri, prefix, strlen(prefix)) == 0) {
    char* stripped = g_strdup(uri + strlen(prefix));
    webkit_uri_request_set_uri(request, stripped);
    g_free(stripped);
    return FALSE;
  }
  return TRUE;
}

static gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  (void)data;
  if (g_strcmp0(webkit_user_message_get_name(message), "allow-prefix") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) return FALSE;
  g_object_set_data_full(G_OBJECT(page), "halcyra-allow-prefix", g_variant_dup_string(params, NULL), g_free);
  /* The program shows no mail until the gate has answered. */
  webkit_user_message_send_reply(message, webkit_user_message_new("allow-prefix", NULL));
  return TRUE;
}

static void on_page_created(WebKitWebExtension* extension, WebKitWebPage* page, gpointer data) {
  (void)extension;
  (void)data;
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), NULL);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
}

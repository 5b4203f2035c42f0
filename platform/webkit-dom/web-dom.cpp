/*
 * Prepares web views for mail and carries calls, values and events between the program and the
 * scripts in the isolated world. install() puts the packaged script into a view, Document::call()
 * runs function bodies in the same world, and page events return through the script message
 * handler to the Document's signal. Operations that await an answer count themselves in calls_out,
 * and calls_answered_async() ends when that count is zero. The count and its list of waiters have
 * no lock, so all of it belongs to the main loop.
 */
#include "platform/webkit-dom/web-dom.h"

#include <gio/gio.h>
#include <giomm/error.h>
#include <unistd.h>

#include <climits>
#include <coroutine>
#include <utility>
#include <vector>

#include "common/awaiters.h"
#include "common/log.h"

extern "C" GResource* halcyra_webkit_dom_get_resource(void);

namespace WebKitDom {
namespace {

// The signal detail in Document's constructor spells this name out again; the two must stay equal,
// or no page event arrives.
constexpr const char* HANDLER = "halcyraDom";

std::string script_source() {
  GBytes* bytes = g_resource_lookup_data(halcyra_webkit_dom_get_resource(), "/org/halcyra/webkit-dom/dom.js",
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Copied with its explicit size, so nothing rests on a terminator in the resource, and the copy
  // outlives `bytes`.
  std::string source(data, size);
  g_bytes_unref(bytes);
  return source;
}

// The messages and calls out to a web process (main loop only), and the exits waiting for their answers.
unsigned calls_out = 0;
std::vector<std::coroutine_handle<>> answer_waiters;

// Counts a call out from its start until its coroutine ends, past the release of what it held.
class CallOut {
 public:
  CallOut() { ++calls_out; }
  ~CallOut() {
    // With two calls out, the first to end brings the count to 1 and wakes nobody; the second
    // brings it to 0 and wakes every waiter. The list is emptied before the loop, so a waiter
    // added meanwhile goes into a fresh one.
    if (--calls_out == 0)
      for (std::coroutine_handle<> waiter : std::exchange(answer_waiters, {})) Halcyra::resume_later(waiter);
  }
  // A copy would count down once more than was counted up.
  CallOut(const CallOut&) = delete;
  CallOut& operator=(const CallOut&) = delete;
};

struct AnswersAwaiter {
  // Waiters are woken only when the count falls to zero, so suspending with no call out could wait
  // forever.
  bool await_ready() const noexcept { return calls_out == 0; }
  void await_suspend(std::coroutine_handle<> waiter) { answer_waiters.push_back(waiter); }
  void await_resume() const noexcept {}
};

bool running_from_build_tree() {
  char exe[PATH_MAX];
  // readlink() writes no terminator; the length it returns bounds the path below.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  const std::string path(exe, size_t(n));
  // The closing slash keeps a sibling folder from matching: with a build folder of /src/build,
  // /src/build-old/app is not in the tree.
  const std::string build = HALCYRA_BUILD_DIR "/";
  return path.compare(0, build.size(), build) == 0;
}

}  // namespace

void apply_mail_settings(WebKitSettings* settings) {
  // Script has to stay enabled because install() and Document::call() depend on it; the markup
  // switch is the one that stops scripts in the mail itself.
  g_object_set(settings, "enable-javascript", TRUE, "enable-javascript-markup", FALSE, "enable-dns-prefetching",
               FALSE, "enable-media", FALSE, "enable-mediasource", FALSE,
               "enable-media-stream", FALSE, "enable-webaudio", FALSE, "enable-webrtc", FALSE, "enable-webgl",
               FALSE, "enable-html5-local-storage", FALSE, "enable-html5-database", FALSE, "enable-page-cache",
               FALSE, "javascript-can-open-windows-automatically", FALSE, "enable-back-forward-navigation-gestures",
               FALSE, nullptr);
  // Connections and fetches that the engine starts for link elements by itself, ahead of any request
  // our gate or a document's policy would see.
  static WebKitFeatureList* features = webkit_settings_get_all_features();
  // Features are found by identifier, so a name this engine does not list is passed over without
  // an error.
  for (gsize i = 0, n = webkit_feature_list_get_length(features); i < n; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "LinkPreconnect" || id == "LinkPreconnectEarlyHints" || id == "LinkDNSPrefetch" ||
        id == "LinkPrefetch" || id == "LinkPreload")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
}

std::string extension_directory() {
  return running_from_build_tree() ? HALCYRA_WEBKIT_EXTENSION_BUILD_DIR : HALCYRA_WEBKIT_EXTENSION_INSTALL_DIR;
}

void setup_context(WebKitWebContext* context) {
  webkit_web_context_set_web_extensions_directory(context, extension_directory().c_str());
}

void install(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Read from the resource once, at the first view, and shared by all later ones.
  static const std::string source = script_source();
  WebKitUserScript* script =
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD_NAME, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, HANDLER, WORLD_NAME);
}

void set_allow_prefix(WebKitWebView* view, const std::string& prefix) {
  WebKitUserMessage* message = webkit_user_message_new("allow-prefix", g_variant_new_string(prefix.c_str()));
  // No callback is given, so nobody learns whether the prefix was taken, and
  // calls_answered_async() does not wait for this message.
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
}

Halcyra::Task<bool> set_allow_prefix_async(WebKitWebView* view, std::string prefix) {
  // Declared before `held` and so destroyed after it: the count falls only when the view's
  // reference has been given back.
  const CallOut out;
  // Held while the message is out.
  std::unique_ptr<GObject, void (*)(gpointer)> held(G_OBJECT(g_object_ref(view)), g_object_unref);
  // The captures by reference stay valid across the wait because `view` and `prefix` live in the
  // coroutine's frame; that is why `prefix` is taken by value.
  Halcyra::GioAwaiter::CStart send = [&](GAsyncReadyCallback cb, gpointer data) {
    WebKitUserMessage* message = webkit_user_message_new("allow-prefix", g_variant_new_string(prefix.c_str()));
    webkit_web_view_send_message_to_page(view, message, nullptr, cb, data);
  };
  auto result = co_await Halcyra::gio_c(std::move(send));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(view, result->gobj(), &error);
  if (!reply) {
    HLOG_DEBUG("The web extension did not take the allow prefix: %s", error ? error->message : "no reply");
    if (error) g_error_free(error);
    co_return false;
  }
  // The extension's handler answers with a message of the same name; a reply with another name
  // does not count as taken.
  const bool taken = g_strcmp0(webkit_user_message_get_name(reply), "allow-prefix") == 0;
  // A reply that is still floating belongs to nobody yet. Sinking it makes the reference ours, so
  // the unref below gives back exactly one either way.
  if (g_object_is_floating(reply)) g_object_ref_sink(reply);
  g_object_unref(reply);
  co_return taken;
}

Halcyra::Task<void> calls_answered_async() { co_await AnswersAwaiter{}; }

// With "word:" the picture rule reads "img-src cid: data: word:"; with an empty prefix it ends
// after "data:". base-uri and form-action are named because default-src does not cover them.
std::string content_security_policy(const std::string& image_prefix) {
  return "default-src 'none'; img-src cid: data:" + (image_prefix.empty() ? std::string() : " " + image_prefix) +
         "; style-src 'unsafe-inline'; font-src data:; base-uri 'none'; form-action 'none'";
}

// Takes over the caller's reference, and copies of the Value share it. A shared_ptr runs its
// deleter for a null pointer too, hence the check.
Value::Value(JSCValue* adopted) : value_(adopted, [](JSCValue* v) { if (v) g_object_unref(v); }) {}

bool Value::is_null() const { return !value_ || jsc_value_is_null(value_.get()) || jsc_value_is_undefined(value_.get()); }
bool Value::to_bool() const { return value_ && jsc_value_to_boolean(value_.get()); }
int Value::to_int() const { return value_ ? jsc_value_to_int32(value_.get()) : 0; }
std::string Value::to_string() const {
  // Otherwise script null and undefined would come out as the words "null" and "undefined".
  if (is_null()) return {};
  char* s = jsc_value_to_string(value_.get());
  std::string out = s ? s : "";
  g_free(s);
  return out;
}
Value Value::get(const char* property) const {
  // A non-object yields an empty Value, so lookups can be chained without a check between them. A
  // script string is no object either, so length() gives 0 for it.
  if (is_null() || !jsc_value_is_object(value_.get())) return {};
  return Value(jsc_value_object_get_property(value_.get(), property));
}
Value Value::at(unsigned index) const {
  if (is_null() || !jsc_value_is_object(value_.get())) return {};
  return Value(jsc_value_object_get_property_at_index(value_.get(), index));
}
unsigned Value::length() const {
  const Value n = get("length");
  return n.is_null() ? 0 : unsigned(n.to_int());
}

Document::Document(WebKitWebView* view) : view_(view) {
  // GLib sets view_ to null when the view goes. It keeps the address of this member, so a Document
  // must stay where it was built.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  handler_ = g_signal_connect(webkit_web_view_get_user_content_manager(view_),
                              "script-message-received::halcyraDom", G_CALLBACK(on_script_message), this);
}

Document::~Document() {
  if (!view_) return;
  g_signal_handler_disconnect(webkit_web_view_get_user_content_manager(view_), handler_);
  // Otherwise GLib would write null into freed memory when the view goes later.
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void Document::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  try {
    // The result only lends its value, while Value adopts a reference, so one is added first.
    Value message(JSC_VALUE(g_object_ref(webkit_javascript_result_get_js_value(result))));
    // A field the message lacks reads as an empty string or as 0, and node 0 is the document.
    static_cast<Document*>(self)->event_.emit(message.get("channel").to_string(),
                                              Node{message.get("element").to_int()},
                                              message.get("type").to_string());
  } catch (const std::exception& e) {
    HLOG_WARNING("page event handler failed: %s", e.what());
  }
}

Halcyra::Task<Value> Document::call(std::string_view body, GVariant* arguments,
                                    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Sinks a floating variant or adds a reference to an ordinary one; `held` then has one reference
  // to release in both cases, also when the check below throws.
  if (arguments) g_variant_ref_sink(arguments);
  std::unique_ptr<GVariant, void (*)(GVariant*)> held(arguments, [](GVariant* v) { if (v) g_variant_unref(v); });
  if (!view_) throw Gio::Error(Gio::Error::CLOSED, "the web view is gone");
  // Counted only once the view is known to exist, and declared before `view` so that the view is
  // released first.
  const CallOut out;
  // Keep the view alive while the call is out.
  std::unique_ptr<GObject, void (*)(gpointer)> view(G_OBJECT(g_object_ref(view_)), g_object_unref);
  Halcyra::GioAwaiter::CStart start = [&](GAsyncReadyCallback cb, gpointer data) {
    // The length is passed because a string_view need not end in a terminator.
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view.get()), body.data(), gssize(body.size()),
                                                   held.get(), WORLD_NAME, nullptr,
                                                   cancellable ? cancellable->gobj() : nullptr, cb, data);
  };
  auto res = co_await Halcyra::gio_c(std::move(start));
  GError* error = nullptr;
  // From the wait onward only locals are used, no members, so this function does not need the
  // Document when the answer comes.
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view.get()), res->gobj(), &error);
  // Glib::Error takes over the GError, so it is not freed here.
  if (error) throw Glib::Error(error);
  co_return Value(value);
}

}  // namespace WebKitDom

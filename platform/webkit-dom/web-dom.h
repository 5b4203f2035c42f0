#pragma once
// Our layer over the web engine's script interface for the mail views: a view's document is reached
// through scripts in an isolated world, called asynchronously; page events come back through a script
// message handler; outside requests pass the gate of our web-process extension.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/task.h"

namespace WebKitDom {

inline constexpr const char* WORLD_NAME = "halcyra-dom";

// Script on, page markup's scripts off; no prefetching, auditing, media, WebGL or storage.
void apply_mail_settings(WebKitSettings* settings);
// Points the context at the folder of our web-process extension (the build tree's when the program runs
// from it). Must be called before the context starts its first web process.
void setup_context(WebKitWebContext* context);
std::string extension_directory();
// Injects our scripts into `view`'s isolated world and listens for its page events.
void install(WebKitWebView* view);
// Requests whose address starts with `prefix` are let through, the prefix stripped; empty (the
// default) allows none.
void set_allow_prefix(WebKitWebView* view, const std::string& prefix);
// The same, answering whether our web-process extension took it for the view's page: false when
// nothing answered (the extension is missing or did not load), and then nothing gates the view's
// requests but its document's own policy.
Halcyra::Task<bool> set_allow_prefix_async(WebKitWebView* view, std::string prefix);
// For the program's exit, on the main loop: ends once every message and script call of this layer out to
// a web process has its answer. Each holds its view until then, which a process that ended first would
// leave never released.
Halcyra::Task<void> calls_answered_async();
// The Content-Security-Policy of a document showing mail: pictures from cid: and data: only, or also
// those whose addresses start with `image_prefix` (an allow prefix, "word:") once remote pictures are
// allowed; inline styles; fonts from data:; no scripts, frames, objects, media, forms or base address.
// It holds where the gate is missing.
std::string content_security_policy(const std::string& image_prefix = {});

// A value a script handed back; holds its own reference.
class Value {
 public:
  Value() = default;
  explicit Value(JSCValue* adopted);
  bool is_null() const;
  bool to_bool() const;
  int to_int() const;
  std::string to_string() const;
  Value get(const char* property) const;
  Value at(unsigned index) const;
  unsigned length() const;

 private:
  std::shared_ptr<JSCValue> value_;
};

// A node of the document, as the scripts hand it out; 0 is the document itself.
struct Node {
  int id = 0;
  friend bool operator==(const Node&, const Node&) = default;
};

class Document {
 public:
  explicit Document(WebKitWebView* view);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  WebKitWebView* get_view() const { return view_; }

  // Runs `body` (a function body over the variables of `arguments`, a{sv}, floating or not) in the
  // isolated world. A script exception is a Glib::Error with its message. `body` is read once the task
  // runs: a literal, or a string that outlives the task.
  Halcyra::Task<Value> call(std::string_view body, GVariant* arguments = nullptr,
                            Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // A bound event fired: the channel given when binding, the element's node and the event's type.
  sigc::signal<void(const std::string&, Node, const std::string&)>& signal_event() { return event_; }

 private:
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  WebKitWebView* view_;  // weak: the view is the toolkit's
  gulong handler_ = 0;
  sigc::signal<void(const std::string&, Node, const std::string&)> event_;
};

}  // namespace WebKitDom

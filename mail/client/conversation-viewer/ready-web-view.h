#pragma once
// A message body's web view made before the card that shows it: its page (the blank document of a
// message without remote pictures) loaded and the web-process gate told its allow prefix. Opening a
// conversation then waits for neither the view's creation, nor the page's load, nor the gate's answer.
// One is kept; the card that takes it gets its reference, and the next is made when prepare() is called
// again.
#include <sigc++/connection.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "common/task.h"
#include "mail/client/components/stylish-web-view.h"

class ReadyWebView {
 public:
  struct Taken {
    StylishWebView* view;  // a full reference, for the taker
    std::string allow_prefix;
  };

  ReadyWebView() = default;
  ~ReadyWebView();
  ReadyWebView(const ReadyWebView&) = delete;
  ReadyWebView& operator=(const ReadyWebView&) = delete;

  // Starts making a view in `related`'s web process unless one is ready or under way: the view on one
  // idle, its page's load on the next, each below the redraws. Nothing once a gate did not answer: the
  // cards then make their own views and say so.
  void prepare(GSettings* desktop_interface, WebKitWebView* related);
  // The ready view, or none while it is not.
  std::optional<Taken> take();
  bool is_ready() const { return ready_; }
  // The view that take() would give, still held here; none while it is not ready.
  StylishWebView* peek() const { return ready_ ? view_ : nullptr; }

  // The body view's set-up that is the same for every card; `related` may be null.
  static StylishWebView* make_view(GSettings* desktop_interface, WebKitWebView* related);
  // The blank page a body is written into, held to `policy`.
  static std::string blank_page(const std::string& policy);

 private:
  struct Alive {
    ReadyWebView* owner;
  };
  void drop();
  static Halcyra::Task<void> gate_async(std::shared_ptr<Alive> alive, unsigned generation);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>(Alive{this});
  StylishWebView* view_ = nullptr;
  std::string allow_prefix_;
  unsigned generation_ = 0;
  bool loaded_ = false;
  bool ready_ = false;
  bool gate_missing_ = false;
  sigc::connection idle_;
};

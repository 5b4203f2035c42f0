/*
 * Turns the signal-driven operations of a WebKit view's find controller into coroutine results.
 * count_matches() and search() each await one FindAwaiter, which on suspension connects its
 * handlers and then starts the operation. Either a controller signal or the loss of the view ends
 * the wait, and both paths check the same finished flag, so the waiter is resumed once.
 */
#include "mail/client/conversation-viewer/web-find.h"

#include <coroutine>

#include "common/awaiters.h"

namespace WebFind {
namespace {

// One operation of a view's find controller: resumes with the count it reported (a found text counts
// as 1, a failure as 0), or none when the view was finalized before it answered.
class FindAwaiter {
 public:
  enum class Operation { COUNT, SEARCH };
  FindAwaiter(WebKitWebView* view, Operation operation, std::string text, guint32 options, guint max)
      : view_(view), operation_(operation), text_(std::move(text)), options_(options), max_(max) {}
  // The signal handlers and the weak reference hold this object's address during the wait, so it
  // has to stay where it was built.
  FindAwaiter(const FindAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    waiter_ = waiter;
    g_object_weak_ref(G_OBJECT(view_), &FindAwaiter::on_view_gone, this);
    controller_ = webkit_web_view_get_find_controller(view_);
    const auto done = G_CALLBACK(+[](WebKitFindController*, guint count, gpointer self) {
      static_cast<FindAwaiter*>(self)->finish(count);
    });
    // Handlers are connected before the operation starts, so its answer cannot arrive unheard.
    if (operation_ == Operation::COUNT) {
      handlers_[0] = g_signal_connect(controller_, "counted-matches", done, this);
      webkit_find_controller_count_matches(controller_, text_.c_str(), options_, max_);
    } else {
      handlers_[0] = g_signal_connect(controller_, "found-text", done, this);
      handlers_[1] = g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                                        static_cast<FindAwaiter*>(self)->finish(0);
                                      }),
                                      this);
      webkit_find_controller_search(controller_, text_.c_str(), options_, max_);
    }
  }
  std::optional<unsigned> await_resume() const noexcept { return result_; }

 private:
  // Disconnecting and dropping the weak reference come before the resumption, because the awaiter
  // ends with the resumed co_await expression and a later callback would reach a dead object.
  void finish(unsigned count) {
    if (finished_) return;
    finished_ = true;
    result_ = count;
    for (gulong& handler : handlers_)
      if (handler) g_signal_handler_disconnect(controller_, std::exchange(handler, 0));
    g_object_weak_unref(G_OBJECT(view_), &FindAwaiter::on_view_gone, this);
    Halcyra::resume_later(waiter_);
  }
  // result_ stays unset here, which tells a lost view from the 0 of a failed search. The weak
  // reference needs no release, as GLib has already used it up by making this call.
  static void on_view_gone(gpointer data, GObject*) {
    auto* self = static_cast<FindAwaiter*>(data);
    if (self->finished_) return;
    self->finished_ = true;  // the controller went with the view, and its handlers with it
    Halcyra::resume_later(self->waiter_);
  }

  WebKitWebView* view_;
  Operation operation_;
  std::string text_;
  guint32 options_;
  guint max_;
  WebKitFindController* controller_ = nullptr;
  // A search fills both slots, a count only the first; 0 marks a slot with nothing to disconnect.
  gulong handlers_[2] = {0, 0};
  bool finished_ = false;
  std::optional<unsigned> result_;
  std::coroutine_handle<> waiter_;
};

guint32 case_option(bool case_sensitive) {
  return case_sensitive ? WEBKIT_FIND_OPTIONS_NONE : WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
}

}  // namespace

Halcyra::Task<std::optional<unsigned>> count_matches(WebKitWebView* view, std::string text, bool case_sensitive) {
  co_return co_await FindAwaiter(view, FindAwaiter::Operation::COUNT, std::move(text), case_option(case_sensitive),
                                 G_MAXUINT);
}

Halcyra::Task<bool> search(WebKitWebView* view, std::string text, bool case_sensitive, bool forward, bool highlight) {
  guint32 options = case_option(case_sensitive);
  if (!forward) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  // A search for one match selects it; more than one marks the others too.
  const auto found = co_await FindAwaiter(view, FindAwaiter::Operation::SEARCH, std::move(text), options,
                                          highlight ? G_MAXUINT : 1);
  // An unset result becomes 0, so a lost view and a failed search both give false.
  co_return found.value_or(0) > 0;
}

void unmark(WebKitWebView* view) { webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view)); }

}  // namespace WebFind

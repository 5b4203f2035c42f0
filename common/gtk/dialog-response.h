#pragma once
// Awaiting a dialog's answer inside a coroutine, without a nested main loop.
#include <giomm/cancellable.h>
#include <gtkmm/dialog.h>

#include <atomic>
#include <coroutine>

#include "common/awaiters.h"

namespace Halcyra::Gtk {

// co_await dialog_response(dialog, cancellable): shows the dialog and resumes (from an idle, by the
// completion rule) with the response id. A dialog closed by the user, hidden without an answer, or
// destroyed (with its parent, say) answers GTK_RESPONSE_DELETE_EVENT. A cancellation hides the dialog
// and ends the wait with the cancelled error.
//
// The answer is read when the waiter resumes, not when the first signal comes: a "response" handler
// connected earlier that hides, destroys or deletes the dialog does not turn the user's choice into
// DELETE_EVENT.
class DialogResponseAwaiter {
 public:
  DialogResponseAwaiter(::Gtk::Dialog& dialog, Glib::RefPtr<Gio::Cancellable> cancellable)
      : dialog_(GTK_WIDGET(dialog.gobj())), cancellable_(std::move(cancellable)) {}
  DialogResponseAwaiter(const DialogResponseAwaiter&) = delete;
  DialogResponseAwaiter& operator=(const DialogResponseAwaiter&) = delete;
  ~DialogResponseAwaiter() { release(); }

  bool await_ready() const noexcept { return cancellable_ && cancellable_->is_cancelled(); }

  void await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    context_ = capture_context();
    response_id_ =
        g_signal_connect(dialog_, "response", G_CALLBACK(&DialogResponseAwaiter::on_response), this);
    hide_id_ = g_signal_connect_swapped(dialog_, "hide", G_CALLBACK(&DialogResponseAwaiter::on_ended), this);
    destroy_id_ = g_signal_connect(dialog_, "destroy", G_CALLBACK(&DialogResponseAwaiter::on_destroy), this);
    if (cancellable_)
      cancel_id_ = g_cancellable_connect(cancellable_->gobj(),
                                         G_CALLBACK(&DialogResponseAwaiter::on_cancelled), this, nullptr);
    // A cancellation that came first has already scheduled the resume; the dialog stays hidden.
    if (!cancelled_.load()) gtk_widget_show(dialog_);
  }

  int await_resume() {
    release();
    if (response_ != GTK_RESPONSE_NONE) return response_;
    if (cancelled_.load() || await_ready()) {
      if (dialog_) gtk_widget_hide(dialog_);
      throw_cancelled();
    }
    return GTK_RESPONSE_DELETE_EVENT;
  }

 private:
  static void on_response(GtkDialog*, int id, gpointer self) {
    auto* a = static_cast<DialogResponseAwaiter*>(self);
    if (a->response_ == GTK_RESPONSE_NONE) a->response_ = id;
    a->schedule();
  }
  static void on_ended(gpointer self) { static_cast<DialogResponseAwaiter*>(self)->schedule(); }
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* a = static_cast<DialogResponseAwaiter*>(self);
    a->disconnect_dialog();
    a->dialog_ = nullptr;
    a->schedule();
  }
  // May run on any thread, inside g_cancellable_cancel().
  static void on_cancelled(GCancellable*, gpointer self) {
    auto* a = static_cast<DialogResponseAwaiter*>(self);
    a->cancelled_.store(true);
    a->schedule();
  }

  void schedule() {
    if (!scheduled_.exchange(true)) resume_later(handle_, G_PRIORITY_DEFAULT, context_);
  }
  void disconnect_dialog() {
    for (gulong* id : {&response_id_, &hide_id_, &destroy_id_})
      if (*id) g_signal_handler_disconnect(dialog_, std::exchange(*id, 0));
  }
  void release() {
    if (dialog_) disconnect_dialog();
    // Waits for a cancellation handler running on another thread, so none outlives this awaiter.
    if (cancel_id_) g_cancellable_disconnect(cancellable_->gobj(), std::exchange(cancel_id_, 0));
    if (context_) g_main_context_unref(std::exchange(context_, nullptr));
  }

  GtkWidget* dialog_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::coroutine_handle<> handle_;
  GMainContext* context_ = nullptr;
  gulong response_id_ = 0, hide_id_ = 0, destroy_id_ = 0, cancel_id_ = 0;
  int response_ = GTK_RESPONSE_NONE;
  std::atomic<bool> scheduled_{false};
  std::atomic<bool> cancelled_{false};
};

inline DialogResponseAwaiter dialog_response(::Gtk::Dialog& dialog,
                                             Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
  return DialogResponseAwaiter(dialog, std::move(cancellable));
}

}  // namespace Halcyra::Gtk

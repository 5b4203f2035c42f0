#pragma once
// Awaiting a dialog's answer inside a coroutine, without a nested main loop.
#include <gtkmm/dialog.h>

#include <coroutine>

#include "common/awaiters.h"
#include "common/connections.h"

namespace Halcyra::Gtk {

// co_await dialog_response(dialog): shows the dialog and resumes (from an idle, by the completion
// rule) with the response id; a dialog destroyed or deleted answers GTK_RESPONSE_DELETE_EVENT.
class DialogResponseAwaiter {
 public:
  explicit DialogResponseAwaiter(::Gtk::Dialog& dialog) : dialog_(dialog) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    response_conn_ = dialog_.signal_response().connect([this](int id) { finish(id); });
    hide_conn_ = dialog_.signal_hide().connect([this] { finish(GTK_RESPONSE_DELETE_EVENT); });
    dialog_.show();
  }
  int await_resume() noexcept { return response_; }

 private:
  void finish(int id) {
    if (done_) return;
    done_ = true;
    response_ = id;
    response_conn_.disconnect();
    hide_conn_.disconnect();
    resume_later(handle_, G_PRIORITY_DEFAULT);
  }

  ::Gtk::Dialog& dialog_;
  std::coroutine_handle<> handle_;
  ScopedConnection response_conn_;
  ScopedConnection hide_conn_;
  int response_ = GTK_RESPONSE_NONE;
  bool done_ = false;
};

inline DialogResponseAwaiter dialog_response(::Gtk::Dialog& dialog) { return DialogResponseAwaiter(dialog); }

}  // namespace Halcyra::Gtk

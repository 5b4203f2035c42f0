#pragma once
// The agent as a client of the session manager: registration, and the client object's signals.
#include <gio/gio.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>

#include "common/task.h"

namespace Ag {

class SessionClient {
 public:
  explicit SessionClient(GDBusProxy* proxy);  // takes the reference
  ~SessionClient();
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  // EndSessionResponse, blocking with the proxy's default time-out; throws the bus error.
  void end_session_response(bool is_ok, const std::string& reason);

  sigc::signal<void()>& signal_stop() { return stop_; }
  sigc::signal<void(guint)>& signal_query_end_session() { return query_end_session_; }
  sigc::signal<void(guint)>& signal_end_session() { return end_session_; }
  sigc::signal<void()>& signal_cancel_end_session() { return cancel_end_session_; }

 private:
  static void on_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters, gpointer self);

  GDBusProxy* proxy_;
  sigc::signal<void()> stop_;
  sigc::signal<void(guint)> query_end_session_;
  sigc::signal<void(guint)> end_session_;
  sigc::signal<void()> cancel_end_session_;
};

namespace Utils {
// Registers `app_id` with the session manager, consuming DESKTOP_AUTOSTART_ID; null on failure.
Halcyra::Task<std::shared_ptr<SessionClient>> register_with_session(std::string app_id);
}  // namespace Utils

}  // namespace Ag

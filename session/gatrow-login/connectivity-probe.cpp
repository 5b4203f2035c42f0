/*
 * Decides whether a captive portal stands in the way. The network monitor is asked first; only
 * with full connectivity does a coroutine fetch the check address, with a Deadline joining
 * time-out and caller's cancellation into the one cancellable the request sees. The status then
 * gives the answer. Time-outs and network errors count as no portal, while cancellation by the
 * caller is thrown.
 */
#include "connectivity-probe.h"

#include <libsoup/soup.h>

#include <memory>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/time-scale.h"

namespace ConnectivityProbe {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// Cancels the request when the time-out passes or the caller cancels; removed with the request.
class Deadline {
 public:
  // Both callbacks keep this pointer, so the object must not move, which is why copying is
  // deleted.
  Deadline(unsigned ms, const Glib::RefPtr<Gio::Cancellable>& outer)
      : request_(g_cancellable_new()), outer_(outer) {
    timer_ = g_timeout_add(Halcyra::scaled_ms(ms), &Deadline::on_timer, this);
    // If the caller has already cancelled, GLib runs the callback right here, so request_ must
    // exist by now; the handler id is then 0, which disconnecting ignores.
    if (outer_)
      handler_ = g_cancellable_connect(outer_->gobj(), G_CALLBACK(&Deadline::on_outer), this, nullptr);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    if (timer_) g_source_remove(timer_);
    // Disconnecting waits for a callback running on another thread, so request_ may be released
    // only afterwards.
    if (outer_) g_cancellable_disconnect(outer_->gobj(), handler_);
    g_object_unref(request_);
  }
  GCancellable* request() const { return request_; }
  bool timed_out() const { return timed_out_; }

 private:
  static gboolean on_timer(gpointer self) {
    auto* d = static_cast<Deadline*>(self);
    // The source goes away on return; clearing the id stops the destructor from removing it again.
    d->timer_ = 0;
    d->timed_out_ = true;
    g_cancellable_cancel(d->request_);
    return G_SOURCE_REMOVE;
  }
  static void on_outer(GCancellable*, gpointer self) {
    g_cancellable_cancel(static_cast<Deadline*>(self)->request_);
  }

  GCancellable* request_;
  Glib::RefPtr<Gio::Cancellable> outer_;
  guint timer_ = 0;
  gulong handler_ = 0;
  bool timed_out_ = false;
};

}  // namespace

Halcyra::Task<bool> is_captive_portal(GNetworkMonitor* monitor, std::string check_uri, unsigned timeout_ms,
                                      Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (g_network_monitor_get_connectivity(monitor) != G_NETWORK_CONNECTIVITY_FULL) co_return true;

  HLOG_DEBUG("Getting 204 page");
  Owned<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, check_uri.c_str()));
  if (!message) {
    HLOG_WARNING("Not a valid connectivity check address: %s", check_uri.c_str());
    co_return false;
  }
  // A portal often answers the check with a redirect to its login page, which may be served over a
  // connection this machine cannot trust: the redirect itself is the answer.
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  Owned<SoupSession> session(soup_session_new());
  // Declared last, hence destroyed first: the timer and handler are gone before the session and
  // message.
  Deadline deadline(timeout_ms, cancellable);
  auto result = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    soup_session_send_and_read_async(session.get(), message.get(), G_PRIORITY_DEFAULT, deadline.request(),
                                     callback, data);
  });
  GError* error = nullptr;
  // Only status and headers matter, so the body is dropped at once; on failure there is none.
  if (GBytes* body = soup_session_send_and_read_finish(session.get(), result->gobj(), &error))
    g_bytes_unref(body);
  if (error) {
    const bool by_caller = cancellable && cancellable->is_cancelled();
    if (deadline.timed_out())
      HLOG_DEBUG("No answer from the connectivity check in time");
    else if (!by_caller)
      HLOG_DEBUG("Connectivity check failed: %s", error->message);
    g_error_free(error);
    // Checked after the logging, so a caller's cancellation is thrown even if the timer fired as
    // well.
    if (by_caller) Halcyra::throw_cancelled();
    co_return false;
  }
  const unsigned status = soup_message_get_status(message.get());
  HLOG_DEBUG("Return code: %u", status);
  // A redirect counts only if it names a target: 302 with Location gives true, 302 without it
  // false, and so does 204.
  const bool redirected = SOUP_STATUS_IS_REDIRECTION(status) &&
                          soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
  co_return status == SOUP_STATUS_OK || redirected;
}

}  // namespace ConnectivityProbe

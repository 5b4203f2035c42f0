#include "permission.h"

#include <polkit/polkit.h>
#include <unistd.h>

#include <sigc++/signal.h>

#include "common/log.h"

namespace Power {

namespace {
Glib::RefPtr<Gio::Permission>& held() {
  static auto* permission = new Glib::RefPtr<Gio::Permission>();
  return *permission;
}
sigc::signal<void(const Glib::RefPtr<Gio::Permission>&)>& waiters() {
  static auto* signal = new sigc::signal<void(const Glib::RefPtr<Gio::Permission>&)>();
  return *signal;
}
bool pending = false;

void on_permission(GObject*, GAsyncResult* result, gpointer) {
  pending = false;
  GError* error = nullptr;
  GPermission* permission = polkit_permission_new_finish(result, &error);
  if (!permission) {
    HLOG_CRITICAL("%s", error ? error->message : "no permission");
    g_clear_error(&error);
  } else {
    held() = Glib::wrap(permission);
  }
  // Waiters that arrive while they are being called wait for the next request.
  sigc::signal<void(const Glib::RefPtr<Gio::Permission>&)> called;
  std::swap(called, waiters());
  try {
    called.emit(held());
  } catch (const std::exception& e) {
    HLOG_CRITICAL("a permission waiter failed: %s", e.what());
  }
}
}  // namespace

Glib::RefPtr<Gio::Permission> current_permission() { return held(); }

void request_permission(const sigc::slot<void(const Glib::RefPtr<Gio::Permission>&)>& done) {
  if (held()) {
    done(held());
    return;
  }
  waiters().connect(done);
  if (pending) return;
  pending = true;
  PolkitSubject* subject = polkit_unix_process_new_for_owner(getpid(), 0, -1);
  polkit_permission_new(permission_action_id, subject, nullptr, on_permission, nullptr);
  g_object_unref(subject);
}

void reset_permission_for_tests() { held().reset(); }

}  // namespace Power

#include "mail/client/tests/keyring.h"

#include <gio/gio.h>

#include <stdexcept>

#include "tests/support/test-env.h"

namespace MailClientTest {

namespace {
constexpr const char* kSchema = "org.gnome.keyring.NetworkPassword";
}

Keyring::Keyring(bool pkcs11, std::chrono::milliseconds timeout) {
  // The unlock password comes on standard input; the daemon makes the login collection with it.
  Halcyra::Test::ChildProcess::Options options;
  options.output_path = Halcyra::Test::temp_dir() + "/keyring.log";
  daemon_ = std::make_unique<Halcyra::Test::ChildProcess>(
      std::vector<std::string>{"sh", "-c",
                               std::string("printf unlock | exec gnome-keyring-daemon --foreground --unlock "
                                           "--components=") +
                                   (pkcs11 ? "secrets,pkcs11" : "secrets")},
      options);
  bool owned = false;
  const guint watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) { *static_cast<bool*>(owned) = true; },
      nullptr, &owned, nullptr);
  // A time-out source wakes the loop at the deadline.
  bool late = false;
  const guint deadline = g_timeout_add(
      guint(timeout.count()),
      [](gpointer late) -> gboolean {
        *static_cast<bool*>(late) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  while (!owned && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(deadline);
  g_bus_unwatch_name(watch);
  if (!owned) throw std::runtime_error("the keyring daemon did not take its bus name");
}

Keyring::~Keyring() { daemon_->stop(); }

void Keyring::store(const std::string& user, const std::string& password) {
  Halcyra::Test::run_checked({"secret-tool", "store", "--label=" + user, "xdg:schema", kSchema, "user", user},
                             password);
}

std::string Keyring::lookup(const std::string& user) {
  auto r = Halcyra::Test::run_command({"secret-tool", "lookup", "xdg:schema", kSchema, "user", user});
  return r.exit_status == 0 ? r.out : std::string();
}

}  // namespace MailClientTest

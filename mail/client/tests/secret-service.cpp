#include "mail/client/tests/secret-service.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace MailClientTest {

namespace {
constexpr const char* kSchema = "org.gnome.keyring.NetworkPassword";
}

SecretService::SecretService() {
  // The unlock password comes on standard input; the daemon makes the login collection with it.
  Halcyra::Test::ChildProcess::Options options;
  options.output_path = Halcyra::Test::temp_dir() + "/keyring.log";
  daemon_ = std::make_unique<Halcyra::Test::ChildProcess>(
      std::vector<std::string>{"sh", "-c",
                               "printf unlock | exec gnome-keyring-daemon --foreground --unlock "
                               "--components=secrets"},
      options);
  bool owned = false;
  const guint watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) { *static_cast<bool*>(owned) = true; },
      nullptr, &owned, nullptr);
  const bool up = Halcyra::Test::run_until([&] { return owned; });
  g_bus_unwatch_name(watch);
  if (!up) ADD_FAILURE() << "the keyring daemon did not take its bus name";
}

SecretService::~SecretService() { daemon_->stop(); }

void SecretService::store(const std::string& user, const std::string& password) {
  Halcyra::Test::run_checked({"secret-tool", "store", "--label=" + user, "xdg:schema", kSchema, "user", user},
                             password);
}

std::string SecretService::lookup(const std::string& user) {
  auto r = Halcyra::Test::run_command({"secret-tool", "lookup", "xdg:schema", kSchema, "user", user});
  return r.exit_status == 0 ? r.out : std::string();
}

}  // namespace MailClientTest

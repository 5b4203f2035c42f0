#include "mail/client/tests/keyring.h"

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/bus-names.h"
#include "tests/support/test-env.h"

namespace MailClientTest {

namespace {
constexpr const char* kSchema = "org.gnome.keyring.NetworkPassword";
constexpr const char* kService = "org.freedesktop.secrets";

// Who holds the service's name on the bus, as the name watch last said.
struct NameOwner {
  GDBusConnection* bus = nullptr;
  bool known = false;
  std::string owner;  // empty while nobody holds it
  pid_t pid = 0;
};

// A keyring daemon that this test process's bus started on its own, for an earlier case that used the
// secret service without a keyring of its own: it has no unlocked login collection, so the next store
// asks a user to make one, and the case waits for good. Only such a daemon is ended here.
bool left_by_an_earlier_case(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream comm(proc + "/comm");
  std::string name;
  std::getline(comm, name);
  if (name != "gnome-keyring-d") return false;
  std::ifstream environ(proc + "/environ");
  const std::string env = std::string(1, '\0') +
                          std::string((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
  const std::string ours = std::string(1, '\0') + "HALCYRA_TEST_TMPDIR=" + Halcyra::Test::process_temp_dir() + '\0';
  return env.find(ours) != std::string::npos;
}
}  // namespace

Keyring::Keyring(bool pkcs11, std::chrono::milliseconds timeout) {
  GError* error = nullptr;
  NameOwner name;
  name.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!name.bus) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("no session bus for the keyring daemon: " + why);
  }
  const guint watch = g_bus_watch_name_on_connection(
      name.bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
        auto& name = *static_cast<NameOwner*>(data);
        name.known = true;
        name.owner = owner;
        name.pid = Halcyra::Test::bus_name_pid(bus, owner);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto& name = *static_cast<NameOwner*>(data);
        name.known = true;
        name.owner.clear();
        name.pid = 0;
      },
      &name, nullptr);
  // A time-out source wakes the loop at the deadline.
  bool late = false;
  const guint deadline = g_timeout_add(
      guint(timeout.count()),
      [](gpointer late) -> gboolean {
        *static_cast<bool*>(late) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  auto wait_for = [&](auto done) {
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    return done();
  };
  std::string why;
  wait_for([&] { return name.known; });
  // The daemon would not queue for a name another holds: it logs so and serves nothing.
  if (!name.owner.empty() && name.pid > 0 && left_by_an_earlier_case(name.pid)) kill(name.pid, SIGTERM);
  if (!wait_for([&] { return name.known && name.owner.empty(); })) {
    why = "the secret service's name stayed with another process (pid " + std::to_string(name.pid) + ")";
  } else {
    // The unlock password comes on standard input; the daemon makes the login collection with it.
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = Halcyra::Test::temp_dir() + "/keyring.log";
    daemon_ = std::make_unique<Halcyra::Test::ChildProcess>(
        std::vector<std::string>{"sh", "-c",
                                 std::string("printf unlock | exec gnome-keyring-daemon --foreground --unlock "
                                             "--components=") +
                                     (pkcs11 ? "secrets,pkcs11" : "secrets")},
        options);
    // Ours is in the group the shell leads.
    if (!wait_for([&] { return name.pid > 0 && getpgid(name.pid) == daemon_->pid(); }))
      why = "the keyring daemon did not take its bus name (see " + options.output_path + ")";
  }
  if (!late) g_source_remove(deadline);
  g_bus_unwatch_name(watch);
  g_object_unref(name.bus);
  if (!why.empty()) throw std::runtime_error(why);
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

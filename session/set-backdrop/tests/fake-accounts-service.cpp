/*
 * Runs a private message bus and a mock accounts service on it, and reads back which background
 * files the mock was told about. The constructor depends on its order: the bus prints its address,
 * the environment is pointed at it, the mock starts, and only when the mock owns its name is the
 * method added. Code that looks up the system bus address after that reaches the mock. The
 * destructor puts the earlier address back.
 */
#include "fake-accounts-service.h"

#include <gio/gio.h>
#include <glibmm/variant.h>
#include <unistd.h>

#include <stdexcept>

#include "common/printf.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

using Halcyra::Test::ChildProcess;

FakeAccountsService::FakeAccountsService()
    : object_path_(Halcyra::format("/org/freedesktop/Accounts/User%u", getuid())) {
  ChildProcess::Options bus_options;
  bus_options.stdout_pipe = true;
  // With --nofork the daemon stays the child process itself, and the address it prints on
  // descriptor 1 arrives through the pipe.
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"}, bus_options);
  auto line = bus_->read_line(std::chrono::seconds(20));
  if (!line || line->empty()) throw std::runtime_error("the private bus printed no address");
  address_ = *line;
  // Copied into a string, because the pointer from g_getenv may not outlive the g_setenv below.
  if (const char* previous = g_getenv("DBUS_SYSTEM_BUS_ADDRESS")) previous_address_ = previous;
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);

  ChildProcess::Options mock_options;
  mock_options.env = {"DBUS_SYSTEM_BUS_ADDRESS=" + address_};
  mock_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{Halcyra::Test::system_python(), "-m", "dbusmock", "--system",
                               "org.freedesktop.Accounts", object_path_, "org.freedesktop.Accounts.User"},
      mock_options);

  connection_ = Gio::DBus::Connection::create_for_address_sync(
      address_,
      Gio::DBus::CONNECTION_FLAGS_AUTHENTICATION_CLIENT | Gio::DBus::CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  // The watch also reports a name that is already owned, so it does not matter whether the mock
  // claimed it before or after this point.
  bool owned = false;
  const guint watch = g_bus_watch_name_on_connection(
      connection_->gobj(), "org.freedesktop.Accounts", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) { *static_cast<bool*>(owned) = true; },
      nullptr, &owned, nullptr);
  const bool appeared = Halcyra::Test::run_until([&] { return owned; });
  // Removed before anything can throw, since the callback writes to a local variable.
  g_bus_unwatch_name(watch);
  if (!appeared) throw std::runtime_error("the fake accounts service did not claim its name");

  using Glib::ustring;
  connection_->call_sync(
      object_path_, "org.freedesktop.DBus.Mock", "AddMethod",
      Glib::VariantContainerBase::create_tuple(std::vector<Glib::VariantBase>{
          Glib::Variant<ustring>::create("org.freedesktop.Accounts.User"),
          Glib::Variant<ustring>::create("SetBackgroundFile"), Glib::Variant<ustring>::create("s"),
          Glib::Variant<ustring>::create(""), Glib::Variant<ustring>::create("")}),
      "org.freedesktop.Accounts");
}

FakeAccountsService::~FakeAccountsService() {
  // The bus goes last, after both of its clients.
  connection_.reset();
  mock_.reset();
  bus_.reset();
  if (previous_address_)
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_address_->c_str(), TRUE);
  else
    g_unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// The mock keeps its list of calls, so each reading returns the history so far, not just what is
// new.
std::vector<std::string> FakeAccountsService::background_files() {
  auto reply = connection_->call_sync(object_path_, "org.freedesktop.DBus.Mock", "GetCalls", {},
                                      "org.freedesktop.Accounts");
  std::vector<std::string> files;
  GVariant* calls = g_variant_get_child_value(reply.gobj(), 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, calls);
  const char* method = nullptr;
  GVariant* args = nullptr;
  // The time is skipped, the method name is borrowed from the list, and the arguments are a new
  // reference that each pass must release.
  while (g_variant_iter_next(&iter, "(t&s@av)", nullptr, &method, &args)) {
    if (g_strcmp0(method, "SetBackgroundFile") == 0 && g_variant_n_children(args) == 1) {
      // Each argument sits inside a variant of its own, so it takes two steps to reach the string,
      // and the string is copied before both references are dropped.
      GVariant* boxed = g_variant_get_child_value(args, 0);
      GVariant* value = g_variant_get_variant(boxed);
      files.emplace_back(g_variant_get_string(value, nullptr));
      g_variant_unref(value);
      g_variant_unref(boxed);
    }
    g_variant_unref(args);
  }
  g_variant_unref(calls);
  return files;
}

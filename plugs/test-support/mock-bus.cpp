#include "mock-bus.h"

#include <giomm/dbuswatchname.h>

#include <stdexcept>

#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace PlugTest {

using Halcyra::Test::ChildProcess;

PrivateSystemBus::PrivateSystemBus() {
  ChildProcess::Options options;
  options.stdout_pipe = true;
  options.output_path = Halcyra::Test::temp_dir() + "/system-bus.log";
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"}, options);
  auto address = daemon_->read_line(std::chrono::seconds(20));
  if (!address) throw std::runtime_error("the private system bus did not start");
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address->c_str(), TRUE);
  connection = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SYSTEM);
  if (connection->is_closed())
    throw std::runtime_error("an earlier case still holds the system-bus connection of its own private bus");
}

PrivateSystemBus::~PrivateSystemBus() {
  // GLib's system-bus connection is one per process, made anew only once nobody holds the last one:
  // the next case's bus must not find this one, closed with its daemon. Closed here first, so the
  // daemon's end is no vanished peer (which would end the process); then the signals and replies still
  // queued on the main loop, which hold it, are let run until it is gone.
  GDBusConnection* raw = connection->gobj();
  gpointer alive = raw;
  g_object_add_weak_pointer(G_OBJECT(raw), &alive);
  connection->set_exit_on_close(false);
  try {
    connection->close_sync();
  } catch (const Glib::Error&) {
    // Already closed.
  }
  connection.reset();
  Halcyra::Test::run_until([&] { return alive == nullptr; }, 2000);
  if (alive) g_object_remove_weak_pointer(G_OBJECT(raw), &alive);
  daemon_.reset();
}

std::unique_ptr<ChildProcess> start_mock(const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> argv{Halcyra::Test::system_python(), "-m", "dbusmock"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.output_path = Halcyra::Test::temp_dir() + "/" + log;
  return std::make_unique<ChildProcess>(argv, options);
}

void wait_for_name(const Glib::RefPtr<Gio::DBus::Connection>& bus, const char* name) {
  bool appeared = false;
  guint watch = Gio::DBus::watch_name(
      bus, name, [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring, const Glib::ustring&) {
        appeared = true;
      });
  bool ok = Halcyra::Test::run_until([&] { return appeared; });
  Gio::DBus::unwatch_name(watch);
  if (!ok) throw std::runtime_error(std::string(name) + " never appeared");
}

}  // namespace PlugTest

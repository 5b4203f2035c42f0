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
}

PrivateSystemBus::~PrivateSystemBus() { daemon_.reset(); }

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

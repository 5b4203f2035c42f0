#pragma once
// What the plugs' tests share: a private system bus for this process and its children, and
// python3-dbusmock services on it.
#include <giomm/dbusconnection.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace PlugTest {

// Starts a bus daemon and points DBUS_SYSTEM_BUS_ADDRESS at it; `connection` is this process's
// system bus on it.
class PrivateSystemBus {
 public:
  PrivateSystemBus();
  ~PrivateSystemBus();
  Glib::RefPtr<Gio::DBus::Connection> connection;

 private:
  std::unique_ptr<Halcyra::Test::ChildProcess> daemon_;
};

// `python3 -m dbusmock ARGS`, its output in the case's temp folder under `log`.
std::unique_ptr<Halcyra::Test::ChildProcess> start_mock(const std::vector<std::string>& args,
                                                        const std::string& log);
// Runs the main loop until `name` is owned on `bus`; throws when it never is.
void wait_for_name(const Glib::RefPtr<Gio::DBus::Connection>& bus, const char* name);

}  // namespace PlugTest

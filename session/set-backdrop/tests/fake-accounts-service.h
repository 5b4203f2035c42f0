#pragma once
// The accounts service's user object, faked by python-dbusmock on a private bus that stands in for
// the system bus (DBUS_SYSTEM_BUS_ADDRESS points at it while the fake lives).
#include <giomm/dbusconnection.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

class FakeAccountsService {
 public:
  FakeAccountsService();
  ~FakeAccountsService();

  const std::string& address() const { return address_; }
  // The file names that "SetBackgroundFile" received, in order.
  std::vector<std::string> background_files();

 private:
  std::unique_ptr<Halcyra::Test::ChildProcess> bus_;
  std::unique_ptr<Halcyra::Test::ChildProcess> mock_;
  std::string address_;
  Glib::RefPtr<Gio::DBus::Connection> connection_;
  std::string object_path_;
  std::optional<std::string> previous_address_;
};

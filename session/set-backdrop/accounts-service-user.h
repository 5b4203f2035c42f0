#pragma once
// Client of the accounts service's per-user object, for the one call the wallpaper setter makes.
#include <giomm/dbusproxy.h>

#include <string>

namespace SetBackdrop::Brokkar {

class AccountsServiceUser {
 public:
  // The proxy for the user `uid` on the system bus. Throws Glib::Error when the bus cannot be reached.
  static AccountsServiceUser create_sync(unsigned uid);

  // "SetBackgroundFile": one blocking call; an error reply is thrown as Glib::Error.
  void set_background_file(const std::string& file_name);

 private:
  explicit AccountsServiceUser(Glib::RefPtr<Gio::DBus::Proxy> proxy) : proxy_(std::move(proxy)) {}
  Glib::RefPtr<Gio::DBus::Proxy> proxy_;
};

}  // namespace SetBackdrop::Brokkar

#pragma once
// The text form of a socket address for logs and messages.
#include <giomm/inetsocketaddress.h>

#include <string>

namespace Mirel {

// "address:port"; IPv6 addresses are written without brackets.
std::string inet_address_to_string(const Glib::RefPtr<Gio::InetSocketAddress>& address);

}  // namespace Mirel

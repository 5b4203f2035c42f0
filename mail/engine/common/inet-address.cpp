/*
 * Joins address and port with a colon; a null address logs a critical and gives an empty string.
 */
#include "mail/engine/common/inet-address.h"

#include <giomm/inetaddress.h>

#include "common/printf.h"

namespace Mirel {

std::string inet_address_to_string(const Glib::RefPtr<Gio::InetSocketAddress>& address) {
  g_return_val_if_fail(address, std::string());
  return Halcyra::format("%s:%u", address->get_address()->to_string().c_str(), unsigned(address->get_port()));
}

}  // namespace Mirel

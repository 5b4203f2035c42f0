/*
 * Wraps a D-Bus proxy for one user's accounts object: create_sync() builds it and
 * set_background_file() calls through it, both blocking the caller and reporting failure as
 * Glib::Error.
 */
#include "accounts-service-user.h"

#include <giomm/dbusintrospection.h>
#include <glibmm/variant.h>

#include "common/printf.h"

namespace SetBackdrop::Brokkar {

namespace {
// No out argument is declared, so the proxy expects an empty reply from the method.
constexpr const char* interface_xml =
    "<node><interface name='org.freedesktop.Accounts.User'>"
    "<method name='SetBackgroundFile'><arg name='filename' type='s' direction='in'/></method>"
    "</interface></node>";
}

AccountsServiceUser AccountsServiceUser::create_sync(unsigned uid) {
  // Parsed on the first call and shared by later proxies.
  static const auto info = Gio::DBus::NodeInfo::create_for_xml(interface_xml)->lookup_interface();
  // The object path ends in the uid, so 1000 gives "/org/freedesktop/Accounts/User1000".
  auto proxy = Gio::DBus::Proxy::create_for_bus_sync(Gio::DBus::BUS_TYPE_SYSTEM, "org.freedesktop.Accounts",
                                                     Halcyra::format("/org/freedesktop/Accounts/User%u", uid),
                                                     "org.freedesktop.Accounts.User", info);
  return AccountsServiceUser(proxy);
}

void AccountsServiceUser::set_background_file(const std::string& file_name) {
  // The file name is a D-Bus string, which must be UTF-8; g_variant_new would abort on anything else.
  if (!g_utf8_validate(file_name.data(), static_cast<gssize>(file_name.size()), nullptr))
    throw Glib::Error(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "The file name is not valid UTF-8");
  // D-Bus parameters travel as a tuple, even when there is just one.
  auto args = Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(file_name));
  proxy_->call_sync("SetBackgroundFile", args);
}

}  // namespace SetBackdrop::Brokkar

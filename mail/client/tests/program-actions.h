#pragma once
// Activating a window action of the running program over the session bus, as the desktop's shell does.
#include <giomm/dbusconnection.h>

#include <map>
#include <string>
#include <vector>

namespace MailClientTest {

inline void activate_action(const Glib::RefPtr<Gio::DBus::Connection>& bus, const std::string& name) {
  std::vector<Glib::VariantBase> parts = {Glib::Variant<Glib::ustring>::create(name),
                                          Glib::Variant<std::vector<Glib::VariantBase>>::create({}),
                                          Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create({})};
  bus->call_sync("/org/halcyra/mail", "org.gtk.Actions", "Activate", Glib::VariantContainerBase::create_tuple(parts),
                 "org.halcyra.mail");
}

}  // namespace MailClientTest

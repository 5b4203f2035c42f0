#pragma once
// The desktop's notification service on the case's bus: python3-dbusmock's notification daemon,
// which records every call it answers, and what it was sent.
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace NotificationTest {

struct Notification {
  std::string summary, body;
  uint32_t replaces = 0;
  std::vector<std::string> actions;
};

class NotificationService {
 public:
  // Started and owning its name on return (a test failure otherwise).
  NotificationService() {
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    bool owned = false;
    guint watch = Gio::DBus::watch_name(
        bus, "org.freedesktop.Notifications",
        [&](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&) { owned = true; },
        [](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) {});
    daemon_ = std::make_unique<Halcyra::Test::ChildProcess>(
        std::vector<std::string>{SYSTEM_PYTHON, "-m", "dbusmock", "--template", "notification_daemon"},
        Halcyra::Test::ChildProcess::Options{});
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return owned; }, 30000)) << "no notification service";
    Gio::DBus::unwatch_name(watch);
    // The mock announces every call it answers.
    subscription_ = bus->signal_subscribe(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::VariantContainerBase& parameters) {
          on_call(parameters);
        },
        "", "org.freedesktop.DBus.Mock", "MethodCalled", "/org/freedesktop/Notifications");
  }
  ~NotificationService() { bus->signal_unsubscribe(subscription_); }

  // The desktop reports the default action of notification `id` clicked.
  void click(uint32_t id) {
    std::vector<Glib::VariantBase> args = {
        Glib::Variant<Glib::VariantBase>::create(Glib::Variant<guint32>::create(id)),
        Glib::Variant<Glib::VariantBase>::create(Glib::Variant<Glib::ustring>::create("default"))};
    auto parameters = Glib::VariantContainerBase::create_tuple(
        {Glib::Variant<Glib::ustring>::create("org.freedesktop.Notifications"),
         Glib::Variant<Glib::ustring>::create("ActionInvoked"), Glib::Variant<Glib::ustring>::create("us"),
         Glib::Variant<std::vector<Glib::VariantBase>>::create(args)});
    bus->call_sync("/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock", "EmitSignal", parameters,
                   "org.freedesktop.Notifications");
  }

  Glib::RefPtr<Gio::DBus::Connection> bus;
  std::vector<Notification> notifications;
  // Every method called, by name.
  std::vector<std::string> calls;

 private:
  void on_call(const Glib::VariantContainerBase& parameters) {
    Glib::Variant<Glib::ustring> method;
    parameters.get_child(method, 0);
    calls.push_back(method.get());
    if (method.get() != "Notify") return;
    Glib::VariantContainerBase args;
    parameters.get_child(args, 1);
    auto at = [&](int i) {
      Glib::Variant<Glib::VariantBase> boxed;
      args.get_child(boxed, i);
      return boxed.get();
    };
    Notification n;
    n.replaces = Glib::VariantBase::cast_dynamic<Glib::Variant<guint32>>(at(1)).get();
    n.summary = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(at(3)).get();
    n.body = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(at(4)).get();
    for (const auto& a : Glib::VariantBase::cast_dynamic<Glib::Variant<std::vector<Glib::ustring>>>(at(5)).get())
      n.actions.push_back(a);
    notifications.push_back(n);
  }

  std::unique_ptr<Halcyra::Test::ChildProcess> daemon_;
  guint subscription_ = 0;
};

}  // namespace NotificationTest

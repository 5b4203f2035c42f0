#pragma once
// The photo program's launcher-entry updates as a dock receives them on the session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PhotosTest {

class LauncherWatch {
 public:
  struct Update {
    double progress = -1;
    bool visible = false;
  };

  LauncherWatch() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    EXPECT_TRUE(bus_);
    if (!bus_) return;
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char* sender, const char*, const char*, const char*, GVariant* parameters,
           void* data) {
          const char* uri = nullptr;
          GVariant* properties = nullptr;
          g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
          Update update;
          g_variant_lookup(properties, "progress", "d", &update.progress);
          gboolean visible = FALSE;
          g_variant_lookup(properties, "progress-visible", "b", &visible);
          update.visible = visible;
          g_variant_unref(properties);
          if (std::string(uri) != "application://halcyra-photos.desktop") return;
          auto* watch = static_cast<LauncherWatch*>(data);
          watch->updates_.push_back(update);
          if (sender) watch->sender_ = sender;
        },
        this, nullptr);
    // A call answered after the subscription's match rule was sent, so the rule is in place from here.
    GVariant* id = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (id) g_variant_unref(id);
  }
  ~LauncherWatch() {
    if (!bus_) return;
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  LauncherWatch(const LauncherWatch&) = delete;
  LauncherWatch& operator=(const LauncherWatch&) = delete;

  // What arrived so far; the updates are read off the bus on the caller's main context.
  const std::vector<Update>& updates() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return updates_;
  }
  // Drops what the program published so far, including updates still on their way over the bus.
  void clear() {
    settle();
    updates_.clear();
  }
  // Reads every update the program sent before now: a bus keeps one sender's messages in order, so
  // its reply to a ping comes after them.
  void settle() {
    if (bus_ && !sender_.empty()) {
      GVariant* reply = g_dbus_connection_call_sync(bus_, sender_.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping",
                                                    nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    updates();
  }

 private:
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::vector<Update> updates_;
  std::string sender_;
};

}  // namespace PhotosTest

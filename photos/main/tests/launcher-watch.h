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
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, void* data) {
          const char* uri = nullptr;
          GVariant* properties = nullptr;
          g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
          Update update;
          g_variant_lookup(properties, "progress", "d", &update.progress);
          gboolean visible = FALSE;
          g_variant_lookup(properties, "progress-visible", "b", &visible);
          update.visible = visible;
          g_variant_unref(properties);
          if (std::string(uri) == "application://halcyra-photos.desktop")
            static_cast<LauncherWatch*>(data)->updates_.push_back(update);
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
  void clear() {
    updates();
    updates_.clear();
  }

 private:
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::vector<Update> updates_;
};

}  // namespace PhotosTest

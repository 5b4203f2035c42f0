// The launcher entry's progress as docks see it: the "Update" signals on the session bus.
#include <gtest/gtest.h>

#include <map>

#include "photos/util/unity-progress-bar.h"
#include "tests/support/main-loop.h"

namespace {

class LauncherProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    subscription = bus->signal_subscribe(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::VariantContainerBase& parameters) {
          Glib::Variant<Glib::ustring> uri;
          parameters.get_child(uri, 0);
          Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>> properties;
          parameters.get_child(properties, 1);
          auto map = properties.get();
          double progress = Glib::VariantBase::cast_dynamic<Glib::Variant<double>>(map.at("progress")).get();
          bool visible = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(map.at("progress-visible")).get();
          char text[64];
          snprintf(text, sizeof text, "%.1f%s", progress, visible ? " shown" : "");
          updates.push_back(uri.get() + " " + text);
        },
        "", UnityProgressBar::INTERFACE, "Update");
  }
  void TearDown() override { bus->signal_unsubscribe(subscription); }

  // The signals come back through the bus; the last one sent is the last one to arrive.
  std::string last(const std::string& expected) {
    Halcyra::Test::run_until([&] { return !updates.empty() && updates.back() == expected; });
    return updates.empty() ? "" : updates.back();
  }

  Glib::RefPtr<Gio::DBus::Connection> bus;
  guint subscription = 0;
  std::vector<std::string> updates;
};

const std::string entry = "application://halcyra-photos.desktop ";

TEST_F(LauncherProgress, ProgressShowsWhateverTheFlagAndResetHidesIt) {
  auto bar = UnityProgressBar::get_instance();
  EXPECT_FALSE(bar->get_visible());
  bar->set_progress(0.4);
  EXPECT_EQ(last(entry + "0.4 shown"), entry + "0.4 shown");
  bar->reset();
  EXPECT_EQ(bar->get_progress(), 0.0);
  EXPECT_EQ(last(entry + "0.0"), entry + "0.0");

  // A holder of an instance that was hidden shows it again and it is current once more.
  auto other = UnityProgressBar::get_instance();
  EXPECT_NE(other, bar);
  bar->set_progress(0.7);
  EXPECT_EQ(last(entry + "0.7 shown"), entry + "0.7 shown");
  EXPECT_EQ(UnityProgressBar::get_instance(), bar);
}

}  // namespace

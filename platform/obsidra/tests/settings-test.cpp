/*
 * Tests the settings base through a subclass with a key of nearly every supported type. The cases
 * follow a value in three directions: from the schema at construction, from a property to the
 * schema, and from another settings object back into the property.
 */
#include "platform/obsidra/services/settings.h"

#include <giomm/init.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keys convert an enumeration by its number, so these values must match the schema's: ON is
// written as 1 and reads back as the text "on".
enum class Mode { OFF = 0, ON = 1, AUTO = 2 };

// The keys get *this while the object is still being built. That works because the base, with its
// schema object, is complete before the members are constructed and read their values.
class TestSettings : public Obsidra::Services::Settings {
 public:
  TestSettings() : Settings("org.halcyra.obsidra-test") {}
  Key<bool> flag{*this, "flag"};
  Key<int> count{*this, "count"};
  Key<Glib::ustring> label{*this, "label"};
  Key<std::vector<Glib::ustring>> items{*this, "items"};
  Key<Mode> mode{*this, "mode"};
};

class SettingsBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Gio::init(); }
};

TEST_F(SettingsBase, ReadsEveryKeyAtConstruction) {
  TestSettings s;
  // These values differ from a key's own initial ones (false, 0, empty, OFF), so they show that
  // the schema was read.
  EXPECT_TRUE(s.flag.get());
  EXPECT_EQ(s.count.get(), 7);
  EXPECT_EQ(s.label.get(), "hello");
  EXPECT_EQ(s.items.get(), (std::vector<Glib::ustring>{"a", "b"}));
  EXPECT_EQ(s.mode.get(), Mode::AUTO);
}

TEST_F(SettingsBase, SettingAPropertyWritesTheKeyAndEmitsChanged) {
  TestSettings s;
  std::vector<std::string> changed;
  s.signal_changed().connect([&](const Glib::ustring& k) { changed.push_back(k); });
  int notified = 0;
  s.count.signal_notify().connect([&] { ++notified; });
  s.count = 42;
  s.mode = Mode::ON;
  s.items = {"x"};
  EXPECT_EQ(s.get_schema()->get_int("count"), 42);
  EXPECT_EQ(s.get_schema()->get_string("mode"), "on");
  EXPECT_EQ(std::vector<Glib::ustring>(s.get_schema()->get_string_array("items")),
            std::vector<Glib::ustring>{"x"});
  // set() stores the value before writing it. The write's change signal then reloads an equal
  // value, which does not notify again, so the count is 1 and not 2.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(changed, (std::vector<std::string>{"count", "mode", "items"}));
}

TEST_F(SettingsBase, AChangeElsewhereUpdatesThePropertyWithANotification) {
  TestSettings s;
  auto other = Gio::Settings::create("org.halcyra.obsidra-test");
  int notified = 0;
  s.label.signal_notify().connect([&] { ++notified; });
  std::vector<std::string> changed;
  s.signal_changed().connect([&](const Glib::ustring& k) {
    // The property is already current when "changed" runs.
    changed.push_back(k + "=" + s.label.get());
  });
  // No main loop runs between this write and the checks, so the change has to reach s within the
  // call.
  other->set_string("label", "elsewhere");
  EXPECT_EQ(s.label.get(), "elsewhere");
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(changed, std::vector<std::string>{"label=elsewhere"});
}

}  // namespace

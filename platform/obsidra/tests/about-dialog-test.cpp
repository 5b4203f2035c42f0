#include <gtest/gtest.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <vector>

#include "platform/obsidra/widgets/about-dialog.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_until;
using Obsidra::Widgets::AboutDialog;

class About : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
};

// The link buttons stand in the dialog's action area beside its own and show only once set.
TEST_F(About, LinkButtonsAppearOnlyForTheLinksGiven) {
  AboutDialog dialog;
  dialog.set_help("https://example.org/help");
  dialog.set_bug("https://example.org/bugs");
  dialog.show();
  ASSERT_TRUE(run_until([&] { return dialog.get_mapped(); }));
  auto children = dialog.get_action_area()->get_children();
  for (auto* button : {&dialog.get_help_button(), &dialog.get_translate_button(), &dialog.get_bug_button()})
    EXPECT_NE(std::find(children.begin(), children.end(), button), children.end());
  EXPECT_TRUE(dialog.get_help_button().get_mapped());
  EXPECT_FALSE(dialog.get_translate_button().get_visible());
  EXPECT_TRUE(dialog.get_bug_button().get_mapped());
  EXPECT_EQ(dialog.get_help(), "https://example.org/help");
  EXPECT_EQ(dialog.get_translate(), "");
  // Clearing a link hides its button again.
  dialog.set_help("");
  EXPECT_FALSE(dialog.get_help_button().get_visible());
}

// The standard fields keep what they were given, and the dialog still answers with the standard
// close response.
TEST_F(About, StandardFieldsAndCloseResponse) {
  AboutDialog dialog;
  dialog.set_program_name("Mail");
  dialog.set_version("1.0.2");
  dialog.set_license_type(Gtk::LICENSE_LGPL_2_1);
  dialog.set_website("https://example.org");
  dialog.set_website_label("Website");
  EXPECT_EQ(dialog.get_program_name(), "Mail");
  EXPECT_EQ(dialog.get_license_type(), Gtk::LICENSE_LGPL_2_1);
  EXPECT_EQ(dialog.get_website_label(), "Website");
  int response = 0;
  dialog.signal_response().connect([&](int r) { response = r; });
  dialog.show();
  ASSERT_TRUE(run_until([&] { return dialog.get_mapped(); }));
  dialog.response(Gtk::RESPONSE_DELETE_EVENT);
  EXPECT_EQ(response, Gtk::RESPONSE_DELETE_EVENT);
}

}  // namespace

// The header bar: its history menus, the back and forward buttons' click and long press, the view
// switcher, and the location bar's switch between path editing and search.
#include <giomm/simpleaction.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/settings.h>

#include <string>
#include <vector>

#include "files/libwidgets/chrome/top-menu.h"
#include "files/libwidgets/tests/widget-fixture.h"
#include "tests/support/test-env.h"

namespace {

using Vindle::View::Chrome::ButtonWithMenu;
using Vindle::View::Chrome::OpenFlag;
using Vindle::View::Chrome::TopMenu;
using Vindle::View::Chrome::ViewSwitcher;

// Fixture with a view switcher and a header bar built on it. The action stands at the far end of
// the switcher: whatever mode a click asks for arrives in `activated` as a string, in the order of
// the clicks.
class HeaderBar : public Vindle::Test::WidgetTest {
 protected:
  void SetUp() override {
    action = Gio::SimpleAction::create("view_mode", Glib::VARIANT_TYPE_STRING);
    action->signal_activate().connect([this](const Glib::VariantBase& v) {
      activated.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get());
    });
    switcher = std::make_unique<ViewSwitcher>(action);
    bar = std::make_unique<TopMenu>(*switcher);
  }
  // The bar was given the switcher by reference, so it goes first; the window of the base fixture
  // outlives both.
  void TearDown() override {
    bar.reset();
    switcher.reset();
  }

  // Separators and other children that are not menu items are left out, so an index here counts
  // items only. The pointers are borrowed from the menu, so the list is taken again after a menu
  // is refilled.
  static std::vector<Gtk::MenuItem*> items(Gtk::Menu* menu) {
    std::vector<Gtk::MenuItem*> out;
    for (auto* child : menu->get_children())
      if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) out.push_back(item);
    return out;
  }

  Glib::RefPtr<Gio::SimpleAction> action;
  std::vector<std::string> activated;
  std::unique_ptr<ViewSwitcher> switcher;
  std::unique_ptr<TopMenu> bar;
};

TEST_F(HeaderBar, TheHistoryMenusGoTheStepsOfTheirItems) {
  show(*bar);
  std::vector<int> back, forward;
  bar->signal_back().connect([&](int n) { back.push_back(n); });
  bar->signal_forward().connect([&](int n) { forward.push_back(n); });
  // Three spellings of a folder: a plain path, one with a doubled and a trailing slash, which is
  // shown as "/tmp/b", and "~", which is shown as the home folder's full path.
  bar->set_back_menu({"/tmp/c", "/tmp//b/", "~"});
  bar->set_forward_menu({"/tmp/d"});
  auto entries = items(bar->back_button.get_menu());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]->get_label(), "/tmp/c");
  EXPECT_EQ(entries[1]->get_label(), "/tmp/b");
  EXPECT_EQ(entries[2]->get_label(), Glib::get_home_dir());
  // An item's step count is its place in the menu starting at 1, so activating all three in order
  // emits 1, 2, 3.
  for (auto* item : entries) item->activate();
  EXPECT_EQ(back, (std::vector<int>{1, 2, 3}));
  items(bar->forward_button.get_menu())[0]->activate();
  EXPECT_EQ(forward, std::vector<int>{1});
  bar->set_back_menu({});
  EXPECT_TRUE(items(bar->back_button.get_menu()).empty());
}

// A click shorter than the long-press time goes one step and opens no menu; holding the button opens
// the menu and the release goes nowhere.
TEST_F(HeaderBar, AClickGoesBackAndALongPressOpensTheMenu) {
  show(*bar);
  std::vector<int> back;
  bar->signal_back().connect([&](int n) { back.push_back(n); });
  bar->set_back_menu({"/tmp/b", "/tmp/a"});
  auto& button = bar->back_button;
  // The default follows the desktop's double-click time: with 400 ms there, a long press takes 800
  // ms.
  EXPECT_EQ(button.long_press_time, 2u * unsigned(Gtk::Settings::get_default()->property_gtk_double_click_time()));

  // Ten minutes, so the long press cannot come due between the press and the release of this first
  // half.
  button.long_press_time = 600000;
  GdkEvent* press = button_event(button, GDK_BUTTON_PRESS, 1, 3, 3, 1000);
  GdkEvent* release = button_event(button, GDK_BUTTON_RELEASE, 1, 3, 3, 1050);
  gtk_widget_event(GTK_WIDGET(button.gobj()), press);
  EXPECT_TRUE(button.get_active());
  gtk_widget_event(GTK_WIDGET(button.gobj()), release);
  EXPECT_EQ(back, std::vector<int>{1});
  EXPECT_FALSE(button.get_active());
  EXPECT_FALSE(button.get_menu()->get_visible());

  // The same two events are sent again with new times. The release is stamped 7000, which is 2000
  // ms after the press and far past the 40 ms of a long press.
  button.long_press_time = 40;
  press->button.time = 5000;
  release->button.time = 5000 + 40 * 50;
  gtk_widget_event(GTK_WIDGET(button.gobj()), press);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return button.get_menu()->get_visible(); }));
  gtk_widget_event(GTK_WIDGET(button.gobj()), release);
  // Still the single step of the first click: the release after a long press adds none, and the
  // button stays pressed in while its menu is open.
  EXPECT_EQ(back, std::vector<int>{1});
  EXPECT_TRUE(button.get_active());
  // Activating an item from code does not close the menu, so deactivate() does what a user's
  // choice would. The second item adds a 2, and the button comes up again once the menu is closed.
  items(button.get_menu())[1]->activate();
  button.get_menu()->deactivate();
  EXPECT_EQ(back, (std::vector<int>{1, 2}));
  EXPECT_FALSE(button.get_active());
  // gtk_widget_event() does not take the event over, so both are freed here, after their last use.
  gdk_event_free(press);
  gdk_event_free(release);
}

TEST_F(HeaderBar, TheThirdButtonOpensTheMenuAtOnce) {
  show(*bar);
  int right_clicks = 0;
  bar->forward_button.signal_right_click().connect([&](const GdkEventButton*) { ++right_clicks; });
  bar->set_forward_menu({"/tmp"});
  // Only a press is sent, with no release and no turn of the main loop, so the menu has to open
  // within the press handler itself.
  GdkEvent* press = button_event(bar->forward_button, GDK_BUTTON_PRESS, 3, 3, 3, GDK_CURRENT_TIME);
  gtk_widget_event(GTK_WIDGET(bar->forward_button.gobj()), press);
  gdk_event_free(press);
  EXPECT_EQ(right_clicks, 1);
  EXPECT_TRUE(bar->forward_button.get_menu()->get_visible());
  bar->forward_button.get_menu()->deactivate();
}

TEST_F(HeaderBar, TheSwitcherShowsModesAndOnlyAClickActivates) {
  show(*bar);
  // 7 is no mode, and the switcher stays at 0 instead of moving to the nearest valid one.
  switcher->set_mode(7);
  EXPECT_EQ(switcher->get_mode(), 0);
  EXPECT_EQ(switcher->mode_button.get_selected(), 0);
  switcher->set_mode(2);
  EXPECT_EQ(switcher->mode_button.get_selected(), 2);
  EXPECT_TRUE(activated.empty());
  // set_mode() above moved the selection without touching the action; a click on item 1 goes
  // through it and hands over "LIST".
  switcher->mode_button.get_item(1).clicked();
  EXPECT_EQ(activated, std::vector<std::string>{"LIST"});
}

// Text without a "/" turns path editing into a search below the folder shown at focus; a "/" turns
// it back, and so does emptying the text.
TEST_F(HeaderBar, ASlashLeavesSearchMode) {
  const std::string root = Halcyra::Test::make_temp_subdir("modes");
  Glib::file_set_contents(root + "/data.txt", "1");
  show(*bar);
  bar->update_location_bar(root, false);
  auto& location = bar->location_bar;
  auto& entry = location.get_breadcrumbs_entry();
  // Without the focus the location bar sees no key.
  GdkEvent* typed = Halcyra::Test::new_key_event(window, GDK_KEY_PRESS, GDK_KEY_a);
  EXPECT_FALSE(bar->on_key_press_event(&typed->key));
  gdk_event_free(typed);
  EXPECT_EQ(entry.get_text(), "");
  // Gaining the focus shows the folder's path as text and also fixes the folder that later
  // searches start from.
  focus(entry, true);
  EXPECT_TRUE(bar->get_locked_focus());
  EXPECT_EQ(entry.get_text(), root);
  // This only takes the focus and empties the text. Search mode itself begins with the first
  // character typed, here the "d" below.
  ASSERT_TRUE(bar->enter_search_mode(false, false));
  EXPECT_EQ(entry.get_text(), "");
  EXPECT_EQ(entry.get_placeholder(), "Enter search term or path");
  entry.set_entry_text("d");
  EXPECT_TRUE(location.get_search_mode());
  EXPECT_EQ(entry.get_icon_name(Gtk::ENTRY_ICON_PRIMARY), "edit-find-symbolic");
  ASSERT_TRUE(location.get_search_location());
  EXPECT_EQ(location.get_search_location()->get_path(), root);
  EXPECT_TRUE(location.get_search_results().get_working());
  // The slash cancels the running search and brings back the path icon and the jump icon.
  entry.set_entry_text("d/");
  EXPECT_FALSE(location.get_search_mode());
  EXPECT_EQ(entry.get_icon_name(Gtk::ENTRY_ICON_PRIMARY), "emblem-documents-symbolic");
  EXPECT_EQ(entry.get_action_icon_name(), "go-jump-symbolic");
  entry.set_entry_text("data");
  EXPECT_TRUE(location.get_search_mode());
  entry.set_entry_text("");
  EXPECT_FALSE(location.get_search_mode());
  EXPECT_EQ(entry.get_placeholder(), "Enter search term or path");

  // Losing the focus also ends search mode, even though the text "x" still holds no slash, and the
  // reload icon returns.
  entry.set_entry_text("x");
  ASSERT_TRUE(location.get_search_mode());
  focus(entry, false);
  EXPECT_FALSE(location.get_search_mode());
  EXPECT_FALSE(bar->get_locked_focus());
  EXPECT_EQ(entry.get_action_icon_name(), "view-refresh-symbolic");
  EXPECT_EQ(entry.get_action_icon_tooltip(), "Reload this folder");
}

TEST_F(HeaderBar, EnterOpensTheTypedPathAndEscapeGivesBackTheKeyboard) {
  show(*bar);
  bar->update_location_bar("/usr", false);
  std::vector<std::pair<std::string, OpenFlag>> requests;
  bar->signal_path_change_request().connect([&](const std::string& p, OpenFlag f) { requests.emplace_back(p, f); });
  auto& entry = bar->location_bar.get_breadcrumbs_entry();
  focus(entry, true);
  // A relative path is completed from the folder shown and loses its trailing slash: "share/"
  // below /usr is requested as "/usr/share".
  entry.set_entry_text("share/");
  entry.activate();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], std::make_pair(std::string("/usr/share"), OpenFlag::DEFAULT));
  entry.set_entry_text("/usr/share/doc");
  // Up cuts the last part off the typed path without requesting anything; the text becomes the
  // parent folder.
  EXPECT_TRUE(key(entry, GDK_KEY_Up));
  EXPECT_EQ(entry.get_text(), "/usr/share");
  EXPECT_TRUE(key(entry, GDK_KEY_Escape));
  // Escape arrives on the same signal as a real request, told apart by its empty path.
  EXPECT_EQ(requests.back(), std::make_pair(std::string(), OpenFlag::DEFAULT));
}

}  // namespace

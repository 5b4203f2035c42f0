// Popovers as the user meets them: opened by a press, by the application's actions or by hovering
// while another is open; one at a time, with the grab that makes a click elsewhere close them.
#include <gtk/gtk.h>

#include "platform/skyrail-indicator/indicator-manager.h"
#include "session/skyrail/src/panel-window.h"
#include "session/skyrail/src/services/popover-manager.h"
#include "session/skyrail/src/widgets/indicator-entry.h"
#include "session/skyrail/src/widgets/indicator-popover.h"
#include "session/skyrail/src/widgets/panel.h"
#include "session/skyrail/tests/skyrail-test-support.h"
#include "tests/support/gtk-input.h"

namespace {

using namespace SkyrailTest;
using Skyrail::Widgets::IndicatorEntry;

class Popovers : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // A skip, a fatal failure or a delegated run in the base SetUp() returns from that function
    // only. Without this check the panel would be started on a screen that was never made.
    if (IsSkipped() || HasFatalFailure() || ran_alone) return;
    start_panel("sound,network,power");
  }
  // Searches the sorted items and not the bar's children, so an entry is found while its indicator
  // is hidden too. After the indicator has been removed from the manager there is no entry and
  // this throws.
  IndicatorEntry& entry(const std::string& code_name) {
    for (IndicatorEntry* e : window().get_panel().get_right_bar().get_sorted_items())
      if (e->base_indicator->get_code_name() == code_name) return *e;
    throw std::runtime_error("no entry " + code_name);
  }
  // The main loop is drained first so that the action or press before it has taken effect. A
  // popover counts only if the manager names it and it is mapped; one that is named but not on
  // screen gives null.
  Gtk::Widget* shown() {
    Halcyra::Test::drain_main_loop();
    auto* p = window().popover_manager->get_visible_popover();
    return p && p->get_mapped() ? p : nullptr;
  }
  auto& manager() { return *window().popover_manager; }
  void toggle(const char* code_name) {
    app->activate_action("toggle-indicator", Glib::Variant<Glib::ustring>::create(code_name));
  }
  // The grab belongs to the panel window and not to the popover. That is why it can stay in place
  // while one popover is exchanged for another.
  bool grabbed() { return gtk_grab_get_current() == GTK_WIDGET(window().gobj()); }
};

TEST_F(Popovers, ActionsOpenCloseAndToggleOneAtATime) {
  if (ran_alone) return;
  toggle("sound");
  ASSERT_EQ(shown(), entry("sound").get_popover());
  EXPECT_EQ(entry("sound").get_popover()->get_name(), "sound/popover");
  EXPECT_TRUE(grabbed());
  EXPECT_EQ(indicator("sound")->opened_count, 1);
  // Toggling another closes the open one first.
  toggle("network");
  ASSERT_EQ(shown(), entry("network").get_popover());
  // Asks the first popover itself, since shown() can name only one and would not reveal a second
  // left visible.
  EXPECT_FALSE(entry("sound").get_popover()->get_visible());
  toggle("network");
  EXPECT_EQ(shown(), nullptr);
  EXPECT_FALSE(grabbed()) << "the grab outlived the popover";
  app->activate_action("open-indicator", Glib::Variant<Glib::ustring>::create("power"));
  ASSERT_EQ(shown(), entry("power").get_popover());
  app->activate_action("open-indicator", Glib::Variant<Glib::ustring>::create("no-such-indicator"));
  app->activate_action("close-indicator", Glib::Variant<Glib::ustring>::create("no-such-indicator"));
  EXPECT_EQ(shown(), entry("power").get_popover()) << "an unknown code name changed something";
  app->activate_action("close-indicator", Glib::Variant<Glib::ustring>::create("power"));
  EXPECT_EQ(shown(), nullptr);
  EXPECT_FALSE(grabbed());
}

TEST_F(Popovers, HoverSwitchesWhileOneIsOpenAndKeepsTheGrab) {
  if (ran_alone) return;
  // The same crossing is sent twice in this case: here with nothing open, where it must have no
  // effect, and below with sound open, where it must switch.
  send_crossing(entry("network"), true);
  EXPECT_EQ(shown(), nullptr) << "hovering alone opened a popover";
  send_button(entry("sound"), 1);
  ASSERT_EQ(shown(), entry("sound").get_popover());
  send_crossing(entry("network"), true);
  ASSERT_EQ(shown(), entry("network").get_popover());
  EXPECT_FALSE(entry("sound").get_popover()->get_visible());
  // The switch has to tell the indicator left behind that it was closed, and exactly once, just as
  // an ordinary close does.
  EXPECT_EQ(indicator("sound")->closed_count, 1);
  EXPECT_EQ(indicator("network")->opened_count, 1);
  EXPECT_TRUE(grabbed());
  int w, h;
  window().get_size_request(w, h);
  EXPECT_EQ(h, screen_height) << "the window does not cover the monitor while a popover is open";
}

TEST_F(Popovers, ClicksInsideKeepItAndElsewhereCloseIt) {
  if (ran_alone) return;
  send_button(entry("sound"), 1);
  auto* popover = entry("sound").get_popover();
  ASSERT_EQ(shown(), popover);
  // The press is sent to the window, so the middle of the popover is worked out in its
  // coordinates: x 700 with a width of 200 gives 800. Sending it to the window takes it through
  // GTK's event routing, where the grab applies.
  auto a = popover->get_allocation();
  send_button(window(), 1, GDK_BUTTON_PRESS, a.get_x() + a.get_width() / 2, a.get_y() + a.get_height() / 2);
  EXPECT_EQ(shown(), popover) << "a click inside closed it";
  // Near the bottom left corner, far from the right bar and from the popover that opens under it.
  send_button(window(), 1, GDK_BUTTON_PRESS, 5, screen_height - 5);
  EXPECT_EQ(shown(), nullptr);
  EXPECT_FALSE(grabbed());
  int w, h;
  // The popover is gone at once, but the window gives up its height only after the collapse delay,
  // so this is waited for. -1 means that no height is requested.
  ASSERT_TRUE(run_until([&] {
    window().get_size_request(w, h);
    return h == -1;
  })) << "the window stayed expanded";
}

TEST_F(Popovers, EscapeClosesTheOpenOne) {
  if (ran_alone) return;
  send_button(entry("sound"), 1);
  ASSERT_EQ(shown(), entry("sound").get_popover());
  Halcyra::Test::press_key(window(), GDK_KEY_Escape);
  EXPECT_EQ(shown(), nullptr);
  EXPECT_FALSE(grabbed());
  int w, h;
  EXPECT_TRUE(run_until([&] {
    window().get_size_request(w, h);
    return h == -1;
  })) << "the window stayed expanded";
  // With nothing open, Escape does nothing.
  Halcyra::Test::press_key(window(), GDK_KEY_Escape);
  EXPECT_EQ(shown(), nullptr);
}

TEST_F(Popovers, OtherPressesGoToTheIndicatorsBarWidget) {
  if (ran_alone) return;
  // Neither a middle press nor a double press of button 1 may open anything. Both are handed to
  // the indicator's own widget, which makes the count of 2.
  send_button(entry("sound"), 2);
  send_button(entry("sound"), 1, GDK_2BUTTON_PRESS);
  EXPECT_EQ(shown(), nullptr);
  EXPECT_EQ(indicator("sound")->display_presses, 2);
  // The second press of button 3 closes what the first opened.
  send_button(entry("sound"), 3);
  ASSERT_EQ(shown(), entry("sound").get_popover());
  send_button(entry("sound"), 3);
  EXPECT_EQ(shown(), nullptr);
  // Still 2: the presses of button 3 were used up by opening and closing and did not reach the bar
  // widget.
  EXPECT_EQ(indicator("sound")->display_presses, 2);
}

TEST_F(Popovers, AnEntryWithoutContentClosesTheOpenOneAndPassesThePressOn) {
  if (ran_alone) return;
  // With these options the indicator's entry has no popover, as the last expectation of the case
  // confirms.
  auto bare = std::make_shared<Skyrail::Test::TestIndicator>(
      "sync", Skyrail::Test::TestIndicator::Options{true, false});
  Skyrail::IndicatorManager::get_default().add(bare);
  ASSERT_EQ(right_bar_on_screen(), (std::vector<std::string>{"sound", "network", "sync", "power"}));
  toggle("sound");
  ASSERT_NE(shown(), nullptr);
  // One press has to do two things: close the popover of another entry, and reach this indicator's
  // bar widget although there is nothing to open.
  send_button(entry("sync"), 1);
  EXPECT_EQ(shown(), nullptr);
  EXPECT_FALSE(grabbed());
  EXPECT_EQ(bare->display_presses, 1);
  EXPECT_EQ(entry("sync").get_popover(), nullptr);
}

TEST_F(Popovers, HidingAnIndicatorClosesItsPopoverAndReRegistersOnce) {
  if (ran_alone) return;
  toggle("sound");
  ASSERT_EQ(shown(), entry("sound").get_popover());
  indicator("sound")->set_visible(false);
  EXPECT_EQ(shown(), nullptr);
  EXPECT_FALSE(grabbed());
  // Hiding takes the entry out of the popover manager at once, which is why the toggle that
  // follows finds nothing to open.
  EXPECT_FALSE(manager().is_registered(entry("sound")));
  toggle("sound");
  EXPECT_EQ(shown(), nullptr) << "a hidden indicator's popover opened";
  indicator("sound")->set_visible(true);
  ASSERT_TRUE(manager().is_registered(entry("sound")));
  toggle("sound");
  ASSERT_EQ(shown(), entry("sound").get_popover());
  // One opening before the hiding and one after it make 2. An entry registered a second time on
  // its return would count the last one twice and give 3.
  EXPECT_EQ(indicator("sound")->opened_count, 2) << "the show was handled more than once";
}

TEST_F(Popovers, AnIndicatorAsksToCloseAndAnOpenOneCanBeRemoved) {
  if (ran_alone) return;
  toggle("power");
  ASSERT_EQ(shown(), entry("power").get_popover());
  // The indicator closes its own popover through its signal. The toggle below must then open it
  // again, which it would not do if the manager still took it for open.
  indicator("power")->signal_close().emit();
  EXPECT_EQ(shown(), nullptr);
  toggle("power");
  ASSERT_NE(shown(), nullptr);
  Skyrail::IndicatorManager::get_default().remove(indicator("power"));
  // The manager is asked directly, without turning the main loop as shown() would: it must have
  // let go of the popover by the time remove() returns.
  EXPECT_EQ(manager().get_visible_popover(), nullptr);
  EXPECT_FALSE(grabbed());
  // The entry is gone but the action can still be called with its name. That must neither fail nor
  // spoil the toggle of sound after it.
  toggle("power");
  toggle("sound");
  EXPECT_EQ(shown(), entry("sound").get_popover());
}

}  // namespace

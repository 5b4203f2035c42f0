// The panel as it is seen: which indicators show where, in which order, and the panel window's place,
// size and strut on a screen with a window manager that honours struts.
#include <gdkmm/pixbuf.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "platform/skyrail-indicator/indicator-manager.h"
#include "session/skyrail/src/panel-window.h"
#include "session/skyrail/src/services/panel-settings.h"
#include "session/skyrail/src/services/popover-manager.h"
#include "session/skyrail/src/widgets/indicator-entry.h"
#include "session/skyrail/src/widgets/indicator-popover.h"
#include "session/skyrail/src/widgets/panel.h"
#include "session/skyrail/tests/skyrail-test-support.h"

namespace {

using namespace SkyrailTest;

class Panel : public PanelFixture {};

// Names come in the container's own child order, mapped or not. The cast to a reference throws
// std::bad_cast on a child that is not an IndicatorEntry, so a foreign widget in a bar fails the
// case instead of being passed over.
std::vector<std::string> bar_names(Gtk::Container& bar) {
  std::vector<std::string> names;
  for (Gtk::Widget* child : bar.get_children())
    names.push_back(dynamic_cast<Skyrail::Widgets::IndicatorEntry&>(*child).base_indicator->get_code_name());
  return names;
}

TEST_F(Panel, IndicatorsShowInTheirBarsAndTheRightOneSorted) {
  // When ran_alone is set, SetUp() has already run this case in a process of its own and has built
  // no screen here. The body must return before start_panel() or window(), which need that screen.
  // Every case on this fixture begins the same way.
  if (ran_alone) return;
  // The order given here is neither that of the bars nor alphabetical. Five of the seven names
  // belong to the right bar, where sound must come before power although the alphabet has them the
  // other way round.
  start_panel("power,zz-extra,keyboard,datetime,sound,app-launcher,Alpha");
  auto& panel = window().get_panel();
  EXPECT_EQ(right_bar_on_screen(),
            (std::vector<std::string>{"Alpha", "keyboard", "zz-extra", "sound", "power"}));
  EXPECT_EQ(bar_names(panel.get_center_bar()), std::vector<std::string>{"datetime"});
  EXPECT_EQ(bar_names(panel.get_left_bar()), std::vector<std::string>{"app-launcher"});
  EXPECT_EQ(panel.get_right_bar().get_sorted_items().size(), 5u) << "the clock and launcher are never sorted";
  // Left bar at the left edge, clock in the middle, the right bar's last entry at the right edge.
  int lx, cx, rx, y;
  auto& right_last = *panel.get_right_bar().get_children().back();
  // Positions are translated into window coordinates because the three bars are different
  // containers and their own coordinates cannot be compared. y is only there because the call
  // demands it.
  panel.get_left_bar().get_children().front()->translate_coordinates(window(), 0, 0, lx, y);
  panel.get_center_bar().translate_coordinates(window(), 0, 0, cx, y);
  right_last.translate_coordinates(window(), 0, 0, rx, y);
  EXPECT_LT(lx, 10);
  // The middle of the clock's bar may miss the middle of the screen by 2 pixels, which leaves room
  // for integer halving. On a screen 1024 wide, a bar 100 wide has to start between 460 and 464.
  EXPECT_NEAR(cx + panel.get_center_bar().get_allocated_width() / 2, screen_width / 2, 2);
  EXPECT_GT(rx + right_last.get_allocated_width(), screen_width - 10);
}

TEST_F(Panel, AHiddenIndicatorKeepsItsPlaceAndComesBackThere) {
  if (ran_alone) return;
  start_panel("sound,power,keyboard");
  auto sound = indicator("sound");
  sound->set_visible(false);
  // Hidden with its transition, then laid out again once the transition has run.
  ASSERT_TRUE(run_until([&] {
    return right_bar_on_screen() == std::vector<std::string>{"keyboard", "power"};
  }));
  // The hidden entry has left the bar's children but is still among the sorted items, two shown
  // and one hidden. That is what lets it return between keyboard and power below.
  EXPECT_EQ(window().get_panel().get_right_bar().get_sorted_items().size(), 3u);
  sound->set_visible(true);
  EXPECT_EQ(right_bar_on_screen(), (std::vector<std::string>{"keyboard", "sound", "power"}));
  // A late indicator is sorted among them.
  auto network = std::make_shared<Skyrail::Test::TestIndicator>("network");
  // Added last, yet expected before power: the place comes from the sorting and not from the time
  // of arrival.
  Skyrail::IndicatorManager::get_default().add(network);
  EXPECT_EQ(right_bar_on_screen(), (std::vector<std::string>{"keyboard", "sound", "network", "power"}));
}

TEST_F(Panel, RemovedIndicatorsLeaveTheirBarsWhetherShownOrHidden) {
  if (ran_alone) return;
  start_panel("sound,power,datetime");
  auto& manager = Skyrail::IndicatorManager::get_default();
  auto& right = window().get_panel().get_right_bar();
  manager.remove(indicator("datetime"));
  EXPECT_TRUE(window().get_panel().get_center_bar().get_children().empty());
  manager.remove(indicator("sound"));
  EXPECT_EQ(right_bar_on_screen(), std::vector<std::string>{"power"});
  // A hidden one is in no bar, but goes from the sorted items and never comes back.
  indicator("power")->set_visible(false);
  // Waits until the entry has really left the bar, so that the removal below meets an indicator
  // which is hidden and no longer a child. Removing it earlier would test the shown case a second
  // time.
  ASSERT_TRUE(run_until([&] { return right.get_children().empty(); }));
  manager.remove(indicator("power"));
  EXPECT_TRUE(right.get_sorted_items().empty());
  // The fixture keeps its own shared pointer to each indicator it made, so indicator() still finds
  // this one after the manager has dropped it. Showing it must not reach the panel any more.
  indicator("power")->set_visible(true);
  EXPECT_TRUE(right_bar_on_screen().empty());
  // One the panel never had changes nothing.
  manager.remove(std::make_shared<Skyrail::Test::TestIndicator>("ghost"));
}

TEST_F(Panel, TheListActionFollowsTheManagerAtOnce) {
  if (ran_alone) return;
  start_panel("sound,power");
  // Reads the action's state afresh on each call and does not turn the main loop. A list that was
  // brought up to date only in a later iteration would therefore fail the expectations below.
  auto list = [&] {
    std::vector<Glib::ustring> v;
    app->get_action_state("list-indicators", v);
    return std::vector<std::string>(v.begin(), v.end());
  };
  EXPECT_EQ(list(), (std::vector<std::string>{"sound", "power"}));
  auto& manager = Skyrail::IndicatorManager::get_default();
  manager.add(std::make_shared<Skyrail::Test::TestIndicator>("network"));
  EXPECT_EQ(list(), (std::vector<std::string>{"sound", "power", "network"}));
  manager.remove(indicator("sound"));
  manager.remove(indicator("power"));
  // With sound and power gone, network is the only one left. The case kept no pointer to it, so it
  // is taken from the manager.
  manager.remove(manager.get_indicators().front());
  EXPECT_TRUE(list().empty());
  // Nobody else sets it.
  app->change_action_state("list-indicators", Glib::Variant<std::vector<Glib::ustring>>::create({"forged"}));
  // The list was emptied first, so a state accepted from outside would show as its single entry.
  EXPECT_TRUE(list().empty());
}

TEST_F(Panel, BackgroundStatesSwitchThePanelsClasses) {
  if (ran_alone) return;
  start_panel("");
  auto context = window().get_panel().get_style_context();
  // Collects those of the four classes that are set, in the order of this list. Comparing the
  // whole vector also catches a class left over from the state before, which a check for the new
  // class alone would miss.
  auto classes = [&] {
    std::vector<std::string> on;
    for (const char* c : {"color-dark", "color-light", "maximized", "translucent"})
      if (context->has_class(c)) on.push_back(c);
    return on;
  };
  auto& background = Skyrail::Services::BackgroundManager::get_default();
  // The state is a plain int so that a number outside the known states can be in the table. The
  // rows build on each other: the last one expects maximized only because the row before it has
  // set that class, so the order matters.
  struct Case {
    int state;
    std::vector<std::string> classes;
  } cases[] = {{1, {"color-light"}},
               {0, {"color-dark"}},
               {3, {"translucent"}},
               {2, {"maximized"}},
               {7, {"maximized"}} /* an unknown state changes nothing */};
  for (const auto& c : cases) {
    // The signal is emitted directly on the manager, so the case needs no window manager service
    // on the bus.
    background.signal_background_state_changed().emit(
        static_cast<Skyrail::Services::BackgroundState>(c.state), 0);
    EXPECT_EQ(classes(), c.classes) << "state " << c.state;
  }
}

// The colour drawn at the middle of the bar.
guint32 bar_colour(Gtk::Window& window) {
  // Lets pending style changes and redraws run first, as the pixel is read from what has been
  // drawn and not from the style.
  Halcyra::Test::drain_main_loop();
  // A single pixel is enough: half the window's width across and 12 down, the middle of a bar 24
  // pixels high.
  auto shot = Gdk::Pixbuf::create(window.get_window(), window.get_allocated_width() / 2, 12, 1, 1);
  const guint8* p = shot->get_pixels();
  // Packs red, green and blue into one number, so rgb(255,0,0) becomes 255 << 16 = 0xff0000 and
  // rgb(0,0,255) stays 0x0000ff, the two values compared below.
  return (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
}

TEST_F(Panel, WithoutTransparencyThePanelIsDrawnMaximized) {
  if (ran_alone) return;
  // A theme that gives the maximized look a colour of its own.
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "box.panel { background: rgb(0,0,255); } box.panel.maximized { background: rgb(255,0,0); }");
  // One above the priority of the fixture's own provider, so these rules win over it and over any
  // theme. On a maximized panel both rules match and the one with the extra class decides, which
  // turns the bar from blue to red.
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
  start_panel("");
  auto& settings = Skyrail::Services::PanelSettings::get_default();
  auto context = window().get_panel().get_style_context();
  // Without a window manager on the bus, transparency alone decides.
  EXPECT_FALSE(context->has_class("maximized"));
  // The colour is polled because a changed class shows only after a later frame has been drawn.
  ASSERT_TRUE(run_until([&] { return bar_colour(window()) == 0x0000ff; }));
  settings.get_schema()->set_boolean("use-transparency", false);
  ASSERT_TRUE(run_until([&] { return bar_colour(window()) == 0xff0000; }))
      << "the bar is not drawn maximized";
  settings.get_schema()->set_boolean("use-transparency", true);
  ASSERT_TRUE(run_until([&] { return bar_colour(window()) == 0x0000ff; })) << "the maximized look stayed";
  EXPECT_TRUE(context->has_class("color-dark")) << "the light state did not return";
}

// Reads the strut back from the X server through xprop, as a window manager would find it, and not
// from the panel's own state. The result is empty while the property is not set, so callers can
// poll until the expected twelve numbers appear.
std::vector<long> strut_of(Gtk::Window& window) {
  auto r = Halcyra::Test::run_command({"xprop", "-id", xid_of(window), "_NET_WM_STRUT_PARTIAL"});
  std::vector<long> values;
  // A set property is printed as a name, " = " and the numbers separated by commas. For a missing
  // one xprop prints a message without the sign, which leads to the empty result.
  auto eq = r.out.find(" = ");
  if (eq == std::string::npos) return values;
  std::string rest = r.out.substr(eq + 3);
  for (size_t pos = 0; pos < rest.size();) {
    size_t comma = rest.find(',', pos);
    // std::stol skips the blank after each comma. For the last number comma is npos, and substr()
    // cuts the oversized count down to the end of the string.
    values.push_back(std::stol(rest.substr(pos, comma - pos)));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return values;
}

// A screen of 2048x1536 device pixels at scale 2 gives GTK 1024x768 logical ones. The fields have
// to be set before the base SetUp(), which reads them when it starts the X server and sets
// GDK_SCALE.
class ScaledPanel : public PanelFixture {
 protected:
  void SetUp() override {
    screen_width = 2048;
    screen_height = 1536;
    scale = 2;
    PanelFixture::SetUp();
  }
};

TEST_F(ScaledPanel, TheStrutCoversTheWholeStripInDevicePixels) {
  if (ran_alone) return;
  start_panel("sound");
  wait_for_slide_in();
  // The third number is the height reserved at the top, 24 logical pixels times 2 = 48. The ninth
  // and tenth are the first and last column of that strip, 0 and 2048 - 1 = 2047, the end being
  // inclusive. The other edges reserve nothing.
  const std::vector<long> expected{0, 0, 48, 0, 0, 0, 0, 0, 0, 2047, 0, 0};
  ASSERT_TRUE(run_until([&] { return strut_of(window()) == expected; }))
      << ::testing::PrintToString(strut_of(window()));
}

// Runs the panel under a real window manager, so its place and size are what that manager granted.
// The flag must be set before the base SetUp(), which starts the manager only if it finds it set.
class PanelOnScreen : public PanelFixture {
 protected:
  void SetUp() override {
    with_window_manager = true;
    PanelFixture::SetUp();
  }
  std::vector<long> strut() { return strut_of(window()); }
  // The origin is in root window coordinates and the size is that of the GDK window, so this shows
  // where the window really is and not what was requested. Pending events are handled first to
  // bring both up to date.
  Gdk::Rectangle frame() {
    Halcyra::Test::drain_main_loop();
    int x, y;
    window().get_window()->get_origin(x, y);
    return Gdk::Rectangle(x, y, window().get_window()->get_width(), window().get_window()->get_height());
  }
};

TEST_F(PanelOnScreen, SlidesInAndReservesItsStrip) {
  if (ran_alone) return;
  start_panel("sound,power");
  wait_for_slide_in();
  // wait_for_slide_in() is content with any displacement other than zero. The exact end value is
  // checked here: the bar's full height of 24, negative.
  EXPECT_EQ(window().get_panel_displacement(), -24);
  const std::vector<long> expected{0, 0, 24, 0, 0, 0, 0, 0, 0, 1023, 0, 0};
  ASSERT_TRUE(run_until([&] { return strut() == expected; })) << "strut never became the panel's strip";
  ASSERT_TRUE(run_until([&] {
    auto f = frame();
    return f.get_y() == 0 && f.get_x() == 0 && f.get_width() == 1024 && f.get_height() == 24;
  })) << "the panel is not the screen's top strip";

  // While a popover is open the window covers the whole monitor; the reserved strip stays the bar's.
  window().popover_manager->toggle_popover_visible("sound");
  ASSERT_TRUE(run_until([&] { return frame().get_height() == 768; })) << "the window did not grow";
  // Compared once and without waiting, because the value must not have changed: the window is now
  // 768 high, but the strut still reserves 24.
  EXPECT_EQ(strut(), expected);
  window().popover_manager->close();
  ASSERT_TRUE(run_until([&] { return frame().get_height() == 24; })) << "the window did not shrink back";
}

TEST_F(PanelOnScreen, ACollapseCancelledInTimeNeverShrinks) {
  if (ran_alone) return;
  start_panel("sound");
  wait_for_slide_in();
  // The three calls run without a turn of the main loop between them, so the collapse asked for by
  // the second is still pending when the third arrives. Draining the loop afterwards would carry
  // it out if it had not been cancelled.
  window().set_expanded(true);
  window().set_expanded(false);
  window().set_expanded(true);
  Halcyra::Test::drain_main_loop();
  int w, h;
  // This is the size the window asks for, not the one it has, so the case does not depend on when
  // the window manager answers.
  window().get_size_request(w, h);
  EXPECT_EQ(h, 768);
  window().set_expanded(false);
  // The request stays until the (here instant) delay has passed.
  window().get_size_request(w, h);
  EXPECT_EQ(h, 768);
  ASSERT_TRUE(run_until([&] {
    window().get_size_request(w, h);
    // A height of -1 means that none is requested and the content decides. The width stays
    // requested at 1024, so the panel keeps spanning the screen.
    return h == -1;
  }));
  EXPECT_EQ(w, 1024);
}

}  // namespace

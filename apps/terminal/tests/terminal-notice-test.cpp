// Finished commands reported while the window does not have the focus are announced on the desktop.
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <giomm/init.h>
#include <glibmm/spawn.h>
#include <signal.h>

#include "apps/terminal/tests/fake-window-manager.h"
#include "apps/terminal/tests/terminal-test-support.h"
#include "tests/support/test-env.h"

namespace {

using namespace TerminalTest;

// One announcement in the order of the first three arguments of the mock daemon's Received signal.
struct Notice {
  std::string app, summary, body;
};

// Puts the mock notification daemon on the session bus before the application starts, and gathers
// what it reports in notices_. The signal handler runs on the main loop, so notices_ grows only
// while a test waits in run_until.
class FinishedNotice : public AppFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wm_.ok());
    Gio::init();
    auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    bool appeared = false;
    // The watch is set before the daemon is spawned, and its callback also runs on the main loop,
    // which the wait below turns.
    guint watch = Gio::DBus::watch_name(bus, "org.halcyra.test.MockNotifications",
                                        [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring,
                                            const Glib::ustring&) { appeared = true; });
    Glib::spawn_async("", std::vector<std::string>{Halcyra::Test::system_python(), MOCK_NOTIFICATIONS},
                      Glib::SPAWN_DEFAULT, Glib::SlotSpawnChildSetup(), &mock_);
    ASSERT_TRUE(run_until([&] { return appeared; })) << "the mock notification daemon did not start";
    // The callback refers to the local flag, so the watch has to end before this method returns.
    Gio::DBus::unwatch_name(watch);
    // Subscribed before AppFixture::SetUp, so that no report from the application can be missed.
    // The empty sender matches whoever emits the signal.
    subscription_ = bus->signal_subscribe(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::VariantContainerBase& params) {
          Glib::Variant<Glib::ustring> a, s, b;
          params.get_child(a, 0);
          params.get_child(s, 1);
          params.get_child(b, 2);
          notices_.push_back({a.get(), s.get(), b.get()});
        },
        "", "org.halcyra.test.MockNotifications", "Received");
    bus_ = bus;
    AppFixture::SetUp();
  }
  void TearDown() override {
    // The windows close and their shells end first, while the daemon is still there and the
    // subscription still stands.
    AppFixture::TearDown();
    if (bus_) bus_->signal_unsubscribe(subscription_);
    // The pid stays 0 when the spawn failed, and kill with pid 0 would signal the test's own
    // process group.
    if (mock_) kill(mock_, SIGTERM);
  }

  FakeWindowManager wm_;
  Glib::RefPtr<Gio::DBus::Connection> bus_;
  guint subscription_ = 0;
  Glib::Pid mock_ = 0;
  std::vector<Notice> notices_;
};

TEST_F(FinishedNotice, OnlyAnUnfocusedWindowAnnouncesTheCommandLine) {
  // Shown but never given the focus by the (stand-in) window manager.
  auto& w = window_with_tabs(2, "/tmp", false);
  ASSERT_TRUE(run_until([&] { return bool(w.get_window()); }));
  auto focused = [&] {
    return (w.get_window()->get_state() & Gdk::WINDOW_STATE_FOCUSED) != Gdk::WindowState(0);
  };

  // Focused: a background tab is marked, nothing is announced.
  wm_.set_focused(w.get_window()->gobj(), true);
  // The focus change comes back as an event from the display, so the state is waited for and not
  // read at once.
  ASSERT_TRUE(run_until(focused));
  auto* background = w.terminals[0];
  type_into(*background, "echo one\n");
  ASSERT_TRUE(run_until([&] { return bool(background->tab.lock()->get_icon()); }));

  wm_.set_focused(w.get_window()->gobj(), false);
  ASSERT_TRUE(run_until([&] { return !focused(); })) << "the window stays focused";
  auto* current = w.current_terminal;
  ASSERT_EQ(current, w.terminals[1]);
  type_into(*current, "echo two\n");
  ASSERT_TRUE(run_until([&] { return !notices_.empty(); })) << "no notification";
  // Reports reach the daemon in order: had the first been announced, it would be here already.
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_.back().summary, "Task finished");
  EXPECT_EQ(notices_.back().body, "echo two");
  EXPECT_FALSE(current->tab.lock()->get_icon()) << "the current tab is not marked";
  type_into(*current, "true second\n");
  // The first notice is still in the list, so the wait is for a second one and not for a list that
  // is not empty.
  ASSERT_TRUE(run_until([&] { return notices_.size() >= 2; }));
  EXPECT_EQ(notices_.back().body, "true second");
}

}  // namespace

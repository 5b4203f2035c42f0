// The panel and the window manager on the session bus: the calls the panel makes, and the looks the
// window manager's reports give it, with the panel's transparency switch over them.
#include <gtkmm/stylecontext.h>

#include <chrono>

#include "session/skyrail/src/panel-window.h"
#include "session/skyrail/src/services/interface-bus.h"
#include "session/skyrail/src/services/panel-settings.h"
#include "session/skyrail/src/services/popover-manager.h"
#include "session/skyrail/src/widgets/panel.h"
#include "session/skyrail/tests/skyrail-test-support.h"
#include "tests/support/log-capture.h"

namespace {

using namespace SkyrailTest;

class WindowManagerBus : public PanelFixture {
 protected:
  void start(const std::vector<std::string>& service_args = {}) {
    Halcyra::Test::LogCapture::install();
    service.emplace(service_args);
    start_panel("sound");
  }
  std::vector<std::string> classes() {
    auto context = window().get_panel().get_style_context();
    std::vector<std::string> on;
    for (const char* c : {"color-dark", "color-light", "maximized", "translucent"})
      if (context->has_class(c)) on.push_back(c);
    return on;
  }
  // The report reaches the panel through this process's main loop.
  void report(int state, unsigned duration, const std::vector<std::string>& expect) {
    service->emit_state_changed(state, duration);
    EXPECT_TRUE(run_until([&] { return classes() == expect; }))
        << "state " << state << " gave " << ::testing::PrintToString(classes());
  }
  std::optional<WindowManagerService> service;
};

TEST_F(WindowManagerBus, ThePanelCallsItAndFollowsItsReports) {
  if (ran_alone) return;
  start();
  // The window starts collapsed, then tells its monitor and height once realised.
  EXPECT_EQ(service->next_call(), "RestoreFocusedWindow");
  EXPECT_EQ(service->next_call(), "Initialize 0 24");
  window().popover_manager->toggle_popover_visible("sound");
  EXPECT_EQ(service->next_call(), "RememberFocusedWindow");
  // Once as the popover reports itself closed, once more by the close itself.
  window().popover_manager->close();
  EXPECT_EQ(service->next_call(), "RestoreFocusedWindow");
  EXPECT_EQ(service->next_call(), "RestoreFocusedWindow");

  report(1, 200, {"color-light"});
  report(0, 0, {"color-dark"});
  report(3, 50, {"translucent"});

  // Transparency off: always maximized, whatever is reported; on again: the last report comes back.
  auto& settings = Skyrail::Services::PanelSettings::get_default();
  settings.get_schema()->set_boolean("use-transparency", false);
  ASSERT_TRUE(run_until([&] { return classes() == std::vector<std::string>{"maximized"}; }));
  report(1, 200, {"maximized"});
  settings.get_schema()->set_boolean("use-transparency", true);
  ASSERT_TRUE(run_until([&] { return classes() == std::vector<std::string>{"color-light"}; }));
}

TEST_F(WindowManagerBus, AFailedCallIsLoggedAndReportsStillArrive) {
  if (ran_alone) return;
  start({"--fail", "Initialize", "--fail", "RememberFocusedWindow"});
  EXPECT_EQ(service->next_call(), "RestoreFocusedWindow");
  EXPECT_EQ(service->next_call(), "Initialize 0 24");
  EXPECT_TRUE(run_until([] {
    return Halcyra::Test::LogCapture::contains("Initializing background manager failed: ", G_LOG_LEVEL_WARNING);
  }));
  window().set_expanded(true);
  EXPECT_EQ(service->next_call(), "RememberFocusedWindow");
  EXPECT_TRUE(run_until([] {
    return Halcyra::Test::LogCapture::contains("Remembering focused window failed: ", G_LOG_LEVEL_WARNING);
  }));
  report(1, 200, {"color-light"});
}

TEST_F(WindowManagerBus, AMalformedReportIsDropped) {
  if (ran_alone) return;
  start();
  EXPECT_EQ(service->next_call(), "RestoreFocusedWindow");
  EXPECT_EQ(service->next_call(), "Initialize 0 24");
  report(1, 200, {"color-light"});
  service->emit_malformed_state_changed();
  // Reports are delivered in order: once the next one is seen, the malformed one has been handled.
  report(3, 0, {"translucent"});
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("StateChanged of type (s)", G_LOG_LEVEL_WARNING));
}

// A window manager that holds its name but answers nothing costs the panel no time: popovers open and
// close at once, and the calls' time-outs are logged once, not once per call.
TEST_F(WindowManagerBus, AHungWindowManagerFreezesNothing) {
  if (ran_alone) return;
  Skyrail::Services::InterfaceBus::call_timeout_ms = 200;
  start();
  EXPECT_EQ(service->next_call(), "RestoreFocusedWindow");
  EXPECT_EQ(service->next_call(), "Initialize 0 24");
  auto& popovers = *window().popover_manager;
  popovers.toggle_popover_visible("sound");
  popovers.toggle_popover_visible("sound");
  Halcyra::Test::drain_main_loop();
  service->freeze();
  for (int i = 0; i < 3; ++i) {
    for (bool open : {true, false}) {
      const auto start = std::chrono::steady_clock::now();
      popovers.toggle_popover_visible("sound");
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, std::chrono::milliseconds(100)) << (open ? "opening" : "closing");
      EXPECT_EQ(popovers.get_visible_popover() != nullptr, open);
    }
  }
  const auto timeouts = [] {
    int n = 0;
    for (const auto& line : Halcyra::Test::LogCapture::lines())
      if (line.level == G_LOG_LEVEL_WARNING && line.message.find("failed: ") != std::string::npos) ++n;
    return n;
  };
  ASSERT_TRUE(run_until([&] { return timeouts() > 0; }));
  // Every call sent meanwhile has timed out well within five time-outs.
  run_until([] { return false; }, 5 * Skyrail::Services::InterfaceBus::call_timeout_ms);
  EXPECT_EQ(timeouts(), 1);
}

TEST_F(WindowManagerBus, WithoutAWindowManagerThePanelStillWorks) {
  if (ran_alone) return;
  Halcyra::Test::LogCapture::install();
  start_panel("sound");
  // The bus answers the panel's call with its failure once the panel is up, or a moment later.
  EXPECT_TRUE(run_until([] {
    return Halcyra::Test::LogCapture::contains("Initializing background manager failed: ", G_LOG_LEVEL_WARNING);
  }));
  EXPECT_TRUE(classes().empty());
  window().popover_manager->toggle_popover_visible("sound");
  EXPECT_NE(window().popover_manager->get_visible_popover(), nullptr);
}

}  // namespace

// File-operation progress in this process's application, on the case's private bus: a real copy made
// long at its half-way point shows in the progress window, and what the dock and the notification
// service are told is read off the bus with dbus-monitor.
#include <giomm/dbusownname.h>
#include <giomm/filemonitor.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "files/src/application.h"
#include "files/src/tests/application-end.h"
#include "files/src/progress-info-widget.h"
#include "files/src/progress-ui-handler.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/core/vindle-progress-info.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_until;
using Vindle::ProgressInfo;
using Vindle::ProgressUIHandler;

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    Halcyra::Test::ChildProcess::Options options;
    monitor_output = Glib::build_filename(Halcyra::Test::temp_dir(), "monitor.txt");
    options.output_path = monitor_output;
    // What the monitor writes wakes the waits below.
    Glib::file_set_contents(monitor_output, "");
    file_monitor = Gio::File::create_for_path(monitor_output)->monitor_file();
    file_monitor->signal_changed().connect(
        [](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&, Gio::FileMonitorEvent) {});
    monitor = std::make_unique<Halcyra::Test::ChildProcess>(
        std::vector<std::string>{"stdbuf", "-oL", "dbus-monitor", "--session",
                                 "interface='com.canonical.Unity.LauncherEntry'",
                                 "interface='org.freedesktop.Notifications'"},
        options);
    // The monitor is in place once it reports its own name.
    ASSERT_TRUE(run_until([&] { return seen().find("NameAcquired") != std::string::npos; }));
    // The dock: its library tells the dock entry's changes only while a dock is on the bus.
    dock = Gio::DBus::own_name(Gio::DBus::BUS_TYPE_SESSION, "com.canonical.Unity");
    application = Vindle::Application::create();
    application->register_application();
    handler = application->get_progress_handler();
    ASSERT_NE(handler, nullptr);
  }
  void TearDown() override {
    // A copy still waiting at its half-way point goes on, and nothing of this case is left for it.
    *go_on = true;
    Vindle::FileOperations::detail::set_copy_step_hook_for_tests({});
    Gio::DBus::unown_name(dock);
    FilesTest::end_application(application);
  }
  std::string seen() {
    try {
      return Glib::file_get_contents(monitor_output);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  // The rows of the progress window.
  std::vector<Vindle::ProgressInfoWidget*> rows() {
    std::vector<Vindle::ProgressInfoWidget*> found;
    auto* window = handler->get_window();
    if (!window || !window->get_visible()) return found;
    std::function<void(Gtk::Widget*)> walk = [&](Gtk::Widget* w) {
      if (auto* row = dynamic_cast<Vindle::ProgressInfoWidget*>(w)) {
        if (row->get_visible()) found.push_back(row);
        return;
      }
      if (auto* c = dynamic_cast<Gtk::Container*>(w))
        for (auto* child : c->get_children()) walk(child);
    };
    walk(window);
    return found;
  }

  std::string monitor_output;
  Glib::RefPtr<Gio::FileMonitor> file_monitor;
  std::unique_ptr<Halcyra::Test::ChildProcess> monitor;
  Glib::RefPtr<Vindle::Application> application;
  ProgressUIHandler* handler = nullptr;
  guint dock = 0;
  std::shared_ptr<std::atomic<bool>> go_on = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(Progress, ALongCopyShowsItsRowTheLauncherAtHalfWayAndItsEnd) {
  const std::string dir = Halcyra::Test::make_temp_subdir("copy");
  g_mkdir_with_parents((dir + "/into").c_str(), 0700);
  // Four chunks of the copy: the second one ends half-way, where the copy waits for the test.
  Glib::file_set_contents(dir + "/big", std::string(32u << 20, 'x'));
  auto steps = std::make_shared<std::atomic<int>>(0);
  Vindle::FileOperations::detail::set_copy_step_hook_for_tests([steps, go_on = go_on] {
    if (++*steps == 2)
      while (!*go_on) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  bool done = false;
  Vindle::FileOperations::copy_move({Gio::File::create_for_path(dir + "/big")},
                                    Gio::File::create_for_path(dir + "/into"), Vindle::DragAction::COPY,
                                    [&](const Vindle::FileOperations::Result&) { done = true; });

  ASSERT_TRUE(run_until([&] { return rows().size() == 1; }));
  EXPECT_EQ(handler->get_window()->get_title(), "File Operations");
  EXPECT_EQ(handler->get_active_info_count(), 1u);
  // Libunity's update of the dock entry, as the dock hears it.
  ASSERT_TRUE(run_until([&] {
    const std::string text = seen();
    const auto at = text.rfind("string \"progress\"");
    return text.find("application://org.halcyra.files.desktop") != std::string::npos &&
           at != std::string::npos && text.find("double 0.5", at) != std::string::npos &&
           text.find("string \"progress-visible\"") != std::string::npos;
  })) << seen();

  *go_on = true;
  ASSERT_TRUE(run_until([&] { return done && handler->get_active_info_count() == 0; }));
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(handler->get_window()->get_visible());
  // No window of the program has the focus: the end is told.
  ASSERT_TRUE(run_until([&] { return seen().find("All file operations have ended") != std::string::npos; }))
      << seen();
  EXPECT_NE(seen().find("File Manager Operations"), std::string::npos);
  EXPECT_NE(seen().find("Completed "), std::string::npos);
  EXPECT_EQ(Glib::file_get_contents(dir + "/into/big").size(), size_t(32u << 20));
}

TEST_F(Progress, ALauncherProgressCountsTheOperationsWithATotal) {
  auto& manager = Vindle::ProgressInfoManager::get_default();
  struct Case {
    std::vector<std::pair<double, double>> amounts;  // current, total
    double expected;
  };
  const Case cases[] = {
      {{{50, 100}, {150, 300}}, 0.5},
      {{{50, 100}, {150, 300}, {7, 0}}, 0.5},
      {{{-5, 100}, {50, 100}}, 0.25},
      {{{500, 100}}, 1.0},
      {{{3, 0}}, 0.0},
      {{}, 0.0},
  };
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<ProgressInfo>> infos;
    for (const auto& [current, total] : c.amounts) {
      auto info = manager.create_info();
      info->set_progress(current, total);
      infos.push_back(info);
    }
    EXPECT_DOUBLE_EQ(ProgressUIHandler::launcher_progress(infos), c.expected) << infos.size();
  }
}

// An operation over before it reached the window gets no row; one cancelled at once is not counted.
TEST_F(Progress, ShortAndCancelledOperationsStayOutOfTheWindow) {
  auto& manager = Vindle::ProgressInfoManager::get_default();
  auto cancelled = manager.create_info();
  cancelled->cancel();
  cancelled->start();
  auto quick = manager.create_info();
  quick->take_title("Quick");
  quick->start();
  ASSERT_TRUE(run_until([&] { return handler->get_active_info_count() == 1; }));
  quick->finish();
  ASSERT_TRUE(run_until([&] { return handler->get_active_info_count() == 0; }));
  ASSERT_TRUE(run_until([&] { return seen().find("Completed Quick") != std::string::npos; })) << seen();
  EXPECT_EQ(handler->get_window(), nullptr);
}

}  // namespace

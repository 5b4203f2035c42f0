/*
 * Runs the mail application inside the test process and checks how it starts, hands work between
 * instances and ends. The shutdown cases give it a stub controller and call exit() or panic()
 * directly, while the cases on the fixture register it on the session bus and reach it through a
 * second process or a bus call. Answers arrive on the default main loop, so the cases wait by
 * turning that loop and not by blocking. Endings that take the whole process down run in
 * death-test children.
 */
#include <giomm/dbusconnection.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <coroutine>
#include <cstdlib>

#include "mail/client/accounts/login-dialog.h"
#include "mail/client/application/application.h"
#include "mail/client/application/controller.h"
#include "mail/client/application/configuration.h"
#include "mail/client/components/main-window.h"
#include "mail/client/util/util-date.h"
#include "mail/engine/common/logging.h"
#include "common/awaiters.h"
#include "mail/client/tests/application-end.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

// Turns the C-style wait into a task that yields the raw result. The caller has to pass that
// result to g_subprocess_wait_finish and keep its own reference to the process until then, since
// only the bare pointer is captured.
Halcyra::Task<Glib::RefPtr<Gio::AsyncResult>> wait_for(GSubprocess* process) {
  Halcyra::GioAwaiter::CStart start = [process](GAsyncReadyCallback cb, gpointer data) {
    g_subprocess_wait_async(process, nullptr, cb, data);
  };
  co_return co_await Halcyra::gio_c(std::move(start));
}

// A close that never ends: an awaiter that nothing resumes.
struct Never {
  bool await_ready() const noexcept { return false; }
  // The handle is dropped here, so nothing can resume the coroutine and await_resume is not
  // reached.
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

class StalledController : public Mirel::Controller {
 public:
  Halcyra::Task<void> close_async() override { co_await Never{}; }
};

// Closes without suspending. The count shows whether an exit got as far as the controller, and how
// often.
class QuickController : public Mirel::Controller {
 public:
  Halcyra::Task<void> close_async() override {
    ++closes;
    co_return;
  }
  int closes = 0;
};

// Ends the process: the forced end never returns, so it runs in a death-test child of its own.
TEST(MailShutdown, ACloseThatNeverEndsNoLongerHoldsTheProcessPastTheLimit) {
  // The threadsafe style starts the test binary afresh for the child, which therefore does not
  // inherit threads or locks from a forked GLib process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both the code and the message must match, which is why the log is sent to stderr. The limit of
  // 300 ms is reported in whole seconds, hence "0s". If the limit did not fire within 20 s, the
  // child would end with 99 instead of 3.
  EXPECT_EXIT(
      {
        Mirel::Logging::init();
        Mirel::Logging::log_to(stderr);
        auto app = Mirel::Application::create(std::make_shared<StalledController>());
        app->shutdown_limit_ms = 300;
        app->exit(3);
        // Nothing else happens on the main loop: only the limit's own source can end the wait.
        run_until([] { return false; }, 20000);
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(3), "Forcing shutdown of Mail, 0s passed");
}

TEST(MailShutdown, AClosedControllerEndsTheLoopWithTheCodeAskedFor) {
  auto controller = std::make_shared<QuickController>();
  auto app = Mirel::Application::create(controller);
  app->exit(4);
  app->exit(5);  // an exit under way ignores another
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }));
  EXPECT_EQ(controller->closes, 1);
  // The argument is what comes back when no exit is under way, so 4 can only come from the first
  // exit() and a lost code would show as 0.
  EXPECT_EQ(app->get_exit_status(0), 4);
}

TEST(MailShutdown, ACancelledExitResetsTheCodeAndALaterExitWorks) {
  auto controller = std::make_shared<QuickController>();
  auto app = Mirel::Application::create(controller);
  int calls = 0;
  // Captured by reference: clearing it later lets the same handler pass the second exit.
  bool veto = true;
  bool second_handler_ran = false;
  app->signal_exiting().connect([&](bool panicking) {
    EXPECT_FALSE(panicking);
    ++calls;
    // If this nested call started an exit of its own, the handler would be entered again and the
    // count would go past 1.
    app->exit(9);  // inside the emission: returns at once
    if (veto) app->cancel_exit();
  });
  // Connected last, so it is reached only when the handler before it let the emission go on.
  app->signal_exiting().connect([&](bool) { second_handler_ran = true; });
  app->exit(2);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(second_handler_ran) << "a cancel stops the emission";
  EXPECT_EQ(app->get_exit_status(7), 7) << "no exit under way";
  // The handlers are asked before the controller is closed, so a vetoed exit leaves the controller
  // untouched.
  EXPECT_EQ(controller->closes, 0);
  veto = false;
  app->exit(6);
  EXPECT_TRUE(second_handler_ran);
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }));
  // Neither the cancelled 2 nor the nested 9 may survive; the code is that of the exit that went
  // through.
  EXPECT_EQ(app->get_exit_status(0), 6);
}

TEST(MailShutdown, PanicEndsWithOneAndTellsTheHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stalled close would hold up an orderly exit and no main loop runs after panic(), so the
  // child can end with 1 only inside panic() itself.
  EXPECT_EXIT(
      {
        auto app = Mirel::Application::create(std::make_shared<StalledController>());
        app->signal_exiting().connect([&](bool panicking) {
          std::fprintf(stderr, "exiting panicking=%d\n", panicking);
          app->cancel_exit();  // cannot veto
        });
        app->panic();
      },
      ::testing::ExitedWithCode(1), "exiting panicking=1");
}

// The first instance on the private bus; a second start hands it activation and "compose".
class FirstInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves `app` null. TearDown still runs then, and end_application returns at once on a
    // null pointer.
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    app = Mirel::Application::create();
    // Registration comes before activation: only an instance that is not remote handles the
    // activation itself instead of passing it to another process.
    ASSERT_TRUE(app->register_application());
    ASSERT_FALSE(app->is_remote());
    app->activate();
    // No account yet: the first-run login comes up, the main window stays back until one has opened.
    ASSERT_TRUE(run_until([&] {
      // The dialog pointer may still be null while the controller starts, so it is tested before
      // it is asked whether it is mapped.
      auto* login = app->get_controller()->get_login_dialog();
      return app->get_controller()->get_main_window() && login && login->get_mapped();
    })) << "the first-run login never came up";
    EXPECT_FALSE(app->get_controller()->get_main_window()->get_mapped());
  }
  void TearDown() override {
    MailClientTest::end_application(app, 10000);
  }
  // Starts the program with `args` and waits for its end on this main loop, which answers it.
  int second_start(const std::vector<std::string>& args) {
    // The pointers borrow from `args`, which outlives the call, and the closing null marks the end
    // of the list for g_subprocess_newv.
    std::vector<const char*> argv = {MAIL_PROGRAM};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) throw std::runtime_error(error->message);
    // Turning the loop here is essential: the child waits for this process to answer on the bus,
    // so a blocking wait would leave both stuck.
    auto ended = run_task(wait_for(process), 60000);
    g_subprocess_wait_finish(process, ended->gobj(), nullptr);
    // The exit status may be read only after a normal exit; -1 stands for an end by a signal,
    // which no expected code equals.
    const int status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
    g_object_unref(process);
    return status;
  }
  Glib::RefPtr<Mirel::Application> app;
};

TEST_F(FirstInstance, ASecondStartWithAMailtoHandsItOverAndEnds) {
  EXPECT_EQ(second_start({"mailto:x@example.org"}), 0);
  // The child's end does not prove that the link has been queued here, so the queue gets its own
  // wait.
  ASSERT_TRUE(run_until([&] { return !app->get_controller()->get_queued_mailtos().empty(); }));
  EXPECT_EQ(app->get_controller()->get_queued_mailtos(), std::vector<std::string>{"mailto:x@example.org"});
  // Still one window: the activation only presented it.
  EXPECT_EQ(app->get_windows().size(), 1u);
}

TEST_F(FirstInstance, StartUpNamesTheProgramAndSetsUpItsActions) {
  EXPECT_EQ(Glib::get_application_name(), "Mail");
  EXPECT_EQ(Glib::get_prgname(), "halcyra-mail");
  EXPECT_GE(Mirel::Logging::init_count(), 1u);
  EXPECT_EQ(Date::init_count(), 1);
  EXPECT_TRUE(app->has_action("compose"));
  EXPECT_TRUE(app->has_action("go-to-notification"));
  EXPECT_TRUE(app->has_action("MirelQuit"));
  EXPECT_TRUE(app->get_action("MirelQuit"));
  // The window actions, in table order: the menu's three first.
  ASSERT_EQ(app->get_action_adapters().size(), 29u);
  EXPECT_EQ(app->get_action_adapters()[0]->get_action()->get_name(), "MirelAccounts");
  EXPECT_EQ(app->get_action_adapters()[1]->get_action()->get_name(), "MirelPreferences");
  EXPECT_EQ(app->get_action_adapters()[2]->get_action()->get_name(), "MirelQuit");
  EXPECT_EQ(app->get_action_adapters()[11]->get_action()->get_name(), "MirelNewMessage");
  EXPECT_TRUE(app->has_action("MirelAccounts"));
  EXPECT_TRUE(app->has_action("MirelPreferences"));
  auto menu = app->get_controller()->get_app_menu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->get_n_items(), 2);  // two sections
  ASSERT_TRUE(app->get_config());
  // Run from the build tree, the program takes its resources from the source folder and its
  // desktop entry from the build folder, while user data still goes to the user's own directory.
  EXPECT_FALSE(app->is_installed());
  EXPECT_EQ(app->get_user_data_directory()->get_path(), Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail"));
  EXPECT_EQ(app->get_resource_directory()->get_path(), MAIL_CLIENT_SOURCE_DIR "/data");
  ASSERT_TRUE(app->get_desktop_file());
  EXPECT_EQ(app->get_desktop_file()->get_path(), MAIL_CLIENT_BINARY_DIR "/desktop/halcyra-mail.desktop");
}

TEST_F(FirstInstance, RejectedOrVersionStartsHandNothingOver) {
  EXPECT_EQ(second_start({"--version", "mailto:y@example.org"}), 0);
  EXPECT_EQ(second_start({"mailto:y@example.org", "stray"}), 1);
  EXPECT_EQ(second_start({"--log-sql", "--debug", "mailto:z@example.org", "mailto:w@example.org"}), 0);
  // The wait asks for exactly two links. Had one of the first two starts handed over its link, the
  // queue would hold three and the wait would fail.
  ASSERT_TRUE(run_until([&] { return app->get_controller()->get_queued_mailtos().size() == 2; }));
  EXPECT_EQ(app->get_controller()->get_queued_mailtos(),
            (std::vector<std::string>{"mailto:z@example.org", "mailto:w@example.org"}));
  // The second process's log flags were its own.
  EXPECT_FALSE(Mirel::Logging::are_all_flags_set(Mirel::LoggingFlag::SQL));
}

TEST_F(FirstInstance, TheQuitActionOnTheBusEndsThroughTheOrderlyExit) {
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
  // Activate takes the action's name, an array of parameters and a dictionary of platform data.
  // Both containers are empty because quitting needs neither, but they must be present for the
  // signature to match.
  std::vector<Glib::VariantBase> parts = {Glib::Variant<Glib::ustring>::create("MirelQuit"),
                                          Glib::Variant<std::vector<Glib::VariantBase>>::create({}),
                                          Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create({})};
  // Asynchronous: this main loop is the one that answers.
  bus->call("/org/halcyra/mail", "org.gtk.Actions", "Activate", Glib::VariantContainerBase::create_tuple(parts),
            [](const Glib::RefPtr<Gio::AsyncResult>&) {}, Mirel::Application::kApplicationId);
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }));
  // With 1 as the fallback, a 0 proves that an exit with code 0 was under way.
  EXPECT_EQ(app->get_exit_status(1), 0);
  EXPECT_FALSE(app->get_controller()->get_main_window());
}

}  // namespace

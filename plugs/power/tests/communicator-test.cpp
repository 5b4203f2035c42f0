// The lid-close helper protocol: reading "show" answers, storing through pkexec only with the
// permission and only on a whole "success" reply, and never blocking the main loop.
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include "cli-communicator.h"
#include "permission.h"
#include "power-fixture.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::run_until;
using Power::Action;
using Power::CliCommunicator;

struct ShowCase {
  const char* answer;
  bool supported;
  Action dock, lid;
};

TEST(CliCommunicator, ReadsShowAnswers) {
  const ShowCase cases[] = {
      {"supported:dock:suspend:lid:lock", true, Action::SUSPEND, Action::LOCK},
      {"not supported:dock:ignore:lid:ignore", false, Action::IGNORE, Action::IGNORE},
      // The line break (and any white space) that ends the answer is no part of the last word.
      {"supported:dock:suspend:lid:lock\n", true, Action::SUSPEND, Action::LOCK},
      {"supported:dock:suspend:lid:halt \r\n", true, Action::SUSPEND, Action::HALT},
      {"supported", true, Action::IGNORE, Action::IGNORE},
      {"supported:dock:halt:lid:Lock", true, Action::HALT, Action::NOT_SUPPORTED},
      {"supported:dock:poweroff", true, Action::POWEROFF, Action::IGNORE},
  };
  for (const auto& c : cases) {
    auto comm = CliCommunicator::create_unread();
    comm->apply_state(c.answer);
    EXPECT_EQ(comm->get_supported(), c.supported) << c.answer;
    EXPECT_EQ(comm->get_lid_close_dock(), c.dock) << c.answer;
    EXPECT_EQ(comm->get_lid_close(), c.lid) << c.answer;
  }
}

TEST(CliCommunicator, ActionWordsRoundTrip) {
  for (int i = 0; i <= 5; ++i)
    EXPECT_EQ(static_cast<int>(Power::string_to_action(Power::action_to_string(i))), i);
  EXPECT_STREQ(Power::action_to_string(9), "NOT_SUPPORTED");
  EXPECT_EQ(Power::string_to_action("halt\n"), Action::NOT_SUPPORTED);
}

Glib::RefPtr<Gio::Permission> wait_for_permission() {
  Glib::RefPtr<Gio::Permission> got;
  bool done = false;
  Power::request_permission([&](const Glib::RefPtr<Gio::Permission>& p) {
    got = p;
    done = true;
  });
  EXPECT_TRUE(run_until([&] { return done; }));
  return got;
}

struct StoreCase {
  const char* reply;
  bool stored;
};

// A refusal or cancelled authorisation that merely contains the letters of success is no success.
TEST(CliCommunicator, StoresOnlyOnAWholeSuccessReply) {
  Halcyra::Test::LogCapture::install();
  PowerTest::Services services;
  ASSERT_TRUE(wait_for_permission()->get_allowed());
  const StoreCase cases[] = {{"success", true},         {"success\n", true}, {"unsuccessful", false},
                             {"not successful", false}, {"", false},         {"Error: successor", false}};
  for (const auto& c : cases) {
    services.set_store_answer(c.reply);
    auto comm = CliCommunicator::create_unread();
    comm->apply_state("supported:dock:suspend:lid:lock");
    int changed = 0;
    comm->signal_changed().connect([&] { ++changed; });
    run_task(comm->set_action_state(Action::HALT, true));
    EXPECT_EQ(changed, c.stored ? 1 : 0) << c.reply;
    EXPECT_EQ(comm->get_lid_close_dock(), c.stored ? Action::HALT : Action::SUSPEND) << c.reply;
    EXPECT_EQ(comm->get_lid_close(), Action::LOCK) << c.reply;
  }
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("setting new state not succeded output:unsuccessful",
                                                  G_LOG_LEVEL_WARNING));
  std::string line = services.shim_dir() + "/systemd dock_action halt\n";
  EXPECT_EQ(services.pkexec_log().find(line), 0u) << services.pkexec_log();
}

TEST(CliCommunicator, RunsNothingWithoutThePermission) {
  PowerTest::Options o;
  o.polkit_allowed = false;
  PowerTest::Services services(o);
  auto permission = wait_for_permission();
  ASSERT_TRUE(permission);
  EXPECT_FALSE(permission->get_allowed());
  auto comm = CliCommunicator::create_unread();
  int changed = 0;
  comm->signal_changed().connect([&] { ++changed; });
  run_task(comm->set_action_state(Action::LOCK, false));
  EXPECT_EQ(services.pkexec_log(), "");
  EXPECT_EQ(changed, 0);
}

// The helper may wait on the user (pkexec's dialog) or hang: the host's main loop goes on meanwhile.
TEST(CliCommunicator, TheHelperDoesNotBlockTheMainLoop) {
  PowerTest::Options o;
  o.hold_helper = true;
  PowerTest::Services services(o);
  auto comm = CliCommunicator::create();
  bool read = false;
  comm->signal_state_read().connect([&] { read = true; });
  bool idle_ran = false;
  Glib::signal_idle().connect_once([&] { idle_ran = true; });
  EXPECT_TRUE(run_until([&] { return idle_ran; }));
  EXPECT_FALSE(read);
  EXPECT_FALSE(comm->get_supported());
  services.release_helper();
  ASSERT_TRUE(run_until([&] { return read; }));
  EXPECT_TRUE(comm->get_supported());
  EXPECT_EQ(comm->get_lid_close(), Action::LOCK);
}

TEST(Permission, IsObtainedOnceAndShared) {
  PowerTest::Services services;
  auto first = wait_for_permission();
  ASSERT_TRUE(first);
  EXPECT_EQ(wait_for_permission(), first);
  EXPECT_EQ(Power::current_permission(), first);
}

}  // namespace

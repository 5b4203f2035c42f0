// Killing the sending process at each step of a send: the message is neither lost nor sent twice,
// except when the kill falls between the server's 250 and the row update that records the delivery.
//
// The parent queues one message in a real store file and runs this program again as a child (the
// disabled case below) that sends it through the real SMTP server and kills itself with SIGKILL when
// its log reaches the chosen step; a second child run on the same file finishes what is left.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "common/time-scale.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap-db/outbox/tests/outbox-test-support.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Mirel::Smtp::OutboxTest {
namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Kills the process at the first log line holding KILL_AT (after KILL_AFTER, when set).
std::string kill_at, kill_after;
bool armed = false;

GLogWriterOutput crash_writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  for (gsize i = 0; i < n; ++i) {
    if (std::string(fields[i].key) != "MESSAGE") continue;
    std::string message = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                               : std::string(static_cast<const char*>(fields[i].value),
                                                             size_t(fields[i].length));
    if (!kill_after.empty() && !armed && message.find(kill_after) != std::string::npos) {
      armed = true;
      continue;
    }
    if (!kill_at.empty() && (kill_after.empty() || armed) && message.find(kill_at) != std::string::npos)
      ::raise(SIGKILL);
  }
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
    return g_log_writer_standard_streams(level, fields, n, nullptr);
  return G_LOG_WRITER_HANDLED;
}

TEST(OutboxCrashChild, DISABLED_SendWhatIsQueued) {
  RFC822::init();
  Halcyra::set_time_scale(0.001);
  kill_at = env("OUTBOX_KILL_AT");
  kill_after = env("OUTBOX_KILL_AFTER");
  g_log_set_writer_func(crash_writer, nullptr, nullptr);
  Logging::enable_flags(LoggingFlag::NETWORK);

  AccountInformation::init();
  auto engine = std::make_shared<TestEngine>();
  auto mediator = std::make_shared<Mediator>();
  AccountInformation::set_engine(engine);
  engine->open(mediator);
  GError* error = nullptr;
  GTlsDatabase* trust = g_tls_file_database_new(env("OUTBOX_CERT"), &error);
  ASSERT_TRUE(trust) << error->message;
  Endpoint::set_trust_database_for_testing(Glib::wrap(trust));
  auto information = make_information("127.0.0.1", uint16_t(std::atoi(env("OUTBOX_PORT"))),
                                      env("OUTBOX_USER"), env("OUTBOX_PASSWORD"));
  auto account = std::make_shared<TestAccount>(information);
  ImapDB::StoreTest::Monitors monitors;
  auto db = ImapDB::StoreTest::make_database(env("OUTBOX_DIR"), monitors);
  ImapDB::StoreTest::open_database(db);
  auto unsent = [&] {
    auto raw = ImapDB::StoreTest::raw_open(std::string(env("OUTBOX_DIR")) + "/mirel.db");
    return ImapDB::StoreTest::raw_int(raw.get(), "SELECT COUNT(*) FROM SmtpOutboxTable WHERE sent = 0");
  };
  const bool work = unsent() > 0;
  auto sending = SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  auto outbox = OutboxFolder::create(db, account, sending);
  bool done = !work;
  Halcyra::Connections c;
  c += outbox->signal_email_removed().connect([&](const Folder::IdList&) { done = true; });
  ASSERT_TRUE(run_until([&] { return done; }, 60000));
  outbox->stop_postman();
  ASSERT_TRUE(run_until([&] { return !outbox->is_postman_running(); }));
  db->close();
  Endpoint::set_trust_database_for_testing({});
  AccountInformation::set_engine(nullptr);
}

struct KillPoint {
  const char* name;
  const char* after;  // the line that arms the kill, or ""
  const char* at;     // the line that kills
  int deliveries;     // at the server once both runs are over
  int rows_left;      // in the table once both runs are over
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

std::string step_name(const ::testing::TestParamInfo<KillPoint>& info) {
  static const char* names[] = {"BeforeConnection", "AfterData", "AfterServerReply", "AfterSentCopy"};
  return names[info.index];
}

class OutboxCrash : public ::testing::TestWithParam<KillPoint> {};

TEST_P(OutboxCrash, KilledAtAStepLosesNothingAndSendsTwiceOnlyInTheRecordingWindow) {
  const KillPoint point = GetParam();
  World w;
  {
    auto raw = ImapDB::StoreTest::raw_open(w.dir + "/mirel.db");
    ImapDB::StoreTest::raw_exec(raw.get(), "INSERT INTO SmtpOutboxTable (ordering, message) VALUES (1, '" +
                                               w.message("crash")->get_network_buffer(false)->to_string() +
                                               "')");
  }
  w.db->close();
  w.db.reset();

  auto run_child = [&](const std::string& at, const std::string& after) {
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = w.dir + "/child.log";
    options.env = {"OUTBOX_DIR=" + w.dir,
                   "OUTBOX_PORT=" + std::to_string(w.server.plain_port()),
                   "OUTBOX_USER=" + w.server.user(),
                   "OUTBOX_PASSWORD=" + w.server.password(),
                   "OUTBOX_CERT=" + w.server.cert_pem_path(),
                   "OUTBOX_KILL_AT=" + at,
                   "OUTBOX_KILL_AFTER=" + after};
    Halcyra::Test::ChildProcess child({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=OutboxCrashChild.DISABLED_SendWhatIsQueued"},
                                      options);
    EXPECT_TRUE(child.wait_for_exit(std::chrono::seconds(90)));
    return child.exit_status().value_or(-1);
  };
  EXPECT_EQ(run_child(point.at, point.after), 128 + SIGKILL) << point.name;
  EXPECT_EQ(run_child("", ""), 0) << point.name;

  int deliveries = 0;
  for (const auto& m : w.server.messages())
    if (m.data.find("Message-ID: <crash@example.org>") != std::string::npos) ++deliveries;
  EXPECT_EQ(deliveries, point.deliveries) << point.name;
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM SmtpOutboxTable WHERE sent = 0"), 0) << point.name;
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM SmtpOutboxTable"), point.rows_left) << point.name;
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, OutboxCrash,
    ::testing::Values(KillPoint{"before the connection", "", "Outbox postman: Sending", 1, 0},
                      // The server has answered DATA with 354 and has no message yet.
                      KillPoint{"after DATA", "", "SMTP Data:", 1, 0},
                      // The one window: delivered, not yet recorded, so the next start sends again.
                      KillPoint{"after the server's 250", "SMTP Data:", "SMTP Response:", 2, 0},
                      // Recorded as sent and saved, not yet deleted: never sent again; the row stays
                      // marked sent until it is removed.
                      KillPoint{"after the Sent copy", "", "Outbox postman: Deleting row", 1, 1}),
    step_name);

}  // namespace
}  // namespace Mirel::Smtp::OutboxTest

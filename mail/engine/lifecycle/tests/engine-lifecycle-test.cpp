/*
 * Runs the engine through opening, closing, account creation, removal and validation, against real
 * folders and, in one case, real mail servers. The fixture gives each case a fresh engine, an
 * in-memory password store and a recorder of the engine's events, so a case can compare the order
 * of events as well as the final state. A case writes its account folders first and then opens the
 * engine, because the folders are read during the open. Asynchronous calls are run to completion
 * before the next statement. The account factory and GLib's default log handler are shared by the
 * whole process; the fixture clears the factory after each case.
 */
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "mail/engine/api/account.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/tests/engine-test-support.h"
#include "mail/engine/api/tests/object-model-fixtures.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/mime/mime-error.h"
#include "mail/engine/nonblocking/nonblocking-error.h"
#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/smtp/smtp-error.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/main-loop.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-certificate.h"

namespace Mirel {
namespace {

using Halcyra::Test::run_task;
using Result = Engine::ValidationResult;
using Option = Engine::ValidationOption;

// Runs `op` and checks that it throws an engine error with this code. An empty `text` leaves the
// message unchecked, and a normal return is recorded as a failure instead of passing unnoticed.
void expect_engine_error(const std::function<void()>& op, EngineError code, const std::string& text = {}) {
  try {
    op();
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_engine_error(e, code)) << e.what();
    if (!text.empty()) {
      EXPECT_EQ(e.what(), Glib::ustring(text));
    }
  }
}

// The lines of `level` that other libraries give GLib's default handler from now on, "domain: text".
const std::vector<std::string>& other_libraries_lines(GLogLevelFlags level) {
  // Static because the handler below is a plain C callback that cannot capture anything. The
  // returned reference therefore stays valid for the life of the process, but a later call empties
  // the same vector and changes the level it collects.
  static GLogLevelFlags wanted;
  static std::vector<std::string> lines;
  wanted = level;
  lines.clear();
  g_log_set_default_handler(
      [](const gchar* domain, GLogLevelFlags at, const gchar* message, gpointer) {
        // `at` may carry extra bits beside the level, such as the fatal or recursion flag, so the
        // level is tested as a mask. A message without a domain is kept as ": text".
        if (at & wanted) lines.push_back(std::string(domain ? domain : "") + ": " + message);
        // Passed on so the lines still appear in the test's output.
        g_log_default_handler(domain, at, message, nullptr);
      },
      nullptr);
  return lines;
}

class EngineLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    data_dir = Halcyra::Test::make_temp_subdir("data");
  }
  // The factory belongs to the class, not to one engine, and the lambdas given to it capture
  // locals of a case by reference. Clearing it here keeps a later case from calling into variables
  // that are gone.
  void TearDown() override { Engine::set_account_factory({}); }

  // Reads data_dir at the time of the call, so a case may point it elsewhere before opening.
  void open() {
    run_task(engine->open_async(Gio::File::create_for_path(data_dir),
                                Gio::File::create_for_path(Halcyra::Test::temp_dir()), mediator));
  }
  void close() { run_task(engine->close_async()); }
  // Gives null for an address that is not registered. The engine must be open, since
  // get_accounts() throws NOT_OPEN otherwise.
  std::shared_ptr<AccountInformation> registered(const std::string& email) {
    auto& accounts = engine->get_accounts();
    auto it = accounts.find(email);
    return it == accounts.end() ? nullptr : it->second;
  }

  Mirel::Test::EngineLog engine_log;
  // A fresh engine for each case, also when one process runs them all.
  std::shared_ptr<Engine> engine = (Engine::reset_instance_for_testing(), Engine::get_instance());
  std::shared_ptr<Mirel::Test::MemoryMediator> mediator = std::make_shared<Mirel::Test::MemoryMediator>();
  // Declared after `engine` because members are built in order and this one needs the engine to
  // exist.
  Mirel::Test::EngineEvents events{*engine};
  std::string data_dir;
};

// The ordinals put the accounts in an order that is neither alphabetical nor the order of writing:
// carol 0, bob 1, ada 2. The expected log can thus only come from sorting by ordinal. A leading
// dot does not hide a folder from the engine, while a plain file is passed over.
TEST_F(EngineLifecycle, OpenBringsUpEachAccountFolderByOrdinalAndCloseTakesThemDown) {
  Mirel::Test::write_account(data_dir, "carol@example.org", "[AccountInformation]\nordinal=0\n");
  Mirel::Test::write_account(data_dir, "ada@example.org", "[AccountInformation]\nordinal=2\n");
  Mirel::Test::write_account(data_dir, "bob@example.org", "[AccountInformation]\nordinal=1\n");
  Mirel::Test::write_account(data_dir, ".hidden@example.org", "[AccountInformation]\nordinal=3\n");
  std::ofstream(data_dir + "/notes.txt") << "not an account";
  // What the web views keep beside the accounts is no account either.
  for (const char* other : {"/storage", "/mediakeys"}) g_mkdir_with_parents((data_dir + other).c_str(), 0700);
  // A link to a folder elsewhere is an account like any other.
  std::string elsewhere = Halcyra::Test::make_temp_subdir("elsewhere");
  Mirel::Test::write_account(elsewhere, "dan@example.org", "[AccountInformation]\nordinal=4\n");
  // ASSERT rather than EXPECT, since without the link the counts below would be off for a reason
  // that has nothing to do with the engine.
  ASSERT_EQ(symlink((elsewhere + "/dan@example.org").c_str(), (data_dir + "/dan@example.org").c_str()), 0);

  open();
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"available carol@example.org", "available bob@example.org",
                                      "available ada@example.org", "available .hidden@example.org",
                                      "available dan@example.org", "opened"}));
  EXPECT_EQ(engine->get_accounts().size(), 5u);
  EXPECT_EQ(engine->get_user_data_dir()->get_path(), data_dir);
  EXPECT_EQ(engine->get_authentication_mediator(), mediator);

  // A second open changes nothing.
  events.log.clear();
  // The refused open must neither emit events nor load the accounts again, so the count stays at
  // five.
  expect_engine_error([&] { open(); }, EngineError::ALREADY_OPEN, "Mirel.Engine instance already open");
  EXPECT_TRUE(events.log.empty());
  EXPECT_EQ(engine->get_accounts().size(), 5u);

  close();
  // Five "unavailable" events and one "closed". The size is asserted first because front() and
  // back() need a log that is not empty.
  ASSERT_EQ(events.log.size(), 6u);
  EXPECT_EQ(events.log.front(), "unavailable carol@example.org");
  EXPECT_EQ(events.log.back(), "closed");
  EXPECT_FALSE(engine->get_user_data_dir());
  EXPECT_FALSE(engine->get_authentication_mediator());
  expect_engine_error([&] { engine->get_accounts(); }, EngineError::NOT_OPEN,
                      "Mirel.Engine instance not open");

  // Closing a closed engine says nothing; it opens again.
  events.log.clear();
  close();
  EXPECT_TRUE(events.log.empty());
  open();
  EXPECT_EQ(events.log.back(), "opened");
  EXPECT_EQ(engine->get_accounts().size(), 5u);
}

// A session without a bus has no online accounts to import; the accounts of the data folder open.
TEST_F(EngineLifecycle, OpenWithoutASessionBusLogsNoCritical) {
  // A path in the temporary folder where no bus listens, so connecting fails at once without
  // depending on the machine's own session.
  const std::string no_bus = "unix:path=" + Halcyra::Test::temp_dir() + "/no-bus";
  // The later cases of the process get the session's bus back.
  struct Restore {
    // Empty means the variable was not set at all, which is restored by unsetting it and not by
    // setting an empty text.
    std::optional<std::string> address;
    // Done in a destructor so that the early return of a failed ASSERT restores the variable too.
    ~Restore() {
      if (address)
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
      else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  } restore;
  // The old address has to be saved before the next line overwrites it.
  if (const char* address = getenv("DBUS_SESSION_BUS_ADDRESS")) restore.address = address;
  setenv("DBUS_SESSION_BUS_ADDRESS", no_bus.c_str(), 1);
  // Other libraries' lines reach GLib's handlers rather than the engine's log.
  const auto& criticals = other_libraries_lines(G_LOG_LEVEL_CRITICAL);
  Mirel::Test::write_account(data_dir, "own@example.org", "[AccountInformation]\nservice_provider=OTHER\n");
  open();
  // Opening can leave background tasks running after open() returns. Waiting until none is left
  // gives their messages time to arrive; checking sooner could miss a late critical.
  ASSERT_TRUE(Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }));
  EXPECT_TRUE(registered("own@example.org"));
  // criticals.front() is evaluated only when the check fails, so it is not called on an empty
  // vector.
  EXPECT_TRUE(criticals.empty()) << criticals.front();
  // The engine's own lines are collected separately from those of the other libraries, so both
  // places are searched.
  EXPECT_EQ(engine_log.text().find("![crt]"), std::string::npos) << engine_log.text();
}

// An error of the engine's domains that comes back through GLib (a task's result, a copy thrown again)
// keeps its domain and code, and glibmm has no word of an unknown domain about it, in a host that
// uses the libraries without ever opening the engine too.
TEST_F(EngineLifecycle, ErrorsOfTheEnginesDomainsComeBackThroughGLibWhole) {
  const auto& warnings = other_libraries_lines(G_LOG_LEVEL_WARNING);
  // The pass without an open comes first, since the domains must already be known to glibmm in a
  // program that never opens the engine.
  for (bool opened : {false, true}) {
    if (opened) open();
    for (const Halcyra::ErrorDomain* domain :
         {&engine_error_domain(), &database_error_domain(), &Imap::error_domain(), &Smtp::error_domain(),
          &Nonblocking::error_domain(), &Mime::error_domain(), &RFC822::error_domain()}) {
      try {
        // Goes through the C error and back, as an error does when GLib carries it.
        // throw_exception takes ownership of the GError, so nothing is freed here.
        Glib::Error::throw_exception(g_error_new_literal(domain->quark(), 8, "refused"));
      } catch (const Glib::Error& e) {
        EXPECT_EQ(e.domain(), domain->quark()) << domain->name();
        EXPECT_EQ(e.code(), 8) << domain->name();
      }
    }
    EXPECT_TRUE(warnings.empty()) << (opened ? "opened: " : "never opened: ") << warnings.front();
  }
  close();
}

// One unreadable key file must not cost the other accounts their settings. Bob's group header
// lacks its closing bracket, so the file does not parse, yet the account is still registered and
// brings the count to four.
TEST_F(EngineLifecycle, DamagedKeyFileIsReportedForItsAccountAndTheOthersStillOpen) {
  Mirel::Test::write_account(data_dir, "ada@example.org", "[AccountInformation]\nnickname=Ada\nordinal=0\n");
  Mirel::Test::write_account(data_dir, "bob@example.org",
                             "[AccountInformation\nnickname=Bob\n\x01\x02 garbage");
  Mirel::Test::write_account(data_dir, "carol@example.org",
                             "[AccountInformation]\nnickname=Carol\nordinal=5\n");
  Mirel::Test::write_account(data_dir, "new@example.org", "");
  open();
  EXPECT_TRUE(events.saw("opened"));
  ASSERT_EQ(engine->get_accounts().size(), 4u);
  EXPECT_EQ(registered("ada@example.org")->get_nickname(), "Ada");
  EXPECT_EQ(registered("carol@example.org")->get_nickname(), "Carol");
  // The damaged one has its defaults, and the log names it.
  EXPECT_EQ(registered("bob@example.org")->get_nickname(), "");
  // The default shows that the settings are usable after the failed read, not merely empty.
  EXPECT_EQ(registered("bob@example.org")->get_prefetch_period_days(), 14);
  EXPECT_TRUE(engine_log.contains("Settings of account bob@example.org cannot be read")) << engine_log.text();
  // A folder without a key file yet is not damaged.
  EXPECT_FALSE(engine_log.contains("Settings of account new@example.org")) << engine_log.text();
}

// Covers two starts: a data folder missing along with its parent, which is created, and a path
// taken by a regular file, which cannot serve as a folder.
TEST_F(EngineLifecycle, DataFolderIsMadeWhenMissingAndAnUnusableOneFailsTheOpen) {
  data_dir += "/deeper/still";
  open();
  EXPECT_EQ(events.log, std::vector<std::string>{"opened"});
  EXPECT_TRUE(Mirel::Test::exists(data_dir));
  // Without this close the second open would fail with ALREADY_OPEN, and the EXPECT_THROW below
  // would pass for the wrong reason.
  close();

  events.log.clear();
  data_dir = Halcyra::Test::temp_dir() + "/a-file";
  std::ofstream(data_dir) << "x";
  EXPECT_THROW(open(), Glib::Error);
  EXPECT_FALSE(events.saw("opened"));
  // A failed open does not roll the engine back: it counts as open, with no accounts and no
  // "opened" event. A caller therefore has to close it before trying again.
  EXPECT_TRUE(engine->get_is_open()) << "the engine stays open with an empty registry";
  EXPECT_TRUE(engine->get_accounts().empty());
}

TEST_F(EngineLifecycle, OrphanAccountsAndAccountObjects) {
  expect_engine_error([&] { engine->create_orphan_account("ada@example.org"); }, EngineError::NOT_OPEN);
  Mirel::Test::write_account(data_dir, "ada@example.org", "[AccountInformation]\nservice_provider=OTHER\n");
  open();
  expect_engine_error([&] { engine->create_orphan_account("ada@example.org"); }, EngineError::ALREADY_EXISTS,
                      "Account ada@example.org already exists");
  // An address becomes a folder name below the data folder, so names that are empty, lead
  // elsewhere or contain a separator are refused. The last one is built with its length, because a
  // plain literal would end at the NUL and test just "a".
  for (const std::string& bad :
       std::vector<std::string>{"..", ".", "", "a/b", "../ada@example.org", std::string("a\0b", 3)})
    expect_engine_error([&] { engine->create_orphan_account(bad); }, EngineError::INVALID_ARGUMENT);
  // An orphan has its settings folder worked out from its address but is absent from the registry.
  auto orphan = engine->create_orphan_account("bob@example.org");
  EXPECT_EQ(orphan->get_settings_dir()->get_path(), data_dir + "/bob@example.org");
  EXPECT_FALSE(registered("bob@example.org")) << "registered only once saved";

  auto ada = registered("ada@example.org");
  // No factory is set yet, so the engine has no means of making account objects.
  expect_engine_error([&] { engine->get_account_instance(ada); }, EngineError::UNSUPPORTED);
  std::vector<std::string> made;
  Engine::set_account_factory([&](const std::string& name, const std::shared_ptr<AccountInformation>& info) {
    made.push_back(name);
    return std::make_shared<Fixture::Account>(name, info, false);
  });
  auto first = engine->get_account_instance(ada);
  // The same settings give the same object back, both through a second request and through a
  // lookup by address.
  EXPECT_EQ(engine->get_account_instance(ada), first);
  EXPECT_EQ(engine->find_account_instance("ada@example.org"), first);
  orphan->set_service_provider(ServiceProvider::GMAIL);
  engine->get_account_instance(orphan);
  EXPECT_EQ(made, (std::vector<std::string>{"Other:ada@example.org", "Gmail:bob@example.org"}));

  close();
  open();
  EXPECT_FALSE(engine->find_account_instance("ada@example.org"));
  // Closing drops the engine's account objects, so a reopened engine makes another. `first` is
  // still held here, so the new object cannot happen to reuse its address and spoil the
  // comparison.
  EXPECT_NE(engine->get_account_instance(registered("ada@example.org")), first);
}

// An account whose open state is a plain flag, so a case can switch it without a real store or
// server behind it.
class OpenAccount : public Fixture::Account {
 public:
  using Fixture::Account::Account;
  bool open = true;
  bool is_open() const override { return open; }
};

// Follows removal through its refusals and its success, checking on disk each time what went and
// what stayed. Three places hold data: the data folder, an outside folder reached by a link, and
// the password store.
TEST_F(EngineLifecycle, RemovalDeletesTheAccountFolderAndOnlyIt) {
  std::string outside = Halcyra::Test::make_temp_subdir("outside");
  std::ofstream(outside + "/keep.txt") << "keep";
  std::string ada_dir =
      Mirel::Test::write_account(data_dir, "ada@example.org", "[AccountInformation]\nordinal=0\n");
  std::ofstream(ada_dir + "/mirel.db") << "store";
  Mirel::Test::write_account(data_dir, "bob@example.org", "[AccountInformation]\nordinal=1\n");
  // A link to a folder elsewhere goes as a link; what it points to stays.
  Mirel::Test::write_account(outside, "linked@example.org", "[AccountInformation]\nordinal=2\n");
  ASSERT_EQ(symlink((outside + "/linked@example.org").c_str(), (data_dir + "/linked@example.org").c_str()),
            0);
  open();
  auto ada = registered("ada@example.org");
  // Ada has two stored passwords and bob one, so the single entry expected after the removal must
  // be bob's.
  mediator->stored[{Service::IMAP, "ada@example.org"}] = "secret";
  mediator->stored[{Service::SMTP, "ada@example.org"}] = "secret";
  mediator->stored[{Service::IMAP, "bob@example.org"}] = "other";

  // An open account stays.
  std::shared_ptr<OpenAccount> object;
  // The factory also keeps the object in `object`, through which the case later marks it closed.
  Engine::set_account_factory([&](const std::string& name, const std::shared_ptr<AccountInformation>& info) {
    return object = std::make_shared<OpenAccount>(name, info, false);
  });
  engine->get_account_instance(ada);
  events.log.clear();
  // The refusal comes before anything is touched: no event is emitted and the folder is still
  // there.
  expect_engine_error([&] { run_task(engine->remove_account_async(ada)); }, EngineError::MUST_BE_CLOSED,
                      "Account ada@example.org must be closed before removal");
  EXPECT_TRUE(events.log.empty());
  EXPECT_TRUE(Mirel::Test::exists(ada_dir));

  object->open = false;
  run_task(engine->remove_account_async(ada));
  // The account becomes unavailable before it is reported as removed, so listeners can let go of
  // it first.
  EXPECT_EQ(events.log, (std::vector<std::string>{"unavailable ada@example.org", "removed ada@example.org"}));
  EXPECT_FALSE(Mirel::Test::exists(ada_dir));
  EXPECT_FALSE(registered("ada@example.org"));
  EXPECT_FALSE(engine->find_account_instance("ada@example.org"));
  EXPECT_EQ(mediator->stored.size(), 1u) << "only the removed account's passwords go";
  EXPECT_TRUE(Mirel::Test::exists(data_dir + "/bob@example.org/mirel.ini"));

  // Once more: not registered any longer, a silent success.
  events.log.clear();
  // Uses the settings object still held from before, whose address the registry no longer knows.
  run_task(engine->remove_account_async(ada));
  EXPECT_TRUE(events.log.empty());

  // Following the link while deleting would destroy the outside folder, so its key file is checked
  // as well.
  run_task(engine->remove_account_async(registered("linked@example.org")));
  EXPECT_FALSE(Mirel::Test::exists(data_dir + "/linked@example.org"));
  EXPECT_TRUE(Mirel::Test::exists(outside + "/linked@example.org/mirel.ini"));

  // Settings registered from a folder that is not the data folder's own are not deleted.
  auto stray =
      AccountInformation::create_from_file(Gio::File::create_for_path(outside + "/linked@example.org"));
  // The address is free again after the removal above, but these settings live in the outside
  // folder itself and not in an entry of the data folder.
  engine->add_account(stray, false);
  events.log.clear();
  // The location is checked before the account is unregistered. That is why no event appears and
  // the account is still registered after the refusal.
  expect_engine_error([&] { run_task(engine->remove_account_async(stray)); }, EngineError::INVALID_ARGUMENT);
  EXPECT_TRUE(events.log.empty());
  EXPECT_TRUE(registered("linked@example.org"));
  EXPECT_TRUE(Mirel::Test::exists(outside + "/linked@example.org/mirel.ini"));
  EXPECT_TRUE(Mirel::Test::exists(outside + "/keep.txt"));
  EXPECT_TRUE(Mirel::Test::exists(data_dir + "/bob@example.org/mirel.ini"));
}

// Without CHECK_CONNECTIONS the validation ends after comparing names, so no server has to listen
// at the host and port given to the candidates.
TEST_F(EngineLifecycle, ValidationOfNamesTouchesNoServer) {
  Mirel::Test::write_account(data_dir, "ada@example.org", "[AccountInformation]\nnickname=Work\n");
  open();
  auto candidate = [&](const std::string& email, const std::string& nickname) {
    auto info = AccountInformation::create();
    info->set_email(email);
    info->set_nickname(nickname);
    info->set_service_provider(ServiceProvider::OTHER);
    info->set_default_imap_server_host("127.0.0.1");
    info->set_default_imap_server_port(1);
    return info;
  };
  struct Case {
    std::string email, nickname;
    Option options;
    Result expected;
  };
  // Ada is registered with the nickname "Work". "wORK" clashes for bob because case is ignored.
  // Ada's own address does not count as a nickname clash, so the third row gives EMAIL_EXISTS
  // alone, and UPDATING_EXISTING lifts that too. An empty nickname clashes with nothing.
  const Case cases[] = {
      {"bob@example.org", "Home", Option::NONE, Result::OK},
      {"bob@example.org", "wORK", Option::NONE, Result::INVALID_NICKNAME},
      {"ada@example.org", "Work", Option::NONE, Result::EMAIL_EXISTS},
      {"ada@example.org", "work", Option::UPDATING_EXISTING, Result::OK},
      {"bob@example.org", "", Option::NONE, Result::OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email + " " + c.nickname);
    EXPECT_EQ(run_task(engine->validate_account_information_async(candidate(c.email, c.nickname), c.options)),
              c.expected);
  }
}

// Both halves against real servers: Dovecot with TLS from the start, the SMTP server by STARTTLS.
TEST_F(EngineLifecycle, ValidationMapsEachServerFailureToItsFlag) {
  // Both servers live until the end of the case, since each row below connects to them again.
  Halcyra::Test::DovecotFixture imap;
  Halcyra::Test::SmtpFixture smtp;
  // The test server's certificate is signed by no authority the system knows, so its own database
  // has to be trusted before the first connection.
  Endpoint::set_trust_database_for_testing(imap.certificate().database());
  // A port that was free when asked for, so nothing should be listening there and a connection is
  // refused.
  const uint16_t closed_port = Halcyra::Test::free_loopback_ports(1)[0];
  open();

  struct Case {
    const char* name;
    uint16_t imap_port;
    std::string imap_password;
    uint16_t smtp_port;
    std::string smtp_password;
    Result expected;
  };
  // Each row spoils one thing against the good first row, so a flag can be traced to a single
  // cause. The last row spoils both servers and expects both flags combined; its empty passwords
  // do not matter, as no connection gets as far as a login.
  const Case cases[] = {
      {"all good", imap.imaps_port(), imap.password(), smtp.plain_port(), smtp.password(), Result::OK},
      {"wrong IMAP password", imap.imaps_port(), "wrong", smtp.plain_port(), smtp.password(),
       Result::IMAP_CREDENTIALS_INVALID},
      {"wrong SMTP password", imap.imaps_port(), imap.password(), smtp.plain_port(), "wrong",
       Result::SMTP_CREDENTIALS_INVALID},
      {"IMAP port closed", closed_port, imap.password(), smtp.plain_port(), smtp.password(),
       Result::IMAP_CONNECTION_FAILED},
      {"SMTP port closed", imap.imaps_port(), imap.password(), closed_port, smtp.password(),
       Result::SMTP_CONNECTION_FAILED},
      {"both closed", closed_port, "", closed_port, "",
       Result::IMAP_CONNECTION_FAILED | Result::SMTP_CONNECTION_FAILED},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = AccountInformation::create();
    // A new address each time: endpoints are shared by server, and each case wants its own.
    info->set_email("v" + std::to_string(n++) + "@example.org");
    info->set_service_provider(ServiceProvider::OTHER);
    info->set_default_imap_server_host(imap.host());
    info->set_default_imap_server_port(c.imap_port);
    info->set_default_imap_server_ssl(true);
    info->set_imap_credentials(Credentials::create(imap.user(), c.imap_password));
    info->set_default_smtp_server_host(smtp.host());
    info->set_default_smtp_server_port(c.smtp_port);
    info->set_default_smtp_server_starttls(true);
    info->set_smtp_credentials(Credentials::create(smtp.user(), c.smtp_password));
    // Counted before the validation, because the fixture keeps the sessions of earlier rows.
    const size_t smtp_sessions = smtp.sessions().size();
    EXPECT_EQ(run_task(engine->validate_account_information_async(info, Option::CHECK_CONNECTIONS)),
              c.expected);
    // Rows with the closed port cannot reach the SMTP fixture, so they are left out. In the rows
    // with a failing IMAP side and an open SMTP port, the count shows that the second check still
    // ran.
    if (c.smtp_port == smtp.plain_port()) {
      EXPECT_EQ(smtp.sessions().size(), smtp_sessions + 1) << "the SMTP check runs whatever IMAP gave";
    }
  }
  // The log gathers all rows. The first line comes from the wrong IMAP password and the third from
  // the closed IMAP port, while the SMTP line serves both kinds of failure.
  EXPECT_TRUE(engine_log.contains("Error validating IMAP account info: ")) << engine_log.text();
  EXPECT_TRUE(engine_log.contains("Error validating SMTP account info: "));
  EXPECT_TRUE(engine_log.contains("Error connecting to IMAP server: "));
  // "wrong" is the password used in two of the rows, so finding it would mean that a credential
  // was logged.
  EXPECT_FALSE(engine_log.contains("wrong")) << "no password reaches the log";
}

}  // namespace
}  // namespace Mirel

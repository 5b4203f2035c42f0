// The generic account and the provider accounts: open and close with their failures, the folder map,
// and the folder class and special type each provider gives a mailbox.
#include "mail/engine/imap-engine/generic-account.h"

#include <gtest/gtest.h>

#include "common/connections.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-engine/gmail/gmail-account.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/outlook/outlook-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "mail/engine/imap-engine/yahoo/yahoo-account.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "tests/support/log-capture.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

// A port of loopback where nothing listens: an account that got as far as the server fails there.
constexpr uint16_t NOBODY_PORT = 9;

// Turns an account's open and availability signals into text lines in order of arrival, so a test
// can compare the whole sequence at once. The handlers capture this, so the object has to stay in
// place while they are connected.
struct Announcements {
  std::vector<std::string> lines;
  Halcyra::Connections connections;
  explicit Announcements(Account& account) {
    connections += account.signal_opened().connect([this] { lines.push_back("opened"); });
    connections += account.signal_folders_available_unavailable().connect(
        [this](const std::optional<Account::FolderList>& available,
               const std::optional<Account::FolderList>& gone) {
          // One signal serves both directions, and the list that has a value tells which one it
          // was. An emission with both lists would be recorded by its available one alone. A
          // single folder A/B/C becoming available gives "available: A/B/C".
          std::string line = available ? "available:" : "unavailable:";
          for (auto& f : available ? *available : *gone) line += " " + f->get_path()->to_string();
          lines.push_back(line);
        });
  }
};

// Port choice makes the cause of the failure visible: had the open gone on to the server, the
// error would be a connection failure and not DATABASE_TOO_NEW.
TEST(GenericAccountTest, NewerStoreFailsTheOpenBeforeTheServerIsContacted) {
  auto info = account_information(NOBODY_PORT, "tester", std::string("secret"));
  {
    // A store opened directly over the same settings directory creates the database file and
    // stamps it with version 99. It is closed again before the account under test opens that file.
    auto store = ImapDB::Account::create(info);
    run(store->open_async(info->get_settings_dir(), info->get_settings_dir()->get_child("schema")));
    store->get_db()->exec("PRAGMA user_version = 99");
    run(store->close_async());
  }
  auto account = make_account<OtherAccount>(info);
  Announcements seen(*account);
  // The second attempt must fail in the same way as the first, so a failed open may not leave the
  // account in a state that changes the answer, such as ALREADY_OPEN.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto err = error_of(account->open_async());
    ASSERT_TRUE(err);
    EXPECT_TRUE(is_engine_error(*err, EngineError::DATABASE_TOO_NEW)) << err->what();
  }
  EXPECT_FALSE(account->is_open());
  EXPECT_FALSE(account->get_remote()->get_is_open());
  EXPECT_TRUE(seen.lines.empty());
}

// Runs the same failing open twice on one account and compares the errors by domain and code, so
// the wording of the message is free to differ.
TEST(GenericAccountTest, FailedOpenLeavesTheStoreClosedForTheNextTry) {
  struct Case {
    const char* name;
    std::optional<std::string> password;  // none: the password must be fetched, and no one can give it
  };
  for (auto c : {Case{"password fetch", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto account = make_account<OtherAccount>(account_information(NOBODY_PORT, "tester", c.password));
    auto first = error_of(account->open_async());
    ASSERT_TRUE(first);
    EXPECT_FALSE(account->get_local()->is_open());
    // The second try meets the same failure, not a store left open by the first.
    auto second = error_of(account->open_async());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->domain(), first->domain());
    EXPECT_EQ(second->code(), first->code());
    // The two comparisons above would also hold if both attempts had reported ALREADY_OPEN, so
    // that code is ruled out by itself.
    EXPECT_FALSE(is_engine_error(*second, EngineError::ALREADY_OPEN)) << second->what();
  }
}

// A password prompt that stays open until the test answers it, with the user's answer "cancel".
struct HeldPromptMediator : CredentialsMediator {
  int prompts = 0;
  Nonblocking::Semaphore answer;
  Halcyra::Task<std::optional<std::string>> get_password_async(Service, std::shared_ptr<AccountInformation>,
                                                               Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  Halcyra::Task<void> set_password_async(Service, std::shared_ptr<AccountInformation>,
                                         Glib::RefPtr<Gio::Cancellable>) override {
    co_return;
  }
  Halcyra::Task<void> clear_password_async(Service, std::shared_ptr<AccountInformation>,
                                           Glib::RefPtr<Gio::Cancellable>) override {
    co_return;
  }
  Halcyra::Task<PromptResult> prompt_passwords_async(ServiceFlag,
                                                     std::shared_ptr<AccountInformation>) override {
    // Counted before the wait, so a test that sees prompts reach 1 knows the prompt has been asked
    // for and stays unanswered until it notifies the semaphore itself.
    ++prompts;
    co_await answer.wait_async();
    co_return PromptResult{};
  }
};

// An engine put into its open state with nothing but a credentials mediator, which is enough for
// an account to reach the prompt. The destructor takes that state back.
struct PromptEngine : Engine {
  explicit PromptEngine(std::shared_ptr<CredentialsMediator> mediator) {
    set_open_state({}, {}, std::move(mediator));
  }
  ~PromptEngine() override { clear_open_state(); }
};

// Four login failures are emitted, three back to back and one while the prompt is known to be
// waiting. Together they may cause one prompt and, once it is answered, one problem report.
TEST(GenericAccountTest, LoginFailuresDuringOnePromptGiveOnePromptAndOneReport) {
  auto mediator = std::make_shared<HeldPromptMediator>();
  auto engine = std::make_shared<PromptEngine>(mediator);
  // The engine is set on the class and not on one information object, so it would outlast this
  // test. The last line of the test sets it back to null.
  AccountInformation::set_engine(engine);
  auto info = account_information(NOBODY_PORT, "tester", std::string("secret"));
  auto account = make_account<OtherAccount>(info);
  std::vector<AccountProblem> problems;
  Halcyra::Connections connections;
  connections += account->signal_report_problem().connect(
      [&](AccountProblem problem, const std::optional<Glib::Error>&) { problems.push_back(problem); });
  for (int i = 0; i < 3; ++i) account->get_remote()->signal_login_failed().emit(info->get_imap_credentials());
  ASSERT_TRUE(run_until([&] { return mediator->prompts == 1; }));
  account->get_remote()->signal_login_failed().emit(info->get_imap_credentials());
  mediator->answer.notify();
  ASSERT_TRUE(run_until([&] { return !problems.empty(); }));
  // The wait above ends at the first report. Draining the loop lets work that is already queued
  // run too, so a surplus prompt or report can show up before the counts are compared.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(mediator->prompts, 1);
  EXPECT_EQ(problems, (std::vector<AccountProblem>{AccountProblem::RECV_EMAIL_LOGIN_FAILED}));
  AccountInformation::set_engine(nullptr);
}

// The server has to be declared before the account information, because members are initialised in
// order and info takes its port, user and password from the running server.
struct ServerAccountTest : ::testing::Test {
  Halcyra::Test::DovecotFixture server;
  std::shared_ptr<AccountInformation> info =
      account_information(server.imap_port(), server.user(), server.password());
  void SetUp() override { Halcyra::Test::LogCapture::install(true); }
};

TEST_F(ServerAccountTest, OpenCloseAndTheFolderMap) {
  auto account = make_account<OtherAccount>(info);
  Announcements seen(*account);
  EXPECT_THROW(account->list_folders(), Glib::Error);
  // The folder refresh that the open starts builds the server's folders.
  open_and_refresh(*account);
  auto again = error_of(account->open_async());
  ASSERT_TRUE(again);
  EXPECT_TRUE(is_engine_error(*again, EngineError::ALREADY_OPEN));
  EXPECT_TRUE(account->get_can_support_archive());
  auto rebuild_open = error_of(account->rebuild_async());
  ASSERT_TRUE(rebuild_open);
  EXPECT_EQ(std::string(rebuild_open->what()), "Account cannot be open during rebuild");

  // A folder three levels down is stored with its missing ancestors from the server.
  server.create_mailbox("A/B/C");
  // Only the deepest folder is asked for. The check on A/B then goes to the local store directly,
  // which shows that the parent got its row as a side effect of this fetch.
  auto deep = run(account->fetch_folder_async(path("A/B/C")));
  EXPECT_EQ(deep->get_path()->to_string(), "A/B/C");
  EXPECT_TRUE(run(account->get_local()->folder_exists_async(path("A/B"))));
  auto inbox = run(account->fetch_folder_async(path("INBOX")));
  EXPECT_EQ(run(account->fetch_folder_async(path("INBOX"))), inbox);
  // Opened, then its two local folders, then the server's from the refresh.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"opened", "available: $MirelOutbox$ $MirelSearchFolder$",
                                                  "available: Archive Drafts INBOX Junk Sent Trash",
                                                  "available: A/B/C"}));
  // The top level holds the six server mailboxes in name order, so index 2 is INBOX after Archive
  // and Drafts. A/B/C is missing here, being deeper. The full list has 9 folders: these 6, A/B/C
  // and the two local ones, while the ancestors A and A/B are stored but not listed.
  auto top = account->list_matching_folders(nullptr);
  ASSERT_EQ(top.size(), 6u);
  EXPECT_EQ(top[2], inbox);
  EXPECT_EQ(account->list_folders().size(), 9u);
  // A detached folder must be an object of its own and not the remote folder that the account's
  // INBOX already works with.
  auto detached = run(account->fetch_detached_folder_async(path("INBOX")));
  EXPECT_NE(detached, std::static_pointer_cast<MinimalFolder>(inbox)->get_remote_folder());
  auto missing = error_of(account->fetch_folder_async(path("Nowhere")));
  EXPECT_TRUE(missing);

  // The folders' email signals reach the account's while they are available, and not after.
  int relayed = 0;
  Halcyra::Connections relay;
  relay += account->signal_email_flags_changed().connect(
      [&](const std::shared_ptr<Folder>& f, const Folder::FlagMap&) { relayed += f == inbox; });
  // Emitting on the watcher by hand tests the relay without any change on the server. It is
  // fetched before the close so that the very same watcher can fire again afterwards, when the
  // count has to stay at 1.
  auto watcher = std::static_pointer_cast<MinimalFolder>(inbox)->get_email_flag_watcher();
  watcher->signal_email_flags_changed().emit({});
  EXPECT_EQ(relayed, 1);

  seen.lines.clear();
  run(account->close_async());
  watcher->signal_email_flags_changed().emit({});
  EXPECT_EQ(relayed, 1);
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"unavailable: $MirelOutbox$ $MirelSearchFolder$",
                                      "unavailable: A/B/C Archive Drafts INBOX Junk Sent Trash"}));
  // Closing an account that is already closed succeeds and announces nothing, so the two lines
  // from the first close remain the only ones.
  run(account->close_async());
  EXPECT_EQ(seen.lines.size(), 2u);
  auto closed = error_of(account->folder_exists_async(path("INBOX")));
  ASSERT_TRUE(closed);
  EXPECT_EQ(std::string(closed->what()), "Account Test:tester@example.com not opened");

  // A rebuild deletes the store, and the next open starts a new one.
  auto db_file = info->get_settings_dir()->get_child("mirel.db");
  ASSERT_TRUE(db_file->query_exists());
  // This works only because the account was closed above; the same call on the open account was
  // refused earlier in this test.
  run(account->rebuild_async());
  EXPECT_FALSE(db_file->query_exists());
  run(account->open_async());
  EXPECT_TRUE(db_file->query_exists());
  run(account->close_async());
}

// Which folder class and special type each provider gives the fixture's mailboxes (special-use
// Drafts, Sent, Junk, Trash and Archive).
TEST_F(ServerAccountTest, ProvidersChooseFolderClassesAndTypes) {
  struct Expect {
    const char* mailbox;
    SpecialFolderType type;
    std::function<bool(const std::shared_ptr<Folder>&)> is_class;
  };
  // T can't be deduced from a call without arguments, so each use names it through operator(). The
  // returned test is a dynamic cast, which also accepts a class derived from T.
  auto is = []<class T>() {
    return [](const std::shared_ptr<Folder>& f) { return bool(std::dynamic_pointer_cast<T>(f)); };
  };
  // Waits for the folder refresh before it looks at types, since the refresh can still change
  // them. The close at the end matters too: every account here is built on the same info and so on
  // the same store, one after the other.
  auto check = [&](const std::shared_ptr<GenericAccount>& account, bool archive,
                   std::vector<Expect> expects) {
    open_and_refresh(*account);
    EXPECT_EQ(account->get_can_support_archive(), archive);
    for (auto& e : expects) {
      SCOPED_TRACE(e.mailbox);
      auto folder = run(account->fetch_folder_async(path(e.mailbox)));
      EXPECT_EQ(folder->get_special_folder_type(), e.type);
      EXPECT_TRUE(e.is_class(folder));
    }
    run(account->close_async());
  };
  using T = SpecialFolderType;
  {
    SCOPED_TRACE("gmail");
    check(make_account<GmailAccount>(info), true,
          {{"INBOX", T::INBOX, is.template operator()<GmailFolder>()},
           {"Drafts", T::DRAFTS, is.template operator()<GmailDraftsFolder>()},
           {"Junk", T::SPAM, is.template operator()<GmailSpamTrashFolder>()},
           {"Trash", T::TRASH, is.template operator()<GmailSpamTrashFolder>()},
           {"Sent", T::SENT, is.template operator()<GmailFolder>()}});
  }
  {
    SCOPED_TRACE("outlook");
    check(make_account<OutlookAccount>(info), false,
          {{"Drafts", T::DRAFTS, is.template operator()<OutlookDraftsFolder>()},
           {"Trash", T::TRASH, is.template operator()<OutlookFolder>()}});
  }
  {
    SCOPED_TRACE("yahoo");
    // Names decide the folder's own type there, not the server's attributes: "Drafts" is not
    // Yahoo's "Draft".
    server.create_mailbox("Bulk Mail");
    // Bulk Mail is not among the fixture's special-use mailboxes, so its SPAM type has to come
    // from its name. It is created before this open so that the refresh can find it.
    check(make_account<YahooAccount>(info), false,
          {{"INBOX", T::INBOX, is.template operator()<YahooFolder>()},
           // Stored by the accounts before, these two have no type of Yahoo's making; the refresh
           // gives them the type their attributes name.
           {"Drafts", T::DRAFTS, is.template operator()<YahooFolder>()},
           {"Junk", T::SPAM, is.template operator()<YahooFolder>()},
           {"Trash", T::TRASH, is.template operator()<YahooFolder>()},
           {"Bulk Mail", T::SPAM, is.template operator()<YahooFolder>()}});
  }
  {
    SCOPED_TRACE("other");
    // Runs on the store the three accounts before it have filled, so the classes expected here
    // depend on the account that opens the store and not on the one that first stored the rows.
    check(make_account<OtherAccount>(info), true,
          {{"Archive", T::ARCHIVE, is.template operator()<OtherFolder>()},
           {"Junk", T::SPAM, is.template operator()<OtherFolder>()}});
  }
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test

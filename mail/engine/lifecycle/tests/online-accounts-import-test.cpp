/*
 * Runs the whole engine against a sandbox of desktop accounts and checks which of them become
 * engine accounts, with which servers, credentials and saved settings, and when they go again. A
 * case first puts desktop accounts, sign-on replies and sometimes an account folder in place, then
 * calls open(), which comes back once the import tasks have ended. After that it looks at the
 * engine's accounts, the recorded events, the mediator's passwords, the log and the files. Secrets
 * come from the default credentials service, which is either the real one or a scripted one. That
 * default is shared by the process, so it has to be set before open() and reset after the case.
 */
#include <giomm/init.h>
#include <gtest/gtest.h>

#include "mail/engine/api/engine.h"
#include "mail/engine/api/tests/engine-test-support.h"
#include "platform/online-accounts/credentials-service.h"
#include "platform/online-accounts/tests/accounts-sandbox.h"
#include "tests/support/main-loop.h"

namespace Mirel {
namespace {

namespace OA = Halcyra::OnlineAccounts;
using Halcyra::Test::run_task;

// Replies by identity, for the methods the sign-on service here has no plug-in for.
class ScriptedCredentials : public OA::CredentialsService {
 public:
  // Filled by a case before open(). An identity without an entry makes authentication fail, so a
  // case that adds none shows an import or removal that gets no secret.
  std::map<unsigned, OA::Dictionary> replies;
  Halcyra::Task<OA::Dictionary> authenticate_async(unsigned id, std::string, std::string, OA::Dictionary,
                                                   Glib::RefPtr<Gio::Cancellable>) override {
    // Only the identity picks the reply; the two strings and the dictionary passed in are ignored.
    auto it = replies.find(id);
    if (it == replies.end()) throw Glib::Error(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such identity");
    co_return it->second;
  }
  Halcyra::Task<unsigned> store_identity_async(std::string, std::string, std::string,
                                               std::map<std::string, std::vector<std::string>>,
                                               std::vector<OA::SecurityContext>,
                                               Glib::RefPtr<Gio::Cancellable>) override {
    // Nothing is kept: cases on the scripted service choose their identity numbers themselves and
    // put them in both the account and the replies.
    co_return 0;
  }
};

Glib::VariantBase text(const std::string& s) { return Glib::Variant<Glib::ustring>::create(s); }
// The value is a 16-bit variant (type q), not a plain integer, since a variant is read back by its
// exact type.
Glib::VariantBase port(guint16 p) { return Glib::Variant<guint16>::create(p); }

// Shared setup: a temporary data folder, the desktop accounts, an engine and recorders for its
// events, log and passwords. The members are built before SetUp() runs, so data_dir is still empty
// while they are constructed.
class OnlineAccountsImport : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    data_dir = Halcyra::Test::make_temp_subdir("data");
  }
  // The default service outlives the fixture, so a scripted one is taken out here and cannot
  // answer for the next case in the same process.
  void TearDown() override { OA::CredentialsService::set_default(nullptr); }

  // Opens the engine and waits until every import and removal it started has finished.
  void open() {
    run_task(engine->open_async(Gio::File::create_for_path(data_dir),
                                Gio::File::create_for_path(Halcyra::Test::temp_dir()), mediator));
    // open_async() can finish while tasks it spawned are still running, so the checks must not
    // start before this.
    settle();
  }
  void settle() {
    // A failed ASSERT leaves only this function; the calling case goes on and its own checks then
    // run too.
    ASSERT_TRUE(Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }));
  }
  // Accounts are keyed by address. Null means the engine has none under that address, so cases
  // test the result before they read from it.
  std::shared_ptr<AccountInformation> registered(const std::string& email) {
    auto& accounts = engine->get_accounts();
    auto it = accounts.find(email);
    return it == accounts.end() ? nullptr : it->second;
  }
  // A mail account of the password method whose mail service names its servers.
  std::shared_ptr<OA::Account> add_configured(const std::string& email, bool enabled, unsigned identity) {
    auto account = sandbox.add_mail_account(email, enabled, identity);
    // No IMAP port is set, so the port has to follow from the security: SSL/TLS gives 993. The
    // SMTP port is set and is taken as it stands, 2525 rather than the 587 that goes with
    // STARTTLS.
    account->set_value("Configuration/IMAP/Server", text("imap.example.org"));
    account->set_value("Configuration/IMAP/Security", text("SSL/TLS"));
    account->set_value("Configuration/SMTP/Server", text("smtp.example.org"));
    account->set_value("Configuration/SMTP/Port", port(2525));
    account->set_value("Configuration/SMTP/Security", text("STARTTLS"));
    account->store();
    return account;
  }
  std::shared_ptr<ScriptedCredentials> scripted() {
    auto credentials = std::make_shared<ScriptedCredentials>();
    // Must happen before open(), because the import authenticates during it. The returned object
    // is the one in use, so replies added to it later still count.
    OA::CredentialsService::set_default(credentials);
    return credentials;
  }

  // Members are built from top to bottom and destroyed in reverse, so the desktop accounts are
  // there before the engine and outlive this fixture's hold on it.
  Halcyra::Test::AccountsSandbox sandbox;
  Mirel::Test::EngineLog engine_log;
  // A fresh engine (and online-accounts import) for each case, also when one process runs them all.
  std::shared_ptr<Engine> engine = (Engine::reset_instance_for_testing(), Engine::get_instance());
  std::shared_ptr<Mirel::Test::MemoryMediator> mediator = std::make_shared<Mirel::Test::MemoryMediator>();
  // Takes *engine, so it has to stay below that member. It records from before open(), which lets
  // cases compare the full list of events.
  Mirel::Test::EngineEvents events{*engine};
  std::string data_dir;
};

// The secret comes from the real sign-on service on the test's bus.
TEST_F(OnlineAccountsImport, EnabledMailAccountBecomesAnEngineAccountAndGoesWhenSwitchedOff) {
  unsigned identity = 0;
  try {
    identity = run_task(OA::CredentialsService::get_default()->store_identity_async(
        "mail", "ada@example.org", "pa55", {{"password", {"password"}}}, {{"*", "*"}}));
  } catch (const Glib::Error& e) {
    // Without a stored identity there is no secret to import, so an error from the sign-on service
    // ends the case here with its message.
    FAIL() << e.what();
  }
  auto ada = add_configured("ada@example.org", true, identity);
  // Bob shares Ada's identity and servers and differs only in being switched off, so his absence
  // below comes from the switch and not from a missing secret.
  add_configured("bob@example.org", false, identity);
  open();

  auto info = registered("ada@example.org");
  ASSERT_TRUE(info) << engine_log.text();
  EXPECT_FALSE(registered("bob@example.org"));
  // The whole list is compared, which fixes the order and also shows that nothing was announced
  // for Bob.
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"opened", "added ada@example.org", "available ada@example.org"}));
  EXPECT_EQ(info->get_service_provider(), ServiceProvider::OTHER);
  EXPECT_EQ(info->get_default_imap_server_host(), "imap.example.org");
  EXPECT_EQ(info->get_default_imap_server_port(), 993);
  EXPECT_TRUE(info->get_default_imap_server_ssl());
  EXPECT_FALSE(info->get_default_imap_server_starttls());
  EXPECT_EQ(info->get_default_smtp_server_host(), "smtp.example.org");
  EXPECT_EQ(info->get_default_smtp_server_port(), 2525);
  // STARTTLS sets only the starttls flag and SSL/TLS only the ssl flag; the IMAP side above is the
  // mirror image.
  EXPECT_FALSE(info->get_default_smtp_server_ssl());
  EXPECT_TRUE(info->get_default_smtp_server_starttls());
  EXPECT_FALSE(info->get_default_smtp_server_noauth());
  // The pointers are dereferenced to compare the contents, not the identity of two objects.
  EXPECT_EQ(*info->get_imap_credentials(), *Credentials::create("ada@example.org", "pa55"));
  EXPECT_EQ(*info->get_smtp_credentials(), *Credentials::create("ada@example.org", "pa55"));
  // Nothing in the desktop account sets the values from here to save_drafts, so these are what a
  // new import starts with; the address serves as nickname.
  EXPECT_EQ(info->get_nickname(), "ada@example.org");
  EXPECT_EQ(info->get_prefetch_period_days(), 14);
  EXPECT_FALSE(info->get_use_email_signature());
  EXPECT_TRUE(info->get_save_drafts());
  // Reading a map with [] adds an empty entry for a missing key. Both entries exist when these
  // checks pass, so the later test for an empty map is not disturbed.
  EXPECT_EQ(mediator->stored[std::make_pair(Service::IMAP, std::string("ada@example.org"))], "pa55");
  EXPECT_EQ(mediator->stored[std::make_pair(Service::SMTP, std::string("ada@example.org"))], "pa55");
  const std::string dir = data_dir + "/ada@example.org";
  EXPECT_TRUE(Mirel::Test::exists(dir + "/mirel.ini"));
  EXPECT_FALSE(engine_log.contains("pa55")) << "no secret reaches the log";

  // Switched off while running: closed, deleted and unregistered.
  sandbox.set_enabled(ada->get_id(), false);
  // Wait for the event first: right after the switch the removal may not have started, and
  // settle() would return at once with no task running. settle() then covers what is still going
  // on after the event.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return events.saw("removed ada@example.org"); }));
  settle();
  EXPECT_FALSE(registered("ada@example.org"));
  EXPECT_FALSE(Mirel::Test::exists(dir));
  EXPECT_TRUE(mediator->stored.empty());

  // And on again.
  sandbox.set_enabled(ada->get_id(), true);
  // The same order as for the removal: wait until the account appears, then let the rest of the
  // import finish before looking for its file.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return registered("ada@example.org") != nullptr; }));
  settle();
  EXPECT_TRUE(Mirel::Test::exists(dir + "/mirel.ini"));
}

// Here the servers come with the sign-on reply instead of the account's own settings. Each row of
// the table is one reply and the account expected from it.
TEST_F(OnlineAccountsImport, MailMethodRepliesSetTheServers) {
  auto credentials = scripted();
  struct Case {
    std::string email;
    OA::Dictionary reply;
    // An empty string stands for no host, since the checks below read the getters through
    // value_or("").
    std::optional<std::string> imap_host;
    uint16_t imap_port;
    bool imap_ssl, imap_starttls;
    std::optional<std::string> smtp_host;
    uint16_t smtp_port;
    bool smtp_ssl, smtp_starttls, noauth;
  };
  // The two passwords differ, so a mix-up of the IMAP and SMTP credentials would show.
  const OA::Dictionary login = {{"ImapUser", text("ada")},
                                {"ImapPassword", text("i-pw")},
                                {"SmtpUser", text("ada")},
                                {"SmtpPassword", text("s-pw")},
                                {"ImapServer", text("imap.example.org")},
                                {"SmtpServer", text("smtp.example.org")}};
  // Builds a reply from a copy of login: the extra keys replace or add entries first, then the
  // keys in without are erased, so a key named in both ends up absent.
  auto with = [&](OA::Dictionary extra, std::vector<std::string> without = {}) {
    OA::Dictionary d = login;
    for (auto& [k, v] : extra) d[k] = v;
    for (auto& k : without) d.erase(k);
    return d;
  };
  // The first row lists both kinds of security and gets both flags. Without a port, IMAP gets 993
  // and SMTP 587 even when the security is None. Leaving out SmtpUser is what turns on noauth.
  const std::vector<Case> cases = {
      {"both@example.org",
       with({{"ImapPort", port(1143)},
             {"ImapSecurity", text("SSL/TLS, STARTTLS")},
             {"SmtpPort", port(465)},
             {"SmtpSecurity", text("SSL/TLS")}}),
       "imap.example.org", 1143, true, true, "smtp.example.org", 465, true, false, false},
      // No security given: TLS all the same, never credentials in clear.
      {"unsaid@example.org", with({}), "imap.example.org", 993, true, false, "smtp.example.org", 587, false,
       true, false},
      {"plain@example.org", with({{"ImapSecurity", text("None")}, {"SmtpSecurity", text("None")}}),
       "imap.example.org", 993, false, false, "smtp.example.org", 587, false, false, false},
      {"nologin@example.org", with({{"SmtpSecurity", text("STARTTLS")}}, {"SmtpUser"}), "imap.example.org",
       993, true, false, "smtp.example.org", 587, false, true, true},
      // Without an SMTP server no host or port is taken, the IMAP security is.
      {"nosmtp@example.org", with({{"ImapSecurity", text("STARTTLS")}}, {"SmtpServer"}), "", 0, false, true,
       "", 0, false, false, false},
  };
  // Incremented before use, so the five rows get identities 101 to 105 and each account meets its
  // own reply.
  unsigned id = 100;
  for (const auto& c : cases) {
    credentials->replies[++id] = c.reply;
    // No Configuration values are set on these accounts, so the servers checked below can only
    // come from the reply.
    sandbox.add_mail_account(c.email, true, id, "mail", "mail");
  }
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    auto info = registered(c.email);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get_default_imap_server_host().value_or(""), c.imap_host);
    EXPECT_EQ(info->get_default_imap_server_port(), c.imap_port);
    EXPECT_EQ(info->get_default_imap_server_ssl(), c.imap_ssl);
    EXPECT_EQ(info->get_default_imap_server_starttls(), c.imap_starttls);
    EXPECT_EQ(info->get_default_smtp_server_host().value_or(""), c.smtp_host);
    EXPECT_EQ(info->get_default_smtp_server_port(), c.smtp_port);
    EXPECT_EQ(info->get_default_smtp_server_ssl(), c.smtp_ssl);
    EXPECT_EQ(info->get_default_smtp_server_starttls(), c.smtp_starttls);
    EXPECT_EQ(info->get_default_smtp_server_noauth(), c.noauth);
    EXPECT_EQ(*info->get_imap_credentials(), *Credentials::create("ada", "i-pw"));
    // Without a login there must be no SMTP credentials at all. The row without an SMTP host says
    // nothing about them, so neither branch checks it.
    if (c.noauth) {
      EXPECT_FALSE(info->get_smtp_credentials());
    } else if (c.smtp_host != "") {
      ASSERT_TRUE(info->get_smtp_credentials());
      EXPECT_EQ(*info->get_smtp_credentials(), *Credentials::create("ada", "s-pw"));
    }
  }
}

TEST_F(OnlineAccountsImport, UserChoicesOfAnImportedAccountSurviveTheNextStart) {
  auto credentials = scripted();
  credentials->replies[1] = {{"Secret", text("pa55")}};
  // The folder is there before the first open and holds no server. Its values differ from those of
  // a new import, such as 30 days instead of 14 and save_drafts off instead of on, so a reset to
  // the defaults would be noticed.
  Mirel::Test::write_account(data_dir, "ada@example.org",
                             "[AccountInformation]\nservice_provider=OTHER\nnickname=Work\nreal_name=Ada L\n"
                             "prefetch_period_days=30\nuse_email_signature=true\nemail_signature=-- Ada\n"
                             "save_drafts=false\nsave_sent_mail=false\n");
  add_configured("ada@example.org", true, 1);
  open();
  auto info = registered("ada@example.org");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->get_default_imap_server_host(), "imap.example.org") << "the servers follow the service";
  EXPECT_EQ(info->get_prefetch_period_days(), 30);
  EXPECT_TRUE(info->get_use_email_signature());
  EXPECT_EQ(info->get_email_signature(), "-- Ada");
  EXPECT_FALSE(info->get_save_drafts());
  EXPECT_FALSE(info->get_save_sent_mail());
  EXPECT_EQ(info->get_nickname(), "Work");
  EXPECT_EQ(info->get_real_name(), "Ada L");

  // What was saved reads back the same at the next start.
  run_task(engine->close_async());
  open();
  info = registered("ada@example.org");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->get_prefetch_period_days(), 30);
  EXPECT_EQ(info->get_email_signature(), "-- Ada");
}

TEST_F(OnlineAccountsImport, ServiceSwitchedOffWhileClosedIsRemovedAtOpen) {
  scripted();
  // Only Ada's file carries the imported mark, and her service is off; the other account has
  // neither mark nor desktop account. The mark together with the switched-off service is what
  // leads to removal.
  Mirel::Test::write_account(data_dir, "ada@example.org",
                             "[AccountInformation]\nservice_provider=OTHER\nimported_online_account=true\n");
  Mirel::Test::write_account(data_dir, "own@example.org", "[AccountInformation]\nservice_provider=OTHER\n");
  add_configured("ada@example.org", false, 1);
  open();
  EXPECT_TRUE(events.saw("removed ada@example.org"));
  EXPECT_FALSE(registered("ada@example.org"));
  EXPECT_FALSE(Mirel::Test::exists(data_dir + "/ada@example.org"));
  EXPECT_TRUE(registered("own@example.org")) << "an account of the user's own is not the service's";
  EXPECT_TRUE(Mirel::Test::exists(data_dir + "/own@example.org/mirel.ini"));
}

// The user's own account of an address whose desktop service is off is the user's, at every start.
TEST_F(OnlineAccountsImport, HandMadeAccountOfASwitchedOffServiceSurvives) {
  scripted();
  // The password and the extra file below stand for what a wrongful removal would take along. The
  // file also tells a folder that was kept from one deleted and made anew.
  mediator->stored[{Service::IMAP, "ada@example.org"}] = "own-pw";
  const std::string dir = Mirel::Test::write_account(data_dir, "ada@example.org",
                                                     "[AccountInformation]\nservice_provider=OTHER\n");
  std::ofstream(dir + "/notes.txt") << "mine";
  add_configured("ada@example.org", false, 1);
  // The second start matters because the first may have rewritten the settings: had it marked the
  // account as imported, this start would remove it.
  for (int start = 0; start < 2; ++start) {
    open();
    EXPECT_TRUE(registered("ada@example.org")) << "start " << start;
    EXPECT_TRUE(Mirel::Test::exists(dir + "/notes.txt")) << "start " << start;
    run_task(engine->close_async());
  }
  EXPECT_FALSE(events.saw("removed ada@example.org"));
  EXPECT_EQ(mediator->stored[std::make_pair(Service::IMAP, std::string("ada@example.org"))], "own-pw");
}

// Two desktop accounts naming one address: the one switched off does not take the other's account.
TEST_F(OnlineAccountsImport, EnabledTwinServiceKeepsTheImportedAccount) {
  auto credentials = scripted();
  credentials->replies[1] = {{"Secret", text("pa55")}};
  const std::string dir = Mirel::Test::write_account(
      data_dir, "ada@example.org",
      "[AccountInformation]\nservice_provider=OTHER\nimported_online_account=true\n");
  // The folder is marked as imported, so this switched-off account alone would lead to its
  // removal; the enabled one for the same address has to prevent that.
  add_configured("ada@example.org", false, 1);
  add_configured("ada@example.org", true, 1);
  open();
  EXPECT_FALSE(events.saw("removed ada@example.org"));
  EXPECT_TRUE(registered("ada@example.org"));
  EXPECT_TRUE(Mirel::Test::exists(dir + "/mirel.ini"));
}

TEST_F(OnlineAccountsImport, DisplayNameThatCannotNameAFolderIsRefused) {
  auto credentials = scripted();
  credentials->replies[1] = {{"Secret", text("pa55")}};
  std::ofstream(Halcyra::Test::temp_dir() + "/keep.txt") << "keep";
  Mirel::Test::write_account(data_dir, "own@example.org", "[AccountInformation]\nservice_provider=OTHER\n");
  // Used as folder names, these would mean the parent of the data folder, the data folder itself,
  // or a path through another folder. Each is added enabled and disabled, so that both import and
  // removal meet it.
  for (std::string name : {"..", ".", "a/b", "../own@example.org"}) {
    add_configured(name, true, 1);
    add_configured(name, false, 1);
  }
  open();
  // Only the account that already had a folder is left; none of the refused names is registered.
  EXPECT_EQ(engine->get_accounts().size(), 1u);
  EXPECT_TRUE(Mirel::Test::exists(Halcyra::Test::temp_dir() + "/keep.txt"));
  EXPECT_TRUE(Mirel::Test::exists(data_dir + "/own@example.org/mirel.ini"));
  EXPECT_TRUE(engine_log.contains("Unable to open account information for ..: ")) << engine_log.text();
  EXPECT_FALSE(Mirel::Test::exists(Halcyra::Test::temp_dir() + "/a"));
}

}  // namespace
}  // namespace Mirel

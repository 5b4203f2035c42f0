/*
 * Checks how account settings travel to and from a key file, and how an account handles its
 * passwords and endpoints, using real temporary directories and a password store in memory. A test
 * usually gets its accounts from the fixture's read, which writes a key file and loads it, then
 * changes them, drives the coroutines with run_task and inspects what is left. Saved files are
 * parsed by GLib as well as by the class itself, so a mistake made alike in writing and reading
 * still shows. The engine and the ordinal counter are static state of AccountInformation, so the
 * fixture sets them anew for each test.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace Mirel {
namespace {

using Halcyra::Test::run_task;

// Puts the engine into its open state directly, with a mediator of the test's choice. Until open
// is called the engine has no mediator, which the password test uses to check the failure first.
class TestEngine : public Engine {
 public:
  void open(std::shared_ptr<CredentialsMediator> mediator) {
    set_open_state(Gio::File::create_for_path(Halcyra::Test::temp_dir()),
                   Gio::File::create_for_path(Halcyra::Test::temp_dir()), std::move(mediator));
  }
};

// Passwords by service and address, with a scripted prompt and a log of what was asked.
class MemoryMediator : public CredentialsMediator {
 public:
  // Keyed by the account's email, not by the login name in the credentials, so a changed user name
  // still finds the same entry. The account must have an email, since the methods below
  // dereference it.
  std::map<std::pair<Service, std::string>, std::string> stored;
  // Handed back as it is by each prompt, so a test sets it beforehand. The tests fill it in the
  // order: whether the user answered, IMAP password, SMTP password, then the two choices to
  // remember them.
  PromptResult answer;
  // Holds the operation and the service, such as "get smtp". A prompt is logged with its flag bits
  // instead: 1 for IMAP, 2 for SMTP, 3 for both.
  std::vector<std::string> calls;
  // While set, each clear fails with this error and leaves the stored password in place.
  std::optional<Glib::Error> fail_clear;

  Halcyra::Task<std::optional<std::string>> get_password_async(Service s,
                                                               std::shared_ptr<AccountInformation> a,
                                                               Glib::RefPtr<Gio::Cancellable>) override {
    calls.push_back("get " + to_string(s));
    auto it = stored.find({s, *a->get_email()});
    // A password that isn't stored is none and no error; one stored as an empty string comes back
    // as an empty string.
    co_return it == stored.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  Halcyra::Task<void> set_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                         Glib::RefPtr<Gio::Cancellable>) override {
    calls.push_back("set " + to_string(s));
    // The password comes from the account's credentials at the time of the call, so they must
    // exist and hold it already; credentials without a password store an empty string.
    auto& creds = s == Service::IMAP ? a->get_imap_credentials() : a->get_smtp_credentials();
    stored[{s, *a->get_email()}] = creds->get_pass().value_or("");
    co_return;
  }
  Halcyra::Task<void> clear_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                           Glib::RefPtr<Gio::Cancellable>) override {
    calls.push_back("clear " + to_string(s));
    // Logged before it throws, so that a test can see whether the next service was still tried
    // after a failure.
    if (fail_clear) throw *fail_clear;
    stored.erase({s, *a->get_email()});
    co_return;
  }
  Halcyra::Task<PromptResult> prompt_passwords_async(ServiceFlag services,
                                                     std::shared_ptr<AccountInformation>) override {
    calls.push_back("prompt " + std::to_string(unsigned(services)));
    co_return answer;
  }
};

// Gives each test a new engine, an ordinal counter back at its start and a directory to keep
// accounts in. The engine starts closed; tests that need a mediator or registration open it
// themselves.
class AccountInformationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RFC822::init();
    Halcyra::Test::LogCapture::install(true);
    AccountInformation::init();
    // The counter moves as accounts are read and outlives the test, so without this the ordinals
    // expected below would depend on which tests ran before.
    AccountInformation::reset_default_ordinal_for_testing();
    engine = std::make_shared<TestEngine>();
    AccountInformation::set_engine(engine);
    data_dir = Halcyra::Test::make_temp_subdir("accounts");
  }
  // The engine was registered through a static call, so it is withdrawn here to keep it out of the
  // next test.
  void TearDown() override { AccountInformation::set_engine(nullptr); }

  Glib::RefPtr<Gio::File> dir(const std::string& email) {
    return AccountInformation::get_account_dir(Gio::File::create_for_path(data_dir), email);
  }
  // An account directory holding `ini` as its key file (none when empty).
  Glib::RefPtr<Gio::File> write_account(const std::string& email, const std::string& ini) {
    // The directory is named by the address, and that name is where a loaded account gets its
    // email from: the key file has no key for it.
    auto d = dir(email);
    g_mkdir_with_parents(d->get_path().c_str(), 0700);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anyone loads it. An empty `ini` doesn't remove a file written earlier for the same address.
    if (!ini.empty()) std::ofstream(d->get_child("mirel.ini")->get_path()) << ini;
    return d;
  }
  // Loading may move the ordinal counter, also when the account serves only to obtain a folder
  // path.
  std::shared_ptr<AccountInformation> read(const std::string& email, const std::string& ini = "") {
    return AccountInformation::create_from_file(write_account(email, ini));
  }
  // The raw text, escapes included. A file that can't be opened gives an empty string, so finding
  // a text absent means something only once the file is known to exist.
  std::string file_text(const std::shared_ptr<AccountInformation>& info) {
    std::ifstream in(info->get_settings_file()->get_path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::shared_ptr<TestEngine> engine;
  std::string data_dir;
};

// Looks at a saved file through GLib's parser. A file that fails to load is reported as a test
// failure, but the test goes on and the lookups then find nothing.
struct KeyFile {
  GKeyFile* kf = g_key_file_new();
  explicit KeyFile(const std::string& path) {
    GError* error = nullptr;
    EXPECT_TRUE(g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
  }
  ~KeyFile() { g_key_file_unref(kf); }
  std::vector<std::string> keys() {
    // Stays 0 when the group is missing; the null array then makes an empty range, and g_strfreev
    // accepts null.
    gsize n = 0;
    char** k = g_key_file_get_keys(kf, "AccountInformation", &n, nullptr);
    std::vector<std::string> out(k, k + n);
    g_strfreev(k);
    return out;
  }
  bool has(const char* key) { return g_key_file_has_key(kf, "AccountInformation", key, nullptr); }
  std::string str(const char* key) {
    char* v = g_key_file_get_string(kf, "AccountInformation", key, nullptr);
    std::string s = v ? v : "<none>";
    g_free(v);
    return s;
  }
  // A missing or malformed value reads as 0 here and as false in boolean(), so a test that cares
  // about absence must ask has() or keys().
  int integer(const char* key) { return g_key_file_get_integer(kf, "AccountInformation", key, nullptr); }
  bool boolean(const char* key) { return g_key_file_get_boolean(kf, "AccountInformation", key, nullptr); }
  // GLib splits at unescaped semicolons. A missing key and an empty list both give an empty
  // vector.
  std::vector<std::string> list(const char* key) {
    gsize n = 0;
    char** l = g_key_file_get_string_list(kf, "AccountInformation", key, &n, nullptr);
    std::vector<std::string> out(l, l + n);
    g_strfreev(l);
    return out;
  }
};

// With no key file at all, the email comes from the directory name, both logins default to it, and
// the other settings take their default values.
TEST_F(AccountInformationTest, MissingFileGivesTheDefaults) {
  auto info = read("ada@example.org");
  EXPECT_EQ(info->get_email(), "ada@example.org");
  EXPECT_FALSE(info->is_copy());
  EXPECT_EQ(info->get_real_name(), "");
  EXPECT_EQ(info->get_nickname(), "");
  EXPECT_EQ(info->get_imap_credentials()->get_user(), "ada@example.org");
  ASSERT_TRUE(info->get_smtp_credentials());
  EXPECT_EQ(info->get_smtp_credentials()->get_user(), "ada@example.org");
  EXPECT_EQ(info->get_service_provider(), ServiceProvider::GMAIL);
  EXPECT_EQ(info->get_prefetch_period_days(), 14);
  EXPECT_TRUE(info->get_save_sent_mail());
  EXPECT_TRUE(info->get_imap_remember_password());
  EXPECT_TRUE(info->get_smtp_remember_password());
  EXPECT_TRUE(info->get_save_drafts());
  // Reading makes up no folder paths: these stay unset until the key file or a setter supplies
  // one.
  for (auto t : {SpecialFolderType::DRAFTS, SpecialFolderType::SENT, SpecialFolderType::SPAM,
                 SpecialFolderType::TRASH, SpecialFolderType::ARCHIVE})
    EXPECT_FALSE(info->get_special_folder_path(t));
  EXPECT_FALSE(info->get_alternate_mailboxes());
  // The first account read after the reset in SetUp, hence 0.
  EXPECT_EQ(info->get_ordinal(), 0);

  // Broken text and values of the wrong type are defaults too, never a failure.
  auto broken = read("b@example.org", "[AccountInformation\nprefetch_period_days=many\n\x01\x02");
  EXPECT_EQ(broken->get_prefetch_period_days(), 14);
  auto wrong =
      read("w@example.org", "[AccountInformation]\nprefetch_period_days=many\nsave_drafts=perhaps\n");
  // This file parses, and only its values are malformed: "many" is no integer and "perhaps" is
  // neither true nor false. Each falls back on its own.
  EXPECT_EQ(wrong->get_prefetch_period_days(), 14);
  EXPECT_TRUE(wrong->get_save_drafts());
}

// An account without an ordinal takes the next one from the counter. The first gets 0; the stored
// 7 moves the counter past itself, so the third gets 8 and not 1.
TEST_F(AccountInformationTest, OrdinalsFollowTheAccountsReadBefore) {
  EXPECT_EQ(read("a@x.org")->get_ordinal(), 0);
  EXPECT_EQ(read("b@x.org", "[AccountInformation]\nordinal=7\n")->get_ordinal(), 7);
  EXPECT_EQ(read("c@x.org")->get_ordinal(), 8);
}

TEST_F(AccountInformationTest, ProviderRules) {
  // A GMAIL account keeps sent mail itself: reported and written back as true.
  auto gmail = read("g@x.org",
                    "[AccountInformation]\nservice_provider=GMAIL\nsave_sent_mail=false\n"
                    "imap_host=evil.example\nsmtp_port=25\n");
  EXPECT_TRUE(gmail->get_save_sent_mail());
  EXPECT_FALSE(gmail->get_default_imap_server_host()) << "server keys are read for OTHER only";
  run_task(gmail->store_async());
  KeyFile g(gmail->get_settings_file()->get_path());
  EXPECT_TRUE(g.boolean("save_sent_mail"));
  // The file that was loaded held imap_host and smtp_port. Storing rewrites it without the server
  // keys, which are kept for OTHER accounts alone.
  for (const char* key : {"imap_host", "imap_port", "imap_ssl", "imap_starttls", "smtp_host", "smtp_port",
                          "smtp_ssl", "smtp_starttls", "smtp_use_imap_credentials", "smtp_noauth"})
    EXPECT_FALSE(g.has(key)) << key;

  // Stored names are matched without regard to case. An unknown name is treated like a missing one
  // and gives GMAIL.
  EXPECT_EQ(read("l@x.org", "[AccountInformation]\nservice_provider=yahoo\n")->get_service_provider(),
            ServiceProvider::YAHOO);
  EXPECT_EQ(read("u@x.org", "[AccountInformation]\nservice_provider=nonsense\n")->get_service_provider(),
            ServiceProvider::GMAIL);

  auto noauth = read("n@x.org", "[AccountInformation]\nservice_provider=OTHER\nsmtp_noauth=true\n");
  // An account without SMTP authentication has null credentials, not empty ones, so callers must
  // test the pointer. The saved file then has no smtp_username, and smtp_noauth carries the fact
  // to the next load.
  EXPECT_FALSE(noauth->get_smtp_credentials());
  EXPECT_TRUE(noauth->get_default_imap_server_ssl()) << "TLS is the default of a stored OTHER account";
  run_task(noauth->store_async());
  KeyFile n(noauth->get_settings_file()->get_path());
  EXPECT_FALSE(n.has("smtp_username"));
  EXPECT_TRUE(n.boolean("smtp_noauth"));

  auto shared = read("s@x.org",
                     "[AccountInformation]\nservice_provider=OTHER\nimap_username=imap-user\n"
                     "smtp_username=other\nsmtp_use_imap_credentials=true\n");
  // The sharing flag wins over a stored smtp_username: "other" is ignored and the IMAP login is
  // used.
  EXPECT_EQ(shared->get_smtp_credentials()->get_user(), "imap-user");
}

// Sets values on one account and saves it, checks the file key by key, then loads it into a second
// object and compares again.
TEST_F(AccountInformationTest, OtherAccountRoundTripThroughTheKeyFile) {
  Halcyra::Test::LogCapture::clear();
  auto info = read("ada@example.org");
  info->set_real_name("Ada Lovelace");
  info->set_nickname("Work");
  info->set_service_provider(ServiceProvider::OTHER);
  info->set_ordinal(5);
  info->set_prefetch_period_days(30);
  info->set_use_email_signature(true);
  // Newlines and semicolons are the hard cases in a key file: a bare newline ends the value, and a
  // semicolon separates list items.
  info->set_email_signature("-- \nAda; first line\nsecond line");
  info->set_default_imap_server_host("imap.example.org");
  info->set_default_imap_server_port(993);
  info->set_default_imap_server_ssl(true);
  info->set_default_smtp_server_host("smtp.example.org");
  info->set_default_smtp_server_port(587);
  info->set_default_smtp_server_starttls(true);
  // Real passwords are set here so that the search of the file for "never-written" further down
  // proves something.
  info->set_imap_credentials(Credentials::create("ada", "never-written"));
  info->set_smtp_credentials(Credentials::create("ada-smtp", "never-written"));
  // A comma separates addresses, so this name comes back whole only if it is quoted when written.
  info->add_alternate_mailbox(RFC822::MailboxAddress::create(std::string("Ada, at home"), "ada@home.org"));
  info->add_alternate_mailbox(
      RFC822::MailboxAddress::create(std::nullopt, "ADA@home.org"));  // equal: kept once
  info->add_alternate_mailbox(RFC822::MailboxAddress::create(std::nullopt, "al@example.net"));
  auto inbox =
      read("root@x.org", "[AccountInformation]\ndrafts_folder=inbox;Drafts;\n")->get_drafts_folder_path();
  ASSERT_TRUE(inbox);
  // The path came from a scratch account whose file said "inbox" in lower case. It is expected in
  // the saved file as INBOX, the one mailbox name that IMAP treats without regard to case.
  info->set_drafts_folder_path(inbox);
  // The value begins with a bracket, as a group header line does, and one of its names contains a
  // space; neither may break the list.
  info->set_sent_mail_folder_path(
      read("p@x.org", "[AccountInformation]\nsent_mail_folder=[Mail];Sent Items;\n")
          ->get_sent_mail_folder_path());
  info->set_save_drafts(false);

  std::vector<std::string> registered;
  Halcyra::Connections connections;
  engine->open(std::make_shared<MemoryMediator>());
  // Connected before the store, because the account is announced while store_async runs.
  connections += engine->signal_account_added().connect(
      [&](const std::shared_ptr<AccountInformation>& a) { registered.push_back(*a->get_email()); });
  run_task(info->store_async());
  // One entry: storing announces the account a single time, and the scratch accounts, which were
  // read but not stored, don't appear.
  EXPECT_EQ(registered, std::vector<std::string>{"ada@example.org"});

  // Read back by GLib's own reader, independently of ours.
  KeyFile kf(info->get_settings_file()->get_path());
  // The complete list in the order written, 29 keys for an OTHER account with alternate addresses.
  // A key added to the writer, dropped or moved must be changed here as well.
  EXPECT_EQ(kf.keys(), (std::vector<std::string>{"real_name",
                                                 "nickname",
                                                 "service_provider",
                                                 "ordinal",
                                                 "imap_username",
                                                 "imap_remember_password",
                                                 "smtp_username",
                                                 "smtp_remember_password",
                                                 "prefetch_period_days",
                                                 "save_sent_mail",
                                                 "use_email_signature",
                                                 "email_signature",
                                                 "alternate_emails",
                                                 "imap_host",
                                                 "imap_port",
                                                 "imap_ssl",
                                                 "imap_starttls",
                                                 "smtp_host",
                                                 "smtp_port",
                                                 "smtp_ssl",
                                                 "smtp_starttls",
                                                 "smtp_use_imap_credentials",
                                                 "smtp_noauth",
                                                 "drafts_folder",
                                                 "sent_mail_folder",
                                                 "spam_folder",
                                                 "trash_folder",
                                                 "archive_folder",
                                                 "save_drafts"}));
  EXPECT_EQ(kf.str("real_name"), "Ada Lovelace");
  EXPECT_EQ(kf.str("service_provider"), "OTHER");
  EXPECT_EQ(kf.integer("ordinal"), 5);
  EXPECT_EQ(kf.str("imap_username"), "ada");
  EXPECT_EQ(kf.str("smtp_username"), "ada-smtp");
  EXPECT_EQ(kf.str("email_signature"), "-- \nAda; first line\nsecond line");
  EXPECT_EQ(kf.list("alternate_emails").size(), 2u);
  EXPECT_EQ(kf.str("imap_host"), "imap.example.org");
  EXPECT_EQ(kf.integer("imap_port"), 993);
  EXPECT_TRUE(kf.boolean("imap_ssl"));
  EXPECT_TRUE(kf.boolean("smtp_starttls"));
  EXPECT_EQ(kf.list("drafts_folder"), (std::vector<std::string>{"INBOX", "Drafts"}));
  EXPECT_EQ(kf.list("sent_mail_folder"), (std::vector<std::string>{"[Mail]", "Sent Items"}));
  // A missing key would look the same here; the key list above has already shown that trash_folder
  // is written even when no path is set.
  EXPECT_TRUE(kf.list("trash_folder").empty());
  EXPECT_FALSE(kf.boolean("save_drafts"));
  EXPECT_EQ(file_text(info).find("never-written"), std::string::npos) << "no password reaches the file";

  // With the counter back at its start, the 6 expected below can come only from the ordinal 5 that
  // is read back here.
  AccountInformation::reset_default_ordinal_for_testing();
  auto back = AccountInformation::create_from_file(info->get_settings_dir());
  EXPECT_EQ(back->get_real_name(), "Ada Lovelace");
  EXPECT_EQ(back->get_nickname(), "Work");
  EXPECT_EQ(back->get_service_provider(), ServiceProvider::OTHER);
  EXPECT_EQ(back->get_ordinal(), 5);
  EXPECT_EQ(AccountInformation::get_default_ordinal(), 6);
  EXPECT_EQ(back->get_prefetch_period_days(), 30);
  EXPECT_EQ(back->get_email_signature(), "-- \nAda; first line\nsecond line");
  EXPECT_EQ(back->get_default_imap_server_port(), 993);
  EXPECT_EQ(back->get_default_smtp_server_port(), 587);
  EXPECT_FALSE(back->get_default_smtp_server_ssl());
  EXPECT_EQ(back->get_imap_credentials()->get_user(), "ada");
  // The user name survives the file and the password doesn't, so a loaded account has to get its
  // password from the mediator.
  EXPECT_FALSE(back->get_imap_credentials()->get_pass());
  ASSERT_TRUE(back->get_alternate_mailboxes());
  ASSERT_EQ(back->get_alternate_mailboxes()->size(), 2u);
  // The first of two equal addresses is the one kept, together with its name.
  EXPECT_EQ(back->get_alternate_mailboxes()->at(0)->get_name(), "Ada, at home");
  // The account's own address and the two alternates.
  EXPECT_EQ(back->get_all_mailboxes().size(), 3u);
  ASSERT_TRUE(back->get_drafts_folder_path());
  // Compared by value, since the loaded path is a different object.
  EXPECT_EQ(*back->get_drafts_folder_path(), *inbox);
  auto root = back->get_drafts_folder_path()->get_root();
  EXPECT_EQ(root->get_basename(), "INBOX");
  // The root was written as INBOX, and loading makes it ignore case again, although the file has
  // no key for that.
  EXPECT_FALSE(root->get_case_sensitive());
  EXPECT_EQ(back->get_drafts_folder_path()->get_basename(), "Drafts");
  EXPECT_FALSE(back->get_save_drafts());
}

TEST_F(AccountInformationTest, EveryValueIsEscapedSoNoneCanAddKeys) {
  auto info = read("ada@example.org");
  info->set_service_provider(ServiceProvider::OTHER);
  // Written without escapes, the newlines would end the value and the rest would be read as two
  // further keys of the account.
  info->set_real_name("Ada\nsmtp_noauth=true\nimap_host=attacker.example");
  // GLib's parser skips spaces at the start of a value and takes a backslash for an escape, so
  // both must be escaped to come back.
  info->set_nickname("  padded\\name ");
  // The same for a group header: unescaped, the second line would open a group of its own, and
  // keys written after it would belong to that group.
  info->set_default_imap_server_host("imap.example.org\n[Other]\nx=y");
  run_task(info->store_async());

  KeyFile kf(info->get_settings_file()->get_path());
  EXPECT_FALSE(kf.boolean("smtp_noauth"));
  EXPECT_EQ(kf.str("imap_host"), "imap.example.org\n[Other]\nx=y");
  EXPECT_FALSE(g_key_file_has_group(kf.kf, "Other"));
  EXPECT_EQ(kf.keys().size(), 28u) << "no key was added (all but alternate_emails)";
  auto back = AccountInformation::create_from_file(info->get_settings_dir());
  EXPECT_EQ(back->get_real_name(), "Ada\nsmtp_noauth=true\nimap_host=attacker.example");
  EXPECT_EQ(back->get_nickname(), "  padded\\name ");
  EXPECT_TRUE(back->get_smtp_credentials()) << "the injected no-auth key was not taken";

  // A file written before values were escaped, with a backslash that is no escape, reads as written.
  EXPECT_EQ(read("old@x.org", "[AccountInformation]\nreal_name=C:\\Users\\Ada\n")->get_real_name(),
            "C:\\Users\\Ada");
}

// Key files hold UTF-8, and GLib's reader refuses other bytes; values typed or taken from a server
// in another encoding, and names that need quoting, still read back as they were saved.
TEST_F(AccountInformationTest, ValuesThatAreNotUtf8OrNeedQuotingReadBack) {
  auto info = read("ada@example.org");
  info->set_service_provider(ServiceProvider::OTHER);
  // A lone byte E9 with no continuation bytes after it is invalid UTF-8, and so is FF below, which
  // UTF-8 doesn't use at all.
  info->set_real_name("Ren\xe9 Caf\xe9");
  info->set_nickname(" lead \\ \xff");
  // The literal is split because a hex escape takes each hex digit that follows: with the "e"
  // attached, the byte DF would become the escape "\xdfe".
  info->set_email_signature(
      "-- \nGr\xfc\xdf"
      "e;\tRen\xe9\n");
  info->set_default_imap_server_host("imap.\xe9xample.org");
  info->set_default_smtp_server_host("smtp.example.org");
  // The child's name holds a semicolon, the list separator, next to a byte that isn't UTF-8. It
  // must come back as one name and not as two.
  info->set_drafts_folder_path(read("p@x.org", "[AccountInformation]\ndrafts_folder=INBOX;\n")
                                   ->get_drafts_folder_path()
                                   ->get_child("Entw\xfcrfe;alt", Trillian::UNKNOWN));
  // Backslashes and quotes are special inside a quoted address name, and the backslash is special
  // again in the key file, so both layers have to be undone in the right order.
  info->add_alternate_mailbox(RFC822::MailboxAddress::create(std::string("Help \\ Desk"), "help@x.org"));
  info->add_alternate_mailbox(RFC822::MailboxAddress::create(std::string("Say \"hi\""), "say@x.org"));
  run_task(info->store_async());

  auto back = AccountInformation::create_from_file(info->get_settings_dir());
  EXPECT_EQ(back->get_real_name(), "Ren\xe9 Caf\xe9");
  EXPECT_EQ(back->get_nickname(), " lead \\ \xff");
  EXPECT_EQ(back->get_email_signature(),
            "-- \nGr\xfc\xdf"
            "e;\tRen\xe9\n");
  EXPECT_EQ(back->get_default_imap_server_host(), "imap.\xe9xample.org");
  EXPECT_EQ(back->get_default_smtp_server_host(), "smtp.example.org");
  ASSERT_TRUE(back->get_drafts_folder_path());
  // Two items show that the semicolon inside the second name was not taken for a separator.
  EXPECT_EQ(back->get_drafts_folder_path()->as_list(),
            (std::vector<std::string>{"INBOX", "Entw\xfcrfe;alt"}));
  ASSERT_TRUE(back->get_alternate_mailboxes());
  ASSERT_EQ(back->get_alternate_mailboxes()->size(), 2u);
  EXPECT_EQ(back->get_alternate_mailboxes()->at(0)->get_name(), "Help \\ Desk");
  EXPECT_EQ(back->get_alternate_mailboxes()->at(0)->get_address(), "help@x.org");
  EXPECT_EQ(back->get_alternate_mailboxes()->at(1)->get_name(), "Say \"hi\"");
}

TEST_F(AccountInformationTest, AccountDirectoriesAreNamedOnlyByUsableAddresses) {
  auto base = Gio::File::create_for_path(data_dir);
  for (const char* bad : {"", ".", "..", "../evil@x.org", "a/b@x.org", "/etc"}) {
    try {
      // Must throw, so reaching the next line is the failure. An exception of another type isn't
      // caught here and fails the test too.
      AccountInformation::get_account_dir(base, bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(is_engine_error(e, EngineError::INVALID_ARGUMENT)) << bad;
    }
  }
  EXPECT_EQ(AccountInformation::get_account_dir(base, "ada@example.org")->get_path(),
            data_dir + "/ada@example.org");
  // The root directory has no name that could serve as an address.
  EXPECT_THROW(AccountInformation::create_from_file(Gio::File::create_for_path("/")), Glib::Error);
}

TEST_F(AccountInformationTest, SavesThatCannotHappenAreReportedNotFatal) {
  // A temporary copy has no settings directory, so storing it only logs a warning and run_task
  // returns normally.
  auto copy = AccountInformation::create_temp_copy(*read("ada@example.org"));
  EXPECT_TRUE(copy->is_copy());
  run_task(copy->store_async());
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("Cannot save account, no file set.\n", G_LOG_LEVEL_WARNING));

  // The parent of the account directory is a plain file: the directory cannot be made.
  std::string blocker = data_dir + "/blocker";
  std::ofstream(blocker) << "x";
  // Loading succeeds, because a directory that doesn't exist reads as an account with defaults.
  // Only the store that follows runs into the plain file.
  auto info = AccountInformation::create_from_file(Gio::File::create_for_path(blocker + "/ada@example.org"));
  // Opened so that the empty account list checked at the end means something: a successful store
  // would have registered the account here.
  engine->open(std::make_shared<MemoryMediator>());
  run_task(info->store_async());
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Error creating settings directory for email 'ada@example.org'", G_LOG_LEVEL_WARNING));
  EXPECT_TRUE(engine->get_accounts().empty()) << "an account that was not written is not registered";
}

// The engine has to be open before the removal, since the password is cleared through its
// mediator.
TEST_F(AccountInformationTest, RemoveClearsPasswordsAndDeletesTheDirectory) {
  auto mediator = std::make_shared<MemoryMediator>();
  engine->open(mediator);
  auto info = read("ada@example.org");
  run_task(info->store_async());
  // Makes sure that there is something on disk, or the check after the removal would pass for
  // nothing.
  ASSERT_TRUE(info->get_settings_file()->query_exists());
  // Put straight into the store; the account object itself holds no password, and removal must
  // clear the entry all the same.
  mediator->stored[{Service::IMAP, "ada@example.org"}] = "p";
  run_task(info->remove_async());
  EXPECT_TRUE(mediator->stored.empty());
  EXPECT_FALSE(info->get_settings_dir()->query_exists());
}

TEST_F(AccountInformationTest, OtherAccountsShareEndpointsOnlyWhenTheyConnectAlike) {
  // Host and port are the same for each account, so only the TLS flags can keep two of them apart.
  auto make = [&](const std::string& email, bool ssl, bool starttls) {
    auto info = read(email);
    info->set_service_provider(ServiceProvider::OTHER);
    info->set_default_imap_server_host("imap.example.org");
    info->set_default_imap_server_port(143);
    info->set_default_imap_server_ssl(ssl);
    info->set_default_imap_server_starttls(starttls);
    return info;
  };
  auto a = make("a@x.org", false, true), b = make("b@x.org", false, true), c = make("c@x.org", true, false);
  auto endpoint = a->get_imap_endpoint();
  // Different accounts but one object: `a` made the endpoint, and `b` receives the one already
  // kept under the same key.
  EXPECT_EQ(endpoint, b->get_imap_endpoint());
  EXPECT_EQ(endpoint, a->get_endpoint_for_service(Service::IMAP));
  EXPECT_NE(endpoint, c->get_imap_endpoint()) << "a TLS account never takes a STARTTLS account's endpoint";
  EXPECT_TRUE(c->get_imap_endpoint()->get_is_ssl());
  EXPECT_EQ(endpoint->get_timeout_sec(), 615u);
  EXPECT_TRUE(
      is_all_set(endpoint->get_flags(), EndpointFlags::GRACEFUL_DISCONNECT | EndpointFlags::STARTTLS));
  // An account makes its endpoint at the first request and then holds on to it, so server settings
  // must be complete before that; a host changed later doesn't reach it.
  a->set_default_imap_server_host("elsewhere.example.org");
  EXPECT_EQ(a->get_imap_endpoint(), endpoint) << "made once";

  // No server settings are given here: a GMAIL account gets its endpoint from the fixed preset.
  auto gmail = read("g@x.org");
  EXPECT_EQ(gmail->get_smtp_endpoint()->get_remote_address()->get_port(), 465);
  EXPECT_EQ(gmail->get_smtp_endpoint()->get_timeout_sec(), 20u);

  // Each account relays its endpoint's certificate reports with the service; a dead one no longer.
  std::vector<std::string> seen;
  Halcyra::Connections connections;
  // Notes the service and whether the endpoint passed on is the shared one, so that both show in a
  // single string.
  connections += a->signal_untrusted_host().connect(
      [&](const std::shared_ptr<Endpoint>& e, EndpointSecurityType, const Glib::RefPtr<Gio::TlsConnection>&,
          Service s) { seen.push_back("a " + to_string(s) + (e == endpoint ? " same" : " other")); });
  // `b` used the same endpoint, which lives on because `a` still holds it. A handler left behind
  // by `b` would therefore still be called by the emission below.
  b.reset();
  // Emitted by hand in place of a failed certificate check. The connection is a null pointer,
  // which is enough because the handler above doesn't look at it.
  endpoint->signal_untrusted_host().emit(EndpointSecurityType::STARTTLS, {});
  EXPECT_EQ(seen, std::vector<std::string>{"a imap same"});
}

// One account and one mediator pass through the whole sequence. Each step builds on the passwords,
// remember choices and stored entries that the step before has left, so the blocks can't be moved
// or run alone.
TEST_F(AccountInformationTest, PasswordFlows) {
  auto info = read("ada@example.org");
  // Without a mediator every operation that needs one fails with NOT_OPEN.
  try {
    // Must come before the engine is opened below; afterwards there is a mediator and this call
    // would no longer fail.
    run_task(info->get_passwords_async(ServiceFlag::IMAP));
    ADD_FAILURE();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_engine_error(e, EngineError::NOT_OPEN));
    EXPECT_EQ(e.what(),
              Glib::ustring("Mirel.Engine instance needs to be open with a valid Mirel.CredentialsMediator"));
  }
  auto mediator = std::make_shared<MemoryMediator>();
  engine->open(mediator);
  const auto both = ServiceFlag::IMAP | ServiceFlag::SMTP;

  // Stored IMAP password found, SMTP missing.
  mediator->stored[{Service::IMAP, "ada@example.org"}] = "imap-pw";
  // The result is the set of services whose password is still missing, here SMTP alone. The IMAP
  // password found on the way has been put on the account.
  EXPECT_EQ(run_task(info->get_passwords_async(both)), ServiceFlag::SMTP);
  EXPECT_EQ(info->get_imap_credentials()->get_pass(), "imap-pw");
  EXPECT_EQ(info->get_imap_credentials()->get_user(), "ada@example.org");

  // Fetch: IMAP complete, SMTP not stored, so the user is asked for SMTP alone. What was typed is
  // stored once a login with it succeeded, not before, and only while it is still the account's.
  mediator->calls.clear();
  // Only the SMTP half of the answer matters, since that is the only service asked for.
  mediator->answer = {true, std::nullopt, "smtp-pw", false, true};
  EXPECT_TRUE(run_task(info->fetch_passwords_async(both, false)));
  // There is no "get imap", because the IMAP password is already on the account. The 2 is the SMTP
  // bit.
  EXPECT_EQ(mediator->calls, (std::vector<std::string>{"get smtp", "prompt 2"}));
  EXPECT_EQ(info->get_smtp_credentials()->get_pass(), "smtp-pw");
  EXPECT_FALSE(mediator->stored.count({Service::SMTP, "ada@example.org"}));
  // A login made with "older" succeeded after the user had typed "smtp-pw". The passwords differ,
  // so nothing may be stored.
  run_task(
      info->store_accepted_password_async(Service::SMTP, Credentials::create("ada@example.org", "older")));
  EXPECT_FALSE(mediator->stored.count({Service::SMTP, "ada@example.org"}));
  // The same call with the account's present credentials does store the password.
  run_task(info->store_accepted_password_async(Service::SMTP, info->get_smtp_credentials()));
  EXPECT_EQ(mediator->stored.at({Service::SMTP, "ada@example.org"}), "smtp-pw");
  mediator->calls.clear();
  // Nothing is waiting to be stored any more, so each later login with the same password leaves
  // the mediator alone.
  run_task(info->store_accepted_password_async(Service::SMTP, info->get_smtp_credentials()));
  EXPECT_TRUE(mediator->calls.empty()) << "stored once";

  // Complete credentials need no mediator call at all.
  mediator->calls.clear();
  EXPECT_TRUE(run_task(info->fetch_passwords_async(both, false)));
  EXPECT_TRUE(mediator->calls.empty());

  // Forced (the server refused it): only the IMAP password is dropped, and here only: the user is
  // asked without the store being read or cleared, and a cancelled prompt answers false and leaves
  // the stored password.
  mediator->answer = {false, "x", "y", true, true};
  // The answer carries "x" and "y", but its first field is false, so neither may reach the
  // account. The IMAP password stays dropped, while the store still has it for a later attempt.
  EXPECT_FALSE(run_task(info->fetch_passwords_async(both, true)));
  EXPECT_EQ(mediator->calls, (std::vector<std::string>{"prompt 1"}));
  EXPECT_FALSE(info->get_imap_credentials()->get_pass());
  EXPECT_EQ(info->get_smtp_credentials()->get_pass(), "smtp-pw");
  EXPECT_EQ(mediator->stored.at({Service::IMAP, "ada@example.org"}), "imap-pw");

  // A prompt without remembering clears the store for that service, once the password is accepted.
  mediator->calls.clear();
  mediator->answer = {true, "typed", std::nullopt, false, false};
  // Without SMTP credentials there is nothing to ask for on that side, so `both` shrinks to a
  // prompt for IMAP, bit 1.
  info->set_smtp_credentials(nullptr);
  EXPECT_TRUE(run_task(info->prompt_passwords_async(both)));
  EXPECT_EQ(mediator->calls, (std::vector<std::string>{"prompt 1"}));
  EXPECT_EQ(info->get_imap_credentials()->get_pass(), "typed");
  // The choice to remember is on the account as soon as the prompt returns; the store is touched
  // only when the password is accepted.
  EXPECT_FALSE(info->get_imap_remember_password());
  run_task(info->store_accepted_password_async(Service::IMAP, info->get_imap_credentials()));
  EXPECT_EQ(mediator->calls, (std::vector<std::string>{"prompt 1", "clear imap"}));
  EXPECT_FALSE(mediator->stored.count({Service::IMAP, "ada@example.org"}));

  // Clearing tries every service and raises the last error.
  info->set_smtp_credentials(Credentials::create("s", "p"));
  mediator->calls.clear();
  mediator->fail_clear = make_engine_error(EngineError::NOT_AVAILABLE, "store locked");
  EXPECT_THROW(run_task(info->clear_stored_passwords_async(both)), Glib::Error);
  // Two entries, although the first clear had already thrown: a failure for one service doesn't
  // keep the other from being tried.
  EXPECT_EQ(mediator->calls, (std::vector<std::string>{"clear imap", "clear smtp"}));
}

TEST_F(AccountInformationTest, CopyAndOrder) {
  auto a = read("a@x.org",
                "[AccountInformation]\nservice_provider=OTHER\nordinal=3\nnickname=Zed\n"
                "imap_host=h\nimap_port=70000\n");
  // The port keeps only the low 16 bits: 70000 - 65536 = 4464. It is neither limited to the range
  // nor replaced by a default.
  EXPECT_EQ(a->get_default_imap_server_port(), uint16_t(70000 & 0xFFFF));
  auto copy = AccountInformation::create_temp_copy(*a);
  EXPECT_EQ(copy->get_email(), "a@x.org");
  EXPECT_EQ(copy->get_default_imap_server_host(), "h");
  // Both accounts point to one credentials object.
  EXPECT_EQ(copy->get_imap_credentials(), a->get_imap_credentials()) << "shared, not duplicated";
  // The copy knows no directory, so storing it can't overwrite the file of the account it was made
  // from.
  EXPECT_FALSE(copy->get_settings_dir());

  auto b = read("b@x.org", "[AccountInformation]\nordinal=3\nnickname=Amy\n");
  auto c = read("c@x.org", "[AccountInformation]\nordinal=1\nnickname=Zoe\n");
  // Both have ordinal 3, so the nickname decides, and "Zed" comes after "Amy".
  EXPECT_GT(AccountInformation::compare_ascending(*a, *b), 0);
  // The ordinal comes first: 1 goes before 3, although "Zoe" sorts after "Amy".
  EXPECT_LT(AccountInformation::compare_ascending(*c, *b), 0);

  int notified = 0;
  Halcyra::Connections connections;
  // Adds 1 for a change of "nickname" and 0 for other properties, so notifications of those
  // wouldn't disturb the count.
  connections += a->signal_notify().connect([&](const std::string& p) { notified += p == "nickname"; });
  a->set_nickname(a->get_nickname());
  EXPECT_EQ(notified, 1) << "a setter notifies also when the value stays";
}

}  // namespace
}  // namespace Mirel

/*
 * Tests the accounts layer and the sign-on credentials against the real libraries. The account
 * tests write through an AccountsSandbox and read through a second manager limited to mail, so
 * what they see has gone through the stored database. Others cover a read made while another
 * thread holds a database lock, change signals between managers, conversions of typed values, and
 * a stored secret's round trip through the sign-on service.
 */
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/online-accounts/credentials-service.h"
#include "platform/online-accounts/manager.h"
#include "platform/online-accounts/sign-on-credentials.h"
#include "platform/online-accounts/tests/accounts-sandbox.h"
#include "tests/support/main-loop.h"

namespace Halcyra::OnlineAccounts {
namespace {

using Halcyra::Test::AccountsSandbox;

TEST(OnlineAccounts, MailServicesWithTheirSettingsAndSignInData) {
  AccountsSandbox sandbox;
  auto ada = sandbox.add_mail_account("ada@example.org", true, 7);
  ada->set_value("Configuration/IMAP/Server", Glib::Variant<Glib::ustring>::create("imap.example.org"));
  ada->set_value("Configuration/IMAP/Port", Glib::Variant<guint16>::create(1993));
  // add_mail_account has already stored the account once, so the two IMAP settings need a store of
  // their own before another manager can read them.
  ada->store();
  sandbox.add_mail_account("bob@example.org", false, 8, "mail", "smtp");

  auto manager = Manager::create_for_service_type("mail");
  auto services = manager->get_account_services();
  ASSERT_EQ(services.size(), 2u);
  // The order of the services is not assumed: the display name decides which is which. If Bob's
  // comes first, a refers to services[1] and b to services[0].
  auto& a = services[0]->get_account()->get_display_name() == "ada@example.org" ? services[0] : services[1];
  auto& b = a == services[0] ? services[1] : services[0];
  EXPECT_EQ(a->get_service_type(), "mail");
  EXPECT_EQ(a->get_service_name(), AccountsSandbox::kMailService);
  EXPECT_EQ(a->get_account()->get_provider_name(), AccountsSandbox::kProvider);
  EXPECT_TRUE(a->get_enabled());
  EXPECT_FALSE(b->get_enabled());

  auto server = a->get_value("Configuration/IMAP/Server");
  ASSERT_TRUE(server);
  EXPECT_EQ(string_value(*server), "imap.example.org");
  EXPECT_EQ(uint16_value(*a->get_value("Configuration/IMAP/Port")), 1993);
  EXPECT_FALSE(a->get_value("Configuration/SMTP/Server"));

  auto auth = a->get_auth_data();
  EXPECT_EQ(auth.credentials_id, 7u);
  EXPECT_EQ(auth.method, "password");
  EXPECT_EQ(auth.mechanism, "password");
  auto other = b->get_auth_data();
  EXPECT_EQ(other.credentials_id, 8u);
  EXPECT_EQ(other.method, "mail");
  EXPECT_EQ(other.mechanism, "smtp");

  EXPECT_EQ(manager->list_accounts().size(), 2u);
  EXPECT_THROW(manager->get_account(999), Glib::Error);
}

// A store opening on another thread holds the database library's process-wide file lock through its
// first truncate of a write-ahead index, which waits for the disk: the services of a manager made
// ahead are read without it.
TEST(OnlineAccounts, ManagerMadeAheadReadsWithoutTheFileLockAnotherStoreHolds) {
  AccountsSandbox sandbox;
  sandbox.add_mail_account("ada@example.org", true, 7);
  auto manager = Halcyra::Test::run_task(Manager::create_for_service_type_async("mail"));
  ASSERT_TRUE(manager);

  // A static mutex is shared by the whole process, so this is the very lock the library uses, and
  // it is not freed afterwards.
  sqlite3_mutex* files = sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_VFS1);
  ASSERT_TRUE(files);
  sqlite3_mutex_enter(files);
  std::mutex lock;
  std::condition_variable changed;
  size_t found = 0;
  bool done = false;
  // The read runs on its own thread so that, should it block on the file lock, this thread is
  // still free to release that lock.
  std::thread reader([&] {
    // What the mail program's start reads of them.
    size_t count = 0;
    for (const auto& service : manager->get_account_services())
      if (service->get_enabled() && service->get_account()->get_display_name() == "ada@example.org")
        ++count;
    const std::lock_guard<std::mutex> held(lock);
    found = count;
    done = true;
    changed.notify_all();
  });
  bool read_alone;
  {
    std::unique_lock<std::mutex> held(lock);
    // The 20 seconds only bound a failure. If the reader is stuck, the wait gives false, the lock
    // is released below and join() can return, so the test fails with a message instead of
    // hanging.
    read_alone = changed.wait_for(held, std::chrono::seconds(20), [&] { return done; });
  }
  sqlite3_mutex_leave(files);
  reader.join();
  EXPECT_TRUE(read_alone) << "the first read waited for the file lock";
  EXPECT_EQ(found, 1u);
}

TEST(OnlineAccounts, EnabledSwitchIsFollowedFromAnotherManager) {
  AccountsSandbox sandbox;
  auto ada = sandbox.add_mail_account("ada@example.org", true, 7);
  auto manager = Manager::create_for_service_type("mail");
  auto services = manager->get_account_services();
  ASSERT_EQ(services.size(), 1u);
  std::vector<bool> seen;
  // The signal arrives through the main loop, so each change below is followed by run_until;
  // checking straight after the store would be too early.
  services[0]->signal_enabled().connect([&](bool enabled) { seen.push_back(enabled); });

  sandbox.set_enabled(ada->get_id(), false);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<bool>{false});
  EXPECT_FALSE(services[0]->get_enabled());

  sandbox.set_enabled(ada->get_id(), true);
  // Waits for a second entry, since the false from the first switch is still in the list.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return seen.size() == 2; }));
  EXPECT_TRUE(seen.back());
}

TEST(OnlineAccounts, TypedReadsTakeWhatFitsAndNothingElse) {
  struct Case {
    Glib::VariantBase value;
    std::optional<uint16_t> port;
    std::optional<std::string> text;
    std::optional<bool> flag;
  };
  // The number must fit 0 to 65535 whatever its integer type: 587 as a gint32 is accepted, while
  // -1 and 70000 give nothing instead of wrapping to 65535 and 4464. Types are not converted into
  // one another either, so the text "993" is no port and true is no number.
  std::vector<Case> cases = {
      {Glib::Variant<guint16>::create(993), 993, {}, {}},
      {Glib::Variant<gint32>::create(587), 587, {}, {}},
      {Glib::Variant<gint32>::create(-1), {}, {}, {}},
      {Glib::Variant<guint32>::create(70000), {}, {}, {}},
      {Glib::Variant<gint64>::create(465), 465, {}, {}},
      {Glib::Variant<Glib::ustring>::create("993"), {}, std::string("993"), {}},
      {Glib::Variant<bool>::create(true), {}, {}, true},
  };
  for (const auto& c : cases) {
    // Adds the printed value to any failure message, which tells the cases of the loop apart.
    SCOPED_TRACE(c.value.print());
    EXPECT_EQ(uint16_value(c.value), c.port);
    EXPECT_EQ(string_value(c.value), c.text);
    EXPECT_EQ(bool_value(c.value), c.flag);
  }
  Dictionary d{{"Secret", Glib::Variant<Glib::ustring>::create("s3")}};
  auto round = dictionary_from_variant(dictionary_to_variant(d));
  EXPECT_EQ(lookup_string(round, "Secret"), "s3");
  // A missing key gives an empty optional, and a variant that is not a dictionary gives an empty
  // dictionary; neither throws.
  EXPECT_FALSE(lookup_string(round, "UserName"));
  EXPECT_TRUE(dictionary_from_variant(Glib::Variant<Glib::ustring>::create("x")).empty());
}

// The sign-on service on this test's private bus, started by bus activation.
TEST(OnlineAccounts, SignOnServiceHandsBackTheStoredSecret) {
  Gio::init();
  auto credentials = CredentialsService::get_default();
  unsigned id = 0;
  Dictionary reply;
  try {
    id = Halcyra::Test::run_task(credentials->store_identity_async(
        "test", "ada@example.org", "pa55", {{"password", {"password"}}}, {{"*", "*"}}));
    ASSERT_NE(id, 0u);
    reply = Halcyra::Test::run_task(credentials->authenticate_async(id, "password", "password", {}));
  } catch (const Glib::Error& e) {
    // Turns a service error into a test failure that shows its message. The expected error at the
    // end is checked outside this block.
    FAIL() << e.what();
  }
  EXPECT_EQ(lookup_string(reply, "Secret"), "pa55");
  EXPECT_EQ(lookup_string(reply, "UserName"), "ada@example.org");
  // An id that this test never stored must end in an error, not in an empty reply.
  EXPECT_THROW(Halcyra::Test::run_task(credentials->authenticate_async(id + 100, "password", "password", {})),
               Glib::Error);
}

}  // namespace
}  // namespace Halcyra::OnlineAccounts

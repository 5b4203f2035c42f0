// The engine glue with a real engine: the accounts the engine makes are the providers' IMAP accounts,
// and each available account has one synchronizer until its stop has completed.
#include <giomm/file.h>
#include <gtest/gtest.h>

#include "mail/engine/api/account-information.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/imap-engine/account-synchronizer.h"
#include "mail/engine/imap-engine/gmail/gmail-account.h"
#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapEngine::Test {
namespace {

// The engine's open starts the glue; an earlier or later call connects nothing twice.
TEST(ImapEngineGlueTest, OneSynchronizerPerAvailableAccountUntilItsStopCompletes) {
  init();
  auto& engine = Engine::get_instance();
  Halcyra::Test::run_task(
      engine->open_async(Gio::File::create_for_path(Halcyra::Test::make_temp_subdir("data")),
                         Gio::File::create_for_path(Halcyra::Test::temp_dir()), nullptr));
  auto gmail = engine->create_orphan_account("ada@example.org");
  // The provider is set before the account is added, and the casts below depend on it: GMAIL must
  // give a GmailAccount, OTHER an OtherAccount.
  gmail->set_service_provider(ServiceProvider::GMAIL);
  engine->add_account(gmail, true);
  auto other = engine->create_orphan_account("bob@example.org");
  other->set_service_provider(ServiceProvider::OTHER);
  engine->add_account(other, true);

  init();
  // Two accounts were added, so two synchronizers are expected, even though init() has just run
  // again with both accounts present.
  ASSERT_EQ(account_synchronizer_count(), 2u);
  auto gmail_account = get_imap_account(gmail);
  // A null account also fails this cast, so the assertion guards the dereferences that follow.
  ASSERT_TRUE(std::dynamic_pointer_cast<GmailAccount>(gmail_account));
  EXPECT_EQ(gmail_account->to_string(), "Gmail:ada@example.org");
  EXPECT_TRUE(gmail_account->get_can_support_archive());
  auto other_account = get_imap_account(other);
  ASSERT_TRUE(std::dynamic_pointer_cast<OtherAccount>(other_account));
  // Looked up by account, the synchronizer must lead back to the very same object, since this
  // compares pointers.
  EXPECT_EQ(get_account_synchronizer(gmail_account)->get_account(), gmail_account);

  Halcyra::Test::run_task(engine->close_async());
  // The count is polled rather than read once, because a synchronizer's stop may complete on the
  // main loop after the close has returned.
  ASSERT_TRUE(Halcyra::Test::run_until([] { return account_synchronizer_count() == 0; }));
}

// Makes no init() call of its own, so here the provider's account type has to come with the
// engine's open.
TEST(ImapEngineGlueTest, TheEnginesOpenInstallsTheProvidersAccounts) {
  auto& engine = Engine::get_instance();
  Halcyra::Test::run_task(
      engine->open_async(Gio::File::create_for_path(Halcyra::Test::make_temp_subdir("data")),
                         Gio::File::create_for_path(Halcyra::Test::temp_dir()), nullptr));
  auto other = engine->create_orphan_account("bob@example.org");
  other->set_service_provider(ServiceProvider::OTHER);
  engine->add_account(other, true);
  EXPECT_TRUE(std::dynamic_pointer_cast<OtherAccount>(get_imap_account(other)));
  // The count covers all accounts, so a synchronizer left over from an earlier case in the same
  // process would make it 2; waiting for zero at the end of each case prevents that.
  EXPECT_EQ(account_synchronizer_count(), 1u);
  Halcyra::Test::run_task(engine->close_async());
  ASSERT_TRUE(Halcyra::Test::run_until([] { return account_synchronizer_count() == 0; }));
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test

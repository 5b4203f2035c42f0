// The email store over an account held in memory: which folder does the work, once per email, and
// what the caller learns of work that was not done.
#include "mail/engine/app/email-store/email-store.h"
#include "common/awaiters.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/app/tests/conversation-fixture.h"

namespace Mirel::AppTest {
namespace {

using App::EmailStore;
using App::FolderSupport;

class EmailStoreTest : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    all_mail = account->add_folder("All Mail", SpecialFolderType::ALL_MAIL);
    store = EmailStore::create(*account);
  }
  Folder::IdList ids(const std::vector<int>& numbers) {
    Folder::IdList list;
    for (int n : numbers) list.push_back(account->id(n));
    return list;
  }
  static std::vector<int> numbers(const Folder::IdList& list) {
    std::vector<int> out;
    for (const auto& id : list) out.push_back(std::static_pointer_cast<TestId>(id)->number);
    std::sort(out.begin(), out.end());
    return out;
  }
  EmailStore::Outcome mark_unread(const std::vector<int>& numbers, Glib::RefPtr<Gio::Cancellable> c = {}) {
    return run(
        store->mark_email_async(ids(numbers), EmailFlags::create_with(EmailFlags::get_UNREAD()), nullptr, c));
  }

  std::shared_ptr<MailFolder> all_mail;
  std::shared_ptr<EmailStore> store;
};

// An email in the inbox and in all-mail is marked once; the other folder is never opened for it.
TEST_F(EmailStoreTest, EmailInTwoFoldersIsMarkedOnce) {
  int shared = write({"<a@x>"}, inbox);
  all_mail->place({shared});
  int only_all = write({"<b@x>"}, all_mail);
  auto outcome = mark_unread({shared, only_all});
  EXPECT_EQ(numbers(outcome.done), (std::vector{shared, only_all}));
  EXPECT_TRUE(outcome.complete());
  // All-mail holds more of the work, so it goes first and takes both.
  EXPECT_EQ(all_mail->mark_calls, 1);
  EXPECT_EQ(inbox->mark_calls, 0);
  EXPECT_EQ(inbox->opens, 0);
  EXPECT_TRUE(account->message(shared).unread);
  EXPECT_EQ(all_mail->open_count, 0);
}

TEST_F(EmailStoreTest, FolderOpenOnBothSidesGoesFirst) {
  std::vector<int> many;
  for (int i = 0; i < 5; ++i) many.push_back(write({"<m" + std::to_string(i) + "@x>"}, all_mail));
  int one = write({"<one@x>"}, inbox);
  all_mail->place({one});
  inbox->state_on_open = FolderOpenState::BOTH;
  run(inbox->open_async(FolderOpenFlags::NONE));
  auto all = many;
  all.push_back(one);
  auto outcome = mark_unread(all);
  EXPECT_TRUE(outcome.complete());
  EXPECT_EQ(inbox->mark_calls, 1);
  EXPECT_EQ(all_mail->mark_calls, 1);
  // The inbox took the shared one, so all-mail was asked for its five alone; the client's open stays.
  EXPECT_EQ(inbox->open_count, 1);
  EXPECT_EQ(inbox->opens, 2);
}

TEST_F(EmailStoreTest, FailedFolderLeavesItsWorkToTheNextOne) {
  int a = write({"<a@x>"}, inbox);
  all_mail->place({a});
  int b = write({"<b@x>"}, all_mail);
  all_mail->open_error = engine_error(7, "offline");
  auto outcome = mark_unread({a, b});
  EXPECT_EQ(numbers(outcome.done), (std::vector{a}));
  EXPECT_EQ(numbers(outcome.not_done), (std::vector{b}));
  EXPECT_EQ(inbox->mark_calls, 1);
}

// A close that fails after the work still counts the work as done.
TEST_F(EmailStoreTest, FailedCloseAfterTheWorkCountsAsDone) {
  int a = write({"<a@x>"}, inbox);
  inbox->close_error = engine_error(7, "close refused");
  auto outcome = mark_unread({a});
  EXPECT_TRUE(outcome.complete());
  EXPECT_TRUE(account->message(a).unread);
}

TEST_F(EmailStoreTest, CopyWhereNoFolderCanCopyReportsWhatWasNotDone) {
  auto mark_only = account->add_folder<MarkOnlyFolder>("Labels");
  int a = write({"<a@x>"}, nullptr);
  mark_only->place({a});
  int nowhere = write({"<n@x>"}, nullptr);
  auto outcome = run(store->copy_email_async(ids({a, nowhere}), sent->get_path()));
  EXPECT_TRUE(outcome.done.empty());
  EXPECT_EQ(numbers(outcome.not_done), (std::vector{a, nowhere}));
  EXPECT_FALSE(sent->holds(a));
  EXPECT_EQ(mark_only->opens, 0);

  // And where one can, the copy arrives.
  inbox->place({a});
  outcome = run(store->copy_email_async(ids({a}), sent->get_path()));
  EXPECT_TRUE(outcome.complete());
  EXPECT_TRUE(sent->holds(a));
}

// Cancelled work is an error, not a success.
TEST_F(EmailStoreTest, CancelledMarkRaises) {
  int a = write({"<a@x>"}, inbox);
  auto cancellable = Gio::Cancellable::create();
  inbox->signal_opened().connect([&](FolderOpenState, int) { cancellable->cancel(); });
  try {
    mark_unread({a}, cancellable);
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(Halcyra::is_cancelled(error));
  }
  EXPECT_FALSE(account->message(a).unread);
  EXPECT_EQ(inbox->open_count, 0);
}

TEST_F(EmailStoreTest, FetchAndList) {
  int a = write({"<a@x>"}, inbox);
  int nowhere = write({"<n@x>"}, nullptr);
  auto email = run(store->fetch_email_async(account->id(a), EmailField::REFERENCES, FolderListFlags::NONE));
  ASSERT_TRUE(email);
  EXPECT_EQ(email->get_message_id()->get_value(), "<a@x>");
  try {
    run(store->fetch_email_async(account->id(nowhere), EmailField::NONE, FolderListFlags::NONE));
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(is_engine_error(error, EngineError::NOT_FOUND));
    EXPECT_EQ(error.what(), "Couldn't fetch email ID " + account->id(nowhere)->to_string());
  }
  auto listed =
      run(store->list_email_by_sparse_id_async(ids({a, nowhere}), EmailField::NONE, FolderListFlags::NONE));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1u);
  inbox->list_error = engine_error(7, "listing refused");
  EXPECT_FALSE(run(store->list_email_by_sparse_id_async(ids({a}), EmailField::NONE, FolderListFlags::NONE)));
  int lookups = account->containing_lookups;
  EXPECT_TRUE(mark_unread({}).complete());
  EXPECT_EQ(account->containing_lookups, lookups);
}

TEST_F(EmailStoreTest, SupportedOperations) {
  auto mark_only = account->add_folder<MarkOnlyFolder>("Labels");
  auto broken = account->add_folder("Broken");
  account->unfetchable.push_back(broken->get_path());
  int full = write({"<f@x>"}, inbox);
  mark_only->place({full});
  int marked = write({"<m@x>"}, mark_only);
  int lost = write({"<l@x>"}, broken);
  int nowhere = write({"<n@x>"}, nullptr);
  auto supported = run(store->get_supported_operations_async(ids({full, marked, lost, nowhere})));
  ASSERT_TRUE(supported);
  EXPECT_EQ(supported->size(), 2u);
  EXPECT_EQ(supported->at(account->id(full)).size(), 6u);
  EXPECT_EQ(supported->at(account->id(marked)), (std::set{FolderSupport::MARK}));
  EXPECT_FALSE(run(store->get_supported_operations_async(ids({lost, nowhere}))));
}

// A call under way holds what it needs: its caller may let go of the store, and the account's owner
// of the account, while it waits on the folders; a call made once the account is gone says so.
TEST_F(EmailStoreTest, CallOutlivesItsStoreAndAccount) {
  for (const bool drop_account : {false, true}) {
    SCOPED_TRACE(drop_account ? "store and account let go" : "store let go");
    const int a = write({"<a" + std::to_string(drop_account) + "@x>"}, inbox);
    auto orphan = EmailStore::create(*account);
    std::optional<EmailStore::Outcome> outcome;
    auto marking = store->mark_email_async(ids({a}), EmailFlags::create_with(EmailFlags::get_UNREAD()), nullptr);
    Halcyra::spawn([](Halcyra::Task<EmailStore::Outcome> task,
                      std::optional<EmailStore::Outcome>* out) -> Halcyra::Task<void> {
      *out = co_await std::move(task);
    }(std::move(marking), &outcome));
    ASSERT_FALSE(outcome);
    store.reset();
    if (drop_account) account.reset();
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->complete());
    EXPECT_EQ(inbox->mark_calls, drop_account ? 2 : 1);
    if (!drop_account) {
      store = std::move(orphan);
      continue;
    }
    try {
      run(orphan->mark_email_async(Folder::IdList{}, nullptr, nullptr));
      ADD_FAILURE() << "no error";
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(is_engine_error(error, EngineError::NOT_AVAILABLE)) << error.what();
    }
  }
}

}  // namespace
}  // namespace Mirel::AppTest

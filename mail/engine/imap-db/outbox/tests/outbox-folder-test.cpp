// The outbox as a folder: orderings, identifiers, listings, fetches, removal and their errors, on a
// real store database with the sending loop stopped.
#include <gtest/gtest.h>

#include "common/connections.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/outbox/tests/outbox-test-support.h"
#include "tests/support/main-loop.h"

namespace Mirel::Smtp::OutboxTest {
namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

// An identifier of another kind, used to reach the branches where the outbox finds an id that is
// not an OutboxEmailIdentifier. ForeignId(42) has the key "Foreign:42", which cannot collide with
// the row-based keys of real outbox ids.
class ForeignId : public EmailIdentifier {
 public:
  explicit ForeignId(int n) : EmailIdentifier("Foreign:" + std::to_string(n)) {}
  int natural_sort_comparator(const EmailIdentifier&) const override { return 0; }
};

// Each test gets a fresh World, and each outbox made in it stays in the vector until TearDown. An
// outbox's sending loop runs from creation without being asked, so the fixture has to stop loops
// but never starts one.
class OutboxFolderTest : public ::testing::Test {
 protected:
  // The gateway is closed before any outbox exists. With it open, the loop would deliver queued
  // messages and delete their rows while a test was still counting and listing them.
  void SetUp() override {
    w = std::make_unique<World>();
    w->gateway.set_open(false);  // nothing leaves while the folder is examined
  }
  // The order matters: loops end first, then the folders are released, and the World they were
  // made from goes last.
  void TearDown() override {
    stop_all();
    outboxes.clear();
    w.reset();
  }
  // stop_postman only asks the loop to end, so each outbox is waited for as well. The call is
  // repeated on outboxes that have already stopped, since make() and TearDown both walk the whole
  // vector. A failed ASSERT returns from this helper only; the caller carries on.
  void stop_all() {
    for (auto& outbox : outboxes) {
      outbox->stop_postman();
      ASSERT_TRUE(run_until([&] { return !outbox->is_postman_running(); }));
    }
  }
  // One outbox sends at a time, as one process has one: earlier ones are stopped first.
  std::shared_ptr<OutboxFolder> make() {
    stop_all();
    outboxes.push_back(w->make_outbox());
    return outboxes.back();
  }
  // Writes through a separate connection, so no outbox announces the row. Call it before make() to
  // have the row found as stored data. The message is spliced into a quoted SQL literal and must
  // therefore hold no apostrophe. With sent = 1 the row is left alone by the sending loop.
  void insert_row(int64_t ordering, int sent) {
    auto raw = ImapDB::StoreTest::raw_open(w->dir + "/mirel.db");
    ImapDB::StoreTest::raw_exec(raw.get(), "INSERT INTO SmtpOutboxTable (ordering, message, sent) VALUES (" +
                                               std::to_string(ordering) + ", '" +
                                               w->message("stored")->get_network_buffer(false)->to_string() +
                                               "', " + std::to_string(sent) + ")");
  }
  // Reduces a listing to its ordering numbers. No list and an empty list both give an empty
  // vector, so callers cannot tell them apart. The cast result is used unchecked: each email must
  // carry an outbox id.
  std::vector<int64_t> orderings(const std::optional<Folder::EmailList>& list) {
    std::vector<int64_t> out;
    if (list)
      for (const auto& e : *list)
        out.push_back(std::dynamic_pointer_cast<OutboxEmailIdentifier>(e->get_id())->get_ordering());
    return out;
  }

  std::unique_ptr<World> w;
  std::vector<std::shared_ptr<OutboxFolder>> outboxes;
};

TEST_F(OutboxFolderTest, FirstQueuingIntoAnEmptyTableGetsOrderingOneAndAnnouncesIt) {
  auto outbox = make();
  // One vector collects all three signals, so the comparison below checks their relative order as
  // well as their number.
  std::vector<std::string> events;
  Halcyra::Connections c;
  c += outbox->signal_email_appended().connect(
      [&](const Folder::IdList& ids) { events.push_back("appended " + ids[0]->to_string()); });
  c += outbox->signal_email_locally_appended().connect(
      [&](const Folder::IdList&) { events.push_back("locally"); });
  c += outbox->signal_email_count_changed().connect([&](int n, FolderCountChangeReason r) {
    events.push_back("count " + std::to_string(n) + " " + std::to_string(int(r)));
  });
  auto id = run_task(outbox->enqueue_email_async(w->message("one")));
  EXPECT_EQ(id->get_ordering(), 1);
  // The unique string is built on the table's row id, not on the ordering, so the expected value
  // is read back from the database.
  const std::string row_id = w->rows("SELECT id FROM SmtpOutboxTable").at(0);
  EXPECT_EQ(*id->get_unique(), "SmtpOutboxEmailIdentifer:" + row_id);
  // In "count 1 1" the first number is the new total and the second the numeric value of the
  // change reason.
  EXPECT_EQ(events, (std::vector<std::string>{"appended " + id->to_string(), "locally", "count 1 1"}));
  EXPECT_EQ(outbox->get_properties()->get_email_total(), 1);
}

TEST_F(OutboxFolderTest, OrderingsContinueFromTheTableAndARemovalNeverFreesOne) {
  // The highest stored ordering is 7, so the next two messages get 8 and 9. The gap between 3 and
  // 7 is not filled.
  insert_row(3, 1);
  insert_row(7, 1);
  auto outbox = make();
  auto a = run_task(outbox->enqueue_email_async(w->message("a")));
  auto b = run_task(outbox->enqueue_email_async(w->message("b")));
  EXPECT_EQ(a->get_ordering(), 8);
  EXPECT_EQ(b->get_ordering(), 9);
  run_task(outbox->open_async(FolderOpenFlags::NONE));
  run_task(outbox->remove_single_email_async(b));
  auto c = run_task(outbox->enqueue_email_async(w->message("c")));
  // Ordering 9 was removed, yet it is not handed out again; the expected value after the removal
  // is 11, which passes over 10 too.
  EXPECT_EQ(c->get_ordering(), 11);

  // A new process continues after the highest stored ordering.
  auto second = make();
  auto d = run_task(second->enqueue_email_async(w->message("d")));
  EXPECT_EQ(d->get_ordering(), 12);
}

TEST_F(OutboxFolderTest, OperationsThatNeedOpenFailWhileClosed) {
  auto outbox = make();
  auto id = run_task(outbox->enqueue_email_async(w->message("x")));
  // The task is made by the caller and run inside the try, so the error has to come from running
  // it. An exception thrown while the task was being made would escape this helper and fail the
  // test.
  auto expect_not_open = [](auto task) {
    try {
      run_task(std::move(task));
      ADD_FAILURE() << "no error";
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(is_engine_error(e, EngineError::NOT_OPEN)) << e.what();
      EXPECT_NE(std::string(e.what()).find("not open"), std::string::npos);
    }
  };
  expect_not_open(outbox->list_email_by_id_async(nullptr, 5, EmailField::ALL, FolderListFlags::NONE));
  expect_not_open(outbox->fetch_email_async(id, EmailField::ALL, FolderListFlags::NONE));
  expect_not_open(outbox->remove_single_email_async(id));
  expect_not_open(outbox->create_email_async(w->message("y"), nullptr, std::nullopt, nullptr));
  // Boundaries need no open.
  auto bounds = run_task(outbox->find_boundaries_async({id}));
  EXPECT_TRUE(bounds.lowest && bounds.lowest->equal_to(*id));
}

TEST_F(OutboxFolderTest, ListingsFollowDirectionStartAndCount) {
  auto outbox = make();
  std::vector<std::shared_ptr<OutboxEmailIdentifier>> ids;
  // The table starts empty, so the messages get orderings 1 to 4 and ids[1] stands for ordering 2
  // in the cases below.
  for (int i = 0; i < 4; ++i)
    ids.push_back(run_task(outbox->enqueue_email_async(w->message("m" + std::to_string(i)))));
  run_task(outbox->open_async(FolderOpenFlags::NONE));
  auto list = [&](std::shared_ptr<EmailIdentifier> from, int count, FolderListFlags flags) {
    return orderings(
        run_task(outbox->list_email_by_id_async(std::move(from), count, EmailField::ALL, flags)));
  };
  // A null start means from the end that the direction begins at: two rows oldest first give 1, 2.
  // From ids[1] going upward, ordering 2 itself appears only with INCLUDING_ID, giving 2, 3, 4
  // instead of 3, 4.
  struct Case {
    std::shared_ptr<EmailIdentifier> from;
    int count;
    FolderListFlags flags;
    std::vector<int64_t> want;
  } cases[] = {
      {nullptr, 10, FolderListFlags::NONE, {4, 3, 2, 1}},
      {nullptr, 2, FolderListFlags::OLDEST_TO_NEWEST, {1, 2}},
      {ids[1], 10, FolderListFlags::OLDEST_TO_NEWEST, {3, 4}},
      {ids[1], 10, FolderListFlags::OLDEST_TO_NEWEST | FolderListFlags::INCLUDING_ID, {2, 3, 4}},
      // Newest to oldest from a start gives the rows at or above the bound, newest first.
      {ids[1], 10, FolderListFlags::INCLUDING_ID, {4, 3, 2}},
      {nullptr, 0, FolderListFlags::NONE, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.from, c.count, c.flags), c.want);

  auto email = run_task(outbox->fetch_email_async(ids[2], EmailField::ALL, FolderListFlags::NONE));
  EXPECT_EQ(email->get_subject()->to_string(), "m2");
  EXPECT_EQ(email->get_properties()->get_total_bytes(), -1);
  auto age = Glib::DateTime::create_now_local().difference(email->get_properties()->get_date_received());
  // The difference is in microseconds and may have either sign, hence the absolute value.
  EXPECT_LT(std::abs(age), G_TIME_SPAN_MINUTE);
  EXPECT_FALSE(email->get_email_flags()->is_outbox_sent());

  auto sparse = run_task(
      outbox->list_email_by_sparse_id_async({ids[3], ids[0]}, EmailField::ALL, FolderListFlags::NONE));
  EXPECT_EQ(orderings(sparse), (std::vector<int64_t>{4, 1}));
  auto fields = run_task(outbox->list_local_email_fields_async({ids[0]}));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at(ids[0]), EmailField::ALL);
}

TEST_F(OutboxFolderTest, ForeignAndMissingIdentifiersGiveTheirErrorsOrAreSkipped) {
  auto outbox = make();
  auto id = run_task(outbox->enqueue_email_async(w->message("x")));
  run_task(outbox->open_async(FolderOpenFlags::NONE));
  std::shared_ptr<EmailIdentifier> foreign = std::make_shared<ForeignId>(42);
  // No row has id 999, so this identifier has the right type but finds nothing in the table.
  auto gone = OutboxEmailIdentifier::create(999, 999);
  // Checks the message text as well as the code, because a wrong kind of id gives INVALID_ARGUMENT
  // with different wording in listing and in fetching.
  auto expect_error = [](auto task, EngineError code, const std::string& text) {
    try {
      run_task(std::move(task));
      ADD_FAILURE() << "no error";
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(is_engine_error(e, code)) << e.what();
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  expect_error(outbox->list_email_by_id_async(foreign, 5, EmailField::ALL, FolderListFlags::NONE),
               EngineError::INVALID_ARGUMENT, "not for Outbox");
  expect_error(outbox->fetch_email_async(foreign, EmailField::ALL, FolderListFlags::NONE),
               EngineError::INVALID_ARGUMENT, "is not outbox EmailIdentifier");
  // One foreign id fails the whole sparse listing, even though the other id is valid.
  expect_error(outbox->list_email_by_sparse_id_async({id, foreign}, EmailField::ALL, FolderListFlags::NONE),
               EngineError::INVALID_ARGUMENT, "is not outbox EmailIdentifier");
  expect_error(outbox->fetch_email_async(gone, EmailField::ALL, FolderListFlags::NONE),
               EngineError::NOT_FOUND, "in outbox");

  int removed_signals = 0;
  Halcyra::Connections c;
  c += outbox->signal_email_removed().connect([&](const Folder::IdList&) { ++removed_signals; });
  // Removal skips ids it cannot match instead of failing, and with nothing removed it emits no
  // signal and leaves the total at 1.
  run_task(outbox->remove_email_async({foreign, gone}));
  EXPECT_EQ(removed_signals, 0);
  EXPECT_EQ(outbox->get_properties()->get_email_total(), 1);

  Account::IdPaths paths;
  run_task(outbox->add_to_containing_folders_async({id, foreign, gone}, paths));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(paths.begin()->first->equal_to(*id));
  EXPECT_EQ(paths.begin()->second->to_string(), outbox->get_path()->to_string());

  run_task(outbox->remove_single_email_async(id));
  EXPECT_EQ(removed_signals, 1);
  EXPECT_EQ(outbox->get_properties()->get_email_total(), 0);
  // Both ids are of the right type but have no row now, one deleted and one never stored, so
  // neither counts as a boundary.
  auto bounds = run_task(outbox->find_boundaries_async({id, gone}));
  EXPECT_FALSE(bounds.lowest);
  EXPECT_FALSE(bounds.highest);
}

TEST(OutboxEmailIdentifier, NaturalOrderIsByOrderingAndOtherKindsSortAfter) {
  // The first argument is the row id, the second the ordering. The two disagree here on purpose:
  // by row id a would come after b, by ordering it comes before.
  auto a = OutboxEmailIdentifier::create(10, 2);
  auto b = OutboxEmailIdentifier::create(5, 7);
  auto foreign = std::make_shared<ForeignId>(1);
  EXPECT_EQ(a->natural_sort_comparator(*b), -1);
  EXPECT_EQ(b->natural_sort_comparator(*a), 1);
  // A result of 0 means the same ordering, not the same message: row ids 10 and 99 differ, and
  // equality goes by row id.
  EXPECT_EQ(a->natural_sort_comparator(*OutboxEmailIdentifier::create(99, 2)), 0);
  EXPECT_EQ(a->natural_sort_comparator(*foreign), 1);
  // Equality follows the row id alone.
  EXPECT_TRUE(a->equal_to(*OutboxEmailIdentifier::create(10, 3)));
  EXPECT_FALSE(a->equal_to(*b));
}

}  // namespace
}  // namespace Mirel::Smtp::OutboxTest

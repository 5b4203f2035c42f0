/*
 * Runs folders on the main loop to check open counting, waiting for open and close, name and type
 * signals, search folders, flag helpers and the lookup of optional operations by type. Coroutines
 * are either run to their result with run_task() or spawned and then followed with run_until(),
 * because completion arrives through the loop. FolderEvents turns the signals of a folder into
 * lines of text, so a test can compare the whole sequence. Tests on LocalFolderTest get a fresh
 * account and folder each.
 */
#include <gtest/gtest.h>

#include "common/connections.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/folder-support-copy.h"
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-empty.h"
#include "mail/engine/api/folder-support-mark.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/api/tests/object-model-fixtures.h"
#include "mail/engine/util/util-string.h"
#include "tests/support/main-loop.h"

namespace Mirel {
namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

// Logs signals in the order they arrive. The lambdas keep a pointer to this object, so it must not
// be copied or moved once built.
struct FolderEvents {
  std::vector<std::string> log;
  // Declared after log and so destroyed before it.
  Halcyra::Connections connections;
  explicit FolderEvents(Folder& f) {
    connections += f.signal_opened().connect([this](FolderOpenState s, int count) {
      log.push_back("opened " + to_string(s) + " " + std::to_string(count));
    });
    connections +=
        f.signal_closed().connect([this](FolderCloseReason r) { log.push_back("closed " + to_string(r)); });
    connections +=
        f.signal_special_folder_type_changed().connect([this](SpecialFolderType a, SpecialFolderType b) {
          log.push_back("type " + to_string(a) + ">" + to_string(b));
        });
    connections += f.signal_display_name_changed().connect([this] { log.push_back("display-name"); });
  }
};

class LocalFolderTest : public ::testing::Test {
 protected:
  // Has to stay ahead of folder, since members are initialized in declaration order and the folder
  // is built from the account.
  std::shared_ptr<Fixture::Account> account = std::make_shared<Fixture::Account>();
  // The 12 is the email count that comes back in the "opened local 12" event.
  std::shared_ptr<Fixture::LocalFolder> folder = std::make_shared<Fixture::LocalFolder>(
      account, Fixture::path({"Local", "Saved"}), SpecialFolderType::NONE, 12);
};

TEST_F(LocalFolderTest, OpenCountDecidesOpenedAndClosed) {
  FolderEvents events(*folder);
  // With no user counted, a close gives false and sends no signal.
  EXPECT_FALSE(run_task(folder->close_async())) << "closing a closed folder";
  EXPECT_TRUE(events.log.empty());

  // Completion always comes from the main loop, never inside the call.
  std::optional<bool> first;
  // The folder and the result slot are parameters, not captures: parameters live in the
  // coroutine's frame, while captures would live in the lambda object and could be gone when the
  // coroutine resumes. The slot is a reference, so it must outlive the task.
  auto opener = [](std::shared_ptr<Folder> f, std::optional<bool>& result) -> Halcyra::Task<void> {
    result = co_await f->open_async(FolderOpenFlags::NONE);
  };
  Halcyra::spawn(opener(folder, first));
  EXPECT_FALSE(first);
  EXPECT_TRUE(run_until([&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  // Only the open that takes the count from 0 to 1 returns true and signals. This one raises it to
  // 2 and adds nothing to the log.
  EXPECT_FALSE(run_task(folder->open_async(FolderOpenFlags::NO_DELAY)));
  EXPECT_EQ(events.log, std::vector<std::string>{"opened local 12"});
  EXPECT_EQ(folder->get_open_state(), FolderOpenState::LOCAL);
  EXPECT_NO_THROW(folder->check_open());

  // Takes the count from 2 to 1, so the folder stays open and silent.
  EXPECT_FALSE(run_task(folder->close_async()));
  EXPECT_EQ(folder->get_open_state(), FolderOpenState::LOCAL) << "one user left";
  EXPECT_EQ(events.log.size(), 1u);
  EXPECT_FALSE(run_task(folder->close_async())) << "false also for the close that closed";
  // The last close sends two events, first the reason for the local side and then the one for the
  // folder as a whole. Code that handles the signal has to expect both, in this order.
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"opened local 12", "closed local-close", "closed folder-closed"}));
  EXPECT_EQ(folder->get_open_state(), FolderOpenState::CLOSED);
  EXPECT_FALSE(folder->is_open());
}

TEST_F(LocalFolderTest, WaitingForOpenAndClose) {
  try {
    run_task(folder->wait_for_open_async());
    ADD_FAILURE() << "a closed folder is not open";
  } catch (const Glib::Error& e) {
    // Waiting on a closed folder fails at once with NOT_OPEN and does not wait for someone to open
    // it. The message starts with the folder's to_string().
    EXPECT_TRUE(is_engine_error(e, EngineError::NOT_OPEN));
    EXPECT_EQ(e.what(), Glib::ustring("Other:ada@example.org:Local/Saved not open"));
  }
  EXPECT_THROW(folder->check_open(), Glib::Error);

  run_task(folder->open_async(FolderOpenFlags::NONE));
  run_task(folder->wait_for_open_async());

  bool closed = false;
  auto waiter = [](std::shared_ptr<Folder> f, bool& done) -> Halcyra::Task<void> {
    co_await f->wait_for_close_async();
    done = true;
  };
  Halcyra::spawn(waiter(folder, closed));
  // The count goes to 2 here and back to 1 with the next close, which must not release the waiter.
  // Only the second close brings it to 0.
  run_task(folder->open_async(FolderOpenFlags::NONE));
  run_task(folder->close_async());
  // Gives the waiter every chance to resume first; without this the check below would pass even if
  // it had been released too early.
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(closed) << "still open once";
  run_task(folder->close_async());
  EXPECT_TRUE(run_until([&] { return closed; }));

  // After a full close a new waiter passes at once; a reopen makes it wait again.
  run_task(folder->wait_for_close_async());
  // Leaves the folder open, so the next waiter can end only through its cancellable.
  run_task(folder->open_async(FolderOpenFlags::NONE));
  auto cancellable = Gio::Cancellable::create();
  bool cancelled = false;
  auto cancelled_waiter = [](std::shared_ptr<Folder> f, Glib::RefPtr<Gio::Cancellable> c,
                             bool& done) -> Halcyra::Task<void> {
    try {
      co_await f->wait_for_close_async(c);
    } catch (const Gio::Error& e) {
      // Cancelling surfaces as an exception at the co_await. Any other Gio error leaves done
      // false, and the wait below would not succeed.
      done = e.code() == Gio::Error::CANCELLED;
    }
  };
  Halcyra::spawn(cancelled_waiter(folder, cancellable, cancelled));
  cancellable->cancel();
  EXPECT_TRUE(run_until([&] { return cancelled; }));
  EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; })) << "no waiter is left behind";
}

TEST_F(LocalFolderTest, SpecialTypeAndDisplayName) {
  EXPECT_EQ(folder->get_display_name(), "Saved");
  EXPECT_EQ(folder->to_string(), "Other:ada@example.org:Local/Saved");
  {
    // The recorder has its own scope, so the one made further down starts with an empty log.
    FolderEvents events(*folder);
    folder->notify_special_folder_type_changed(SpecialFolderType::INBOX, SpecialFolderType::NONE);
    EXPECT_EQ(events.log, std::vector<std::string>{"type inbox>none"})
        << "no special type: the name is the path's";
  }
  // The display name follows the type the folder holds, so the type is set before the change is
  // announced. With INBOX the name differs from the path's "Saved", and a display-name event
  // follows the type event.
  folder->set_type(SpecialFolderType::INBOX);
  FolderEvents events(*folder);
  folder->notify_special_folder_type_changed(SpecialFolderType::NONE, SpecialFolderType::INBOX);
  EXPECT_EQ(events.log, (std::vector<std::string>{"type none>inbox", "display-name"}));
  EXPECT_EQ(folder->get_display_name(), get_display_name(SpecialFolderType::INBOX));

  // A folder outliving its account still names itself.
  account.reset();
  // The folder does not keep its account alive. Once that is gone the account part is empty and
  // only the colon and the path remain.
  EXPECT_EQ(folder->to_string(), ":Local/Saved");
}

TEST(FolderFlags, Tests) {
  EXPECT_TRUE(is_newest_to_oldest(FolderListFlags::NONE));
  EXPECT_FALSE(is_newest_to_oldest(FolderListFlags::OLDEST_TO_NEWEST));
  auto flags = FolderListFlags::LOCAL_ONLY | FolderListFlags::INCLUDING_ID;
  EXPECT_TRUE(is_local_only(flags));
  EXPECT_TRUE(is_including_id(flags));
  EXPECT_FALSE(is_force_update(flags));
  // The flags hold INCLUDING_ID but not FORCE_UPDATE, so the two-flag mask matches for "any" and
  // fails for "all".
  EXPECT_TRUE(is_any_set(flags, FolderListFlags::INCLUDING_ID | FolderListFlags::FORCE_UPDATE));
  EXPECT_FALSE(is_all_set(flags, FolderListFlags::INCLUDING_ID | FolderListFlags::FORCE_UPDATE));
  EXPECT_TRUE(is_all_set(FolderOpenFlags::FAST_OPEN | FolderOpenFlags::NO_DELAY, FolderOpenFlags::NO_DELAY));
  EXPECT_FALSE(is_any_set(FolderOpenFlags::FAST_OPEN, FolderOpenFlags::NO_DELAY));
  // Only the two error reasons count as errors; the final FOLDER_CLOSED does not, even when it
  // follows one.
  for (auto r :
       {FolderCloseReason::LOCAL_CLOSE, FolderCloseReason::LOCAL_ERROR, FolderCloseReason::REMOTE_CLOSE,
        FolderCloseReason::REMOTE_ERROR, FolderCloseReason::FOLDER_CLOSED})
    EXPECT_EQ(is_error(r), r == FolderCloseReason::LOCAL_ERROR || r == FolderCloseReason::REMOTE_ERROR);
}

TEST(SearchFolder, QueryIsSetQuietlyAndAnnouncedByTheSearch) {
  auto account = std::make_shared<Fixture::Account>();
  auto folder = std::make_shared<Fixture::SearchResults>(account, Fixture::path({"anything"}));
  EXPECT_EQ(folder->get_special_folder_type(), SpecialFolderType::SEARCH);
  EXPECT_EQ(folder->get_display_name(), "Search");
  EXPECT_EQ(folder->get_account(), account);
  EXPECT_FALSE(folder->get_search_query());

  int property = 0;
  std::vector<std::string> announced;
  Halcyra::Connections connections;
  connections += folder->signal_search_query_property_changed().connect([&] { ++property; });
  connections += folder->signal_search_query_changed().connect(
      [&](const std::shared_ptr<SearchQuery>& q) { announced.push_back(q ? q->get_raw() : "<none>"); });

  // Setting the query directly fires only the property signal. search() and clear() fire both
  // signals, which brings the property count to 3 and the announcements to 2.
  folder->set_search_query(std::make_shared<Fixture::Query>("quiet", SearchQueryStrategy::EXACT));
  EXPECT_EQ(property, 1);
  EXPECT_TRUE(announced.empty());

  folder->search("hello world", SearchQueryStrategy::HORIZON, {});
  EXPECT_EQ(folder->get_search_query()->get_strategy(), SearchQueryStrategy::HORIZON);
  folder->clear();
  EXPECT_EQ(announced, (std::vector<std::string>{"hello world", "<none>"}));
  EXPECT_EQ(property, 3);

  EXPECT_EQ(to_string(SearchQueryStrategy::CONSERVATIVE), "conservative");
  EXPECT_EQ(search_query_strategy_from_string("aggressive"), SearchQueryStrategy::AGGRESSIVE);
  // The lookup is case-sensitive and gives an empty result for a name it does not know.
  EXPECT_FALSE(search_query_strategy_from_string("Exact"));

  // The search folder is a local folder: opening counts like any other.
  EXPECT_TRUE(run_task(folder->open_async(FolderOpenFlags::NONE)));
  EXPECT_EQ(folder->get_open_state(), FolderOpenState::LOCAL);

  // A search folder cannot exist without an account, so construction itself fails.
  EXPECT_THROW(Fixture::SearchResults(nullptr, Fixture::path({"x"})), std::invalid_argument);
}

// A folder that can move and remove, and nothing else; callers find out by its type.
class MovingFolder : public Fixture::LocalFolder, public FolderSupportMove, public FolderSupportRemove {
 public:
  using Fixture::LocalFolder::LocalFolder;
  std::vector<std::string> calls;
  // Logs the call and returns null, meaning there is nothing to undo. The destination is
  // dereferenced for the log, so it must not be null.
  Halcyra::Task<std::shared_ptr<Revokable>> move_email_async(Folder::IdList ids,
                                                             std::shared_ptr<FolderPath> to,
                                                             Glib::RefPtr<Gio::Cancellable>) override {
    calls.push_back("move " + std::to_string(ids.size()) + " to " + to->to_string());
    co_return nullptr;
  }
  Halcyra::Task<void> remove_email_async(Folder::IdList ids, Glib::RefPtr<Gio::Cancellable>) override {
    calls.push_back("remove " + std::to_string(ids.size()));
    co_return;
  }
};

TEST(FolderSupport, CapabilitiesAreFoundByType) {
  auto account = std::make_shared<Fixture::Account>();
  // Held as a plain Folder, the way a caller would have it. The capability interfaces are separate
  // bases, so it takes a dynamic_cast across the object to reach them.
  std::shared_ptr<Folder> folder = std::make_shared<MovingFolder>(account, Fixture::path({"INBOX"}));
  auto* move = dynamic_cast<FolderSupportMove*>(folder.get());
  ASSERT_TRUE(move);
  // An empty id list is still passed through and logged as "move 0".
  EXPECT_FALSE(run_task(move->move_email_async({}, Fixture::path({"Archive", "2024"}))));
  ASSERT_TRUE(dynamic_cast<FolderSupportRemove*>(folder.get()));
  run_task(dynamic_cast<FolderSupportRemove*>(folder.get())->remove_email_async({}));
  EXPECT_EQ(std::dynamic_pointer_cast<MovingFolder>(folder)->calls,
            (std::vector<std::string>{"move 0 to Archive/2024", "remove 0"}));
  // For an interface the folder does not implement the cast gives null, which is how a caller
  // learns that the operation is not offered.
  EXPECT_FALSE(dynamic_cast<FolderSupportArchive*>(folder.get()));
  EXPECT_FALSE(dynamic_cast<FolderSupportCopy*>(folder.get()));
  EXPECT_FALSE(dynamic_cast<FolderSupportCreate*>(folder.get()));
  EXPECT_FALSE(dynamic_cast<FolderSupportEmpty*>(folder.get()));
  EXPECT_FALSE(dynamic_cast<FolderSupportMark*>(folder.get()));
}

}  // namespace
}  // namespace Mirel

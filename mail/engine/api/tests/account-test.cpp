/*
 * Checks how an account finds special folders, orders folder lists and tells listeners about
 * changes. The tests share one fixture class, which supplies an account and a helper that builds
 * folders belonging to it; a test steers lookups by assigning the account's folder list or its
 * list error. The signal test turns emissions into log entries and compares the whole log at the
 * end, which pins down both their content and their order.
 */
#include <gtest/gtest.h>

#include "common/connections.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/tests/object-model-fixtures.h"

namespace Mirel {
namespace {

std::vector<std::string> paths_of(const Account::FolderList& folders) {
  std::vector<std::string> out;
  for (const auto& f : folders) out.push_back(f->get_path()->to_string());
  return out;
}

class AccountTest : public ::testing::Test {
 protected:
  // GoogleTest constructs a new fixture object for each test, so folders or errors assigned in one
  // test don't reach the next.
  std::shared_ptr<Fixture::Account> account = std::make_shared<Fixture::Account>();
  std::shared_ptr<Folder> folder(std::initializer_list<std::string> names,
                                 SpecialFolderType type = SpecialFolderType::NONE) {
    return std::make_shared<Fixture::LocalFolder>(account, Fixture::path(names), type);
  }
};

TEST_F(AccountTest, SpecialFolderLookup) {
  auto inbox = folder({"INBOX"}, SpecialFolderType::INBOX);
  auto first_trash = folder({"Trash"}, SpecialFolderType::TRASH);
  auto second_trash = folder({"Deleted"}, SpecialFolderType::TRASH);
  // Two folders claim TRASH and the one listed first must win, so the order of this list matters.
  account->folders = {inbox, first_trash, second_trash};
  EXPECT_EQ(account->get_special_folder(SpecialFolderType::TRASH), first_trash);
  EXPECT_EQ(account->get_special_folder(SpecialFolderType::INBOX), inbox);
  EXPECT_FALSE(account->get_special_folder(SpecialFolderType::SPAM));

  // From here on listing fails. The lookup must pass that error on, since a null result would read
  // as "no such folder".
  account->list_error = make_engine_error(EngineError::NOT_OPEN, "closed");
  try {
    account->get_special_folder(SpecialFolderType::INBOX);
    // Reached only if nothing was thrown; without it a quiet return would pass the test.
    ADD_FAILURE();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_engine_error(e, EngineError::NOT_OPEN));
  }
}

TEST_F(AccountTest, SortByPathKeepsEveryFolder) {
  auto child = folder({"A", "B"}), top_a = folder({"A"}), top_b = folder({"B"});
  // The child is given first, yet "A" must come out ahead of "A/B", and the whole subtree of A
  // ahead of "B".
  EXPECT_EQ(paths_of(Account::sort_by_path({child, top_a, top_b})),
            (std::vector<std::string>{"A", "A/B", "B"}));

  // Distinct folders whose paths compare equal are all kept: equal paths in the order given, names
  // that only collate alike by their bytes.
  auto twin = folder({"A"});
  // twin was created after top_a but is passed before it, so its place at the front shows that
  // input order decides between equal paths.
  auto sorted = Account::sort_by_path({twin, top_b, top_a});
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0], twin);
  EXPECT_EQ(sorted[1], top_a);
  auto lower = folder({"a"}), upper = folder({"A"});
  ASSERT_EQ(upper->get_path()->compare_to(*lower->get_path()), 0) << "the premise: case-folded alike";
  // 'A' is byte 0x41 and 'a' is 0x61, so upper leads whichever of the two was passed first.
  EXPECT_EQ(Account::sort_by_path({lower, upper}), (Account::FolderList{upper, lower}));
  EXPECT_EQ(Account::sort_by_path({upper, lower}), (Account::FolderList{upper, lower}));
  EXPECT_TRUE(Account::sort_by_path({}).empty());
}

TEST_F(AccountTest, PropertiesAndSignals) {
  EXPECT_EQ(account->to_string(), "Other:ada@example.org");
  EXPECT_FALSE(account->get_can_support_archive());
  EXPECT_TRUE(account->get_information());
  EXPECT_THROW(Fixture::Account("x", nullptr, false), std::invalid_argument);

  int archive = 0, monitor = 0;
  Halcyra::Connections c;
  c += account->signal_can_support_archive_changed().connect([&] { ++archive; });
  c += account->signal_sending_monitor_changed().connect([&] { ++monitor; });
  // The value is already false, as checked above, so this call tests a set that changes nothing.
  account->set_can_support_archive(false);
  EXPECT_EQ(archive, 1) << "notified also when the value stays";
  account->set_sending_monitor(ReentrantProgressMonitor::create(ProgressType::ACTIVITY));
  EXPECT_EQ(monitor, 1);

  std::vector<std::string> log;
  c += account->signal_folders_available_unavailable().connect(
      [&](const std::optional<Account::FolderList>& a, const std::optional<Account::FolderList>& u) {
        // An absent list and an empty one are different messages: nullopt logs "none", an empty
        // FolderList logs "list".
        log.push_back(std::string(a ? "list" : "none") + "/" + (u ? "list" : "none"));
      });
  c += account->signal_opened().connect([&] { log.push_back("opened"); });
  c += account->signal_report_problem().connect([&](AccountProblem p, const std::optional<Glib::Error>& e) {
    log.push_back(to_string(p) + (e ? " with error" : ""));
  });
  c += account->signal_email_appended().connect(
      [&](const std::shared_ptr<Folder>& f, const Folder::IdList& ids) {
        log.push_back("appended " + f->to_string() + " " + std::to_string(ids.size()));
      });
  account->notify_folders_available_unavailable(std::nullopt, std::nullopt);
  account->notify_folders_available_unavailable(Account::FolderList{}, std::nullopt);
  account->notify_opened();
  account->notify_report_problem(AccountProblem::HOST_UNREACHABLE, std::nullopt);
  account->notify_report_problem(AccountProblem::SAVE_SENT_MAIL_FAILED,
                                 make_engine_error(EngineError::NOT_FOUND, "x"));
  // An empty id list is still announced, hence the count 0 in the last log entry.
  account->notify_email_appended(folder({"INBOX"}), {});
  EXPECT_EQ(log, (std::vector<std::string>{"none/none", "list/none", "opened", "host-unreachable",
                                           "save-sent-mail-failed with error",
                                           "appended Other:ada@example.org:INBOX 0"}));
}

}  // namespace
}  // namespace Mirel

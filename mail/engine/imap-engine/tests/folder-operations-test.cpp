// The folder's copy and create operations and the replay of what another client does, against
// Dovecot, with the rawlog showing what was sent.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"
#include "mail/engine/imap-engine/tests/sync-test-support.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/transport/client-session-manager.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

struct FolderOperationsTest : ServerFolderTest {
  // The flags the store holds for one email of `f`.
  static std::shared_ptr<EmailFlags> stored_flags(const std::shared_ptr<MinimalFolder>& f,
                                                  const std::shared_ptr<Email>& email) {
    auto flags = run(f->get_local_folder()->get_email_flags_async({local_id(email)}));
    return flags && flags->size() == 1 ? flags->begin()->second : nullptr;
  }
};

// An identifier of another kind of store.
struct ForeignId : EmailIdentifier {
  ForeignId() : EmailIdentifier("foreign") {}
};

TEST_F(FolderOperationsTest, CopySendsUidSetsOfAtMostFiftyOneAfterAnother) {
  for (int n = 1; n <= 120; ++n) server.deliver("INBOX", message_text(n));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  ASSERT_EQ(emails.size(), 120u);
  Folder::IdList ids;
  for (auto& e : emails) ids.push_back(e->get_id());

  // To its own mailbox: nothing to do.
  EXPECT_FALSE(run(inbox->copy_email_uids_async(ids, inbox->get_path())));
  EXPECT_TRUE(sent("uid copy").empty());

  auto uids = run(inbox->copy_email_uids_async(ids, path("Archive")));
  ASSERT_TRUE(uids);
  EXPECT_EQ(uids->size(), 120u);
  auto copies = sent("uid copy");
  ASSERT_EQ(copies.size(), 3u);
  std::vector<size_t> sizes;
  for (auto& line : copies) {
    auto set = line.substr(std::string("uid copy ").size());
    set = set.substr(0, set.find(' '));
    sizes.push_back(Imap::MessageSet::uid_parse(set)->size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 20}));
  EXPECT_EQ(server.uids("Archive").size(), 120u);
  EXPECT_EQ(server.uids("INBOX").size(), 120u);
  close(inbox);
}

// A message's text is asked for with the bound that the size the server gave for it allows: one of
// 5 MB the store knows at that size comes whole; one the server said has 62 bytes is refused when 5 MB
// come, with one error naming the server, and the server is not asked again during the back-off.
TEST_F(FolderOperationsTest, ABodyFetchIsHeldToTheSizeTheServerGave) {
  const std::string body(5 * 1024 * 1024, 'b');
  for (const char* id : {"told", "understated"})
    server.deliver("INBOX", std::string("Message-ID: <") + id + "@example.com>\r\nSubject: " + id + "\r\n\r\n" + body);
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  ASSERT_EQ(emails.size(), 2u);
  std::sort(emails.begin(), emails.end(), [](auto& a, auto& b) {
    return local_id(a)->get_uid()->get_value() < local_id(b)->get_uid()->get_value();
  });
  // As a server that lied about the second message's size would have left the store.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(info->get_settings_dir()->get_child("mirel.db")->get_path().c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  const std::string lie =
      "UPDATE MessageTable SET rfc822_size = 62 WHERE id = " + std::to_string(local_id(emails[1])->get_message_id());
  EXPECT_EQ(sqlite3_exec(db, lie.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  auto whole = run(inbox->fetch_email_async(emails[0]->get_id(), EmailField::BODY, FolderListFlags::NONE));
  ASSERT_TRUE(whole && whole->get_body());
  EXPECT_GE(whole->get_body()->get_buffer()->get_size(), body.size());

  auto refused = error_of(inbox->fetch_email_async(emails[1]->get_id(), EmailField::BODY, FolderListFlags::NONE));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->what().find("sent more than was asked for"), std::string::npos) << refused->what();
  EXPECT_NE(refused->what().find("127.0.0.1:" + std::to_string(server.imap_port())), std::string::npos)
      << refused->what();
  EXPECT_TRUE(account->get_remote()->get_session_manager()->get_is_backing_off());
}

TEST_F(FolderOperationsTest, AnotherClientsAppendReachesTheStore) {
  server.deliver("INBOX", message_text(1));
  server.deliver("INBOX", message_text(2));
  auto inbox = open("INBOX");
  store_all(inbox);
  events.clear();
  size_t fetches_before = sent("fetch").size() + sent("uid fetch").size();
  auto start = std::chrono::steady_clock::now();
  server.deliver("INBOX", message_text(3));
  ASSERT_TRUE(
      run_until([&] { return local_count(inbox) == 3 && !events.empty() && events.back().kind == "count"; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_EQ(kinds(), "appended locally-appended count");
  EXPECT_EQ(events.back().count, 3);
  EXPECT_EQ(events.back().reason, unsigned(FolderCountChangeReason::APPENDED));
  // Only the new message was fetched, by its position.
  EXPECT_EQ(sent("fetch").size() + sent("uid fetch").size(), fetches_before + sent("fetch 3 ").size());
  EXPECT_FALSE(sent("fetch 3 ").empty());
  close(inbox);
}

TEST_F(FolderOperationsTest, AnotherClientsExpungeDetachesThatMessageAlsoAcrossAGap) {
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 4; ++n) uids.push_back(server.deliver("INBOX", message_text(n)));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  // The third message failed to store: the local tail has a gap.
  auto third = run(
      inbox->get_local_folder()->get_id_async(Imap::UID::create(uids[2]), ImapDB::Folder::ListFlags::NONE));
  ASSERT_TRUE(third);
  run(inbox->get_local_folder()->detach_single_email_async(third));
  events.clear();
  std::vector<Folder::IdList> removed;
  connections +=
      inbox->signal_email_removed().connect([&](const Folder::IdList& ids) { removed.push_back(ids); });
  server.expunge("INBOX", uids[1]);
  ASSERT_TRUE(run_until([&] { return !events.empty() && events.back().kind == "count"; }));
  ASSERT_EQ(removed.size(), 1u);
  ASSERT_EQ(removed[0].size(), 1u);
  auto gone = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(removed[0][0]);
  ASSERT_TRUE(gone && gone->get_uid());
  EXPECT_EQ(gone->get_uid()->get_value(), uids[1]);
  EXPECT_EQ(events.back().count, 3);
  EXPECT_EQ(events.back().reason, unsigned(FolderCountChangeReason::REMOVED));
  auto left = run(inbox->get_local_folder()->list_uids_by_range_async(Imap::UID::create(1),
                                                                      Imap::UID::create(uids[3]), true));
  ASSERT_TRUE(left);
  std::vector<int64_t> values;
  for (auto& uid : *left) values.push_back(uid->get_value());
  EXPECT_EQ(values, (std::vector<int64_t>{uids[0], uids[3]}));
  close(inbox);
}

TEST_F(FolderOperationsTest, CreateAppendsOnceAndStoresTheNewEmail) {
  auto drafts = open("Drafts");
  auto message = RFC822::Message::create_from_buffer(Memory::StringBuffer::create(message_text(7)));
  auto id = run(drafts->create_email_async(message, nullptr, std::nullopt, nullptr));
  auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
  ASSERT_TRUE(local);
  EXPECT_GT(local->get_message_id(), 0);
  ASSERT_TRUE(local->get_uid());
  EXPECT_EQ(server.uids("Drafts"), (std::vector<uint32_t>{uint32_t(local->get_uid()->get_value())}));
  EXPECT_EQ(sent("append").size(), 1u);
  EXPECT_EQ(local_count(drafts), 1);

  // Cancelled before it ran: nothing is appended.
  auto cancellable = Gio::Cancellable::create();
  cancellable->cancel();
  auto err = error_of(drafts->create_email_async(message, nullptr, std::nullopt, nullptr, cancellable));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code(), Gio::Error::CANCELLED);
  EXPECT_EQ(sent("append").size(), 1u);
  close(drafts);
}

TEST_F(FolderOperationsTest, CreateReplacingAnEmailRemovesItAlsoWhenCancelled) {
  auto drafts = open("Drafts");
  auto draft = [](int n) {
    return RFC822::Message::create_from_buffer(Memory::StringBuffer::create(message_text(n)));
  };
  auto uid_of = [](const std::shared_ptr<EmailIdentifier>& id) {
    return uint32_t(std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id)->get_uid()->get_value());
  };
  auto first = run(drafts->create_email_async(draft(1), nullptr, std::nullopt, nullptr));
  auto second = run(drafts->create_email_async(draft(2), nullptr, std::nullopt, first));
  ASSERT_TRUE(second);
  EXPECT_EQ(server.uids("Drafts"), std::vector<uint32_t>{uid_of(second)});
  EXPECT_EQ(sent("uid expunge"), std::vector<std::string>{"uid expunge " + std::to_string(uid_of(first))});

  // Cancelled before it ran: nothing new, and the replaced draft goes all the same.
  auto cancellable = Gio::Cancellable::create();
  cancellable->cancel();
  auto err = error_of(drafts->create_email_async(draft(3), nullptr, std::nullopt, second, cancellable));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code(), Gio::Error::CANCELLED);
  EXPECT_TRUE(server.uids("Drafts").empty());
  EXPECT_EQ(sent("append").size(), 2u);

  // Cancelled once the server had it: the new message is removed again, so none is left behind.
  auto third = run(drafts->create_email_async(draft(4), nullptr, std::nullopt, nullptr));
  cancellable = Gio::Cancellable::create();
  connections += drafts->get_remote_folder()->signal_appended().connect([&](int) { cancellable->cancel(); });
  err = error_of(drafts->create_email_async(draft(5), nullptr, std::nullopt, third, cancellable));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code(), Gio::Error::CANCELLED);
  EXPECT_EQ(sent("append").size(), 4u);
  ASSERT_TRUE(run_until([&] { return sent("uid expunge").size() == 4; }));
  EXPECT_TRUE(server.uids("Drafts").empty());
  close(drafts);
}

// The mark opens the server side, which the frozen server holds up; the folder is closed meanwhile. The
// close's flush waits for that server side only while it might still come: the server stays silent
// past the stall period, so the close ends and the mark stays shown and kept in the journal. The opening
// that comes through later carries it out before it closes, and leaves nothing open.
TEST_F(FolderOperationsTest, MarkThatNeverReachesTheServerStaysShownAndIsKept) {
  uint32_t uid = server.deliver("INBOX", message_text(1));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  close(inbox);
  inbox->set_flush_stall_msec(200);
  server.pause();
  run(inbox->open_async(FolderOpenFlags::NONE));
  events.clear();
  ImapDB::Folder::IdList ids{local_id(emails[0])};
  auto unread = [&] {
    auto flags = run(inbox->get_local_folder()->get_email_flags_async(ids));
    return flags && flags->size() == 1 && flags->begin()->second->is_unread();
  };
  auto marking = start(inbox->mark_email_async({emails[0]->get_id()}, nullptr,
                                               EmailFlags::create_with(EmailFlags::get_UNREAD())));
  ASSERT_TRUE(run_until([&] { return !events.empty(); }));
  EXPECT_EQ(kinds(), "flags");
  EXPECT_FALSE(unread());
  auto closing = start([](std::shared_ptr<MinimalFolder> f) -> Halcyra::Task<void> {
    co_await f->close_async();
    co_await f->wait_for_close_async();
  }(inbox));
  ASSERT_TRUE(run_until([&] { return marking->done && closing->done; }, 30000));
  server.resume();
  ASSERT_TRUE(marking->error);
  EXPECT_TRUE(is_engine_error(*marking->error, EngineError::NOT_AVAILABLE)) << marking->error->what();
  EXPECT_FALSE(unread());
  auto entries = account->get_replay_journal()->get_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, ReplayJournal::Kind::MARK);
  EXPECT_EQ(entries[0].uids, (std::vector<int64_t>{uid}));
  // The opening the silent server held up ends now, and leaves the closed folder closed.
  ASSERT_TRUE(run_until([&] { return !inbox->get_opening_monitor()->get_is_in_progress(); }, 30000));
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::CLOSED);
  EXPECT_FALSE(inbox->get_remote_folder());
  EXPECT_EQ(sent("uid store").size(), 1u);
  EXPECT_EQ(server.flags("INBOX", uid), std::vector<std::string>{"\\Seen"});
  EXPECT_TRUE(account->get_replay_journal()->get_entries().empty());
}

// The server stops answering with a removal and a mark waiting for it: the close does not wait for
// it, every caller hears of it, and the two stay in the journal, for the next open to replay.
TEST_F(FolderOperationsTest, CloseWithTheServerSilentEndsAndKeepsWhatWaitsInTheJournal) {
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 3; ++n) uids.push_back(server.deliver("INBOX", message_text(n)));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  events.clear();
  server.pause();
  auto removing = start(inbox->expunge_email_async({emails[0]->get_id()}));
  // The journal names only what the store holds: not a UID the store has no email for.
  auto stranger = ImapDB::EmailIdentifier::create(999999, Imap::UID::create(uids.back() + 100));
  auto marking = start(inbox->mark_email_async({emails[1]->get_id(), stranger},
                                               EmailFlags::create_with(EmailFlags::get_FLAGGED()), nullptr));
  ASSERT_TRUE(run_until([&] { return kinds().find("flags") != std::string::npos; }));
  std::vector<FolderCloseReason> closed;
  connections += inbox->signal_closed().connect([&](FolderCloseReason reason) { closed.push_back(reason); });
  auto begin = std::chrono::steady_clock::now();
  auto closing = start([](std::shared_ptr<MinimalFolder> f) -> Halcyra::Task<void> {
    co_await f->close_async();
    co_await f->wait_for_close_async();
  }(inbox));
  ASSERT_TRUE(run_until([&] { return closing->done && removing->done && marking->done; }, 30000));
  // One silent second, not a server time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_NE(std::find(closed.begin(), closed.end(), FolderCloseReason::FOLDER_CLOSED), closed.end());
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::CLOSED);
  EXPECT_FALSE(closing->error);
  EXPECT_TRUE(removing->error);
  EXPECT_TRUE(marking->error);
  auto entries = account->get_replay_journal()->get_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, ReplayJournal::Kind::REMOVE);
  EXPECT_EQ(entries[0].uids, (std::vector<int64_t>{uids[0]}));
  EXPECT_EQ(entries[1].kind, ReplayJournal::Kind::MARK);
  EXPECT_EQ(entries[1].uids, (std::vector<int64_t>{uids[1]}));

  // A quit now keeps them; the next start gives them to the server.
  server.resume();
  run(account->close_async());
  auto again = make_account<OtherAccount>(info);
  open_and_refresh(*again);
  EXPECT_TRUE(again->get_replay_journal()->get_entries().empty());
  EXPECT_EQ(server.uids("INBOX"), (std::vector<uint32_t>{uids[1], uids[2]}));
  auto flags = server.flags("INBOX", uids[1]);
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Flagged"), flags.end());
  run(again->close_async());
}

// A mark still on its way to the server when the folder's last user closes it, and the account closed
// right after: with the server answering, the account's close waits for the folder's flush and the mark
// reaches the server now, not from the journal at the next start; with the server silent, the close
// still ends after the flush's stall period and the journal keeps the mark.
struct CloseCase {
  bool server_answers;
};
class AccountCloseAfterFolderClose : public FolderOperationsTest,
                                     public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AccountCloseAfterFolderClose, WaitsForTheFlushOnlyWhileTheServerAnswers) {
  uint32_t uid = server.deliver("INBOX", message_text(1));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  // Long enough that the answering server's flush never gives up, however busy the machine.
  if (GetParam().server_answers) inbox->set_flush_stall_msec(60000);
  events.clear();
  server.pause();
  // Its server half sent, waiting for the answer.
  bool sending = false;
  connections += inbox->get_replay_queue()->signal_remotely_executing().connect(
      [&](const std::shared_ptr<ReplayOperation>&) { sending = true; });
  auto marking = start(inbox->mark_email_async({emails[0]->get_id()},
                                               EmailFlags::create_with(EmailFlags::get_FLAGGED()), nullptr));
  ASSERT_TRUE(run_until([&] { return sending && kinds().find("flags") != std::string::npos; }));
  auto folder_closing = start(
      [](std::shared_ptr<MinimalFolder> f) -> Halcyra::Task<void> { co_await f->close_async(); }(inbox));
  ASSERT_TRUE(run_until([&] { return folder_closing->done; }));
  auto begin = std::chrono::steady_clock::now();
  auto account_closing = start(account->close_async());
  if (GetParam().server_answers) server.resume();
  ASSERT_TRUE(run_until([&] { return account_closing->done && marking->done; }, 30000));
  EXPECT_FALSE(account_closing->error);
  auto entries = account->get_replay_journal()->get_entries();
  if (GetParam().server_answers) {
    EXPECT_FALSE(marking->error) << marking->error->what();
    EXPECT_TRUE(entries.empty());
    auto flags = server.flags("INBOX", uid);
    EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Flagged"), flags.end());
  } else {
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_TRUE(marking->error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, ReplayJournal::Kind::MARK);
    server.resume();
  }
}

INSTANTIATE_TEST_SUITE_P(Server, AccountCloseAfterFolderClose,
                         ::testing::Values(CloseCase{true}, CloseCase{false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           return info.param.server_answers ? "Answering" : "Silent";
                         });

// A mark asked for in the same turn as the folder's last close: the close comes before the queue's
// server half has taken the mark at all. With the server answering, the close's flush sends it whether
// or not the server side was up yet; the mark is neither undone nor reported failed, and nothing is
// left in the journal.
class MarkThenLastClose : public FolderOperationsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MarkThenLastClose, TheFlushSendsTheMark) {
  const bool server_side_up = GetParam();
  uint32_t uid = server.deliver("INBOX", message_text(1));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  close(inbox);
  // Long enough that the flush never gives up on the opening server side, however busy the machine.
  inbox->set_flush_stall_msec(60000);
  run(inbox->open_async(server_side_up ? FolderOpenFlags::NO_DELAY : FolderOpenFlags::NONE));
  if (server_side_up) run(inbox->wait_for_open_async());
  auto marking = start(inbox->mark_email_async({emails[0]->get_id()},
                                               EmailFlags::create_with(EmailFlags::get_FLAGGED()), nullptr));
  auto closing = start([](std::shared_ptr<MinimalFolder> f) -> Halcyra::Task<void> {
    co_await f->close_async();
    co_await f->wait_for_close_async();
  }(inbox));
  ASSERT_TRUE(run_until([&] { return marking->done && closing->done; }, 30000));
  EXPECT_FALSE(closing->error);
  EXPECT_FALSE(marking->error) << marking->error->what();
  auto flags = server.flags("INBOX", uid);
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Flagged"), flags.end());
  auto stored = stored_flags(inbox, emails[0]);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->is_flagged());
  EXPECT_TRUE(account->get_replay_journal()->get_entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Server, MarkThenLastClose, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ServerSideUp" : "ServerSideDelayed";
                         });

TEST_F(FolderOperationsTest, SystemFlagsAreStoredInOneSpellingWhicheverSideSetThem) {
  server.deliver("INBOX", message_text(1), {"\\Seen", "\\Flagged"});
  server.deliver("INBOX", message_text(2));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  run(inbox->mark_email_async({emails[1]->get_id()}, EmailFlags::create_with(EmailFlags::get_FLAGGED()),
                              EmailFlags::create_with(EmailFlags::get_UNREAD())));
  auto rows = store_rows(info, "SELECT flags FROM MessageTable ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  for (auto& row : rows) {
    EXPECT_NE(row.find("\\Seen"), std::string::npos) << row;
    EXPECT_NE(row.find("\\Flagged"), std::string::npos) << row;
    EXPECT_EQ(row.find("\\seen"), std::string::npos) << row;
    EXPECT_EQ(row.find("\\flagged"), std::string::npos) << row;
  }
  close(inbox);
}

// Another client flags a message and marks it unread: the server tells the open folder at once, and the
// change reaches the store and the folder's listeners without waiting for the flag watcher.
TEST_F(FolderOperationsTest, FlagsAnotherClientChangesArePushedToTheStore) {
  uint32_t first = server.deliver("INBOX", message_text(1), {"\\Seen"});
  server.deliver("INBOX", message_text(2));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  auto stored = [&] { return stored_flags(inbox, emails[0]); };
  ASSERT_FALSE(stored()->is_unread());
  std::shared_ptr<EmailFlags> announced;
  connections += inbox->signal_email_flags_changed().connect([&](const Folder::FlagMap& map) {
    auto it = map.find(emails[0]->get_id());
    if (it != map.end()) announced = it->second;
  });
  auto begin = std::chrono::steady_clock::now();
  server.add_flags("INBOX", first, {"\\Flagged"});
  server.remove_flags("INBOX", first, {"\\Seen"});
  ASSERT_TRUE(
      run_until([&] { return announced && announced->is_flagged() && announced->is_unread(); }, 20000));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  auto now = stored();
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->is_flagged());
  EXPECT_TRUE(now->is_unread());
  close(inbox);
}

TEST_F(FolderOperationsTest, OperationsOfAClosedFolderOrForeignIdsAreRefused) {
  auto inbox = folder("INBOX");
  auto err = error_of(inbox->copy_email_uids_async({}, path("Archive")));
  ASSERT_TRUE(err);
  EXPECT_TRUE(is_engine_error(*err, EngineError::NOT_OPEN));
  EXPECT_EQ(std::string(err->what()).rfind("copy_email_uids_async failed: folder ", 0), 0u) << err->what();
  run(inbox->open_async(FolderOpenFlags::NONE));
  Folder::IdList foreign{std::make_shared<ForeignId>()};
  err = error_of(inbox->copy_email_uids_async(foreign, path("Archive")));
  ASSERT_TRUE(err);
  EXPECT_TRUE(is_engine_error(*err, EngineError::INVALID_ARGUMENT));
  close(inbox);
}

TEST_F(FolderOperationsTest, MarkReadChangesTheStoreFirstThenTheServer) {
  uint32_t first = server.deliver("INBOX", message_text(1));
  server.deliver("INBOX", message_text(2));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  events.clear();
  std::optional<std::vector<std::string>> server_flags_at_signal;
  connections += inbox->signal_email_flags_changed().connect([&](const Folder::FlagMap& map) {
    ASSERT_EQ(map.size(), 1u);
    EXPECT_FALSE(map.begin()->second->is_unread());
    server_flags_at_signal = server.flags("INBOX", first);
  });
  auto read = EmailFlags::create_with(EmailFlags::get_UNREAD());
  Folder::IdList ids{emails[0]->get_id()};
  ASSERT_EQ(local_id(emails[0])->get_uid()->get_value(), first);
  run(inbox->mark_email_async(ids, nullptr, read));
  // Announced from the store before the server was asked.
  ASSERT_TRUE(server_flags_at_signal) << kinds();
  EXPECT_TRUE(server_flags_at_signal->empty());
  EXPECT_EQ(server.flags("INBOX", first), (std::vector<std::string>{"\\Seen"}));
  EXPECT_EQ(sent("uid store").size(), 1u);

  // Emails the store does not hold send nothing.
  Folder::IdList foreign{std::make_shared<ForeignId>()};
  run(inbox->mark_email_async(foreign, nullptr, read));
  EXPECT_EQ(sent("uid store").size(), 1u);
  close(inbox);
}

// Two listings that read flags from the server: the flag watcher's of the stored emails, and a fetch.
Halcyra::Task<std::shared_ptr<EmailFlags>> flags_listed(std::shared_ptr<MinimalFolder> f,
                                                        std::shared_ptr<EmailIdentifier> id) {
  Folder::IdList ids{id};
  auto listed =
      co_await f->list_email_by_sparse_id_async(ids, EmailField::FLAGS, FolderListFlags::FORCE_UPDATE);
  co_return listed && listed->size() == 1 ? listed->front()->get_email_flags() : nullptr;
}
Halcyra::Task<std::shared_ptr<EmailFlags>> flags_fetched(std::shared_ptr<MinimalFolder> f,
                                                         std::shared_ptr<EmailIdentifier> id) {
  auto email = co_await f->fetch_email_async(id, EmailField::ENVELOPE | EmailField::FLAGS,
                                             FolderListFlags::FORCE_UPDATE);
  co_return email ? email->get_email_flags() : nullptr;
}

// A listing whose server half is under way when a mark changes the store reads the flags from before
// the mark: merged, they would show the message unread (or unflagged) again until the next flag
// watch. The frozen server holds the listing's answer until the mark's local half is done.
TEST_F(FolderOperationsTest, ListingAnsweredBeforeTheMarkReachesTheServerKeepsTheMark) {
  using Listing = Halcyra::Task<std::shared_ptr<EmailFlags>> (*)(std::shared_ptr<MinimalFolder>,
                                                                 std::shared_ptr<EmailIdentifier>);
  struct Case {
    const char* name;
    Listing listing;
  } cases[] = {{"ListEmailBySparseID", flags_listed}, {"FetchEmail", flags_fetched}};
  std::vector<uint32_t> uids;
  for (int n = 1; n <= int(std::size(cases)); ++n) uids.push_back(server.deliver("INBOX", message_text(n)));
  auto f = open("INBOX");
  auto emails = store_all(f);
  ASSERT_EQ(emails.size(), uids.size());
  bool listing_remote = false, mark_local = false;
  const char* listing_name = "";
  connections += f->get_replay_queue()->signal_remotely_executing().connect(
      [&](const std::shared_ptr<ReplayOperation>& op) { listing_remote |= op->get_name() == listing_name; });
  connections += f->get_replay_queue()->signal_locally_executed().connect(
      [&](const std::shared_ptr<ReplayOperation>& op, bool) { mark_local |= op->get_name() == "MarkEmail"; });
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const uint32_t uid = uids[i];
    auto email = emails[i];
    ASSERT_EQ(local_id(email)->get_uid()->get_value(), uid);
    auto stored = [&] { return stored_flags(f, email); };
    ASSERT_TRUE(stored()->is_unread());
    listing_name = c.name;
    listing_remote = mark_local = false;
    server.pause();
    auto listed = std::make_shared<std::shared_ptr<EmailFlags>>();
    auto listing =
        start([](Listing listing, std::shared_ptr<MinimalFolder> f, std::shared_ptr<EmailIdentifier> id,
                 std::shared_ptr<std::shared_ptr<EmailFlags>> out) -> Halcyra::Task<void> {
          *out = co_await listing(f, id);
        }(c.listing, f, email->get_id(), listed));
    ASSERT_TRUE(run_until([&] { return listing_remote; }));
    auto marking =
        start(f->mark_email_async({email->get_id()}, EmailFlags::create_with(EmailFlags::get_FLAGGED()),
                                  EmailFlags::create_with(EmailFlags::get_UNREAD())));
    ASSERT_TRUE(run_until([&] { return mark_local; }));
    ASSERT_FALSE(stored()->is_unread());
    server.resume();

    ASSERT_TRUE(run_until([&] { return listing->done; }, 30000));
    ASSERT_FALSE(listing->error) << listing->error->what();
    auto now = stored();
    EXPECT_FALSE(now->is_unread());
    EXPECT_TRUE(now->is_flagged());
    // What the listing answers is the store's, not the server's from before.
    ASSERT_TRUE(*listed);
    EXPECT_FALSE((*listed)->is_unread());
    ASSERT_TRUE(run_until([&] { return marking->done; }, 30000));
    EXPECT_FALSE(marking->error);
    auto on_server = server.flags("INBOX", uid);
    EXPECT_NE(std::find(on_server.begin(), on_server.end(), "\\Seen"), on_server.end());
    EXPECT_NE(std::find(on_server.begin(), on_server.end(), "\\Flagged"), on_server.end());
    EXPECT_FALSE(stored()->is_unread());
  }
  close(f);
}

// Flags the server pushes while a mark is on its way there are older than the mark: they leave the
// stored flags alone, and the server's answer to the mark brings both changes.
TEST_F(FolderOperationsTest, FlagsPushedBeforeTheMarkReachesTheServerKeepTheMark) {
  uint32_t uid = server.deliver("INBOX", message_text(1));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  auto stored = [&] { return stored_flags(inbox, emails[0]); };
  ASSERT_TRUE(stored()->is_unread());
  auto& queue = inbox->get_replay_queue();
  std::shared_ptr<Outcome> marking;
  bool mark_local = false, pushed_done = false;
  // The push is scheduled: the mark is made behind it, with the server frozen so that the push's
  // server half (which may have to ask for the UID) cannot end before the mark's local half.
  connections += queue->signal_scheduled().connect([&](const std::shared_ptr<ReplayOperation>& op) {
    if (op->get_name() != "FlagsUpdate" || marking) return;
    server.pause();
    marking = start(inbox->mark_email_async({emails[0]->get_id()}, nullptr,
                                            EmailFlags::create_with(EmailFlags::get_UNREAD())));
  });
  connections += queue->signal_locally_executed().connect(
      [&](const std::shared_ptr<ReplayOperation>& op, bool) { mark_local |= op->get_name() == "MarkEmail"; });
  connections += queue->signal_completed().connect([&](const std::shared_ptr<ReplayOperation>& op) {
    if (op->get_name() == "FlagsUpdate" && marking && !pushed_done) {
      pushed_done = true;
      EXPECT_FALSE(stored()->is_unread()) << "the pushed flags from before the mark were stored";
    }
  });
  server.add_flags("INBOX", uid, {"\\Flagged"});
  ASSERT_TRUE(run_until([&] { return mark_local; }, 20000));
  server.resume();
  ASSERT_TRUE(run_until([&] { return pushed_done && marking->done; }, 30000));
  EXPECT_FALSE(marking->error);
  ASSERT_TRUE(run_until([&] { return stored()->is_flagged(); }, 20000));
  EXPECT_FALSE(stored()->is_unread());
  close(inbox);
}

// A mark the last run made in the store but could not give the server waits in the journal for the
// first refresh's replay. A listing or a push before that replay brings the server's flags from before
// the mark: the mark stays, and the replay then gives it to the server.
TEST_F(FolderOperationsTest, FlagsReadBeforeTheJournalsReplayKeepTheJournalledMark) {
  uint32_t uid = server.deliver("INBOX", message_text(1));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  auto stored = [&] { return stored_flags(inbox, emails[0]); };
  ASSERT_TRUE(stored()->is_unread());
  // As the last run left it: the store marked read and flagged, the journal holding the mark.
  auto unread = EmailFlags::create_with(EmailFlags::get_UNREAD());
  auto flagged = EmailFlags::create_with(EmailFlags::get_FLAGGED());
  run(inbox->get_local_folder()->mark_email_async({local_id(emails[0])}, flagged, unread));
  auto& journal = account->get_replay_journal();
  ReplayJournal::Entry mark;
  mark.kind = ReplayJournal::Kind::MARK;
  mark.folder = inbox->get_path()->as_list();
  mark.uid_validity = inbox->get_local_folder()->get_properties()->get_uid_validity()->get_value();
  mark.uids = {int64_t(uid)};
  mark.flags_to_add = MinimalFolder::flag_names(flagged);
  mark.flags_to_remove = MinimalFolder::flag_names(unread);
  journal->release(journal->add(mark));
  ASSERT_FALSE(stored()->is_unread());

  auto listed = run(flags_listed(inbox, emails[0]->get_id()));
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->is_unread());
  EXPECT_FALSE(stored()->is_unread()) << "the listing wrote the server's flags over the journalled mark";
  EXPECT_TRUE(stored()->is_flagged());
  // Another client's change pushed meanwhile is kept beside the mark.
  events.clear();
  server.add_flags("INBOX", uid, {"$Work"});
  ASSERT_TRUE(run_until([&] { return kinds().find("flags") != std::string::npos; }, 20000));
  EXPECT_FALSE(stored()->is_unread()) << "the pushed flags were stored over the journalled mark";
  EXPECT_TRUE(stored()->is_flagged());

  run(account->replay_journal_async());
  EXPECT_TRUE(journal->get_entries().empty());
  auto on_server = server.flags("INBOX", uid);
  EXPECT_NE(std::find(on_server.begin(), on_server.end(), "\\Seen"), on_server.end());
  EXPECT_NE(std::find(on_server.begin(), on_server.end(), "\\Flagged"), on_server.end());
  close(inbox);
}

TEST_F(FolderOperationsTest, RemoveHidesAtOnceThenExpungesExactlyThatMessage) {
  for (int n = 1; n <= 3; ++n) server.deliver("INBOX", message_text(n));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  events.clear();
  int hidden_at_signal = -1;
  connections += inbox->signal_email_removed().connect(
      [&](const Folder::IdList&) { hidden_at_signal = int(server.uids("INBOX").size()); });
  Folder::IdList ids{emails[1]->get_id()};
  auto uid = uint32_t(local_id(emails[1])->get_uid()->get_value());
  run(inbox->expunge_email_async(ids));
  EXPECT_EQ(hidden_at_signal, 3);  // announced before the server heard of it
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].kind, "removed");
  EXPECT_EQ(events[1].kind, "count");
  EXPECT_EQ(events[1].count, 2);
  EXPECT_EQ(events[1].reason, unsigned(FolderCountChangeReason::REMOVED));
  auto left = server.uids("INBOX");
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(std::find(left.begin(), left.end(), uid), left.end());
  ASSERT_EQ(sent("uid expunge").size(), 1u);
  EXPECT_EQ(sent("uid expunge")[0], "uid expunge " + std::to_string(uid));
  // The server's report of the removal detaches it without a second announcement or count.
  ASSERT_TRUE(run_until([&] { return local_count(inbox) == 2; }));
  ASSERT_TRUE(run_until([&] { return events.size() == 3; }));
  EXPECT_EQ(kinds(), "removed count marked-removed");
  close(inbox);
}

TEST_F(FolderOperationsTest, EmptyAnnouncesEveryRemovalThenExpungesOnlyThose) {
  for (int n = 1; n <= 30; ++n) server.deliver("INBOX", message_text(n));
  auto inbox = open("INBOX");
  store_all(inbox);
  events.clear();
  int removed = 0;
  uint32_t late = 0;
  connections += inbox->signal_email_removed().connect([&](const Folder::IdList& ids) {
    removed += int(ids.size());
    // Mail arriving after the user confirmed is not part of what was emptied.
    if (!late) late = server.deliver("INBOX", message_text(31));
  });
  run(inbox->expunge_all_async());
  EXPECT_EQ(removed, 30);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1].kind, "count");
  EXPECT_EQ(events[1].count, 0);
  EXPECT_EQ(events[1].reason, unsigned(FolderCountChangeReason::REMOVED));
  EXPECT_EQ(server.uids("INBOX"), (std::vector<uint32_t>{late}));
  close(inbox);
}

Halcyra::Test::DovecotFixture::Options without_uidplus() {
  auto options = rawlog_options();
  options.hidden_capabilities = {"UIDPLUS"};
  return options;
}
struct WithoutUidplusTest : ServerFolderTestOf<without_uidplus> {};

TEST_F(WithoutUidplusTest, RemoveNeverExpungesAnotherClientsDeletedMailAndShowsTheEmailAgain) {
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 2; ++n) uids.push_back(server.deliver("INBOX", message_text(n)));
  // Another client marked one for deletion but has not expunged it.
  uids.push_back(server.deliver("INBOX", message_text(3), {"\\Deleted"}));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  events.clear();
  Folder::IdList ids{emails[0]->get_id()};
  auto err = error_of(inbox->expunge_email_async(ids));
  ASSERT_TRUE(err);
  EXPECT_EQ(server.uids("INBOX"), uids);
  EXPECT_TRUE(sent("expunge").empty());
  EXPECT_EQ(kinds(), "removed count inserted count");
  EXPECT_EQ(events.back().count, 3);
  EXPECT_EQ(events.back().reason, unsigned(FolderCountChangeReason::INSERTED));
  EXPECT_EQ(local_count(inbox, false), 3);
  close(inbox);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test

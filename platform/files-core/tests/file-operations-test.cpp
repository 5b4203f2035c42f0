// File operations on real files in the test's own HOME: copy, move, link, trash and restore,
// delete, create, rename, conflicts, progress with pause and cancel, undo and redo.
#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "common/connections.h"
#include "platform/files-core/core/detail/file-job.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/core/vindle-progress-info.h"
#include "platform/files-core/core/vindle-trash-monitor.h"
#include "platform/files-core/core/vindle-undo-manager.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "platform/files-core/tests/private-mounts.h"
#include "tests/support/main-loop.h"

namespace Ops = Vindle::FileOperations;
using FilesCoreTest::make_folder;
using FilesCoreTest::write_file;
using Halcyra::Test::run_until;
using Vindle::DragAction;

namespace {

// A file that can't be read gives "<missing>", which keeps it apart from an empty file in a
// comparison. The length is used, so contents with NUL bytes come back whole.
std::string read_file(const std::string& path) {
  gchar* c = nullptr;
  gsize n = 0;
  if (!g_file_get_contents(path.c_str(), &c, &n, nullptr)) return "<missing>";
  std::string s(c, n);
  g_free(c);
  return s;
}
// The link itself is looked at, not its target, so a dangling link counts as existing.
bool exists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}
bool is_link(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
Glib::RefPtr<Gio::File> F(const std::string& p) { return Gio::File::create_for_path(p); }
// Sorted by bytes because a folder is read in no fixed order. A space sorts before a dot, so
// "notes 2.md" comes before "notes.md" in the expected lists. A folder that can't be opened gives
// an empty list, the same as an empty folder.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) out.push_back(n);
    g_dir_close(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The handlers, the copy hook, the undo history, the trash monitor and the progress list are
// shared by the whole process, so each test has to leave them as it found them.
class FileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each report becomes one string, the primary text, a space and the secondary text, so tests
    // can count reports and search their wording. The handler holds a pointer to this fixture and
    // must be gone before the fixture is.
    Ops::set_error_handler(
        [this](const std::string& p, const std::string& s) { errors.push_back(p + " " + s); });
  }
  void TearDown() override {
    // Background tasks get time to end before anything is reset, since one still running could
    // call a handler or the hook that refers to a finished test's variables.
    Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }, 10000);
    Ops::reset_handlers_for_tests();
    Ops::detail::set_copy_step_hook_for_tests({});
    Vindle::UndoManager::reset_for_tests();
    Vindle::TrashMonitor::reset_for_tests();
    Vindle::ProgressInfoManager::reset_for_tests();
  }
  // Starts an operation with a done callback and waits for it.
  Ops::Result run(const std::function<void(Ops::DoneCallback)>& op) {
    // The callback writes to these locals by reference, so this function must not return before
    // the operation has answered.
    std::optional<Ops::Result> result;
    int calls = 0;
    op([&](const Ops::Result& r) {
      result = r;
      ++calls;
    });
    EXPECT_TRUE(run_until([&] { return result.has_value(); }, 60000));
    // A second, wrong call of the callback would come after the first result, so the loop is
    // emptied before the calls are counted.
    Halcyra::Test::drain_main_loop();
    EXPECT_EQ(calls, 1);
    // After a timeout there is no result to return; a failed one lets the test go on and report
    // more.
    if (!result) {
      Ops::Result none;
      none.success = false;
      return none;
    }
    return *result;
  }
  // Starts the undo and waits for its answer. A timeout is reported as a failure and also returns
  // false, so callers can test the returned value alone.
  bool undo() {
    std::optional<bool> ok;
    Vindle::UndoManager::get().undo([&](bool r) { ok = r; });
    EXPECT_TRUE(run_until([&] { return ok.has_value(); }));
    return ok.value_or(false);
  }
  // The counterpart of undo(), with the same waiting and the same false on a timeout.
  bool redo() {
    std::optional<bool> ok;
    Vindle::UndoManager::get().redo([&](bool r) { ok = r; });
    EXPECT_TRUE(run_until([&] { return ok.has_value(); }));
    return ok.value_or(false);
  }
  // Collects over a whole test unless it is cleared, so a test that expects one report per step
  // clears it between steps.
  std::vector<std::string> errors;
};

// A folder with a file, a sub-folder and a link that points outside it.
std::string make_tree(const std::string& parent, const std::string& name, const std::string& outside) {
  // The two files hold 5 + 4 = 9 bytes, the total the progress test expects. The folder's 0750
  // differs from the usual 0755, so a copy that loses the mode is noticed.
  std::string root = parent + "/" + name;
  g_mkdir(root.c_str(), 0750);
  write_file(root + "/a.txt", "alpha");
  g_mkdir((root + "/sub").c_str(), 0755);
  write_file(root + "/sub/b.txt", "beta");
  // The target need not exist: a symbolic link is made without looking at it.
  EXPECT_EQ(symlink(outside.c_str(), (root + "/out").c_str()), 0);
  return root;
}

}  // namespace

TEST_F(FileOps, CopyMoveAndLinkIntoAnotherFolder) {
  // The two flags tell the actions apart: a copy keeps the source and makes a real item, a move
  // takes the source away, and a link keeps it and leaves a link at the destination.
  struct Case {
    DragAction action;
    bool source_stays;
    bool dest_is_link;
  } cases[] = {
      {DragAction::COPY, true, false}, {DragAction::MOVE, false, false}, {DragAction::LINK, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    std::string src = make_folder("src"), dst = make_folder("dst"), outside = make_folder("outside");
    write_file(outside + "/keep", "keep");
    std::string tree = make_tree(src, "tree", outside);
    write_file(src + "/doc.txt", "document");
    // Not the default mode for a new file, so the check further down proves that the mode was
    // carried over.
    chmod((src + "/doc.txt").c_str(), 0640);

    auto r = run([&](auto done) { Ops::copy_move({F(tree), F(src + "/doc.txt")}, F(dst), c.action, done); });
    EXPECT_TRUE(r.success) << (errors.empty() ? std::string() : errors[0]);
    // The size has to be right before the first element is read. The created items are expected in
    // the order of the sources, the tree first.
    ASSERT_EQ(r.created.size(), 2u);
    EXPECT_EQ(r.created[0]->get_path(), dst + "/tree");
    EXPECT_EQ(exists(tree), c.source_stays);
    EXPECT_EQ(is_link(dst + "/tree"), c.dest_is_link);
    EXPECT_EQ(read_file(dst + "/doc.txt"), "document");
    // This holds for the link too, since reading goes through it to the original tree.
    EXPECT_EQ(read_file(dst + "/tree/sub/b.txt"), "beta");
    if (!c.dest_is_link) {
      // Links inside are carried over as links, still pointing where they pointed.
      EXPECT_TRUE(is_link(dst + "/tree/out"));
      struct stat st {};
      stat((dst + "/doc.txt").c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
      stat((dst + "/tree").c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0750u);
    }
    // The tree holds a link to this folder. Its file must still be there after every action, the
    // move included.
    EXPECT_EQ(read_file(outside + "/keep"), "keep");
  }
  EXPECT_TRUE(errors.empty());
}

// The same copy is made twice, so the first takes "report (copy).txt" and the second has to count
// on to "report (copy 2).txt". Linking has its own pattern, "Link to report.txt".
TEST_F(FileOps, CopyOrLinkIntoItsOwnFolderMakesANewName) {
  std::string dir = make_folder("same");
  write_file(dir + "/report.txt", "r");
  auto r = run([&](auto done) { Ops::copy_move({F(dir + "/report.txt")}, F(dir), DragAction::COPY, done); });
  r = run([&](auto done) { Ops::copy_move({F(dir + "/report.txt")}, F(dir), DragAction::COPY, done); });
  run([&](auto done) { Ops::copy_move({F(dir + "/report.txt")}, F(dir), DragAction::LINK, done); });
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Link to report.txt", "report (copy 2).txt",
                                                     "report (copy).txt", "report.txt"}));
  EXPECT_EQ(read_file(dir + "/report (copy 2).txt"), "r");
}

TEST_F(FileOps, AFolderIsNeverCopiedOrMovedIntoItself) {
  for (DragAction action : {DragAction::COPY, DragAction::MOVE}) {
    errors.clear();
    std::string dir = make_folder("self");
    g_mkdir_with_parents((dir + "/top/inner").c_str(), 0755);
    // Both the folder itself and a folder below it are tried as the target.
    for (const std::string& target : {dir + "/top", dir + "/top/inner"}) {
      auto r = run([&](auto done) { Ops::copy_move({F(dir + "/top")}, F(target), action, done); });
      EXPECT_FALSE(r.success);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("into itself"), std::string::npos) << errors[0];
      // Cleared for the next target, which must again produce exactly one report.
      errors.clear();
    }
    // A refusal that came after the copying had begun would leave a second entry here or in the
    // inner folder.
    EXPECT_EQ(names_in(dir + "/top"), std::vector<std::string>{"inner"});
    EXPECT_EQ(names_in(dir + "/top/inner"), std::vector<std::string>{});
  }
}

TEST_F(FileOps, ATakenNameAsksTheHandlerWhichMaySkipReplaceOrRename) {
  // The source holds "new" and the taken name "old", so the contents afterwards show which of the
  // two survived under the original name.
  struct Case {
    Ops::ConflictAnswer answer;
    std::vector<std::string> names;
    std::string existing_after;
  } cases[] = {
      {{Ops::ConflictChoice::SKIP, {}, false}, {"note.txt"}, "old"},
      {{Ops::ConflictChoice::REPLACE, {}, false}, {"note.txt"}, "new"},
      {{Ops::ConflictChoice::RENAME, "note-2.txt", false}, {"note-2.txt", "note.txt"}, "old"},
      {{Ops::ConflictChoice::KEEP_BOTH, {}, false}, {"note (copy).txt", "note.txt"}, "old"},
  };
  for (const auto& c : cases) {
    std::string src = make_folder("csrc"), dst = make_folder("cdst");
    write_file(src + "/note.txt", "new");
    write_file(dst + "/note.txt", "old");
    std::vector<Ops::Conflict> asked;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine, so the
    // handler has to stay set until its task is done. run() waits for the operation before the
    // next pass sets another handler.
    Ops::set_conflict_handler([&](Ops::Conflict conflict) -> Halcyra::Task<Ops::ConflictAnswer> {
      asked.push_back(conflict);
      co_return c.answer;
    });
    auto r = run([&](auto done) { Ops::copy_move({F(src + "/note.txt")}, F(dst), DragAction::COPY, done); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].destination->get_path(), dst + "/note.txt");
    EXPECT_EQ(asked[0].source->get_path(), src + "/note.txt");
    EXPECT_EQ(names_in(dst), c.names);
    EXPECT_EQ(read_file(dst + "/note.txt"), c.existing_after);
    if (c.answer.choice == Ops::ConflictChoice::RENAME) {
      EXPECT_EQ(read_file(dst + "/note-2.txt"), "new");
    }
    if (c.answer.choice == Ops::ConflictChoice::KEEP_BOTH) {
      EXPECT_EQ(read_file(dst + "/note (copy).txt"), "new");
    }
    // An item skipped by the user's own answer does not make the operation a failure, unlike the
    // case without a handler below.
    EXPECT_TRUE(r.success);
  }
  // A folder replacing a file, and without a handler: the item is skipped and the user told.
  Ops::reset_handlers_for_tests();
  // Resetting the handlers took the error collector away as well, so it is set again before the
  // next operation.
  SetUp();
  std::string src = make_folder("nsrc"), dst = make_folder("ndst");
  write_file(src + "/x", "new");
  write_file(dst + "/x", "old");
  auto r = run([&](auto done) { Ops::copy_move({F(src + "/x")}, F(dst), DragAction::COPY, done); });
  EXPECT_FALSE(r.success);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("already exists"), std::string::npos);
  EXPECT_EQ(read_file(dst + "/x"), "old");
}

// An answer for all is asked once and holds for every later taken name of the same operation only.
TEST_F(FileOps, AnAnswerForAllHoldsForTheRestOfTheOperation) {
  // a_after is the content of the destination's a.txt once all three taken names have been dealt
  // with.
  struct Case {
    Ops::ConflictChoice choice;
    std::vector<std::string> names;
    std::string a_after;
  } cases[] = {
      {Ops::ConflictChoice::SKIP, {"a.txt", "b.txt", "c.txt"}, "old"},
      {Ops::ConflictChoice::REPLACE, {"a.txt", "b.txt", "c.txt"}, "new"},
      {Ops::ConflictChoice::KEEP_BOTH,
       {"a (copy).txt", "a.txt", "b (copy).txt", "b.txt", "c (copy).txt", "c.txt"},
       "old"},
  };
  for (const auto& c : cases) {
    std::string src = make_folder("asrc"), dst = make_folder("adst");
    std::vector<Glib::RefPtr<Gio::File>> sources;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
      write_file(src + "/" + n, "new");
      write_file(dst + "/" + n, "old");
      sources.push_back(F(src + "/" + n));
    }
    int asked = 0;
    Ops::set_conflict_handler([&](Ops::Conflict) -> Halcyra::Task<Ops::ConflictAnswer> {
      ++asked;
      // The last field makes the answer hold for all. Three names are taken, yet the handler must
      // run once.
      co_return Ops::ConflictAnswer{c.choice, {}, true};
    });
    run([&](auto done) { Ops::copy_move(sources, F(dst), DragAction::COPY, done); });
    EXPECT_EQ(asked, 1);
    // Checked before the second operation, which under KEEP_BOTH would add one more copy to the
    // folder.
    EXPECT_EQ(names_in(dst), c.names);
    EXPECT_EQ(read_file(dst + "/a.txt"), c.a_after);
    // The next operation asks again.
    run([&](auto done) { Ops::copy_move({sources[0]}, F(dst), DragAction::COPY, done); });
    EXPECT_EQ(asked, 2);
  }
}

TEST_F(FileOps, TrashLandsInTheXdgTrashAndRestorePutsItBack) {
  std::string dir = make_folder("trashme");
  write_file(dir + "/paper.txt", "paper");
  g_mkdir((dir + "/box").c_str(), 0755);
  write_file(dir + "/box/in.txt", "in");
  // Fetched before anything is trashed, so both the change to full and the change back to empty
  // can be observed.
  auto& monitor = Vindle::TrashMonitor::get();
  EXPECT_TRUE(monitor.is_empty());
  std::vector<bool> states;
  Halcyra::ScopedConnection c;
  c = monitor.signal_trash_state_changed().connect([&](bool e) { states.push_back(e); });

  auto r = run([&](auto done) { Ops::trash_or_delete({F(dir + "/paper.txt"), F(dir + "/box")}, done); });
  EXPECT_TRUE(r.success);
  std::string trash = Vindle::Trash::home_trash_dir();
  EXPECT_EQ(names_in(trash + "/files"), (std::vector<std::string>{"box", "paper.txt"}));
  EXPECT_EQ(names_in(trash + "/info"), (std::vector<std::string>{"box.trashinfo", "paper.txt.trashinfo"}));
  // The information file records the original path, and the restore further down depends on it.
  EXPECT_NE(read_file(trash + "/info/paper.txt.trashinfo").find("Path=" + dir + "/paper.txt"),
            std::string::npos);
  EXPECT_FALSE(exists(dir + "/paper.txt"));
  // The monitor may learn of the change after the operation has ended, so its state is waited for
  // rather than read at once.
  ASSERT_TRUE(run_until([&] { return !monitor.is_empty(); }));
  EXPECT_EQ(monitor.get_icon()->to_string(), "user-trash-full");

  // Both ways of naming a trashed item: the trash:/// location and the path inside the trash.
  // The folder it came from is made again when it has gone meanwhile.
  g_rename(dir.c_str(), (dir + "-gone").c_str());
  r = run([&](auto done) {
    Vindle::restore_files_from_trash(
        {Gio::File::create_for_uri("trash:///paper.txt"), F(trash + "/files/box")}, done);
  });
  EXPECT_TRUE(r.success) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(read_file(dir + "/paper.txt"), "paper");
  EXPECT_EQ(read_file(dir + "/box/in.txt"), "in");
  EXPECT_TRUE(names_in(trash + "/info").empty());
  ASSERT_TRUE(run_until([&] { return monitor.is_empty(); }));
  // Two items went in and came out, but the signal marks a change between empty and full: one
  // false when the trash filled, one true when it emptied.
  EXPECT_EQ(states, (std::vector<bool>{false, true}));

  // Something not in the trash has no original place to go back to.
  r = run([&](auto done) { Vindle::restore_files_from_trash({F(dir + "/paper.txt")}, done); });
  EXPECT_FALSE(r.success);
  // The list was not cleared in this test, so this also proves that none of the earlier steps
  // reported an error.
  EXPECT_EQ(errors.size(), 1u);
}

// Items moved or copied into the trash's own location, as a drop or a paste there does, are trashed
// like a Delete: each with the information file that says where it came from, and an undo puts them
// back. The sidebar names the trash "trash://", a view of it "trash:///".
TEST_F(FileOps, MovedIntoTheTrashItemsAreTrashedAndAnUndoPutsThemBack) {
  std::string dir = make_folder("dropped");
  // Each file contains its own name, so the check after the undo can tell that the right contents
  // came back under the right name.
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) write_file(dir + "/" + name, name);
  const std::string trash = Vindle::Trash::home_trash_dir();
  // The names of a case must be in sorted order because they are compared with a sorted listing.
  // The last case shows that COPY into the trash takes the source away just as MOVE does.
  struct Case {
    const char* target;
    std::vector<std::string> names;
    DragAction action;
  } cases[] = {{"trash://", {"one.txt"}, DragAction::MOVE},
               {"trash:///", {"three.txt", "two.txt"}, DragAction::MOVE},
               {"trash:///", {"two.txt"}, DragAction::COPY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<Glib::RefPtr<Gio::File>> files;
    for (const auto& name : c.names) files.push_back(F(dir + "/" + name));
    auto r = run([&](auto done) { Ops::copy_move(files, Gio::File::create_for_uri(c.target), c.action, done); });
    EXPECT_TRUE(r.success) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(names_in(trash + "/files"), c.names);
    for (const auto& name : c.names) {
      EXPECT_FALSE(exists(dir + "/" + name));
      EXPECT_NE(read_file(trash + "/info/" + name + ".trashinfo").find("Path=" + dir + "/" + name),
                std::string::npos);
    }
    // The cases depend on this undo: the last one trashes two.txt again, and each compares the
    // whole trash with its own names.
    ASSERT_TRUE(undo());
    for (const auto& name : c.names) EXPECT_EQ(read_file(dir + "/" + name), name);
    EXPECT_TRUE(names_in(trash + "/files").empty());
    EXPECT_TRUE(names_in(trash + "/info").empty());
  }
}

// What is in the trash already stays there when moved or copied into it again, however it is named,
// and nothing is asked: a trashing would take it for something to delete for good. Moved out of the
// trash, an item takes its information file with it, and an undo trashes it again.
TEST_F(FileOps, TrashedItemsMovedIntoTheTrashStayAndMovedOutOfItAreRestored) {
  std::string dir = make_folder("again");
  write_file(dir + "/k.txt", "k");
  const std::string trash = Vindle::Trash::home_trash_dir();
  run([&](auto done) { Ops::trash_or_delete({F(dir + "/k.txt")}, done); });
  ASSERT_TRUE(exists(trash + "/files/k.txt"));
  std::vector<std::string> asked;
  // Answers yes on purpose: if an operation did try to delete the item for good, it would succeed
  // and the checks below would see the loss.
  Ops::set_confirm_handler([&](Ops::Confirmation q) -> Halcyra::Task<bool> {
    asked.push_back(q.primary);
    co_return true;
  });
  // Two ways of naming the item and two actions give four operations on the same trashed file,
  // which has to survive them all.
  for (const auto& item : {F(trash + "/files/k.txt"), Gio::File::create_for_uri("trash:///k.txt")})
    for (const auto action : {DragAction::MOVE, DragAction::COPY}) {
      auto r = run([&](auto done) { Ops::copy_move({item}, Gio::File::create_for_uri("trash://"), action, done); });
      EXPECT_TRUE(r.success);
      EXPECT_TRUE(r.deleted.empty());
    }
  // The streamed message is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_EQ(read_file(trash + "/files/k.txt"), "k");
  EXPECT_TRUE(exists(trash + "/info/k.txt.trashinfo"));

  const std::string out = make_folder("out");
  // Moving out by the path inside the trash must remove the information file as well, or an entry
  // without its item would stay behind.
  auto r = run([&](auto done) { Ops::copy_move({F(trash + "/files/k.txt")}, F(out), DragAction::MOVE, done); });
  EXPECT_EQ(read_file(out + "/k.txt"), "k");
  EXPECT_TRUE(names_in(trash + "/files").empty());
  EXPECT_TRUE(names_in(trash + "/info").empty());
  ASSERT_TRUE(undo());
  EXPECT_FALSE(exists(out + "/k.txt"));
  // The undo is a new trashing from the folder the item was moved to, so the recorded path is the
  // one in "out", not the one it was first trashed from.
  EXPECT_NE(read_file(trash + "/info/k.txt.trashinfo").find("Path=" + out + "/k.txt"), std::string::npos);
}

TEST_F(FileOps, EmptyingTheTrashAsksFirstAndDeletesEverything) {
  std::string dir = make_folder("empty");
  write_file(dir + "/one", "1");
  write_file(dir + "/two", "2");
  run([&](auto done) { Ops::trash_or_delete({F(dir + "/one"), F(dir + "/two")}, done); });
  std::string trash = Vindle::Trash::home_trash_dir();
  std::vector<std::string> questions;
  // The handler reads this by reference, so changing it between the two runs turns the no into a
  // yes without setting a new handler.
  bool answer = false;
  Ops::set_confirm_handler([&](Ops::Confirmation q) -> Halcyra::Task<bool> {
    questions.push_back(q.primary + " / " + q.action);
    co_return answer;
  });
  auto r = run([&](auto done) { Ops::empty_trash(done); });
  EXPECT_TRUE(r.cancelled);
  // After the no, both items are still in the trash and the run counts as cancelled.
  EXPECT_EQ(names_in(trash + "/files").size(), 2u);
  answer = true;
  r = run([&](auto done) { Ops::empty_trash(done); });
  EXPECT_FALSE(r.cancelled);
  // The same question twice: an earlier no is not remembered, and each emptying asks once for the
  // trash as a whole, not once per item.
  EXPECT_EQ(questions, (std::vector<std::string>{"Empty all items from Trash? / Empty Trash",
                                                 "Empty all items from Trash? / Empty Trash"}));
  EXPECT_TRUE(names_in(trash + "/files").empty());
  EXPECT_TRUE(names_in(trash + "/info").empty());
}

// Links are met at three depths: one given directly for deletion, one in the tree's top folder and
// one in its sub-folder. Each must be removed as a link while what it points to stays.
TEST_F(FileOps, DeletingATreeNeverFollowsALinkOutOfIt) {
  std::string dir = make_folder("del"), outside = make_folder("precious");
  write_file(outside + "/keep.txt", "keep");
  g_mkdir((outside + "/deep").c_str(), 0755);
  write_file(outside + "/deep/more.txt", "more");
  std::string tree = make_tree(dir, "tree", outside);
  // A link to a folder at the top and one to a single file.
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tree + "/sub/file-link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/top-link").c_str()), 0);
  // Deleting for good needs a yes, and without a handler the operation would be cancelled before
  // it reached a link.
  Ops::set_confirm_handler([](Ops::Confirmation) -> Halcyra::Task<bool> { co_return true; });

  auto r = run([&](auto done) { Ops::delete_files({F(tree), F(dir + "/top-link")}, done); });
  EXPECT_TRUE(r.success);
  EXPECT_TRUE(names_in(dir).empty());
  EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");
  EXPECT_EQ(read_file(outside + "/deep/more.txt"), "more");

  // Emptying the trash is a recursive delete too.
  std::string tree2 = make_tree(dir, "tree2", outside);
  // The tree goes to the trash with its link inside, so the emptying meets the same link in
  // another place.
  run([&](auto done) { Ops::trash_or_delete({F(tree2)}, done); });
  run([&](auto done) { Ops::empty_trash(done); });
  EXPECT_EQ(names_in(outside), (std::vector<std::string>{"deep", "keep.txt"}));
  EXPECT_EQ(read_file(outside + "/deep/more.txt"), "more");
}

// Deleting for good needs a yes: declined, or with nobody to ask, every item stays, the trash's too.
TEST_F(FileOps, DeleteDeclinedOrUnaskedLeavesEverythingAndTrashedItemsAreDeletedForGood) {
  // Two files for two situations: f stays in its folder and g is put in the trash first, so one
  // set of checks covers both live and trashed items.
  std::string dir = make_folder("decline");
  write_file(dir + "/f", "f");
  write_file(dir + "/g", "g");
  std::string trash = Vindle::Trash::home_trash_dir();
  run([&](auto done) { Ops::trash_or_delete({F(dir + "/g")}, done); });
  ASSERT_TRUE(exists(trash + "/files/g"));
  // Looks at the information file too, because a trashed item without it could no longer be
  // restored.
  const auto nothing_deleted = [&](const char* when) {
    EXPECT_TRUE(exists(dir + "/f")) << when;
    EXPECT_TRUE(exists(trash + "/files/g")) << when;
    EXPECT_TRUE(exists(trash + "/info/g.trashinfo")) << when;
  };
  auto r = run([&](auto done) { Ops::delete_files({F(dir + "/f")}, done); });
  EXPECT_TRUE(r.cancelled);
  // The item is already in the trash, so trashing it would mean deleting it for good. With nobody
  // to ask it is listed as not trashed.
  r = run([&](auto done) { Ops::trash_or_delete({F(trash + "/files/g")}, done); });
  EXPECT_EQ(r.not_trashed.size(), 1u);
  r = run([&](auto done) { Ops::empty_trash(done); });
  EXPECT_TRUE(r.cancelled);
  nothing_deleted("without a handler");

  std::vector<std::string> asked;
  // Primary text, secondary text and button label are joined, so the comparison below pins down
  // the complete wording and the number of questions.
  Ops::set_confirm_handler([&](Ops::Confirmation q) -> Halcyra::Task<bool> {
    asked.push_back(q.primary + " / " + q.secondary + " / " + q.action);
    co_return false;
  });
  r = run([&](auto done) { Ops::delete_files({F(dir + "/f")}, done); });
  EXPECT_TRUE(r.cancelled);
  nothing_deleted("declined");
  EXPECT_EQ(asked, std::vector<std::string>{"Are you sure you want to permanently delete “f”? / If you delete an "
                                            "item, it will be permanently lost. This cannot be undone. / Delete"});

  Ops::set_confirm_handler([](Ops::Confirmation) -> Halcyra::Task<bool> { co_return true; });
  run([&](auto done) { Ops::trash_or_delete({F(dir + "/f")}, done); });
  ASSERT_TRUE(exists(trash + "/files/f"));
  // Both items lie in the trash, so this call deletes them, information files included, after the
  // yes.
  r = run([&](auto done) { Ops::trash_or_delete({F(trash + "/files/f"), F(trash + "/files/g")}, done); });
  EXPECT_TRUE(names_in(trash + "/files").empty());
  EXPECT_TRUE(names_in(trash + "/info").empty());
}

// The number goes before the extension: a second "notes.md" becomes "notes 2.md", and a second
// folder "untitled folder 2".
TEST_F(FileOps, NewFoldersFilesAndTemplatesTakeTheNextFreeName) {
  std::string dir = make_folder("new");
  auto a = run([&](auto done) { Ops::new_folder(F(dir), done); });
  auto b = run([&](auto done) { Ops::new_folder(F(dir), done); });
  ASSERT_EQ(b.created.size(), 1u);
  EXPECT_EQ(b.created[0]->get_path(), dir + "/untitled folder 2");
  // An empty name asks for the default, which the listing below shows to be "new file".
  run([&](auto done) { Ops::new_file(F(dir), "", "hello", done); });
  run([&](auto done) { Ops::new_file(F(dir), "notes.md", "", done); });
  auto n2 = run([&](auto done) { Ops::new_file(F(dir), "notes.md", "second", done); });
  // The template's own name plays no part in the result; the name passed along does, and the
  // contents are copied from here.
  std::string tmpl = make_folder("templates") + "/Letter.odt";
  write_file(tmpl, "LETTER");
  run([&](auto done) { Ops::new_file_from_template(F(dir), "Untitled Letter.odt", F(tmpl), done); });
  auto t2 =
      run([&](auto done) { Ops::new_file_from_template(F(dir), "Untitled Letter.odt", F(tmpl), done); });
  EXPECT_EQ(names_in(dir),
            (std::vector<std::string>{"Untitled Letter 2.odt", "Untitled Letter.odt", "new file",
                                      "notes 2.md", "notes.md", "untitled folder", "untitled folder 2"}));
  EXPECT_EQ(read_file(dir + "/new file"), "hello");
  EXPECT_EQ(read_file(dir + "/notes 2.md"), "second");
  EXPECT_EQ(read_file(dir + "/Untitled Letter 2.odt"), "LETTER");
  EXPECT_TRUE(errors.empty());

  // A name with a path in it creates nothing anywhere.
  auto bad = run([&](auto done) { Ops::new_file(F(dir), "../escape", "x", done); });
  EXPECT_FALSE(bad.success);
  // The target would lie beside the folder rather than in it, so it is looked for there.
  EXPECT_FALSE(exists(dir + "/../escape"));
}

TEST_F(FileOps, RenameReportsTheNewLocationOrNullOnFailure) {
  std::string dir = make_folder("ren");
  write_file(dir + "/old.txt", "o");
  write_file(dir + "/taken.txt", "t");
  // The refused names come first because the last case really renames old.txt, after which there
  // would be nothing left to try.
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {{"taken.txt", false}, {"a/b", false}, {"..", false}, {"new.txt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    Glib::RefPtr<Gio::File> got_old, got_new;
    bool called = false;
    // The callback writes to locals of this pass by reference, so the wait that follows has to end
    // before the pass does.
    Zilm::FileUtils::set_file_display_name(F(dir + "/old.txt"), c.name, [&](const auto& o, const auto& n) {
      got_old = o;
      got_new = n;
      called = true;
    });
    ASSERT_TRUE(run_until([&] { return called; }));
    Halcyra::Test::drain_main_loop();
    EXPECT_EQ(got_old->get_path(), dir + "/old.txt");
    // A null new location is the sign of failure. The old location is passed in either case.
    EXPECT_EQ(static_cast<bool>(got_new), c.ok);
    // Each failure has to reach the user as a report, and the success must not produce one.
    EXPECT_EQ(errors.empty(), c.ok);
    if (c.ok) {
      EXPECT_EQ(got_new->get_path(), dir + "/new.txt");
    }
  }
  // The taken name was tried first, and the file that had it must not have been overwritten.
  EXPECT_EQ(read_file(dir + "/taken.txt"), "t");
  EXPECT_EQ(read_file(dir + "/new.txt"), "o");
}

TEST_F(FileOps, ErrorsAreReportedAndDoneIsStillCalled) {
  std::string dir = make_folder("err");
  auto r = run(
      [&](auto done) { Ops::copy_move({F(dir + "/missing")}, F(dir + "/nowhere"), DragAction::COPY, done); });
  EXPECT_FALSE(r.success);
  // Both the source and the destination folder are missing, yet the user must be told once, not
  // once for each.
  EXPECT_EQ(errors.size(), 1u);
  errors.clear();
  write_file(dir + "/f", "f");
  g_mkdir((dir + "/ro").c_str(), 0555);
  // Root may write into the folder in spite of its mode, so the refusal can be tested only as
  // another user.
  if (geteuid() != 0) {
    r = run([&](auto done) { Ops::copy_move({F(dir + "/f")}, F(dir + "/ro"), DragAction::COPY, done); });
    EXPECT_FALSE(r.success);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(names_in(dir + "/ro").empty());
  }
}

TEST_F(FileOps, ALargeCopyReportsProgressPausesAndCancelsWithoutAHalfFile) {
  std::string src = make_folder("big"), dst = make_folder("bigdst");
  // 1 GB with data in ten places; the holes stay holes in the copy.
  const off_t kSize = 1024LL * 1024 * 1024;
  {
    int fd = open((src + "/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // One block is 1 MiB. The ten blocks start 107374182 bytes apart, a tenth of the size, so they
    // don't overlap and holes lie between them.
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(pwrite(fd, block.data(), block.size(), (kSize / 10) * i), (ssize_t)block.size());
    // The last block ends well before the full size; this extends the file to it with one more
    // hole.
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    close(fd);
  }
  std::shared_ptr<Vindle::ProgressInfo> info;
  Halcyra::ScopedConnection c;
  c = Vindle::ProgressInfoManager::get_default().signal_new_progress_info().connect(
      [&](const auto& i) { info = i; });
  // The worker pauses the copy itself after its third block, so the test sees it mid-way.
  std::atomic<int> steps{0};
  // The hook runs in the worker, hence the atomic counter, and it uses info without a check. That
  // relies on the new-progress signal having been delivered before the third step.
  Ops::detail::set_copy_step_hook_for_tests([&] {
    if (++steps == 3) info->pause();
  });
  int started = 0, finished = 0, progress_changes = 0;
  std::optional<Ops::Result> result;
  // Called directly instead of through run(), which would wait for the end and leave no chance to
  // look at the copy half-way.
  Ops::copy_move({F(src + "/big.bin")}, F(dst), DragAction::COPY, [&](const Ops::Result& r) { result = r; });
  // The progress object must be known as soon as the call returns, since the connections below are
  // made on it.
  ASSERT_TRUE(info);
  Halcyra::Connections cs;
  cs += info->signal_started().connect([&] { ++started; });
  cs += info->signal_finished().connect([&] { ++finished; });
  cs += info->signal_progress_changed().connect([&] { ++progress_changes; });
  // Pausing happens in the worker, while the signals are handled in this thread's loop. Waiting
  // for a progress change and an amount above zero makes sure the values read next are real ones.
  ASSERT_TRUE(
      run_until([&] { return info->get_is_paused() && progress_changes > 0 && info->get_current() > 0; }));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(info->get_title(), "Copying Files");
  EXPECT_NE(info->get_status().find("Copying “big.bin” to"), std::string::npos) << info->get_status();
  // The total is the file's full length of 1073741824 bytes, holes included. In decimal units that
  // is about 1.07 GB, shown as "1.1".
  EXPECT_EQ(info->get_total(), static_cast<double>(kSize));
  EXPECT_NE(info->get_details().find(" of 1.1"), std::string::npos) << info->get_details();
  EXPECT_GT(info->get_progress(), 0.0);
  EXPECT_LT(info->get_progress(), 1.0);
  EXPECT_FALSE(info->get_is_finished());
  EXPECT_FALSE(result);
  // Nothing is visible under the destination name while the copy runs.
  EXPECT_TRUE(names_in(dst).empty());

  // The copy is still paused here, so the cancel also has to get a waiting worker moving again.
  info->cancel();
  ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(result->cancelled);
  // The unfinished copy must be gone as well, under whatever name it was being written.
  EXPECT_TRUE(names_in(dst).empty());
  EXPECT_EQ(started, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(info->get_is_finished());
  // A finished operation leaves the manager's list, even when it was cancelled.
  EXPECT_TRUE(Vindle::ProgressInfoManager::get_default().get_all_infos().empty());
}

// Amounts written just after a signal wait for their interval; the end of the operation must not.
TEST_F(FileOps, TheEndGoesOutAtOnceWhileAmountsWaitForTheirInterval) {
  auto info = Vindle::ProgressInfoManager::get_default().create_info();
  int finished = 0;
  Halcyra::ScopedConnection c;
  c = info->signal_finished().connect([&] { ++finished; });
  info->start();
  // Lets the signal of the start go out, so the interval for further amounts begins now.
  Halcyra::Test::drain_main_loop();
  info->set_progress(1, 10);  // within the interval of the start's signal: delayed
  info->finish();
  // Empties the loop without waiting for time to pass: a finish held back until the interval is
  // over would still be missing in the next check.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(Vindle::ProgressInfoManager::get_default().get_all_infos().empty());
}

TEST_F(FileOps, ALargeCopyResumedAfterAPauseCompletes) {
  std::string src = make_folder("big"), dst = make_folder("bigdst");
  const off_t kSize = 1024LL * 1024 * 1024;
  {
    int fd = open((src + "/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Four bytes at the start of each quarter, 256 MiB apart, leave nearly the whole file as
    // holes.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(pwrite(fd, "data", 4, (kSize / 4) * i), 4);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    close(fd);
  }
  std::shared_ptr<Vindle::ProgressInfo> info;
  Halcyra::ScopedConnection c;
  c = Vindle::ProgressInfoManager::get_default().signal_new_progress_info().connect(
      [&](const auto& i) { info = i; });
  std::atomic<int> steps{0};
  Ops::detail::set_copy_step_hook_for_tests([&] {
    // Pauses at the first step, while almost everything is still to be copied, so the resume has
    // real work left.
    if (++steps == 1) info->pause();
  });
  std::optional<Ops::Result> result;
  Ops::copy_move({F(src + "/big.bin")}, F(dst), DragAction::COPY, [&](const Ops::Result& r) { result = r; });
  ASSERT_TRUE(run_until([&] { return info->get_is_paused(); }));
  // No result may arrive while the copy is paused.
  EXPECT_FALSE(result);
  info->resume();
  ASSERT_TRUE(run_until([&] { return result.has_value(); }));
  EXPECT_TRUE(result->success);
  struct stat st {};
  ASSERT_EQ(stat((dst + "/big.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kSize);
  // Blocks are counted in units of 512 bytes. The limit of 64 MiB is far below the 1 GiB a copy
  // with its holes written out would take.
  EXPECT_LT(st.st_blocks * 512, 64LL << 20);  // still sparse
  char buf[4];
  int fd = open((dst + "/big.bin").c_str(), O_RDONLY);
  // Reads the piece at the start of the last quarter, offset 805306368, to show that data after
  // long holes lands in its right place.
  ASSERT_EQ(pread(fd, buf, 4, (kSize / 4) * 3), 4);
  close(fd);
  EXPECT_EQ(std::string(buf, 4), "data");
  // Skipped holes must count as done; otherwise the amount would stop far short of the total.
  EXPECT_DOUBLE_EQ(info->get_current(), static_cast<double>(kSize));
  EXPECT_DOUBLE_EQ(info->get_progress(), 1.0);
}

// One history is carried through all the steps, so each part ends in the state the next one starts
// from.
TEST_F(FileOps, UndoAndRedoOfMoveTrashCopyAndRename) {
  auto& undo_manager = Vindle::UndoManager::get();
  int updates = 0;
  Halcyra::ScopedConnection c;
  c = undo_manager.signal_request_menu_update().connect([&] { ++updates; });
  std::string a = make_folder("ua"), b = make_folder("ub");
  write_file(a + "/one", "1");
  write_file(a + "/two", "2");
  EXPECT_FALSE(undo_manager.can_undo());

  run([&](auto done) { Ops::copy_move({F(a + "/one"), F(a + "/two")}, F(b), DragAction::MOVE, done); });
  EXPECT_TRUE(undo_manager.can_undo());
  // Two files moved in one operation are one entry, undone together.
  EXPECT_EQ(undo_manager.get_undo_label(), "Undo Move of 2 items");
  EXPECT_GE(updates, 1);
  ASSERT_TRUE(undo());
  EXPECT_EQ(names_in(a), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(names_in(b).empty());
  EXPECT_TRUE(undo_manager.can_redo());
  ASSERT_TRUE(redo());
  EXPECT_EQ(names_in(b), (std::vector<std::string>{"one", "two"}));
  // Undone a second time, after the redo, to put both files back in the first folder for the steps
  // that follow.
  ASSERT_TRUE(undo());

  run([&](auto done) { Ops::trash_or_delete({F(a + "/one")}, done); });
  EXPECT_FALSE(undo_manager.can_redo());  // a new action forgets what could be redone
  ASSERT_TRUE(undo());
  EXPECT_EQ(read_file(a + "/one"), "1");
  // The redo trashes the file anew, and the next undo has to find it in the trash again.
  ASSERT_TRUE(redo());
  EXPECT_FALSE(exists(a + "/one"));
  ASSERT_TRUE(undo());
  EXPECT_EQ(read_file(a + "/one"), "1");

  run([&](auto done) { Ops::copy_move({F(a + "/two")}, F(b), DragAction::COPY, done); });
  ASSERT_TRUE(undo());  // the copy goes to the trash, not lost
  EXPECT_FALSE(exists(b + "/two"));
  ASSERT_TRUE(redo());
  EXPECT_EQ(read_file(b + "/two"), "2");

  bool renamed = false;
  // The callback's two locations are ignored here; it just marks the end, since the undo must not
  // start before the rename is recorded.
  Zilm::FileUtils::set_file_display_name(F(b + "/two"), "deux", [&](auto, auto) { renamed = true; });
  ASSERT_TRUE(run_until([&] { return renamed; }));
  ASSERT_TRUE(undo());
  EXPECT_TRUE(exists(b + "/two"));
  ASSERT_TRUE(redo());
  EXPECT_TRUE(exists(b + "/deux"));
  int before = updates;
  ASSERT_TRUE(undo());
  EXPECT_GE(updates, before + 2);  // when it starts (busy) and when it ends
  // The first element is read only if the check fails, so an empty list does no harm.
  EXPECT_TRUE(errors.empty()) << errors[0];
}

namespace {

// Everything in a tree, in order: relative path, kind, and a file's contents or a link's target.
std::vector<std::string> snapshot(const std::string& root) {
  // Walks the tree with a list of paths still to visit. A folder ends in "/", a link shows its
  // target after "->" and a file its contents after "=", so "sub/b.txt = beta" is one line. Modes
  // and times are not recorded, so two snapshots can be equal although these differ.
  std::vector<std::string> out;
  std::vector<std::string> todo{""};
  while (!todo.empty()) {
    std::string rel = todo.back();
    todo.pop_back();
    std::string path = rel.empty() ? root : root + "/" + rel;
    struct stat st {};
    // Links are not followed, so one that leads outside the tree, or back into it, does not widen
    // the walk.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out.push_back(rel + "/");
      for (const auto& n : names_in(path)) todo.push_back(rel.empty() ? n : rel + "/" + n);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      // readlink() adds no closing NUL, so the returned length marks the end; a failure gives an
      // empty target.
      out.push_back(rel + " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0));
    } else {
      out.push_back(rel + " = " + read_file(path));
    }
  }
  // Sorted so that two snapshots compare equal whatever order the entries were visited in.
  std::sort(out.begin(), out.end());
  return out;
}

// The choice is captured by value because the handler outlives this call. The answer does not hold
// for all, so each conflict is asked about anew.
void answer_conflicts_with(Ops::ConflictChoice choice) {
  Ops::set_conflict_handler([choice](Ops::Conflict) -> Halcyra::Task<Ops::ConflictAnswer> {
    co_return Ops::ConflictAnswer{choice, {}, false};
  });
}

// The progress info of the next operation started.
struct NextProgress {
  std::shared_ptr<Vindle::ProgressInfo> info;
  Halcyra::ScopedConnection connection;
  // Must be created before the operation it watches. The handler keeps a pointer to this object,
  // so it must not be moved, and it stores each later operation's info over the earlier one while
  // connected.
  NextProgress() {
    connection = Vindle::ProgressInfoManager::get_default().signal_new_progress_info().connect(
        [this](const auto& i) { info = i; });
  }
};

}  // namespace

TEST_F(FileOps, ReplacingThroughALinkToItsOwnFolderKeepsTheSource) {
  std::string a = make_folder("a");
  g_mkdir((a + "/proj").c_str(), 0755);
  write_file(a + "/proj/main.c", "int main;");
  // The alias leads back to the folder the source lies in, so the source and the taken name are
  // one and the same item under two paths.
  std::string alias = make_folder("links") + "/alias";
  ASSERT_EQ(symlink(a.c_str(), alias.c_str()), 0);
  // The most dangerous answer: if the item were taken for a conflict with itself, replacing it
  // would remove the source.
  answer_conflicts_with(Ops::ConflictChoice::REPLACE);

  auto r = run([&](auto done) { Ops::copy_move({F(a + "/proj")}, F(alias), DragAction::COPY, done); });
  EXPECT_TRUE(r.success) << (errors.empty() ? "" : errors[0]);
  // The link is seen through, and the result is the same as copying into the item's own folder: a
  // new name beside the original.
  EXPECT_EQ(names_in(a), (std::vector<std::string>{"proj", "proj (copy)"}));
  EXPECT_EQ(read_file(a + "/proj/main.c"), "int main;");
  EXPECT_EQ(read_file(a + "/proj (copy)/main.c"), "int main;");

  // A move into the folder where the item already is must change nothing.
  run([&](auto done) { Ops::copy_move({F(a + "/proj")}, F(alias), DragAction::MOVE, done); });
  EXPECT_EQ(names_in(a), (std::vector<std::string>{"proj", "proj (copy)"}));
  EXPECT_EQ(read_file(a + "/proj/main.c"), "int main;");
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(FileOps, AFolderReachedThroughALinkOrABindMountIsNotCopiedIntoItself) {
  std::string mounts_refused = FilesCoreTest::enter_private_mounts();
  std::string dir = make_folder("loop");
  g_mkdir_with_parents((dir + "/top/inner").c_str(), 0755);
  write_file(dir + "/top/file", "f");
  std::string elsewhere = make_folder("elsewhere");
  // The path of this target does not begin with the source's path, so comparing the two as text
  // would not show that one lies within the other.
  ASSERT_EQ(symlink((dir + "/top/inner").c_str(), (elsewhere + "/alias").c_str()), 0);
  std::vector<std::string> targets{elsewhere + "/alias"};
  if (mounts_refused.empty()) {
    g_mkdir((elsewhere + "/bound").c_str(), 0755);
    // A bind mount is harder to see than a link: the path has no link to resolve, although it
    // shows the very same folder.
    ASSERT_EQ(mount((dir + "/top/inner").c_str(), (elsewhere + "/bound").c_str(), nullptr, MS_BIND, nullptr), 0);
    targets.push_back(elsewhere + "/bound");
  } else {
    FilesCoreTest::note_case_not_run("the bind mount case", mounts_refused);
  }
  // Taken once for all passes. Each must leave the tree unchanged, so the next can use it again.
  const auto before = snapshot(dir);
  for (DragAction action : {DragAction::COPY, DragAction::MOVE})
    for (const auto& target : targets) {
      SCOPED_TRACE(target);
      errors.clear();
      auto r = run([&](auto done) { Ops::copy_move({F(dir + "/top")}, F(target), action, done); });
      EXPECT_FALSE(r.success);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("into itself"), std::string::npos) << errors[0];
      EXPECT_EQ(snapshot(dir), before);
    }
}

TEST_F(FileOps, AFolderReplaceThatFailsOrIsCancelledLeavesTheOldFolderAsItWas) {
  // Both calls give an empty string when the setting took effect and otherwise the reason it did
  // not, with which the affected case is noted as not run.
  std::string private_mounts = FilesCoreTest::enter_private_mounts();
  std::string permissions = FilesCoreTest::obey_file_permissions();
  enum class Fault { CANCEL, DISK_FULL, UNREADABLE };
  for (Fault fault : {Fault::CANCEL, Fault::DISK_FULL, Fault::UNREADABLE}) {
    SCOPED_TRACE(static_cast<int>(fault));
    errors.clear();
    std::string dst = make_folder("dst");
    if (fault == Fault::DISK_FULL) {
      if (!private_mounts.empty()) {
        FilesCoreTest::note_case_not_run("the full disk case", private_mounts);
        continue;
      }
      // The volume is mounted before the old folder is made, so that folder lies on it and shares
      // its 1 MiB with the new copy.
      ASSERT_EQ(FilesCoreTest::mount_tmpfs(dst, "1M"), "");
    }
    g_mkdir((dst + "/work").c_str(), 0755);
    write_file(dst + "/work/keep.txt", "the old one");
    g_mkdir((dst + "/work/notes").c_str(), 0700);
    write_file(dst + "/work/notes/n", "n");
    ASSERT_EQ(symlink("keep.txt", (dst + "/work/link").c_str()), 0);
    // Covers the destination as a whole, not just the old folder, so a half copy or a set-aside
    // original left beside it would show as well.
    const auto before = snapshot(dst);

    std::string src = make_folder("src");
    g_mkdir((src + "/work").c_str(), 0755);
    write_file(src + "/work/a.txt", "new");
    // Larger than the volume, or than one block so that a copy step comes to cancel in.
    {
      int fd = open((src + "/work/big").c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      std::string block(1 << 20, 'z');
      // The file gets 10 MiB for the cancel case and 2 MiB for the others, which is already twice
      // what the small volume holds.
      for (int i = 0; i < (fault == Fault::CANCEL ? 10 : 2); ++i)
        ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
      close(fd);
    }
    if (fault == Fault::UNREADABLE) {
      if (!permissions.empty()) {
        FilesCoreTest::note_case_not_run("the unreadable file case", permissions);
        continue;
      }
      write_file(src + "/work/secret", "s");
      // With mode 0 the file can be listed but not opened, so the copy fails on an item inside the
      // folder rather than at the start.
      chmod((src + "/work/secret").c_str(), 0);
    }
    answer_conflicts_with(Ops::ConflictChoice::REPLACE);
    // Connected before the copy starts, because the hook below takes the progress object from it.
    NextProgress next;
    if (fault == Fault::CANCEL) Ops::detail::set_copy_step_hook_for_tests([&] { next.info->cancel(); });
    auto r = run([&](auto done) { Ops::copy_move({F(src + "/work")}, F(dst), DragAction::COPY, done); });
    // The hook refers to next, which ends with this pass, so it has to be removed first.
    Ops::detail::set_copy_step_hook_for_tests({});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.cancelled, fault == Fault::CANCEL);
    // A cancel is the user's own wish and is not reported as an error, while the other two faults
    // are.
    EXPECT_EQ(fault == Fault::CANCEL, errors.empty()) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(snapshot(dst), before);  // nothing beside it either
    EXPECT_EQ(read_file(src + "/work/a.txt"), "new");
    // Comes after the comparison, since unmounting takes away the contents of the destination.
    if (fault == Fault::DISK_FULL) umount(dst.c_str());
  }
}

// Covers both places the trash of a separate volume can be in, so the undo can't rely on the home
// trash or on one fixed folder.
TEST_F(FileOps, TheUndoOfATrashOnAnotherVolumeFindsTheItemInThatVolumesTrash) {
  if (auto why = FilesCoreTest::enter_private_mounts(); !why.empty()) GTEST_SKIP() << why;
  std::string vol = make_folder("vol");
  ASSERT_EQ(FilesCoreTest::mount_ext4(vol, 8), "");
  g_mkdir((vol + "/docs").c_str(), 0755);
  write_file(vol + "/docs/first", "1");
  write_file(vol + "/docs/second", "2");
  std::string uid = std::to_string(getuid());

  // The first goes to "<top>/.Trash-<uid>"; once the volume has a shared ".Trash", the second goes
  // to "<top>/.Trash/<uid>".
  auto r = run([&](auto done) { Ops::trash_or_delete({F(vol + "/docs/first")}, done); });
  ASSERT_TRUE(r.success) << (errors.empty() ? "" : errors[0]);
  EXPECT_TRUE(exists(vol + "/.Trash-" + uid + "/files/first"));
  g_mkdir((vol + "/.Trash").c_str(), 0755);
  // Set in a second step because the mode given to mkdir is cut down by the umask. The shared
  // trash needs its sticky bit as well as write permission for all.
  chmod((vol + "/.Trash").c_str(), 01777);
  r = run([&](auto done) { Ops::trash_or_delete({F(vol + "/docs/second")}, done); });
  ASSERT_TRUE(r.success) << (errors.empty() ? "" : errors[0]);
  EXPECT_TRUE(exists(vol + "/.Trash/" + uid + "/files/second"));

  // The undo goes backwards, so it looks for the second file in the shared trash first and then
  // for the first file in the per-user one.
  EXPECT_TRUE(undo()) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(read_file(vol + "/docs/second"), "2");
  EXPECT_TRUE(undo()) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(read_file(vol + "/docs/first"), "1");
  EXPECT_TRUE(errors.empty());

  // An undo that fails (the item was deleted from the trash meanwhile) leaves the ones before it.
  std::string home = make_folder("home-docs");
  write_file(home + "/kept", "k");
  // The order matters: the item on the volume is trashed last, so its undo comes first and fails,
  // with this one waiting behind it.
  run([&](auto done) { Ops::trash_or_delete({F(home + "/kept")}, done); });
  run([&](auto done) { Ops::trash_or_delete({F(vol + "/docs/first")}, done); });
  // The shared folder exists by now, so this time the first file was trashed there. Its item and
  // its information file are both removed by hand.
  ASSERT_EQ(g_unlink((vol + "/.Trash/" + uid + "/files/first").c_str()), 0);
  ASSERT_EQ(g_unlink((vol + "/.Trash/" + uid + "/info/first.trashinfo").c_str()), 0);
  EXPECT_FALSE(undo());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("It is no longer in the trash."), std::string::npos) << errors[0];
  // The failed entry must not block the history: the next undo reaches the older trashing.
  EXPECT_TRUE(undo());
  EXPECT_EQ(read_file(home + "/kept"), "k");
}

TEST_F(FileOps, TrashingOnAFileSystemWithoutATrashDeletesOnlyAfterAYes) {
  if (auto why = FilesCoreTest::enter_private_mounts(); !why.empty()) GTEST_SKIP() << why;
  std::string dir = make_folder("notrash");
  // A tmpfs mount serves as the file system on which trashing is not possible.
  ASSERT_EQ(FilesCoreTest::mount_tmpfs(dir, "1M"), "");
  write_file(dir + "/x", "x");
  auto& undo_manager = Vindle::UndoManager::get();

  // Nobody to ask: nothing is deleted, and the result says so.
  auto r = run([&](auto done) { Ops::trash_or_delete({F(dir + "/x")}, done); });
  EXPECT_FALSE(r.success);
  ASSERT_EQ(r.not_trashed.size(), 1u);
  // The caller learns which items are still in place, so it can tell this outcome from a completed
  // trashing.
  EXPECT_EQ(r.not_trashed[0]->get_path(), dir + "/x");
  EXPECT_TRUE(r.deleted.empty());
  EXPECT_EQ(read_file(dir + "/x"), "x");

  bool answer = false;
  int asked = 0;
  Ops::set_confirm_handler([&](Ops::Confirmation) -> Halcyra::Task<bool> {
    ++asked;
    co_return answer;
  });
  r = run([&](auto done) { Ops::trash_or_delete({F(dir + "/x")}, done); });
  // A no leaves the same state as having nobody to ask, but this time the result is marked as
  // cancelled.
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.not_trashed.size(), 1u);
  EXPECT_EQ(read_file(dir + "/x"), "x");

  answer = true;
  r = run([&](auto done) { Ops::trash_or_delete({F(dir + "/x")}, done); });
  // Once for the no and once for the yes: the first answer is not reused.
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(r.success);
  EXPECT_TRUE(r.sources.empty());  // nothing was trashed
  ASSERT_EQ(r.deleted.size(), 1u);
  EXPECT_EQ(r.deleted[0]->get_path(), dir + "/x");
  EXPECT_FALSE(exists(dir + "/x"));
  // A deletion for good can't be taken back, so it must not appear in the undo history.
  EXPECT_FALSE(undo_manager.can_undo());
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(FileOps, ProgressEndsAtItsTotalWithLinksInTheTreeAndRestoringReportsItToo) {
  std::string src = make_folder("plinks"), dst = make_folder("pdst");
  // The target is a long path that doesn't exist. If a link were counted by the length of its
  // target, the total would come out well above 9.
  std::string tree = make_tree(src, "tree", "/a/long/target/path/that/counts/no/bytes");
  // A second link, relative and inside the sub-folder, checks that links below the top level add
  // nothing either.
  ASSERT_EQ(symlink("a.txt", (tree + "/sub/rel").c_str()), 0);
  NextProgress copy;
  auto r = run([&](auto done) { Ops::copy_move({F(tree)}, F(dst), DragAction::COPY, done); });
  ASSERT_TRUE(r.success);
  ASSERT_TRUE(copy.info);
  EXPECT_EQ(copy.info->get_total(), 9.0);  // "alpha" and "beta"
  // The amount has to reach the total exactly; a link counted in one of them but not in the other
  // would leave a gap.
  EXPECT_EQ(copy.info->get_current(), copy.info->get_total());
  EXPECT_DOUBLE_EQ(copy.info->get_progress(), 1.0);

  run([&](auto done) { Ops::trash_or_delete({F(dst + "/tree")}, done); });
  // Created after the trashing, so the info it holds is that of the restore.
  NextProgress restore;
  r = run([&](auto done) {
    Vindle::restore_files_from_trash({F(Vindle::Trash::home_trash_dir() + "/files/tree")}, done);
  });
  ASSERT_TRUE(r.success) << (errors.empty() ? "" : errors[0]);
  ASSERT_TRUE(restore.info);
  EXPECT_EQ(restore.info->get_title(), "Restoring Files");
  // The restored tree is the copy, with the same two files, so the total is again 5 + 4 = 9 bytes.
  EXPECT_EQ(restore.info->get_total(), 9.0);
  EXPECT_EQ(restore.info->get_current(), 9.0);
  EXPECT_DOUBLE_EQ(restore.info->get_progress(), 1.0);
  // The copy has been through the trash and back and must still match the source, link targets
  // included.
  EXPECT_EQ(snapshot(dst + "/tree"), snapshot(tree));
}

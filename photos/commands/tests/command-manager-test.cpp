// The undo and redo stacks: their bounds, the order of a command's calls, compression and the
// "altered" notices that the window's Undo and Redo actions follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "photos/commands/command-manager.h"

namespace {

// Records every call of every command in one shared journal, as "name:call".
class RecordingCommand : public Command {
 public:
  // The journal is held by reference and shared, so entries of several commands stand in the order
  // in which the calls came.
  RecordingCommand(std::string name, std::vector<std::string>& journal, bool absorbs = false)
      : Command(name, "explains " + name), absorbs(absorbs), journal_(journal) {}
  void prepare() override { journal_.push_back(get_name() + ":prepare"); }
  void execute() override { journal_.push_back(get_name() + ":execute"); }
  void undo() override { journal_.push_back(get_name() + ":undo"); }
  // The question is recorded whatever the answer, so a journal also shows refused compressions.
  bool compress(Command& command) override {
    journal_.push_back(get_name() + ":compress " + command.get_name());
    return absorbs;
  }

  // Public and not const, so that a test can change the answer of a command that is already on the
  // undo stack.
  bool absorbs;

 private:
  std::vector<std::string>& journal_;
};

struct ManagerTest : ::testing::Test {
  // The default member initializers below run before this body, so the manager already exists when
  // the handler is connected. Each pair holds whether undo and then redo is possible.
  ManagerTest() {
    manager->signal_altered().connect([this](bool u, bool r) { altered.push_back({u, r}); });
  }
  std::shared_ptr<RecordingCommand> make(const std::string& name, bool absorbs = false) {
    return std::make_shared<RecordingCommand>(name, journal, absorbs);
  }
  // An empty string stands for an empty undo stack, so a test can compare names without a null
  // check.
  std::string undo_name() const {
    auto d = manager->get_undo_description();
    return d ? d->get_name() : "";
  }
  std::string redo_name() const {
    auto d = manager->get_redo_description();
    return d ? d->get_name() : "";
  }

  std::shared_ptr<CommandManager> manager = CommandManager::create(20);
  std::vector<std::string> journal;
  std::vector<std::pair<bool, bool>> altered;
};

TEST_F(ManagerTest, EmptyStacksAnswerFalseAndStayQuiet) {
  EXPECT_FALSE(manager->undo());
  EXPECT_FALSE(manager->redo());
  EXPECT_TRUE(altered.empty());
  EXPECT_EQ(manager->get_undo_description(), nullptr);
  // Undo and redo on empty stacks gave no notice above, so the single entry expected next can only
  // come from this reset.
  manager->reset();
  ASSERT_EQ(altered.size(), 1u) << "a reset is announced even on empty stacks";
  EXPECT_EQ(altered[0], std::make_pair(false, false));
}

TEST_F(ManagerTest, EachCallIsPreparedAndMovesTheCommandBetweenTheStacks) {
  auto a = make("A");
  manager->execute(a);
  EXPECT_EQ(a->get_command_manager(), manager);
  EXPECT_EQ(undo_name(), "A");
  EXPECT_TRUE(manager->undo());
  EXPECT_EQ(undo_name(), "");
  EXPECT_EQ(redo_name(), "A");
  EXPECT_TRUE(manager->redo());
  EXPECT_EQ(undo_name(), "A");
  // The default redo runs execute again, and prepare comes before each of the three.
  EXPECT_EQ(journal, (std::vector<std::string>{"A:prepare", "A:execute", "A:prepare", "A:undo", "A:prepare",
                                               "A:execute"}));
  // One notice for each move: after execute only undo is possible, after undo only redo, and after
  // redo only undo again.
  EXPECT_EQ(altered, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, false}}));
}

TEST_F(ManagerTest, ADepthOfTwentyKeepsNineteenEachWay) {
  // Runs C0 to C24. With nineteen kept, the stack holds C6 to C24, so the last one undone, and the
  // first to be redone, is C6.
  for (int i = 0; i < 25; ++i) manager->execute(make("C" + std::to_string(i)));
  int undone = 0;
  while (manager->undo()) ++undone;
  EXPECT_EQ(undone, 19);
  EXPECT_EQ(redo_name(), "C6") << "the oldest kept is the seventh";
  int redone = 0;
  while (manager->redo()) ++redone;
  EXPECT_EQ(redone, 19);
  EXPECT_EQ(undo_name(), "C24");
}

// Both commands are undone first, so the redo stack holds two entries and the new command has to
// clear it whole, not just its top.
TEST_F(ManagerTest, ANewCommandEmptiesTheRedoStack) {
  manager->execute(make("A"));
  manager->execute(make("B"));
  manager->undo();
  manager->undo();
  ASSERT_TRUE(manager->can_redo());
  manager->execute(make("C"));
  EXPECT_FALSE(manager->can_redo());
  EXPECT_EQ(altered.back(), std::make_pair(true, false));
  EXPECT_FALSE(manager->redo());
}

TEST_F(ManagerTest, ACompressedCommandNeitherRunsNorStacks) {
  manager->execute(make("A", true));
  // Drops A's own prepare and execute entries and its notice, so that what is left belongs to B
  // alone.
  journal.clear();
  altered.clear();
  manager->execute(make("B"));
  // B shows neither prepare nor execute: the command on top is asked before the new one is
  // touched.
  EXPECT_EQ(journal, std::vector<std::string>{"A:compress B"});
  EXPECT_EQ(undo_name(), "A");
  EXPECT_TRUE(manager->undo());
  EXPECT_FALSE(manager->undo()) << "the stack kept one command";
  EXPECT_EQ(altered.size(), 1u) << "only the undo is announced: nothing changed for the compressed one";
}

TEST_F(ManagerTest, ACompressingExecuteAnnouncesTheRedoItDropped) {
  auto top = make("T");
  manager->execute(top);
  manager->execute(make("R"));
  manager->undo();
  ASSERT_EQ(redo_name(), "R");
  // Set only now, because T would otherwise have absorbed R and there would be no redo entry to
  // drop. The undo of R has put T back on top, so T is the one asked about N.
  top->absorbs = true;
  altered.clear();
  manager->execute(make("N"));
  EXPECT_FALSE(manager->can_redo());
  // Without the notice the window would keep offering "Redo R".
  ASSERT_EQ(altered.size(), 1u);
  EXPECT_EQ(altered[0], std::make_pair(true, false));
}

TEST_F(ManagerTest, ResetDropsTheHistory) {
  manager->execute(make("A"));
  manager->execute(make("B"));
  // Leaves A on the undo stack and B on the redo stack, so the reset has something to drop on both
  // sides.
  manager->undo();
  manager->reset();
  EXPECT_FALSE(manager->can_undo());
  EXPECT_FALSE(manager->can_redo());
  EXPECT_EQ(altered.back(), std::make_pair(false, false));
}

TEST(CommandManagerDeathTest, ACommandRunsThroughAManagerOnce) {
  std::vector<std::string> journal;
  auto manager = CommandManager::create(5);
  auto a = std::make_shared<RecordingCommand>("A", journal);
  manager->execute(a);
  // The statement runs in a child process, so the abort does not end the test and the parent's
  // manager stays as it was. The text is a regular expression matched against the child's error
  // output.
  EXPECT_DEATH(manager->execute(a), "this.manager == null");
  EXPECT_DEATH(CommandManager::create(0), "depth > 0");
}

}  // namespace

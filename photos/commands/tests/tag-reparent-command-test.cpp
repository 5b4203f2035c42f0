// Moving tags in the hierarchy on a real library: the tags and memberships after the move, and undo
// and redo giving back exactly the pictures before and after it.
#include "photos/commands/tag-reparent-command.h"

#include <functional>

#include "photos/commands/tests/tag-fixture.h"

namespace CommandsTest {
namespace {

// One move with the tags it starts from and the picture expected after it. The setup is a function
// because tags can only be made once the test's fixture is running, and it works through the
// fixture's public make.
struct MoveCase {
  const char* what;
  std::function<void(TagCommands&)> setup;
  const char* moved;
  const char* new_parent;
  TagPicture after;
};

// Adds the move as a parameter to the tag fixture, so the same test body runs once for each case.
class ReparentTag : public TagCommands, public ::testing::WithParamInterface<MoveCase> {};

// Test names may hold only letters, digits and underscores, which rules out the descriptions with
// their spaces and slashes. The index is used instead, and the description appears in the failure
// messages.
std::string case_name(const ::testing::TestParamInfo<MoveCase>& info) {
  return "Case" + std::to_string(info.index);
}

TEST_P(ReparentTag, MovesAndUndoAndRedoRestoreExactly) {
  const MoveCase& c = GetParam();
  // The setups refer to photos by index up to 3, so four must exist before a setup runs.
  photos_and_tags(4);
  c.setup(*this);
  // Taken after the setup and before the move, this is the picture that both undos must reproduce,
  // including whether a tag is flat or in path form.
  const TagPicture before = picture();

  auto command = std::make_shared<ReparentTagCommand>(*tag(c.moved), c.new_parent);
  manager->execute(command);
  EXPECT_EQ(picture(), c.after) << c.what;
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(picture(), before) << c.what << ": undo";
  // Going round twice shows that the command still works after its own undo has moved the tags and
  // memberships back.
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(picture(), c.after) << c.what << ": redo";
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(picture(), before) << c.what << ": second undo";
  EXPECT_TRUE(host->errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ReparentTag,
    ::testing::Values(MoveCase{"a childless tag to the top becomes flat; /A keeps only what it held itself",
                               [](TagCommands& t) {
                                 t.make("/A", {0});
                                 // This also puts p1 and p2 on /A. The move takes them off again,
                                 // and /A, left without children, turns into the flat "A" with p0
                                 // alone.
                                 t.make("/A/B", {1, 2});
                               },
                               "/A/B", "/", TagPicture{{"A", {"p0.jpg"}}, {"B", {"p1.jpg", "p2.jpg"}}}},
                      MoveCase{"a tag with a child to the top keeps its path form and its child",
                               [](TagCommands& t) {
                                 t.make("/A/B", {1});
                                 t.make("/A/B/C", {2});
                                 // p2 is on both /A/B/C and /A/D. After the move /A must keep p2
                                 // on account of /A/D, while p1, held only through /A/B, leaves
                                 // it.
                                 t.make("/A/D", {2});
                               },
                               "/A/B", "/",
                               TagPicture{{"/A", {"p2.jpg"}},
                                          {"/A/D", {"p2.jpg"}},
                                          {"/B", {"p1.jpg", "p2.jpg"}},
                                          {"/B/C", {"p2.jpg"}}}},
                      MoveCase{"under a tag that holds some of the photos already",
                               [](TagCommands& t) {
                                 t.make("/A/B", {0, 1});
                                 // p1 is on /C before the move, which adds only p0. The undo must
                                 // therefore take p0 off /C and leave p1 there.
                                 t.make("/C", {1, 3});
                                 t.make("/C/E", {3});
                               },
                               "/A/B", "/C",
                               TagPicture{{"A", {}},
                                          {"/C", {"p0.jpg", "p1.jpg", "p3.jpg"}},
                                          {"/C/B", {"p0.jpg", "p1.jpg"}},
                                          {"/C/E", {"p3.jpg"}}}},
                      MoveCase{"under a flat tag, which takes the path form",
                               [](TagCommands& t) {
                                 t.make("/A/B", {0});
                                 // The flat "C" becomes "/C" when it gets a child, and the undo
                                 // has to make it flat again to match the earlier picture.
                                 t.make("C", {2});
                               },
                               "/A/B", "C",
                               TagPicture{{"A", {}}, {"/C", {"p0.jpg", "p2.jpg"}}, {"/C/B", {"p0.jpg"}}}},
                      MoveCase{"a top-level tag with children under another",
                               [](TagCommands& t) {
                                 t.make("/X/Y", {0});
                                 // p0 has to climb to every new ancestor, so both /P/Q and /P gain
                                 // it beside p1, and /X/Y moves along with its parent.
                                 t.make("/P/Q", {1});
                               },
                               "/X", "/P/Q",
                               TagPicture{{"/P", {"p0.jpg", "p1.jpg"}},
                                          {"/P/Q", {"p0.jpg", "p1.jpg"}},
                                          {"/P/Q/X", {"p0.jpg"}},
                                          {"/P/Q/X/Y", {"p0.jpg"}}}},
                      MoveCase{"onto a top-level tag of the same name, merging",
                               [](TagCommands& t) {
                                 t.make("/A/B", {0});
                                 // The target name is taken, so the moved tag's p0 joins p3 on the
                                 // existing "B". The undo has to separate them again: p3 stays on
                                 // "B" and p0 returns to /A/B.
                                 t.make("B", {3});
                               },
                               "/A/B", "/", TagPicture{{"A", {}}, {"B", {"p0.jpg", "p3.jpg"}}}}),
    case_name);

TEST_F(TagCommands, MoveNamesTheTagAndADestroyedPhotoDropsTheHistory) {
  photos_and_tags(2);
  make("/A/B", {0});
  auto command = std::make_shared<ReparentTagCommand>(*tag("/A/B"), "/");
  EXPECT_EQ(command->get_name(), "Move Tag \"B\"");
  // A childless tag moved to the top gets a flat name, so the target path has no leading slash. It
  // is known before the command runs.
  EXPECT_EQ(command->get_to_path(), "B");
  manager->execute(command);
  destroy(all[1]);
  EXPECT_TRUE(manager->can_undo()) << "p1 was not moved";
  destroy(all[0]);
  EXPECT_FALSE(manager->can_undo());
}

}  // namespace
}  // namespace CommandsTest

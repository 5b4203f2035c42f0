// The tag and saved-search commands on a real library: what each changes, what its undo and redo
// give back, the names the undo menu shows, and refused renames.
#include "photos/commands/tag-commands.h"

#include "photos/commands/tests/tag-fixture.h"
#include "photos/media/saved-search.h"

namespace CommandsTest {
namespace {

TEST_F(TagCommands, AddingAPathCreatesItsTagsAtOnceAndUndoDetachesOnlyWhatItAttached) {
  photos_and_tags(2);
  make("/A", {0});
  auto command = std::make_shared<AddTagsCommand>(std::vector<std::string>{"/A/B"}, media(all));
  EXPECT_EQ(command->get_name(), "Add Tag \"B\"");
  // Made by the constructor, still empty.
  EXPECT_EQ(picture(), (TagPicture{{"/A", {"p0.jpg"}}, {"/A/B", {}}}));

  manager->execute(command);
  // Attaching /A/B attaches its parent too, so p1 gains both tags while p0, which had /A already,
  // gains only /A/B.
  EXPECT_EQ(picture(), (TagPicture{{"/A", {"p0.jpg", "p1.jpg"}}, {"/A/B", {"p0.jpg", "p1.jpg"}}}));
  ASSERT_TRUE(manager->undo());
  // The undo takes /A from p1 but leaves it on p0. It detaches media only: the tag /A/B, made by
  // the constructor, stays behind empty.
  EXPECT_EQ(picture(), (TagPicture{{"/A", {"p0.jpg"}}, {"/A/B", {}}})) << "p0 carried /A before";
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(picture(), (TagPicture{{"/A", {"p0.jpg", "p1.jpg"}}, {"/A/B", {"p0.jpg", "p1.jpg"}}}));

  destroy(all[1]);
  EXPECT_FALSE(manager->can_undo()) << "a medium of the command is gone";
}

TEST_F(TagCommands, NamesShowWhatTheCommandDoes) {
  photos_and_tags(2);
  auto a = make("/A/Bee");
  // For added tags the name uses the last part of a path, so "/X/One" shows as "One". One or two
  // tags are named, three are not. For tagging and untagging, the count argument picks "Photo" or
  // "Photos": the media list holds two photos in all four cases.
  struct Case {
    std::shared_ptr<Command> command;
    const char* name;
  } cases[] = {
      {std::make_shared<AddTagsCommand>(std::vector<std::string>{"/X/One", "Two"}, media(all)),
       "Add Tags \"One\" and \"Two\""},
      {std::make_shared<AddTagsCommand>(std::vector<std::string>{"a", "b", "c"}, media(all)), "Add Tags"},
      {std::make_shared<RenameTagCommand>(*a, "Wasp"), "Rename Tag \"Bee\" to \"Wasp\""},
      {std::make_shared<DeleteTagCommand>(*a), "Delete Tag \"Bee\""},
      {std::make_shared<NewChildTagCommand>(*a), "Create Tag"},
      {std::make_shared<TagUntagPhotosCommand>(*a, media(all), 1, true), "Tag Photo as \"Bee\""},
      {std::make_shared<TagUntagPhotosCommand>(*a, media(all), 2, true), "Tag Photos as \"Bee\""},
      {std::make_shared<TagUntagPhotosCommand>(*a, media(all), 1, false), "Remove Tag \"Bee\" From Photo"},
      {std::make_shared<TagUntagPhotosCommand>(*a, media(all), 2, false), "Remove Tag \"Bee\" From Photos"},
  };
  // No command here is executed, so a name has to be complete as soon as the command is
  // constructed.
  for (const auto& c : cases) EXPECT_EQ(c.command->get_name(), c.name);
}

TEST_F(TagCommands, RefusedRenameShowsWhyAndLeavesNoUndoEntry) {
  photos_and_tags(1);
  auto a = make("/People/Ann", {0});
  make("/People/Bob");
  manager->execute(std::make_shared<RenameTagCommand>(*a, "Anna"));
  EXPECT_EQ(a->get_path(), "/People/Anna");
  ASSERT_EQ(manager->get_undo_description()->get_name(), "Rename Tag \"Ann\" to \"Anna\"");

  // The tag is at /People/Anna by now and /People/Bob exists, so this rename must fail with a
  // message and leave the path alone.
  manager->execute(std::make_shared<RenameTagCommand>(*a, "Bob"));
  EXPECT_EQ(a->get_path(), "/People/Anna");
  EXPECT_EQ(host->errors, (Strings{"Unable to rename tag to \"Bob\" because the tag already exists."}));
  ASSERT_TRUE(manager->can_undo());
  EXPECT_EQ(manager->get_undo_description()->get_name(), "Rename Tag \"Ann\" to \"Anna\"")
      << "the refused rename left an entry of its own";
  // A single undo has to reach the accepted rename and restore "Ann". An entry left by the refused
  // one would take up this undo instead.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(a->get_path(), "/People/Ann");
  EXPECT_EQ(picture()["/People/Ann"], (std::set<std::string>{"p0.jpg"}));
  EXPECT_FALSE(manager->can_undo());
}

TEST_F(TagCommands, DeletingATreeAndUndoBringsEveryTagBackWithItsMedia) {
  photos_and_tags(3);
  // Photos given to a child also land on its parents, so /A ends up with p0, p1 and p2. /A/D is
  // left empty to show that a tag without media comes back too, and /Z shares p0 with the tree to
  // show that tags outside it keep their media.
  make("/A", {0});
  make("/A/B", {1});
  make("/A/B/C", {2});
  make("/A/D");
  make("/Z", {0});
  const TagPicture before = picture();

  manager->execute(std::make_shared<DeleteTagCommand>(*tag("/A")));
  EXPECT_EQ(picture(), (TagPicture{{"/Z", {"p0.jpg"}}})) << "every descendant goes";
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(picture(), before);
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(picture().count("/A/B/C"), 0u);
  // This second undo follows a redo that deleted the restored tags rather than the first ones, so
  // the command must cope with tags it brought back itself.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(picture(), before);
}

TEST_F(TagCommands, RedoOfAChildMakesANewOneAndRedoOfARootBringsTheSameBack) {
  photos_and_tags(1);
  auto parent = make("P");
  auto child = std::make_shared<NewChildTagCommand>(*parent);
  manager->execute(child);
  // The path is kept as text because the undo removes the tag. The parent began as the flat "P"
  // and takes the path form "/P" once it has a child.
  const std::string first = child->get_created_child()->get_path();
  EXPECT_EQ(first, "/P/untitled");
  ASSERT_TRUE(manager->undo());
  EXPECT_FALSE(tag(first));
  EXPECT_TRUE(tag("P")) << "the parent is flat again without children";
  make("/P/untitled");  // the name taken meanwhile: redo has to make another child
  ASSERT_TRUE(manager->redo());
  // The child is asked for again after the redo, since the command now refers to a different tag
  // from the one it made first.
  EXPECT_EQ(child->get_created_child()->get_path(), "/P/untitled 1");

  auto root = std::make_shared<NewRootTagCommand>();
  manager->execute(root);
  const std::string name = root->get_created_tag()->get_path();
  // The root tag can be called "untitled" although /P/untitled exists, because the two paths
  // differ.
  EXPECT_EQ(name, "untitled");
  ASSERT_TRUE(manager->undo());
  EXPECT_FALSE(tag(name));
  ASSERT_TRUE(manager->redo());
  ASSERT_TRUE(root->get_created_tag());
  EXPECT_EQ(root->get_created_tag()->get_path(), name);
}

TEST_F(TagCommands, ModifyTagsReplacesTheMediumsTagsWithTheirAncestors) {
  photos_and_tags(2);
  make("Old", {0, 1});
  make("/New/Deep");
  make("Kept", {0});
  manager->execute(std::make_shared<ModifyTagsCommand>(all[0], Tag::TagList{tag("/New/Deep"), tag("Kept")}));
  // p0 leaves Old because the new list lacks it, while p1 keeps it. Naming only /New/Deep puts p0
  // on /New as well, and Kept is in both the old and the new set.
  EXPECT_EQ(picture(),
            (TagPicture{
                {"Old", {"p1.jpg"}}, {"/New", {"p0.jpg"}}, {"/New/Deep", {"p0.jpg"}}, {"Kept", {"p0.jpg"}}}));
  // The undo restores p0's memberships and leaves /New and /New/Deep in place without media.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(
      picture(),
      (TagPicture{{"Old", {"p0.jpg", "p1.jpg"}}, {"/New", {}}, {"/New/Deep", {}}, {"Kept", {"p0.jpg"}}}));
}

TEST_F(TagCommands, UndoOfTaggingKeepsAnAncestorThatAnotherChildHoldsAPhotoOn) {
  photos_and_tags(2);
  make("/A/C", {0});
  make("/A/B");
  manager->execute(std::make_shared<TagUntagPhotosCommand>(*tag("/A/B"), media(all), 2, true));
  EXPECT_EQ(picture()["/A"], (std::set<std::string>{"p0.jpg", "p1.jpg"}));
  // p1 was on /A only through /A/B, so it loses both. p0 is still on /A/C and therefore has to
  // stay on /A.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(picture(), (TagPicture{{"/A", {"p0.jpg"}}, {"/A/B", {}}, {"/A/C", {"p0.jpg"}}}));
}

TEST_F(TagCommands, UndoOfUntaggingGivesBackEveryTagThePhotosLeft) {
  photos_and_tags(2);
  make("/A/C", {0});
  make("/A/B", {1});
  const TagPicture before = picture();
  // Untagging from /A also removes the photos from the tags below it, so the undo must remember
  // that p0 was on /A/C and p1 on /A/B.
  manager->execute(std::make_shared<TagUntagPhotosCommand>(*tag("/A"), media(all), 2, false));
  EXPECT_EQ(picture(), (TagPicture{{"/A", {}}, {"/A/B", {}}, {"/A/C", {}}}));
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(picture(), before);
  ASSERT_TRUE(manager->redo());
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(picture(), before);
}

TEST_F(TagCommands, SavedSearchRenameAndDeleteUndoAndARefusedRenameLeavesNoEntry) {
  photos_and_tags(1);
  auto table = SavedSearchTable::get_instance();
  auto one = table->create("One", SearchOperator::ANY, {});
  table->create("Two", SearchOperator::ANY, {});
  auto names = [&] {
    Strings result;
    for (const auto& s : table->get_all()) result.push_back(s->get_name());
    // Sorting makes the comparisons independent of the order in which the table returns its
    // searches.
    std::sort(result.begin(), result.end());
    return result;
  };

  auto rename = std::make_shared<RenameSavedSearchCommand>(one, "First");
  EXPECT_EQ(rename->get_name(), "Rename Search \"One\" to \"First\"");
  manager->execute(rename);
  EXPECT_EQ(names(), (Strings{"First", "Two"}));
  manager->execute(std::make_shared<RenameSavedSearchCommand>(one, "Two"));
  EXPECT_EQ(host->errors, (Strings{"Unable to rename search to \"Two\" because the search already exists."}));
  EXPECT_EQ(manager->get_undo_description()->get_name(), "Rename Search \"One\" to \"First\"");

  // The command's name follows the search's current name, "First", which the refused rename did
  // not change.
  auto remove = std::make_shared<DeleteSavedSearchCommand>(one);
  EXPECT_EQ(remove->get_name(), "Delete Search \"First\"");
  manager->execute(remove);
  EXPECT_EQ(names(), (Strings{"Two"}));
  // Two undos must be enough to bring back "One": the first restores the deleted search as
  // "First", the second takes back its rename. An entry from the refused rename would sit between
  // them and leave "First" in the list.
  ASSERT_TRUE(manager->undo());
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(names(), (Strings{"One", "Two"}));
  // Dropping the table object makes the next get_instance build a new one, so the check does not
  // read the old object's memory.
  SavedSearchTable::internal_reset();
  EXPECT_TRUE(SavedSearchTable::get_instance()->exists("One")) << "the restored search is stored";
}

}  // namespace
}  // namespace CommandsTest

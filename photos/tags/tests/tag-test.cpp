/*
 * Drives live tags on a small photo library and checks each change in memory, in the tag table
 * and, in the last case, on mirrored pages. The cases make tags with Tag::for_path and then
 * rename, move, attach, detach or destroy them. They share the global tag collection, reached
 * through the fixture's tags pointer, which is filled only by load(); photos must be in their
 * collection before that call. Table checks compare names in byte order, so paths sort before flat
 * names: "/" comes before any letter.
 */
#include <gtest/gtest.h>

#include "photos/core/thumbnail-view.h"
#include "photos/model/hierarchical-tag-index.h"
#include "photos/tags/tag-paths.h"
#include "photos/tags/tests/tag-fixture.h"

namespace {

using namespace TagTest;

// Two photos and no stored tag rows: each case starts with an empty tag collection. media[0] is p1
// and media[1] is p2.
class TagHierarchy : public Tags {
 protected:
  void SetUp() override {
    Tags::SetUp();
    for (const char* name : {"p1", "p2"}) {
      auto p = photo(name);
      photos->add(p);
      media.push_back(p);
    }
    load();
  }
  MediaSourceList media;
};

TEST_F(TagHierarchy, CreateChildrenAndUntitledNames) {
  auto root = Tag::create_new_root();
  EXPECT_EQ(root->get_path(), "untitled");
  EXPECT_EQ(Tag::create_new_root()->get_path(), "untitled 1");
  EXPECT_EQ(Tag::create_new_root()->get_path(), "untitled 2");

  auto animals = Tag::for_path("Animals");
  // The parent has to give up its flat name here, since a child's path can only start from a path:
  // "Animals" becomes "/Animals" and the child "/Animals/untitled". The untitled count is separate
  // under each prefix, so the three roots above do not push it to "untitled 3".
  auto child = animals->create_new_child();
  EXPECT_EQ(animals->get_path(), "/Animals");
  EXPECT_EQ(child->get_path(), "/Animals/untitled");
  EXPECT_EQ(child->get_hierarchical_parent(), animals);
  EXPECT_EQ(child->get_user_visible_name(), "untitled");
  // Found again in either form at the top, exactly below it.
  EXPECT_EQ(tags->fetch_by_name("Animals", true), animals);
  // With false the lookup is exact, so the flat name is gone once the tag has moved to path form.
  EXPECT_EQ(tags->fetch_by_name("Animals", false), nullptr);
  EXPECT_EQ(Tag::for_path("/Animals/untitled"), child);
  EXPECT_EQ(stored_names(), (Strings{"/Animals", "/Animals/untitled", "untitled", "untitled 1", "untitled 2"}));
}

// Adding tags makes each parent path first, as the commands do: a flat tag reached as a parent takes
// the path form, so the new path is its child and is still there after a load.
TEST_F(TagHierarchy, APathBelowAFlatTagPromotesItAndSurvivesALoad) {
  auto trip = Tag::for_path("Trip");
  trip->attach(media[1]);
  ASSERT_EQ(Tag::for_path("/Trip"), trip);
  auto rome = Tag::for_path("/Trip/Rome");
  // p1 climbs to the parent, which already carries p2, so "/Trip" ends with both while
  // "/Trip/Rome" has p1 alone.
  rome->attach(media[0]);
  EXPECT_EQ(trip->get_path(), "/Trip");
  EXPECT_EQ(rome->get_hierarchical_parent(), trip);
  EXPECT_EQ(media_names(trip), (Strings{"p1", "p2"}));
  EXPECT_EQ(stored_names(), (Strings{"/Trip", "/Trip/Rome"}));

  // Dropping the global collection forces the next load to build new tags from the table. The old
  // trip and rome pointers are not part of it, so the checks below look the tags up by name.
  Tag::internal_reset();
  load();
  EXPECT_EQ(names(), (Strings{"/Trip", "/Trip/Rome"}));
  EXPECT_EQ(media_names(tag("/Trip/Rome")), (Strings{"p1"}));
  EXPECT_EQ(media_names(tag("/Trip")), (Strings{"p1", "p2"}));
}

TEST_F(TagHierarchy, RenameMovesTheSubtreeAndRefusesTakenNames) {
  auto animals = Tag::for_path("/Animals");
  auto dogs = Tag::for_path("/Animals/Dogs");
  auto puppies = Tag::for_path("/Animals/Dogs/Puppies");
  // Shares the leading text "/Pets" with the new name without being that tag or lying below it; it
  // must neither block the rename nor change.
  Tag::for_path("/Pets2");
  std::vector<std::string> altered;
  // The path is read inside the handler, so the expected list also proves that a tag already has
  // its new name when its change is announced. The renamed tag comes first, then its descendants
  // in descending byte order, the deepest before its parent.
  connections += tags->signal_items_altered().connect([&](const AlterationMap& map) {
    for (const auto& [object, alteration] : map) altered.push_back(static_cast<Tag&>(*object).get_path());
  });
  ASSERT_TRUE(animals->rename("Pets"));
  EXPECT_EQ(animals->get_path(), "/Pets");
  EXPECT_EQ(dogs->get_path(), "/Pets/Dogs");
  EXPECT_EQ(puppies->get_path(), "/Pets/Dogs/Puppies");
  EXPECT_EQ(altered, (Strings{"/Pets", "/Pets/Dogs/Puppies", "/Pets/Dogs"}));
  EXPECT_EQ(stored_names(), (Strings{"/Pets", "/Pets/Dogs", "/Pets/Dogs/Puppies", "/Pets2"}));
  EXPECT_EQ(names(), stored_names());

  // The rename freed this name, so a new flat tag is made.
  auto flat = Tag::for_path("Animals");
  EXPECT_FALSE(flat->rename("Pets"));  // '/Pets' exists
  // A tag's own name does not count as taken: the result says whether the tag carries the name
  // afterwards.
  EXPECT_TRUE(flat->rename("Animals"));
  EXPECT_FALSE(flat->rename("   "));
  EXPECT_FALSE(flat->rename("/"));
  EXPECT_EQ(flat->get_path(), "Animals");
}

TEST_F(TagHierarchy, ReparentAndCleanUpTheOldRoot) {
  auto a = Tag::for_path("/A");
  auto b = Tag::for_path("/A/B");
  Tag::for_path("C");
  b->attach(std::static_pointer_cast<MediaSource>(media[0]));
  // Moving '/A/B' under 'C': the new root takes its path form, the old root goes back to flat.
  Tag::for_path("C")->promote();
  // The new parent was promoted first because a raw path makes no parents; with "C" still flat,
  // "/C/B" would have none.
  b->set_raw_path("/C/B", false);
  // "/A" has lost its only child and goes back to flat, while "/C" has one now and keeps its path
  // form.
  HierarchicalTagUtilities::cleanup_root_path("/A");
  HierarchicalTagUtilities::cleanup_root_path("/C");
  EXPECT_EQ(a->get_path(), "A");
  EXPECT_EQ(b->get_hierarchical_parent(), tag("/C"));
  EXPECT_EQ(names(), (Strings{"/C", "/C/B", "A"}));

  // A deeper path comes back as it is, even with no such tag. A flat name gives the form its tag
  // has at present, or none when no tag has it in either form.
  EXPECT_EQ(HierarchicalTagUtilities::get_root_path_form("/X/Y"), "/X/Y");
  EXPECT_EQ(HierarchicalTagUtilities::get_root_path_form("C"), "/C");
  EXPECT_EQ(HierarchicalTagUtilities::get_root_path_form("A"), "A");
  EXPECT_EQ(HierarchicalTagUtilities::get_root_path_form("Z"), std::nullopt);
}

TEST_F(TagHierarchy, AttachReachesAncestorsAndDetachDescendants) {
  auto animals = Tag::for_path("/Animals");
  auto dogs = Tag::for_path("/Animals/Dogs");
  auto p1 = media[0];
  dogs->attach(p1);
  EXPECT_TRUE(animals->contains(*p1));
  // One for the tag itself and one for Dogs below it. Ancestors do not count, so Dogs gives 1.
  EXPECT_EQ(animals->get_attachment_count(*p1), 2);
  EXPECT_EQ(dogs->get_attachment_count(*p1), 1);
  EXPECT_EQ(paths(*tags->fetch_for_source(*p1)), (Strings{"/Animals/Dogs", "/Animals"}));
  EXPECT_EQ(paths(*tags->fetch_sorted_for_source(*p1)), (Strings{"/Animals", "/Animals/Dogs"}));
  EXPECT_EQ(*TagTable::get_instance()->get_row(animals->get_tag_id())->source_id_list, SourceIDSet{p1->get_source_id()});

  // Detaching goes down the tree: leaving p1 on Dogs would break the rule that an ancestor carries
  // whatever its descendants do.
  auto detached = animals->detach(*p1);
  ASSERT_TRUE(detached);
  EXPECT_EQ(paths(*detached), (Strings{"/Animals/Dogs", "/Animals"}));
  EXPECT_FALSE(tags->fetch_for_source(*p1));
  // A set that has become empty may read back as none or as an empty set; both pass.
  EXPECT_TRUE(TagTable::get_instance()->get_row(dogs->get_tag_id())->source_id_list.value_or(SourceIDSet{}).empty());

  dogs->attach_many(media);
  // Nothing climbs on detach, so the parent keeps p1.
  dogs->detach(*p1);
  EXPECT_TRUE(animals->contains(*p1));
  // Animals is dropped because its child Dogs follows it in the list, and the ampersand is escaped
  // because of the last argument.
  EXPECT_EQ(Tag::make_tag_string({animals, dogs, Tag::for_path("Trav&el")}, "<small>", ", ", "</small>", true),
            "<small>Dogs, Trav&amp;el</small>");
  // A medium's own list names the child first; an ancestor further up goes as well.
  EXPECT_EQ(Tag::make_tag_string(*tags->fetch_for_source(*media[1]), std::nullopt, ", ", std::nullopt, false), "Dogs");
  auto pugs = Tag::for_path("/Animals/Dogs/Pugs");
  EXPECT_EQ(paths(Tag::get_terminal_tags({pugs, animals})), Strings{"/Animals/Dogs/Pugs"});
}

TEST_F(TagHierarchy, DeleteFlattensTheRootAndUndoBringsItBack) {
  auto animals = Tag::for_path("/Animals");
  auto dogs = Tag::for_path("/Animals/Dogs");
  dogs->attach_many(media);
  // Taken while the tag is still alive, so that there is a state to rebuild it from after the
  // destroy.
  auto proxy = dogs->get_proxy();
  auto marker = tags->mark(dogs);
  tags->destroy_marked(*marker, false);
  EXPECT_EQ(animals->get_path(), "Animals");
  EXPECT_EQ(stored_names(), (Strings{"Animals"}));
  EXPECT_EQ(media_names(animals), (Strings{"p1", "p2"}));

  // The root went flat when its last child was destroyed. It must be a path again before the child
  // returns, or "/Animals/Dogs" would have no parent.
  animals->promote();
  // Asking the proxy for its source rebuilds the destroyed tag, with the same object id but under
  // a new row id.
  auto back = std::dynamic_pointer_cast<Tag>(proxy->get_source());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->get_path(), "/Animals/Dogs");
  EXPECT_EQ(back->get_object_id(), dogs->get_object_id());
  EXPECT_EQ(stored_names(), (Strings{"/Animals", "/Animals/Dogs"}));
  EXPECT_EQ(media_names(back), (Strings{"p1", "p2"}));
}

TEST_F(TagHierarchy, SnapshotBreaksWhenAMediumIsDestroyed) {
  auto travel = Tag::for_path("Travel");
  travel->attach_many(media);
  auto proxy = travel->get_proxy();
  tags->destroy_marked(*tags->mark(travel), false);
  // One lost medium of the two is enough to break the snapshot, as the tag could no longer be
  // restored whole.
  photos->destroy_marked(*photos->mark(media[0]), false);
  EXPECT_TRUE(proxy->get_snapshot()->is_broken());
}

TEST_F(TagHierarchy, DestroyedMediaLeaveTheirTags) {
  auto travel = Tag::for_path("Travel");
  travel->attach_many(media);
  photos->destroy_marked(*photos->mark(media[0]), false);
  EXPECT_EQ(media_names(travel), (Strings{"p2"}));
  EXPECT_FALSE(tags->fetch_for_source(*media[0]));
}

// Names made of separators only are refused with a warning, and a flat name with a "/" is a name: the
// tag shows its last component and resolves to itself through the index.
TEST_F(TagHierarchy, SlashNamesNeverStopTheProgram) {
  EXPECT_EQ(Tag::prep_tag_name("/"), std::nullopt);
  EXPECT_EQ(Tag::prep_tag_name(" // "), std::nullopt);
  EXPECT_EQ(Tag::for_path("/"), nullptr);
  EXPECT_EQ(stored_names(), Strings{});
  // Does not start with "/", so it is flat despite the separator and has neither parent nor
  // children.
  auto bc = Tag::for_path("B/C");
  ASSERT_TRUE(bc);
  EXPECT_EQ(bc->get_user_visible_name(), "C");
  EXPECT_EQ(bc->get_hierarchical_parent(), nullptr);
  EXPECT_TRUE(bc->get_hierarchical_children().empty());
  bc->attach(media[0]);
  EXPECT_EQ(HierarchicalTagIndex::get_global_index().get_path_for_name("B/C"), "B/C");
  // A flat name is replaced whole, giving "D" and not "B/D".
  EXPECT_TRUE(bc->rename("D"));
  EXPECT_EQ(bc->get_path(), "D");
}

TEST_F(TagHierarchy, GlobalIndexResolvesTypedNames) {
  Tag::for_path("Travel");
  Tag::for_path("/Animals");
  Tag::for_path("/Animals/Dogs");
  HierarchicalTagIndex index = HierarchicalTagIndex::get_global_index();
  EXPECT_EQ(index.get_path_for_name("Dogs"), "/Animals/Dogs");
  EXPECT_EQ(index.get_path_for_name("Animals"), "/Animals");
  EXPECT_EQ(index.get_path_for_name("Travel"), "Travel");
  // A name that no tag has comes back unchanged.
  EXPECT_EQ(index.get_path_for_name("Cats"), "Cats");
}

}  // namespace

namespace {

using namespace TagTest;

// Keeps the view's own order, unsorted, so the expectations on pages check order as well as
// content.
Strings shown(const ViewCollection& view) {
  Strings names;
  for (const auto& source : view.get_sources()) names.push_back(source->get_name());
  return names;
}

// A page's view of a tag is made when first asked for, from what the tag carries then, loaded or
// attached, and follows the tag from then on: through its descendants and through destroyed media.
TEST_F(Tags, AViewOfATagStartsFromItsMembersAndFollowsThem) {
  MediaSourceList media;
  for (const char* name : {"p1", "p2", "p3"}) {
    auto p = photo(name);
    photos->add(p);
    media.push_back(p);
  }
  // Stored as rows before the load, so the pages start from loaded members. p2 is on both rows
  // because a parent must carry its child's media.
  store("/Animals", {media[0], media[1]});
  store("/Animals/Dogs", {media[1]});
  load();
  auto animals = tag("/Animals"), dogs = tag("/Animals/Dogs");
  ASSERT_TRUE(animals && dogs);
  const auto copy = [](const std::shared_ptr<DataSource>& source) -> std::shared_ptr<DataView> {
    return ThumbnailView::create(source);
  };
  auto animals_page = ViewCollection::create("animals page"), dogs_page = ViewCollection::create("dogs page");
  animals->mirror_sources(*animals_page, copy);
  dogs->mirror_sources(*dogs_page, copy);
  EXPECT_EQ(shown(*animals_page), (Strings{"p1", "p2"}));
  EXPECT_EQ(shown(*dogs_page), Strings{"p2"});

  dogs->attach(media[2]);
  EXPECT_EQ(shown(*animals_page), (Strings{"p1", "p2", "p3"}));
  EXPECT_EQ(shown(*dogs_page), (Strings{"p2", "p3"}));
  animals->detach(*media[1]);
  EXPECT_EQ(shown(*animals_page), (Strings{"p1", "p3"}));
  EXPECT_EQ(shown(*dogs_page), Strings{"p3"});
  photos->destroy_marked(*photos->mark(media[2]), false);
  EXPECT_EQ(shown(*animals_page), Strings{"p1"});
  EXPECT_EQ(shown(*dogs_page), Strings{});
  // Of p1, p2 and p3, one was detached and one destroyed; the count must leave out the places they
  // held in the member list.
  EXPECT_EQ(animals->get_sources_count(), 1);
  EXPECT_EQ(TagTable::get_instance()->get_row(animals->get_tag_id())->source_id_list,
            SourceIDSet{media[0]->get_source_id()});

  // Media that leave and come back are found again; a view made now starts from the present members.
  animals->attach_many({media[1], media[0], media[1]});
  auto later = ViewCollection::create("later page");
  animals->mirror_sources(*later, copy);
  EXPECT_EQ(shown(*later), (Strings{"p1", "p2"}));
  EXPECT_EQ(shown(*animals_page), (Strings{"p1", "p2"}));
  EXPECT_TRUE(animals->contains(*media[1]));
  // Attaching reaches ancestors and not descendants, so p2 does not return to Dogs.
  EXPECT_FALSE(dogs->contains(*media[1]));
}

}  // namespace

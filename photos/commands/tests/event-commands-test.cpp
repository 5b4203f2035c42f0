// The event commands on a real library: renaming, comments and key photos with their undo, and the
// moves of media between events: a new event made when the command runs, a merge into the master
// the counts and names choose, and undo giving every medium its former event back, even one that
// emptied and was destroyed. The window's page changes are recorded through the navigation hooks.
#include "photos/commands/event-commands.h"

#include "photos/commands/tests/command-fixture.h"
#include "photos/media/event-source-collection.h"

namespace CommandsTest {
namespace {

class EventCommands : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    auto& navigation = EventCommandNavigation::get();
    navigation.current_page = [this] { return current; };
    navigation.switch_to_event = [this](const std::shared_ptr<Event>& event) {
      switched.push_back(event);
      switched_media_count.push_back(event->get_media_count());
    };
  }
  void TearDown() override {
    EventCommandNavigation::get() = {};
    Commands::TearDown();
  }

  using Shape = std::vector<std::pair<int, std::string>>;
  // For each shape, events holding the given numbers of the library's photos, in order, with the
  // given names.
  std::vector<std::vector<std::shared_ptr<Event>>> events_of_shapes(const std::vector<Shape>& shapes) {
    int total = 0;
    for (const auto& shape : shapes)
      for (const auto& [count, name] : shape) total += std::max(count, 1);
    all = make_photos(total);
    std::vector<std::vector<std::shared_ptr<Event>>> result;
    size_t next = 0;
    for (const auto& shape : shapes) {
      auto& events = result.emplace_back();
      for (const auto& [count, name] : shape) {
        // An event made on a photo that then goes elsewhere is left empty.
        auto key = all[next];
        auto event = Event::create_empty_event(key);
        for (int i = 0; i < count; ++i) all[next++]->set_event(event);
        if (count == 0) ++next;
        if (!name.empty()) event->rename(name);
        events.push_back(event);
      }
    }
    return result;
  }
  std::vector<std::shared_ptr<Event>> events_of(const Shape& shape) { return events_of_shapes({shape})[0]; }
  // Each photo's event as its object id and given name, "-" for none.
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& photo : all) {
      auto event = photo->get_event();
      names.push_back(event ? std::to_string(event->get_object_id()) + ":" + event->get_raw_name().value_or("")
                            : "-");
    }
    return names;
  }
  std::vector<std::string> all_in(const std::shared_ptr<Event>& event) const {
    return std::vector<std::string>(all.size(),
                                    std::to_string(event->get_object_id()) + ":" + event->get_raw_name().value_or(""));
  }

  std::vector<std::shared_ptr<LibraryPhoto>> all;
  EventCommandNavigation::CurrentPage current;
  std::vector<std::shared_ptr<Event>> switched;
  std::vector<int> switched_media_count;
};

TEST_F(EventCommands, ANewEventIsMadeWhenTheCommandRunsAndUndoLeavesTheMediaWithoutEvent) {
  all = make_photos(3);
  const int before = Event::global()->get_count();
  auto command = std::make_shared<NewEventCommand>(views(all));
  EXPECT_EQ(Event::global()->get_count(), before) << "building the command makes no event";
  EXPECT_EQ(command->get_created_event(), nullptr);

  manager->execute(command);
  auto event = command->get_created_event();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(Event::global()->get_count(), before + 1);
  EXPECT_EQ(event->get_media_count(), 3);
  EXPECT_EQ(event->get_primary_source(), all[0]);
  EXPECT_EQ(command->get_name(), "New Event");
  // From a page that is no event page, the window goes to the new event, empty at that moment.
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0], event);
  EXPECT_EQ(switched_media_count[0], 0);

  ASSERT_TRUE(manager->undo());
  for (const auto& p : all) EXPECT_EQ(p->get_event(), nullptr);
  EXPECT_EQ(Event::global()->get_count(), before) << "the emptied event goes";

  // Redo moves them into the same event, brought back.
  ASSERT_TRUE(manager->redo());
  auto again = all[0]->get_event();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->get_event_id().id, event->get_event_id().id);
  for (const auto& p : all) EXPECT_EQ(p->get_event(), again);
}

TEST_F(EventCommands, MergeChoosesTheMasterByNameAndCount) {
  struct Case {
    Shape shape;
    size_t master;
  };
  const Case cases[] = {
      {{{10, ""}, {3, "Three"}, {5, "Five"}}, 2},  // a named event wins over a larger unnamed one
      {{{4, ""}, {4, ""}}, 0},                      // a tie keeps the earlier
      {{{2, ""}, {6, ""}, {3, ""}}, 1},             // without names the largest wins
      {{{3, "A"}, {3, "B"}, {9, ""}}, 0},           // named ties keep the earlier, unnamed never win then
      {{{0, "Empty"}, {2, ""}}, 1},                 // a named event without media does not hold out
  };
  std::vector<Shape> shapes;
  for (const Case& c : cases) shapes.push_back(c.shape);
  const auto built = events_of_shapes(shapes);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(MergeEventsCommand::choose_master(built[i]), built[i][cases[i].master]) << "case " << i;
}

TEST_F(EventCommands, MergeMovesEveryMediumIntoTheMasterAndUndoRestoresTheDestroyedEvents) {
  auto events = events_of({{2, ""}, {1, "Named"}, {2, "Trip"}});
  const auto before = event_names();
  auto trip = events[2];
  manager->execute(std::make_shared<MergeEventsCommand>(views(events)));
  EXPECT_EQ(event_names(), all_in(trip));
  EXPECT_EQ(trip->get_media_count(), 5);
  EXPECT_TRUE(events[0]->is_destroyed());
  EXPECT_TRUE(events[1]->is_destroyed());
  EXPECT_EQ(manager->get_undo_description()->get_name(), "Merge");

  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(event_names(), before) << "the destroyed events came back, each with its own media";

  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(event_names(), all_in(trip));
}

TEST_F(EventCommands, MovingAllOfTheShownEventSwitchesToTheDestinationAndMovingSomeDoesNot) {
  auto events = events_of({{3, "Shown"}, {1, "Other"}});
  current = {true, events[0]};
  manager->execute(std::make_shared<SetEventCommand>(views(std::vector{all[0], all[1]}), events[1]));
  EXPECT_TRUE(switched.empty());
  EXPECT_EQ(events[1]->get_media_count(), 3);

  current = {true, events[1]};
  auto command = std::make_shared<SetEventCommand>(views(std::vector{all[0], all[1], all[3]}), events[0]);
  EXPECT_EQ(command->get_name(), "Move Photos");
  EXPECT_EQ(command->get_explanation(), "Move photos to an event");
  manager->execute(command);
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0], events[0]);
  EXPECT_EQ(event_names(), all_in(events[0]));

  ASSERT_TRUE(manager->undo());
  auto other = all[0]->get_event();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->get_raw_name(), "Other");
  EXPECT_EQ(all[1]->get_event(), other);
  EXPECT_EQ(all[3]->get_event(), other);
  EXPECT_EQ(all[2]->get_event(), events[0]);
  // Another page and an event that holds media: no switch.
  current = {};
  manager->execute(std::make_shared<SetEventCommand>(views(std::vector{all[2]}), other));
  EXPECT_EQ(switched.size(), 1u);
}

TEST_F(EventCommands, RenameCommentAndKeyPhotoUndoToTheirFormerValues) {
  auto events = events_of({{2, ""}});
  auto event = events[0];
  const std::string dated_name = event->get_name();
  manager->execute(std::make_shared<RenameEventCommand>(*event, std::string("Holiday")));
  EXPECT_EQ(event->get_name(), "Holiday");
  EXPECT_EQ(manager->get_undo_description()->get_name(), "Rename Event");
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(event->get_raw_name(), std::nullopt);
  EXPECT_EQ(event->get_name(), dated_name);

  manager->execute(std::make_shared<EditEventCommentCommand>(*event, std::string("sunny")));
  EXPECT_EQ(event->get_comment(), "sunny");
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(event->get_comment().value_or(""), "");

  ASSERT_EQ(event->get_primary_source(), all[0]);
  manager->execute(std::make_shared<SetKeyPhotoCommand>(event, all[1]));
  EXPECT_EQ(event->get_primary_source(), all[1]);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(event->get_primary_source(), all[0]);
}

TEST_F(EventCommands, AMovedMediumDestroyedDropsTheHistory) {
  auto events = events_of({{2, "A"}, {1, "B"}});
  manager->execute(std::make_shared<SetEventCommand>(views(std::vector{all[0]}), events[1]));
  ASSERT_TRUE(manager->can_undo());
  destroy(all[0]);
  EXPECT_FALSE(manager->can_undo());
}

}  // namespace
}  // namespace CommandsTest

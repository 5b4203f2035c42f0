// The library window's metadata pane over a real library: which groups it shows for what the page
// shows, what the groups say, and the edits of one item, each committed once through the undo
// history in the order title, comment, tags, with tags kept as whole paths.
#include <gtkmm/label.h>

#include "photos/commands/command.h"
#include "photos/metadata-pane/metadata-view.h"
#include "photos/metadata-pane/tests/group-lines.h"
#include "photos/pages/trash/tests/library-window-fixture.h"
#include "photos/util/resources.h"
#include "photos/widgets/photo-rating-widget.h"

namespace {

using Strings = std::vector<std::string>;

// Stands in for the tag command: gives the medium exactly the tags of the paths, and back on undo.
class SetTagsCommand : public Command {
 public:
  SetTagsCommand(std::shared_ptr<MediaSource> media, std::vector<std::string> paths)
      : Command("Modify Tags", ""), media_(std::move(media)), paths_(std::move(paths)) {}
  void execute() override {
    before_ = current();
    apply(paths_);
  }
  void undo() override { apply(before_); }

 private:
  std::vector<std::string> current() {
    std::vector<std::string> paths;
    if (auto tags = Tag::global()->fetch_for_source(*media_))
      for (const auto& tag : Tag::get_terminal_tags(*tags)) paths.push_back(tag->get_path());
    return paths;
  }
  void apply(const std::vector<std::string>& paths) {
    if (auto tags = Tag::global()->fetch_for_source(*media_))
      for (const auto& tag : *tags) tag->detach(*media_);
    for (const auto& path : paths) Tag::for_path(path)->attach(media_);
  }
  std::shared_ptr<MediaSource> media_;
  std::vector<std::string> paths_, before_;
};

class MetadataPane : public LibraryWindowTest::Window {
 protected:
  void SetUp() override {
    LibraryWindowTest::Window::SetUp();
    LibraryProperties::set_tag_command_factory(
        [this](const std::shared_ptr<MediaSource>& media, const std::vector<std::string>& paths) {
          tag_edits.push_back(paths);
          return std::make_shared<SetTagsCommand>(media, paths);
        });
  }
  void TearDown() override {
    LibraryProperties::set_tag_command_factory({});
    LibraryWindowTest::Window::TearDown();
  }

  MetadataView& pane() { return window->get_metadata_view(); }
  LibraryProperties& library() { return pane().get_library_properties(); }
  Page& photos_page() { return window->get_library_branch()->get_photos_entry()->get_page(); }

  // Typing replaces the field's text, as a user does after selecting it.
  void type_into(Gtk::Widget& field, const std::string& text) {
    field.grab_focus();
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&field)) entry->select_region(0, -1);
    if (auto* view = dynamic_cast<Gtk::TextView*>(&field))
      view->get_buffer()->select_range(view->get_buffer()->begin(), view->get_buffer()->end());
    Halcyra::Test::type_text(*window, text);
  }
  void enter(Gtk::Widget& field) {
    field.grab_focus();
    Halcyra::Test::press_key(*window, GDK_KEY_Return);
    Halcyra::Test::drain_main_loop();
  }
  // The pointer over the n-th star (from 1), then a press, as the widget receives them.
  void click_star(int n) {
    Halcyra::Test::drain_main_loop();
    PhotoRatingWidget& stars = *library().get_rating_widget();
    int request_w = 0, request_h = 0;
    stars.get_size_request(request_w, request_h);
    const double x = (stars.get_allocated_width() - request_w) / 2 + stars.get_item_width() * (n - 0.5);
    for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS}) {
      GdkEvent* event = gdk_event_new(type);
      event->any.window = GDK_WINDOW(g_object_ref(stars.get_window()->gobj()));
      if (type == GDK_MOTION_NOTIFY) {
        event->motion.x = x;
        event->motion.y = 4;
      } else {
        event->button.x = x;
        event->button.y = 4;
        event->button.button = 1;
      }
      gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_widget_event(GTK_WIDGET(stars.gobj()), event);
      gdk_event_free(event);
    }
    Halcyra::Test::drain_main_loop();
  }

  std::vector<std::vector<std::string>> tag_edits;
};

TEST_F(MetadataPane, ItShowsTheGroupsForOneItemTheSummaryForSeveralAndNothingForAnEmptyPage) {
  jpeg("a&b.jpg");
  jpeg("c.jpg");
  row("a&b.jpg"), row("c.jpg");
  open();
  const auto ab = photo_named("a&b.jpg");

  // Nothing selected: the whole page counts, two photos.
  EXPECT_EQ(pane().get_shown_page(), MetadataView::MULTIPLE);
  const Strings summary = lines(pane().get_multiple_group());
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary.front(), "Items:|2 Photos");

  select(photos_page(), ab);
  EXPECT_EQ(pane().get_shown_page(), MetadataView::GROUPS);
  ASSERT_TRUE(library().get_title_entry());
  EXPECT_EQ(library().get_title_entry()->get_text(), "a&b.jpg");
  EXPECT_EQ(library().get_tags_entry()->get_text(), "");
  EXPECT_TRUE(library().get_comment_view()->shows_placeholder());
  EXPECT_EQ(library().get_flag_button()->get_tooltip_text(), "Flag");
  const Strings basic = lines(pane().get_basic_properties());
  EXPECT_NE(std::find(basic.begin(), basic.end(), "Size:|40 × 30"), basic.end()) << ::testing::PrintToString(basic);
  const Strings extended = lines(pane().get_extended_properties());
  ASSERT_FALSE(extended.empty());
  EXPECT_EQ(extended.front(), "Location:|" + dir + "/a&b.jpg");

  // A page with nothing on it.
  choose(*window->get_library_branch()->get_raws_entry());
  EXPECT_EQ(pane().get_shown_page(), MetadataView::NO_ITEMS);
}

TEST_F(MetadataPane, EditsAreCommittedOnceEachThroughTheUndoHistoryInOrder) {
  jpeg("a.jpg");
  jpeg("b.jpg");
  row("a.jpg"), row("b.jpg");
  open();
  const auto a = photo_named("a.jpg"), b = photo_named("b.jpg");
  select(photos_page(), a);

  // Typing alone commits nothing, not even Enter in the title.
  type_into(*library().get_title_entry(), "Harbour");
  enter(*library().get_title_entry());
  // Keys that are the page's shortcuts elsewhere (a digit rates, Delete trashes) are text here.
  type_into(*library().get_comment_view(), "Quay at dusk 55");
  Halcyra::Test::press_key(*window, GDK_KEY_BackSpace);
  Halcyra::Test::press_key(*window, GDK_KEY_Delete);
  Halcyra::Test::press_key(*window, GDK_KEY_BackSpace);
  Halcyra::Test::press_key(*window, GDK_KEY_BackSpace);
  type_into(*library().get_tags_entry(), "/Places/Paris, beach,, ");
  EXPECT_EQ(history(), Strings{});

  // Choosing another photo commits them for the first, title first.
  select(photos_page(), b);
  EXPECT_EQ(history(), (Strings{"Edit Title", "Edit Comment", "Modify Tags"}));
  EXPECT_FALSE(a->is_trashed());
  EXPECT_EQ(a->get_rating(), Rating::UNRATED);
  EXPECT_EQ(a->get_title(), "Harbour");
  EXPECT_EQ(a->get_comment(), "Quay at dusk");
  ASSERT_EQ(tag_edits.size(), 1u);
  EXPECT_EQ(tag_edits[0], (Strings{"/Places/Paris", "beach"}));
  EXPECT_EQ(library().get_title_entry()->get_text(), "b.jpg");

  // Back on the first photo it reads as committed; nothing changed commits nothing.
  select(photos_page(), a);
  EXPECT_EQ(library().get_title_entry()->get_text(), "Harbour");
  EXPECT_EQ(library().get_tags_entry()->get_text(), "/Places/Paris, beach");
  select(photos_page(), b);
  select(photos_page(), a);
  EXPECT_EQ(history().size(), 3u);

  // A star click commits the pending title first; a comment of spaces is the empty comment.
  type_into(*library().get_title_entry(), "harbour");
  type_into(*library().get_comment_view(), "   ");
  click_star(3);
  EXPECT_EQ(history(), (Strings{"Edit Title", "Edit Comment", "Modify Tags", "Edit Title", "Edit Comment",
                                Resources::rating_label(Rating::THREE)}));
  EXPECT_EQ(a->get_title(), "harbour") << "a change of case is a change";
  EXPECT_EQ(a->get_comment().value_or(""), "");
  EXPECT_EQ(a->get_rating(), Rating::THREE);

  // The flag goes through the history too.
  Halcyra::Test::drain_main_loop();
  ASSERT_TRUE(library().get_flag_button());
  library().get_flag_button()->clicked();
  EXPECT_TRUE(a->is_flagged());
  EXPECT_EQ(library().get_flag_button()->get_tooltip_text(), "Unflag");
  EXPECT_EQ(history().back(), "Flag");
  AppWindow::get_command_manager()->undo();
  EXPECT_FALSE(a->is_flagged());

  // Undo walks the history back: the rating, then the comment and the title.
  AppWindow::get_command_manager()->undo();
  EXPECT_EQ(a->get_rating(), Rating::UNRATED);
  AppWindow::get_command_manager()->undo();
  EXPECT_EQ(a->get_comment(), "Quay at dusk");
  AppWindow::get_command_manager()->undo();
  EXPECT_EQ(a->get_title(), "Harbour");
}

TEST_F(MetadataPane, TagsReadAsWholePathsAndTypingOutlivesTagChangesElsewhere) {
  jpeg("a.jpg");
  row("a.jpg");
  open();
  const auto a = photo_named("a.jpg");
  // "/People Stuff" sorts between "/People" and "/People/Paris".
  for (const char* path : {"/People", "/People/Paris", "/People Stuff", "/Places", "/Places/Paris"}) Tag::for_path(path);
  Tag::for_path("/People Stuff")->attach(a);
  Tag::for_path("/People/Paris")->attach(a);
  Tag::for_path("/Places/Paris")->attach(a);
  select(photos_page(), a);
  EXPECT_EQ(library().get_tags_entry()->get_text(), "/People Stuff, /People/Paris, /Places/Paris");

  // Enter with the text as read: both tags stay, and nothing is committed.
  enter(*library().get_tags_entry());
  EXPECT_TRUE(tag_edits.empty());
  EXPECT_EQ(history(), Strings{});

  // A tag given elsewhere while the user types leaves the typing alone.
  type_into(*library().get_tags_entry(), "/People Stuff, /People/Paris, /Places/Paris, sea");
  Tag::for_path("boat")->attach(a);
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(library().get_tags_entry()->get_text(), "/People Stuff, /People/Paris, /Places/Paris, sea");
  enter(*library().get_tags_entry());
  ASSERT_EQ(tag_edits.size(), 1u);
  EXPECT_EQ(tag_edits[0], (Strings{"/People Stuff", "/People/Paris", "/Places/Paris", "sea"}));
  EXPECT_EQ(history(), Strings{"Modify Tags"});
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(library().get_tags_entry()->get_text(), "/People Stuff, /People/Paris, /Places/Paris, sea");

  // Without typing the entry follows the library.
  Tag::for_path("boat")->attach(a);
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(library().get_tags_entry()->get_text(), "/People Stuff, /People/Paris, /Places/Paris, boat, sea");
}

// What the photo's file says of its exposure, read in the lines of "Image Details".
TEST_F(MetadataPane, ExposureApertureAndIsoShareTheirLinesAsTheFileHasThem) {
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    Strings lines;
  };
  const std::vector<Case> cases = {
      {"all.jpg", {"-ExposureTime=1/250", "-FNumber=2.8", "-ISO=200"}, {"Exposure:|1/250 s, f/2.8", "|ISO 200"}},
      {"no-aperture.jpg", {"-ExposureTime=1/250", "-ISO=200"}, {"Exposure:|1/250 s, ISO 200"}},
      {"iso.jpg", {"-ISO=200"}, {"Exposure:|ISO 200"}},
      {"aperture.jpg", {"-FNumber=2.8"}, {"Exposure:|f/2.8"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {"exiftool", "-q", "-overwrite_original"};
    command.insert(command.end(), c.tags.begin(), c.tags.end());
    command.push_back(jpeg(c.name));
    Halcyra::Test::run_checked(command);
    row(c.name);
  }
  open();
  for (const Case& c : cases) {
    select(photos_page(), photo_named(c.name));
    Strings exposure;
    for (const auto& line : lines(pane().get_basic_properties()))
      if (line.rfind("Exposure:", 0) == 0 || line.rfind("|ISO", 0) == 0) exposure.push_back(line);
    EXPECT_EQ(exposure, c.lines) << c.name;
  }
}

TEST(PropertiesWording, DatesReadTodayYesterdayOrTheLocalDate) {
  // Noon, local time, of the given day.
  auto noon = [](int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
  };
  struct Case {
    int64_t time, now;
    bool today, yesterday;
  };
  const Case cases[] = {
      {noon(2026, 5, 14), noon(2026, 5, 14), true, false},
      {noon(2026, 5, 13), noon(2026, 5, 14), false, true},
      {noon(2025, 12, 31), noon(2026, 1, 1), false, false},
      {noon(2025, 5, 14), noon(2026, 5, 14), false, false},
  };
  for (const Case& c : cases) {
    const std::string text = Properties::get_prettyprint_date(c.time, c.now);
    if (c.today)
      EXPECT_EQ(text, "Today");
    else if (c.yesterday)
      EXPECT_EQ(text, "Yesterday");
    else
      EXPECT_TRUE(text != "Today" && text != "Yesterday" && !text.empty()) << text;
  }
}

}  // namespace

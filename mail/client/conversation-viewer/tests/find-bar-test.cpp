// The find bar over a deck of real message views, and the attachment tiles, under Xvfb.
#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/menuitem.h>

#include "common/printf.h"
#include "mail/client/conversation-viewer/attachment-widget.h"
#include "mail/client/conversation-viewer/conversation-find-bar.h"
#include "mail/client/conversation-viewer/conversation-widget.h"
#include "mail/client/conversation-viewer/tests/card-support.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_until;

void init_web() { CardTest::init(); }

// A deck of cards, each a mail view showing one body, under a find bar, in a shown window.
class FindBar : public ::testing::Test {
 protected:
  void SetUp() override {
    init_web();
    interface_ = g_settings_new("org.gnome.desktop.interface");
    bar_ = std::make_unique<ConversationFindBar>(deck_);
    box_.pack_start(*bar_, Gtk::PACK_SHRINK);
    box_.pack_start(deck_);
    window_.add(box_);
    window_.set_default_size(800, 900);
    window_.show_all();
    bar_->signal_matches_marked().connect([this] { ++marked_; });
    bar_->signal_find_done().connect([this] { ++found_; });
  }
  void TearDown() override {
    bar_.reset();
    cards_.clear();
    g_object_unref(interface_);
  }
  ConversationWidget& add_card(const std::string& html) {
    CardTest::init();
    ConversationCardContext context;
    context.desktop_interface = interface_;
    cards_.push_back(std::make_unique<ConversationWidget>(
        CardTest::make_email(CardTest::html_message(html), int(cards_.size()) + 1), nullptr, false, context));
    auto& card = *cards_.back();
    CardTest::wait_loaded(card);
    card.set_collapsed(true);
    deck_.add(card);
    card.show_all();
    return card;
  }
  void type(const std::string& text) {
    const int before = marked_;
    bar_->get_search_entry().set_text(text);
    ASSERT_TRUE(run_until([&] { return marked_ > before; })) << "no recount for '" << text << "'";
  }
  WebKitWebView* find(bool forward = true) {
    const int before = found_;
    bar_->find(forward);
    EXPECT_TRUE(run_until([&] { return found_ > before; }));
    return bar_->get_current_web_view();
  }
  bool has_error() { return bar_->get_search_entry().get_style_context()->has_class("error"); }

  struct WebInit {
    WebInit() { init_web(); }
  } init_;  // before the widgets below
  GSettings* interface_ = nullptr;
  Gtk::Window window_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ListBox deck_;
  std::unique_ptr<ConversationFindBar> bar_;
  std::vector<std::unique_ptr<ConversationWidget>> cards_;
  int marked_ = 0;
  int found_ = 0;
};

TEST_F(FindBar, CountsEveryCardAndTellsWhatItFound) {
  add_card("<p>first message</p>");
  add_card("<p>a needle here, and a Needle</p>");
  add_card("<p>nothing</p>");
  add_card("<p>last needle</p>");
  bar_->reveal(true);
  ASSERT_TRUE(run_until([&] { return marked_ > 0; }));
  EXPECT_TRUE(bar_->get_reveal_child());
  EXPECT_TRUE(bar_->get_search_entry().is_focus());  // the window's focus widget: the display is shared

  struct Case {
    const char* text;
    bool case_sensitive;
    const char* label;
    bool next, error;
  } cases[] = {
      {"needle", false, "3 matches", true, false},
      {"needle ", true, "2 matches", true, false},  // the check alone does not recount
      {"  Needle ", true, "1 match", true, false},  // spaces around are not counted
      {"haystack", false, "not found", false, true},
      {"  ", false, "not found", false, false},  // clearing keeps the last label
  };
  for (const auto& c : cases) {
    bar_->get_case_sensitive_check().set_active(c.case_sensitive);
    type(c.text);
    EXPECT_EQ(bar_->get_match_label().get_text(), c.label) << c.text;
    EXPECT_EQ(bar_->get_next_button().get_sensitive(), c.next) << c.text;
    EXPECT_FALSE(bar_->get_previous_button().get_sensitive()) << c.text;
    EXPECT_EQ(has_error(), c.error) << c.text;
  }

  // A card added while the bar shows is counted with the others.
  bar_->get_case_sensitive_check().set_active(false);
  type("needle");
  const int before = marked_;
  add_card("<p>one more needle</p>");
  ASSERT_TRUE(run_until([&] { return marked_ > before; }));
  EXPECT_EQ(bar_->get_match_label().get_text(), "4 matches");

  // Hiding drops the marks; showing again counts afresh.
  bar_->reveal(false);
  EXPECT_FALSE(bar_->get_reveal_child());

  // Escape in the entry closes the bar, as its close button does.
  bar_->reveal(true);
  ASSERT_TRUE(run_until([&] { return bar_->get_search_entry().is_focus(); }));
  Halcyra::Test::press_key(window_, GDK_KEY_Escape);
  EXPECT_FALSE(bar_->get_reveal_child());
  // Its icon buttons and entry are named for a screen reader.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&bar_->get_previous_button(), &bar_->get_next_button(),
                                                           &bar_->get_search_entry()})
    EXPECT_FALSE(w->get_accessible()->get_name().empty());
}

TEST_F(FindBar, FindsCardByCardAndWrapsOnce) {
  add_card("<p>first message</p>");
  auto& second = add_card("<p>needle, and one more needle</p>");
  auto& third = add_card("<p>nothing</p>");
  auto& fourth = add_card("<p>last needle</p>");
  bar_->reveal(true);
  type("needle");
  ASSERT_EQ(bar_->get_match_label().get_text(), "3 matches");
  // The first find starts at the top, not after the match that marking went through.
  EXPECT_EQ(find(), second.get_webview());
  EXPECT_FALSE(second.get_collapsed());
  EXPECT_EQ(bar_->get_current_match(), 0);
  EXPECT_TRUE(fourth.get_collapsed());
  EXPECT_EQ(find(), second.get_webview());
  EXPECT_EQ(bar_->get_current_match(), 1);

  // On from the last match in the second card: nothing more there, nothing in the third, the fourth.
  EXPECT_EQ(find(), fourth.get_webview());
  EXPECT_FALSE(fourth.get_collapsed());
  EXPECT_TRUE(third.get_collapsed());

  // Past the end the search starts again at the top of the deck, and of the card.
  EXPECT_EQ(find(), second.get_webview());
  EXPECT_EQ(bar_->get_current_match(), 0);
  // Backward from there: nothing before it in its card, and the search wraps to the bottom.
  EXPECT_EQ(find(false), fourth.get_webview());
  EXPECT_EQ(find(false), second.get_webview());
  EXPECT_EQ(bar_->get_current_match(), 1);

  // An empty entry finds nothing and leaves the last match alone.
  type(" ");
  EXPECT_EQ(find(), second.get_webview());
}

// The entry tells of a change a moment after it; by then the user may have closed the bar, whose
// recount would move the selections of the cards they read.
TEST_F(FindBar, AHiddenBarIgnoresALateNoticeOfItsText) {
  auto& card = add_card("<p>alpha</p>");
  bar_->reveal(true);
  type("alpha");
  ASSERT_EQ(find(), card.get_webview());
  bar_->reveal(false);
  g_signal_emit_by_name(bar_->get_search_entry().gobj(), "search-changed");
  EXPECT_EQ(bar_->get_current_web_view(), card.get_webview()) << "the hidden bar counted its text again";
}

TEST_F(FindBar, RevealingTakesTheLastSelectedText) {
  auto& first = add_card("<p id=p>alpha beta</p>");
  auto& second = add_card("<p id=p>gamma   </p>");
  // The bar's own search leaves its match selected: the last card holds no "alpha" to be found there.
  auto& third = add_card("<p>delta gamma</p>");
  // Text is selected only in an open card; the viewer opens every card while the bar shows.
  for (ConversationWidget* card : {&first, &second, &third}) card->set_collapsed(false);
  const auto select = [](ConversationWidget& card, int start, int end) {
    Halcyra::Test::run_task(card.get_document().call(
        Halcyra::format("const t = document.getElementById('p').firstChild; const r = document.createRange();"
                        "r.setStart(t, %d); r.setEnd(t, %d); window.getSelection().removeAllRanges();"
                        "window.getSelection().addRange(r); return null;",
                        start, end)));
  };
  select(first, 0, 5);
  select(second, 5, 7);  // white space only: passed over
  const int before = marked_;
  bar_->reveal(true);
  // The whole recount, whose searches in the cards move their selections, is over before the next step.
  ASSERT_TRUE(run_until([&] { return marked_ > before; }));
  ASSERT_TRUE(run_until([&] { return bar_->get_match_label().get_text() == "1 match"; }));
  EXPECT_EQ(bar_->get_search_entry().get_text(), "alpha");

  bar_->reveal(false);
  // Hiding ends the engine's searches, which drop their selections: the user selects after that.
  const auto selection = [](ConversationWidget& card) {
    return Halcyra::Test::run_task(card.get_document().call("return window.getSelection().toString();")).to_string();
  };
  // Hiding ends the engine's searches, which drop their selections some time later in the page: the user
  // selects again until the selection stays.
  ASSERT_TRUE(run_until([&] {
    select(second, 0, 5);
    Halcyra::Test::drain_main_loop();
    return selection(second) == "gamma" && selection(first) != "gamma";
  }));
  bar_->reveal(true);
  ASSERT_TRUE(run_until([&] { return bar_->get_search_entry().get_text() == "gamma"; }))
      << bar_->get_search_entry().get_text();
  EXPECT_TRUE(run_until([&] { return bar_->get_match_label().get_text() == "2 matches"; }));
}

// An attachment over a file of the test's own.
class TestAttachment : public Mirel::Attachment {
 public:
  TestAttachment(Glib::RefPtr<Gio::File> file, bool supplied, const char* type, const char* subtype,
                 int64_t size)
      : Mirel::Attachment("1", std::move(file), supplied, Mirel::Mime::ContentType::create(type, subtype, {}),
                          size, nullptr, std::nullopt, std::nullopt) {}
};

void press(Gtk::Widget& widget, guint button) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->button.button = button;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

TEST(AttachmentTile, ShowsNameSizeAndIconAndOpensOrSaves) {
  init_web();
  gchar* dir = g_dir_make_tmp("tile-XXXXXX", nullptr);
  const std::string path = std::string(dir) + "/report.pdf";
  g_file_set_contents(path.c_str(), "%PDF", -1, nullptr);
  const auto file = Gio::File::create_for_path(path);

  struct Case {
    bool supplied;
    const char *type, *subtype;
    int64_t size;
    const char *name, *size_text;
  } cases[] = {
      {true, "application", "pdf", 1234, "report.pdf", "1.2 kB"},
      {false, "application", "pdf", 999, "none", "999 bytes"},
      {true, "IMAGE", "png", 2000000, "report.pdf", "2.0 MB"},
  };
  for (const auto& c : cases) {
    TestAttachment attachment(file, c.supplied, c.type, c.subtype, c.size);
    AttachmentWidget tile(attachment);
    EXPECT_EQ(tile.get_filename_label().get_text(), c.name);
    EXPECT_EQ(tile.get_filesize_label().get_text(), c.size_text);
    GIcon* gicon = nullptr;
    gtk_image_get_gicon(tile.get_icon_image().gobj(), &gicon, nullptr);
    ASSERT_TRUE(gicon);
    // An image shows its own picture; anything else the desktop's icon for its type.
    EXPECT_EQ(G_IS_FILE_ICON(gicon), g_ascii_strcasecmp(c.type, "image") == 0) << c.type;
    EXPECT_EQ(tile.get_icon_image().get_pixel_size(), 32);
  }

  TestAttachment attachment(file, true, "application", "pdf", 4);
  Gtk::Window window;
  Gtk::FlowBox box;
  auto* tile = Gtk::make_managed<AttachmentWidget>(attachment);
  box.add(*tile);
  window.add(box);
  window.show_all();
  ASSERT_TRUE(run_until([&] { return tile->get_mapped(); }));
  int opened = 0, saved = 0;
  g_signal_connect(tile->gobj(), "activate",
                   G_CALLBACK(+[](GtkFlowBoxChild*, gpointer n) { ++*static_cast<int*>(n); }), &opened);
  tile->signal_save_as().connect([&] { ++saved; });
  auto& event_box = *tile->get_child();

  press(event_box, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(tile->get_menu());

  press(event_box, 3);  // the menu, and nothing opened
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(tile->get_menu());
  EXPECT_EQ(tile->get_menu()->get_attach_widget(), tile);
  const auto items = tile->get_menu()->get_children();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(static_cast<Gtk::MenuItem*>(items[0])->get_label(), "Open");
  EXPECT_EQ(static_cast<Gtk::MenuItem*>(items[1])->get_label(), "Save As…");
  static_cast<Gtk::MenuItem*>(items[1])->activate();
  EXPECT_EQ(saved, 1);
  static_cast<Gtk::MenuItem*>(items[0])->activate();
  EXPECT_EQ(opened, 2);

  g_unlink(path.c_str());
  g_rmdir(dir);
  g_free(dir);
}

}  // namespace

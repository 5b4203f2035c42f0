// The conversation viewer over an account on Dovecot, in a window under the test display: a selected
// conversation's cards, read marks that reach the server as the cards scroll into view, a card held
// unread, and a selection that replaces one still loading.
#include <gdkmm/frameclock.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>

#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/client/conversation-viewer/conversation-viewer.h"
#include "mail/client/conversation-viewer/tests/card-support.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/tests/server-account-fixture.h"
#include "mail/engine/imap-db/search/search-folder.h"

namespace Mirel::AppTest {
namespace {

using App::ConversationMonitor;
using Halcyra::Test::run_until;

// Tall bodies, so that one card fills the window's view.
std::string message(const std::string& id, int minute, const std::string& parent = {}) {
  std::string text = Halcyra::format(
      "From: Ann Lee <ann@example.com>\r\nTo: tester@example.com\r\nSubject: %s\r\n"
      "Date: Mon, 7 Dec 2026 10:%02d:00 +0000\r\nMessage-ID: <%s@example.com>\r\n",
      parent.empty() ? "Plans" : "Re: Plans", minute, id.c_str());
  if (!parent.empty())
    text += Halcyra::format("In-Reply-To: <%s@example.com>\r\nReferences: <%s@example.com>\r\n",
                            parent.c_str(), parent.c_str());
  return text +
         "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<div style='height: 700px'>"
         "body of " +
         id + "</div>\r\n";
}

class ViewerServerTest : public ServerAccountFixture<> {
 protected:
  // The environment is set before the fixture makes its account: the account's first worker thread
  // reads the environment while it starts, and a variable set meanwhile can move what it reads.
  static void SetUpTestSuite() { CardTest::init(); }
  void SetUp() override {
    ServerAccountFixture::SetUp();
    ConversationCardContext context;
    context.settings = CardTest::mail_settings();
    viewer = std::make_unique<ConversationViewer>(context);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(700, 500);
    window->add(*viewer);
    window->show_all();
    email_store = App::EmailStore::create(*account);
    connections += viewer->signal_mark_messages().connect(
        [this](const ConversationViewer::IdList& ids, const auto& add, const auto& remove) {
          ++marks_pending;
          // Owns what it uses: a case that failed ends before its marks do.
          Halcyra::spawn([](std::shared_ptr<App::EmailStore> store, std::shared_ptr<int> pending,
                            ConversationViewer::IdList ids, std::shared_ptr<EmailFlags> add,
                            std::shared_ptr<EmailFlags> remove) -> Halcyra::Task<void> {
            co_await store->mark_email_async(std::move(ids), add, remove);
            --*pending;
          }(email_store, pending_marks, ids, add, remove));
        });
  }
  void TearDown() override {
    if (monitor && monitor->get_is_monitoring()) run(monitor->stop_monitoring_async());
    connections.clear();
    window.reset();
    viewer.reset();
    monitor.reset();
    ServerAccountFixture::TearDown();
  }

  // The monitor of INBOX, with as many conversations as asked.
  void open_inbox(int conversations) {
    inbox = folder("INBOX");
    monitor = ConversationMonitor::create(inbox, FolderOpenFlags::NO_DELAY,
                                          EmailField::ENVELOPE | EmailField::FLAGS, 50);
    ASSERT_TRUE(run(monitor->start_monitoring_async()));
    ASSERT_TRUE(run_until([&] { return monitor->get_conversation_count() == conversations; }, 60000));
    viewer->on_folder_selected(inbox);
  }
  std::shared_ptr<App::Conversation> conversation_with(int count) {
    for (const auto& conversation : monitor->get_conversations())
      if (conversation->get_count() == count) return conversation;
    return nullptr;
  }
  void select(const std::shared_ptr<App::Conversation>& conversation, std::shared_ptr<Folder> in = nullptr) {
    viewer->on_conversations_selected({conversation}, in ? in : inbox);
    ASSERT_TRUE(run_until([&] { return !viewer->is_loading(); }, 60000));
    for (ConversationWidget* card : viewer->get_cards()) CardTest::wait_loaded(*card);
  }
  std::string body_of(ConversationWidget& card) {
    return CardTest::eval(card, "return document.body.innerText;");
  }
  bool seen(uint32_t uid) {
    auto flags = server.flags("INBOX", uid);
    return std::find(flags.begin(), flags.end(), "\\Seen") != flags.end();
  }
  void scroll_to(ConversationWidget& card) {
    int x = 0, y = 0;
    card.translate_coordinates(viewer->get_conversation_list_box(), 0, 0, x, y);
    viewer->get_conversation_scroller().get_vadjustment()->set_value(y);
  }

  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<ConversationViewer> viewer;
  std::shared_ptr<Folder> inbox;
  std::shared_ptr<ConversationMonitor> monitor;
  std::shared_ptr<App::EmailStore> email_store;
  Halcyra::Connections connections;
  std::shared_ptr<int> pending_marks = std::make_shared<int>(0);
  int& marks_pending = *pending_marks;
};

TEST_F(ViewerServerTest, CardsOldestFirstMarkedReadAsTheyComeIntoView) {
  const uint32_t first = server.deliver("INBOX", message("first", 1), {"\\Seen"});
  const uint32_t second = server.deliver("INBOX", message("second", 2, "first"));
  const uint32_t third = server.deliver("INBOX", message("third", 3, "second"));
  open_inbox(1);
  // The open cards' bodies come first: the collapsed one's waits until both have theirs. (The open
  // ones may have theirs before the last card is made, on a slow machine.)
  std::vector<bool> collapsed_loaded_before;
  ConversationWidget* collapsed = nullptr;
  Halcyra::Connections order;
  order += viewer->get_conversation_list_box().signal_add().connect([&](Gtk::Widget* row) {
    auto* card = dynamic_cast<ConversationWidget*>(row);
    if (!card) return;
    if (card->get_collapsed()) {
      collapsed = card;
      return;
    }
    order += card->signal_body_loaded().connect(
        [&] { collapsed_loaded_before.push_back(collapsed && collapsed->get_body_loaded()); });
  });
  select(conversation_with(3));
  EXPECT_EQ(collapsed_loaded_before, (std::vector<bool>{false, false}));

  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_NE(body_of(*cards[0]).find("body of first"), std::string::npos);
  EXPECT_NE(body_of(*cards[1]).find("body of second"), std::string::npos);
  EXPECT_NE(body_of(*cards[2]).find("body of third"), std::string::npos);
  // The unread ones and the last start open; the read first one is a summary line.
  EXPECT_TRUE(cards[0]->get_collapsed());
  EXPECT_FALSE(cards[1]->get_collapsed());
  EXPECT_FALSE(cards[2]->get_collapsed());
  EXPECT_TRUE(cards[0]->get_collapsable());
  // The bodies take their documents' height.
  EXPECT_TRUE(run_until([&] { return cards[1]->get_allocated_height() >= 700; }));

  // The deck follows its last card down, which is asked to be read, and so is the second once in view:
  // at the load's end, or, where the bodies were laid out before it (a slow machine) and the deck had
  // gone down past the second already, once it is scrolled to. The server has both.
  auto adjustment = viewer->get_conversation_scroller().get_vadjustment();
  ASSERT_TRUE(run_until(
      [&] {
        return adjustment->get_value() > cards[1]->get_allocation().get_y() && marks_pending == 0 && seen(third);
      },
      30000))
      << adjustment->get_value();
  scroll_to(*cards[1]);
  ASSERT_TRUE(run_until([&] { return marks_pending == 0 && seen(second); }, 30000));
  EXPECT_TRUE(seen(first));

  // Marked unread from its menu, the third stays unread however it is scrolled past.
  ASSERT_TRUE(run_until([&] { return cards[2]->get_mark_item()->get_label() == "Mark as Unread"; }, 30000));
  cards[2]->get_mark_item()->activate();
  ASSERT_TRUE(run_until([&] { return marks_pending == 0 && !seen(third); }, 30000));
  ASSERT_TRUE(run_until([&] { return cards[2]->get_email()->is_unread() == Trillian::TRUE_; }, 30000));
  scroll_to(*cards[0]);
  scroll_to(*cards[2]);
  viewer->mark_read();
  Halcyra::Test::drain_main_loop();
  ASSERT_TRUE(run_until([&] { return marks_pending == 0; }, 30000));
  EXPECT_FALSE(seen(third));
}

TEST_F(ViewerServerTest, OneMessageStaysOpenAndANewSelectionReplacesTheLoadingOne) {
  server.deliver("INBOX", message("alone", 1), {"\\Seen"});
  server.deliver("INBOX", message("root", 2), {"\\Seen"});
  server.deliver("INBOX", message("reply", 3, "root"), {"\\Seen"});
  open_inbox(2);
  int cleared = 0;
  connections += viewer->signal_cleared().connect([&] { ++cleared; });

  // The first selection is replaced before its e-mails arrive: only the second one's cards come.
  viewer->on_conversations_selected({conversation_with(2)}, inbox);
  select(conversation_with(1));
  EXPECT_EQ(cleared, 2);
  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_NE(body_of(*cards[0]).find("body of alone"), std::string::npos);
  EXPECT_FALSE(cards[0]->get_collapsed());
  EXPECT_FALSE(cards[0]->get_collapsable());
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(viewer->get_cards().size(), 1u);

  // Several selected, or none: the label page, the cards kept behind it.
  viewer->on_conversations_selected({conversation_with(1), conversation_with(2)}, inbox);
  EXPECT_EQ(viewer->get_visible_child(), &viewer->get_special_message_label());
  EXPECT_EQ(viewer->get_special_message_label().get_text(), "2 conversations selected.");
  EXPECT_EQ(viewer->get_cards().size(), 1u);
  viewer->on_conversations_selected({}, inbox);
  EXPECT_EQ(viewer->get_special_message_label().get_text(), "No conversations selected.");
  viewer->on_conversation_count_changed(0);
  EXPECT_EQ(viewer->get_special_message_label().get_text(), "No conversations in folder.");
  viewer->on_conversation_count_changed(2);
  EXPECT_EQ(viewer->get_visible_child(), &viewer->get_conversation_page());
}

// From one conversation to the next, the window draws nothing until the new cards are in: the frame
// that shows the new selection shows its open card too (the rest may follow in later frames on a slow
// machine). A selection replaced while held, and one whose read fails, leave the window drawing.
TEST_F(ViewerServerTest, TheFrameAfterANewSelectionDrawsItsCards) {
  server.deliver("INBOX", message("alone", 1), {"\\Seen"});
  server.deliver("INBOX", message("root", 2), {"\\Seen"});
  server.deliver("INBOX", message("reply", 3, "root"), {"\\Seen"});
  open_inbox(2);
  select(conversation_with(1));
  // A slow machine's store may take longer than the hold's limit; the hold itself is what is tested.
  const double scale = Halcyra::time_scale();
  Halcyra::set_time_scale(1000);
  // The open cards in the deck at each frame.
  std::vector<size_t> cards_at_paint;
  auto clock = window->get_frame_clock();
  ASSERT_TRUE(clock);
  connections += clock->signal_paint().connect([&] {
    auto cards = viewer->get_cards();
    const auto open = std::count_if(cards.begin(), cards.end(), [](auto* c) { return !c->get_collapsed(); });
    cards_at_paint.push_back(size_t(open));
  });
  const auto paints_again = [&] {
    const size_t before = cards_at_paint.size();
    window->queue_draw();
    return run_until([&] { return cards_at_paint.size() > before; }, 30000);
  };

  viewer->on_conversations_selected({conversation_with(2)}, inbox);
  ASSERT_TRUE(run_until([&] { return !cards_at_paint.empty(); }, 30000));
  EXPECT_EQ(cards_at_paint.front(), 1u);
  ASSERT_TRUE(run_until([&] { return !viewer->is_loading(); }, 60000));

  // Replaced while its read is under way: the replacing one is drawn, and the window goes on drawing.
  cards_at_paint.clear();
  viewer->on_conversations_selected({conversation_with(1)}, inbox);
  viewer->on_conversations_selected({conversation_with(2)}, inbox);
  ASSERT_TRUE(run_until([&] { return !viewer->is_loading(); }, 60000));
  ASSERT_TRUE(run_until([&] { return !cards_at_paint.empty(); }, 30000));
  EXPECT_EQ(cards_at_paint.front(), 1u);
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(paints_again());

  // A read that fails (the folder is gone from the viewer) still lets the window draw.
  cards_at_paint.clear();
  viewer->on_conversations_selected({conversation_with(1)}, inbox);
  viewer->on_folder_selected(nullptr);
  ASSERT_TRUE(run_until([&] { return !viewer->is_loading(); }, 60000));
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(paints_again());
  Halcyra::set_time_scale(scale);
}

// The next conversation opens in the view made while the one before was read: its open card's message
// there, its collapsed card's in a view of its own; and a view is made again for the one after.
TEST_F(ViewerServerTest, TheNextConversationOpensInTheViewMadeAhead) {
  server.deliver("INBOX", message("alone", 1), {"\\Seen"});
  server.deliver("INBOX", message("root", 2), {"\\Seen"});
  server.deliver("INBOX", message("reply", 3, "root"), {"\\Seen"});
  open_inbox(2);
  select(conversation_with(1));
  ASSERT_TRUE(run_until([&] { return viewer->get_ready_view().peek() != nullptr; }, 60000));
  auto* made = WEBKIT_WEB_VIEW(viewer->get_ready_view().peek());

  select(conversation_with(2));
  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_TRUE(cards[0]->get_collapsed());
  EXPECT_FALSE(cards[1]->get_collapsed());
  EXPECT_EQ(cards[1]->get_webview(), made);
  EXPECT_NE(cards[0]->get_webview(), made);
  EXPECT_NE(body_of(*cards[1]).find("body of reply"), std::string::npos);
  EXPECT_NE(body_of(*cards[0]).find("body of root"), std::string::npos);
  EXPECT_TRUE(run_until(
      [&] {
        auto* next = viewer->get_ready_view().peek();
        return next && WEBKIT_WEB_VIEW(next) != made;
      },
      60000));
}

// An open card taller than the view brings the deck's scroll bar, which narrows it: its measure at the
// new width reaches the web process before a collapsed card's new page, which would hold it there.
TEST_F(ViewerServerTest, AnOpenCardNarrowedByTheScrollBarIsMeasuredBeforeTheCollapsedOnesLoad) {
  std::string alone = message("alone", 0);
  alone.replace(alone.find("height: 700px"), 13, "height: 10px");
  server.deliver("INBOX", alone, {"\\Seen"});
  server.deliver("INBOX", message("root", 1), {"\\Seen"});
  server.deliver("INBOX", message("reply", 2, "root"), {"\\Seen"});
  open_inbox(2);
  viewer->get_conversation_scroller().set_overlay_scrolling(false);
  // As a reader goes from one to the next: the tall card opens in the view made ahead, in a deck that
  // had no scroll bar.
  select(conversation_with(1));
  ASSERT_TRUE(run_until([&] { return viewer->get_ready_view().peek() != nullptr; }, 60000));
  struct Watch {
    ConversationViewer* viewer;
    GtkWidget* view;
    int width = 0;
    // At each new width of the open card's loaded view: whether the collapsed card had begun its body.
    std::vector<bool> collapsed_started;
  } watch{viewer.get(), GTK_WIDGET(viewer->get_ready_view().peek()), 0, {}};
  const gulong handler = g_signal_connect(
      watch.view, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        // The deck may not have made the collapsed card yet: it has not begun then.
        ConversationWidget* open = nullptr;
        bool started = false;
        for (ConversationWidget* card : watch->viewer->get_cards())
          if (GTK_WIDGET(card->get_webview()) == watch->view)
            open = card;
          else
            started = started || card->get_body_started();
        if (open && open->get_body_loaded() && allocation->width != watch->width)
          watch->collapsed_started.push_back(started);
        watch->width = allocation->width;
      }),
      &watch);
  select(conversation_with(2));
  g_signal_handler_disconnect(watch.view, handler);
  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(GTK_WIDGET(cards[1]->get_webview()), watch.view);
  EXPECT_TRUE(cards[0]->get_collapsed());
  ASSERT_FALSE(watch.collapsed_started.empty()) << "the scroll bar never narrowed the open card";
  EXPECT_EQ(watch.collapsed_started, std::vector<bool>(watch.collapsed_started.size(), false));
  EXPECT_NE(body_of(*cards[0]).find("body of root"), std::string::npos);
}

// A message that brings the deck's scroll bar is laid out at the width the bar leaves it, and its view
// given one height, of which its first page is placed alone first while its card keeps its whole
// height; one sure to reach past the page has its view placed a page tall before its body goes in,
// so that the body's first paint is its first page. One that fits is laid out at the deck's whole
// width, its view never taller than it; either is laid out anew at a new width. The page is as wide
// as its view and the view as tall as its page.
TEST_F(ViewerServerTest, AMessageIsLaidOutAtTheWidthTheDecksScrollBarLeavesIt) {
  std::string words;
  for (int i = 0; i < 400; ++i) words += "words that wrap ";
  const auto wrapping = [&](std::string text) {
    return text.replace(text.find("<div style='height: 700px'>"), 27, "<div>" + words);
  };
  std::string alone = message("alone", 0);
  alone.replace(alone.find("height: 700px"), 13, "height: 10px");
  server.deliver("INBOX", alone, {"\\Seen"});
  server.deliver("INBOX", wrapping(message("root", 1)), {"\\Seen"});
  server.deliver("INBOX", wrapping(message("reply", 2, "root")), {"\\Seen"});
  open_inbox(2);
  viewer->get_conversation_scroller().set_overlay_scrolling(false);
  auto* bar = viewer->get_conversation_scroller().get_vscrollbar();

  const auto settle = [&](ConversationWidget& card) {
    GtkWidget* view = GTK_WIDGET(card.get_webview());
    ASSERT_TRUE(run_until(
        [&] {
          int request = 0;
          gtk_widget_get_size_request(view, nullptr, &request);
          return card.get_body_settled() && gtk_widget_get_allocated_height(view) >= request;
        },
        30000));
    // A measure that an allocation started is answered before this.
    CardTest::eval(card, "return '';");
    run_until([] { return !gtk_events_pending(); }, 1000);
  };
  const auto expect_fitted = [&](ConversationWidget& card) {
    GtkWidget* view = GTK_WIDGET(card.get_webview());
    const int width = gtk_widget_get_allocated_width(view);
    EXPECT_EQ(CardTest::eval(card, "return String(window.innerWidth);"), std::to_string(width));
    EXPECT_EQ(CardTest::eval(card, "return String(document.documentElement.getBoundingClientRect().width);"),
              std::to_string(width));
    int request = 0;
    gtk_widget_get_size_request(view, nullptr, &request);
    EXPECT_EQ(std::to_string(request),
              CardTest::eval(card, "const s = getComputedStyle(document.body); return String(Math.ceil("
                                   "document.body.getBoundingClientRect().height + parseFloat(s.marginTop) + "
                                   "parseFloat(s.marginBottom)));"));
  };

  // The heights an open card's view is placed at before its body is in.
  struct Early {
    ConversationWidget* card = nullptr;
    std::vector<int> heights;
    gulong handler = 0;
    sigc::connection adding;
    void stop() {
      adding.disconnect();
      if (handler) g_signal_handler_disconnect(card->get_webview(), std::exchange(handler, 0));
    }
  } early;
  const auto watch_early = [&] {
    early.heights.clear();
    early.adding = viewer->get_conversation_list_box().signal_add().connect([&](Gtk::Widget* row) {
      auto* card = dynamic_cast<ConversationWidget*>(row);
      if (!card || card->get_collapsed() || !card->get_webview() || early.handler) return;
      early.card = card;
      early.handler = g_signal_connect(
          card->get_webview(), "size-allocate",
          G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer data) {
            auto* early = static_cast<Early*>(data);
            if (!early->card->get_body_loaded() && allocation->width > 1)
              early->heights.push_back(allocation->height);
          }),
          &early);
    });
  };
  {
    SCOPED_TRACE("a message that fits");
    watch_early();
    select(conversation_with(1));
    early.stop();
    auto cards = viewer->get_cards();
    ASSERT_EQ(cards.size(), 1u);
    settle(*cards[0]);
    EXPECT_FALSE(bar->get_child_visible());
    expect_fitted(*cards[0]);
    const int fitted = gtk_widget_get_allocated_height(GTK_WIDGET(cards[0]->get_webview()));
    for (int height : early.heights) EXPECT_LE(height, fitted) << "the view was placed taller than its message";
  }
  ASSERT_TRUE(run_until([&] { return viewer->get_ready_view().peek() != nullptr; }, 60000));
  GtkWidget* made = GTK_WIDGET(viewer->get_ready_view().peek());
  // The heights the view asks for once placed: the page it was placed at ahead is no measure.
  int heights = 0;
  const gulong counting = g_signal_connect(made, "notify::height-request",
                                           G_CALLBACK(+[](GObject* view, GParamSpec*, gpointer n) {
                                             if (gtk_widget_get_allocated_width(GTK_WIDGET(view)) > 1)
                                               ++*static_cast<int*>(n);
                                           }),
                                           &heights);
  // Each place the loaded view is given: its height, and its card's.
  struct Placed {
    ConversationViewer* viewer;
    std::vector<std::pair<int, int>> heights;
  } placed{viewer.get(), {}};
  const gulong placing = g_signal_connect(
      made, "size-allocate", G_CALLBACK(+[](GtkWidget* view, GdkRectangle* allocation, gpointer data) {
        auto* placed = static_cast<Placed*>(data);
        for (ConversationWidget* card : placed->viewer->get_cards())
          if (GTK_WIDGET(card->get_webview()) == view && card->get_body_loaded())
            placed->heights.emplace_back(allocation->height, card->get_allocated_height());
      }),
      &placed);
  watch_early();
  select(conversation_with(2));
  early.stop();
  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), 2u);
  ASSERT_EQ(GTK_WIDGET(cards[1]->get_webview()), made);
  settle(*cards[1]);
  g_signal_handler_disconnect(made, counting);
  g_signal_handler_disconnect(made, placing);
  {
    SCOPED_TRACE("a message that brings the scroll bar");
    EXPECT_TRUE(bar->get_child_visible());
    EXPECT_EQ(heights, 1) << "the message was laid out at more than one height";
    expect_fitted(*cards[1]);
    const int page = int(viewer->get_conversation_scroller().get_vadjustment()->get_page_size());
    const int whole = gtk_widget_get_allocated_height(made);
    EXPECT_EQ(CardTest::eval(*cards[1], "return String(window.innerHeight);"), std::to_string(whole));
    ASSERT_FALSE(placed.heights.empty());
    ASSERT_FALSE(early.heights.empty()) << "the view was not placed before its body was in";
    EXPECT_EQ(early.heights, std::vector<int>(early.heights.size(), page))
        << "the first page was not placed alone before the body was in";
    EXPECT_EQ(placed.heights.back().first, whole);
    for (const auto& [view, card] : placed.heights)
      EXPECT_EQ(card, placed.heights.back().second) << "the card changed its height with its view's " << view;
  }
  {
    SCOPED_TRACE("a wider window");
    const int before = gtk_widget_get_allocated_width(made);
    window->resize(900, 500);
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_allocated_width(made) > before; }, 30000));
    settle(*cards[1]);
    expect_fitted(*cards[1]);
  }
}

// The last conversation's cards leave the deck with the next selection, and are destroyed only after a
// frame has been drawn: closing their views' pages is kept off the path from the click to the new cards.
TEST_F(ViewerServerTest, TheLastConversationsCardsAreDestroyedAfterTheNextFrame) {
  server.deliver("INBOX", message("one", 1), {"\\Seen"});
  server.deliver("INBOX", message("two", 2), {"\\Seen"});
  open_inbox(2);
  const auto all = monitor->get_conversations();
  const std::vector<std::shared_ptr<App::Conversation>> both(all.begin(), all.end());
  ASSERT_EQ(both.size(), 2u);
  select(both[0]);
  auto before = viewer->get_cards();
  ASSERT_EQ(before.size(), 1u);
  // Static: a case that fails ends before the card does.
  static struct Gone {
    bool gone, painted, painted_first;
  } gone;
  gone = {};
  g_object_weak_ref(
      G_OBJECT(before[0]->gobj()),
      +[](gpointer, GObject*) {
        gone.gone = true;
        gone.painted_first = gone.painted;
      },
      nullptr);
  auto clock = window->get_frame_clock();
  ASSERT_TRUE(clock);
  Halcyra::Connections painted;
  painted += clock->signal_paint().connect([] { gone.painted = true; });
  viewer->on_conversations_selected({both[1]}, inbox);
  ASSERT_FALSE(gone.gone) << "the last conversation's card was destroyed with the selection";
  for (ConversationWidget* card : viewer->get_cards()) EXPECT_NE(card, before[0]) << "the old card stayed in the deck";
  ASSERT_TRUE(run_until([] { return gone.gone; }, 30000));
  EXPECT_TRUE(gone.painted_first) << "the old card was destroyed before a frame was drawn";
  ASSERT_TRUE(run_until([&] { return !viewer->is_loading(); }, 60000));
  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), 1u);
  CardTest::wait_loaded(*cards[0]);
  EXPECT_NE(body_of(*cards[0]).find("body of"), std::string::npos);
}

// A message taller than the page is on the screen once the web process has painted its first page:
// the window is drawn then, not at its next frame, which waits out the interval from the card's first.
TEST_F(ViewerServerTest, ATallMessageIsDrawnOnceItsFirstPageIsPainted) {
  server.deliver("INBOX", message("alone", 1), {"\\Seen"});
  server.deliver("INBOX", message("root", 2), {"\\Seen"});
  server.deliver("INBOX", message("reply", 3, "root"), {"\\Seen"});
  open_inbox(2);
  select(conversation_with(1));
  // Whether the window's frame clock is in a frame, and whether the open card's view was drawn with
  // its body outside one.
  struct Watch {
    bool in_frame = false, drawn_outside = false;
    ConversationWidget* card = nullptr;
  } watch;
  auto clock = window->get_frame_clock();
  ASSERT_TRUE(clock);
  // Gone with the case, however it ends: the watch is on its stack.
  struct Handlers {
    GObject* clock;
    gulong before, after;
    GObject* view = nullptr;
    gulong drawing = 0;
    ~Handlers() {
      g_signal_handler_disconnect(clock, before);
      g_signal_handler_disconnect(clock, after);
      if (!view) return;
      g_signal_handler_disconnect(view, drawing);
      g_object_unref(view);
    }
  } handlers{G_OBJECT(clock->gobj()),
             g_signal_connect_swapped(clock->gobj(), "before-paint",
                                      G_CALLBACK(+[](Watch* watch) { watch->in_frame = true; }), &watch),
             g_signal_connect_swapped(clock->gobj(), "after-paint",
                                      G_CALLBACK(+[](Watch* watch) { watch->in_frame = false; }), &watch)};
  connections += viewer->get_conversation_list_box().signal_add().connect([&](Gtk::Widget* row) {
    auto* card = dynamic_cast<ConversationWidget*>(row);
    if (!card || card->get_collapsed() || !card->get_webview() || handlers.view) return;
    watch.card = card;
    handlers.view = G_OBJECT(g_object_ref(card->get_webview()));
    handlers.drawing =
        g_signal_connect(card->get_webview(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                           auto* watch = static_cast<Watch*>(data);
                           if (!watch->in_frame && watch->card->get_body_loaded())
                             watch->drawn_outside = true;
                           return FALSE;
                         }),
                         &watch);
  });
  viewer->on_conversations_selected({conversation_with(2)}, inbox);
  // The screen is read as soon as that draw is done, before the loop turns again to a frame.
  Glib::RefPtr<Gdk::Pixbuf> shown;
  ASSERT_TRUE(run_until(
      [&] {
        if (!watch.drawn_outside) return false;
        GtkWidget* view = GTK_WIDGET(watch.card->get_webview());
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(view, GTK_WIDGET(window->gobj()), 0, 0, &x, &y);
        const int width = gtk_widget_get_allocated_width(view);
        const int height = std::min(gtk_widget_get_allocated_height(view), window->get_height() - y);
        shown = Glib::wrap(gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window->gobj())), x, y,
                                                      width, height));
        return true;
      },
      30000))
      << "the message's first page waited for the window's next frame";
  ASSERT_TRUE(shown);
  // The body's words, dark on the page.
  int dark = 0;
  const guint8* pixels = shown->get_pixels();
  for (int row = 0; row < shown->get_height(); ++row)
    for (int column = 0; column < shown->get_width(); ++column) {
      const guint8* p = pixels + row * shown->get_rowstride() + column * shown->get_n_channels();
      if (p[0] + p[1] + p[2] < 3 * 100) ++dark;
    }
  EXPECT_GT(dark, 20) << "the view drawn outside a frame showed no message";
  EXPECT_NE(body_of(*watch.card).find("body of reply"), std::string::npos);
}

// A long conversation fills the deck a slice at a time: a selection or a folder change in the middle
// leaves none of its cards behind, and a load that ends shows every card, oldest first, the unread
// ones and the last open.
TEST_F(ViewerServerTest, ALongConversationFillsInTurnsAndAChangeMidwayLeavesNoneOfIt) {
  constexpr int LENGTH = 60;
  server.deliver("INBOX", message("alone", 0), {"\\Seen"});
  for (int i = 0; i < LENGTH; ++i) {
    std::string text = message(Halcyra::format("m%d", i), i, i ? Halcyra::format("m%d", i - 1) : "");
    // Short bodies: the deck's length is in its cards, not their pages.
    text.replace(text.find("height: 700px"), 13, "height: 10px");
    server.deliver("INBOX", text,
                   i < LENGTH - 2 ? std::vector<std::string>{"\\Seen"} : std::vector<std::string>{});
  }
  open_inbox(2);
  auto midway = [&] { return viewer->is_loading() && !viewer->get_cards().empty(); };

  struct Change {
    const char* what;
    std::function<void()> change;
    size_t cards_after;
  };
  const Change changes[] = {
      {"another selection", [&] { select(conversation_with(1)); }, 1},
      {"no folder", [&] { viewer->on_folder_selected(nullptr); }, 0},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    viewer->on_folder_selected(inbox);
    viewer->on_conversations_selected({conversation_with(LENGTH)}, inbox);
    ASSERT_TRUE(run_until(midway, 60000));
    c.change();
    Halcyra::Test::drain_main_loop();
    EXPECT_FALSE(viewer->is_loading());
    EXPECT_EQ(viewer->get_cards().size(), c.cards_after);
  }

  viewer->on_folder_selected(inbox);
  select(conversation_with(LENGTH));
  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), size_t(LENGTH));
  for (int i = 0; i < LENGTH; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(cards[i]->get_visible());
    EXPECT_EQ(cards[i]->get_email()->get_message_id()->get_value(), Halcyra::format("<m%d@example.com>", i));
    EXPECT_EQ(cards[i]->get_collapsed(), i < LENGTH - 2);
  }
  // The deck followed its end down.
  auto adjustment = viewer->get_conversation_scroller().get_vadjustment();
  ASSERT_TRUE(run_until([&] {
    return adjustment->get_value() > 0 &&
           adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
  }));
}

// How many ranges the card's search marks hold, and their texts.
std::string search_marks(ConversationWidget& card) {
  return CardTest::eval(card, "const h = CSS.highlights.get('halcyra-search'); if (!h) return 'none';"
                              "return [...h].map(r => r.toString()).join(',');");
}

TEST_F(ViewerServerTest, ASearchFolderMarksItsTermsAndTheFindBarTakesTurns) {
  server.deliver("INBOX", message("root", 1), {"\\Seen"});
  server.deliver("INBOX", message("reply", 2, "root"), {"\\Seen"});
  open_inbox(1);
  auto search = std::dynamic_pointer_cast<ImapDB::SearchFolder>(account->get_search_folder());
  ASSERT_TRUE(search);
  // Two words in quotes together, a lone quote and a double space: the words alone are the terms.
  run(search->set_search_query_async("\"BODY of\" \"  reply", SearchQueryStrategy::CONSERVATIVE));
  viewer->on_folder_selected(search);
  EXPECT_EQ(viewer->get_search_state(), ConversationViewer::SearchState::IN_SEARCH_FOLDER);
  select(conversation_with(2), search);
  auto cards = viewer->get_cards();
  ASSERT_EQ(cards.size(), 2u);
  // Shortest first, without regard to case; in a search folder only the unread cards open.
  EXPECT_EQ(search_marks(*cards[0]), "of,body");
  EXPECT_EQ(search_marks(*cards[1]), "of,body,reply");
  EXPECT_TRUE(cards[0]->get_collapsed());
  EXPECT_TRUE(cards[1]->get_collapsed());

  // The find bar marks its own text; closed, the terms come back.
  viewer->show_find_bar();
  ASSERT_TRUE(run_until([&] { return viewer->get_search_state() == ConversationViewer::SearchState::FINDING; }));
  ASSERT_TRUE(run_until([&] { return search_marks(*cards[1]) == "none"; }));
  EXPECT_FALSE(cards[1]->get_collapsed());  // held open while the bar shows
  viewer->get_find_bar().reveal(false);
  ASSERT_TRUE(run_until([&] { return viewer->get_search_state() == ConversationViewer::SearchState::IN_SEARCH_FOLDER; }));
  ASSERT_TRUE(run_until([&] { return search_marks(*cards[1]) == "of,body,reply"; }));

  // Another folder: marks gone, cards collapsable, the machine idle.
  viewer->on_folder_selected(inbox);
  EXPECT_EQ(viewer->get_search_state(), ConversationViewer::SearchState::IDLE);
  ASSERT_TRUE(run_until([&] { return search_marks(*cards[1]) == "none"; }));
  EXPECT_TRUE(cards[1]->get_collapsable());
}

}  // namespace
}  // namespace Mirel::AppTest

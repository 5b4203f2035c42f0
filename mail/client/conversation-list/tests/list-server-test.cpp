// The conversation list over an account on Dovecot, in a window under the test display: the rows a
// folder shows, clicks on their icons reaching the server, growing at the bottom, other clients'
// changes, and what a screen reader reads.
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "common/time-scale.h"
#include "mail/client/conversation-list/conversation-list-view.h"
#include "mail/client/conversation-list/tests/toolkit.h"
#include "mail/client/util/util-date.h"
#include "mail/client/util/util-email.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/email-store/email-store.h"
#include "mail/engine/app/tests/server-account-fixture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Mirel::AppTest {
namespace {

using App::ConversationMonitor;
using Halcyra::Test::run_until;

Glib::RefPtr<Gio::Settings> test_settings() {
  GError* error = nullptr;
  GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(
      CONVERSATION_LIST_TEST_SCHEMAS, g_settings_schema_source_get_default(), FALSE, &error);
  EXPECT_TRUE(source) << (error ? error->message : "");
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.halcyra.mail", FALSE);
  GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
  g_settings_schema_unref(schema);
  g_settings_schema_source_unref(source);
  return Glib::wrap(settings);
}

std::string message(const std::string& id, const std::string& from, const std::string& subject, int minute,
                    const std::string& parent = {}, const std::string& body = "Hello there") {
  std::string text = Halcyra::format(
      "From: %s\r\nTo: tester@example.com\r\nSubject: %s\r\nDate: Mon, 7 Dec 2026 %02d:%02d:00 +0000\r\n"
      "Message-ID: <%s@example.com>\r\n",
      from.c_str(), subject.c_str(), 8 + minute / 60, minute % 60, id.c_str());
  if (!parent.empty())
    text += Halcyra::format("In-Reply-To: <%s@example.com>\r\nReferences: <%s@example.com>\r\n", parent.c_str(),
                            parent.c_str());
  return text + "Content-Type: text/plain\r\n\r\n" + body + " " + id + "\r\n";
}

class ConversationListServerTest : public ServerAccountFixture<> {
 protected:
  // The toolkit comes up before the fixture makes its account: the account's first worker thread
  // reads the environment while it starts, and a variable set meanwhile can move what it reads.
  static void SetUpTestSuite() { init_toolkit(); }
  void SetUp() override {
    ServerAccountFixture::SetUp();
    settings = test_settings();
  }
  void TearDown() override {
    if (monitor && monitor->get_is_monitoring()) run(monitor->stop_monitoring_async());
    connections.clear();
    if (view) view->set_conversation_monitor(nullptr);
    if (store) store->set_conversation_monitor(nullptr);
    window.reset();
    monitor.reset();
    ServerAccountFixture::TearDown();
  }

  // Opens the list on INBOX as the main window and the controller do.
  void open_list(int min_window = 50) {
    store = ConversationListStore::create(settings);
    view = Gtk::make_managed<ConversationListView>(store, settings);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(500, 400);
    scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled->add(*view);
    window->add(*scrolled);
    window->show_all();
    connections += view->signal_mark_conversations().connect(
        sigc::mem_fun(*this, &ConversationListServerTest::mark_conversations));
    connections += view->signal_load_more().connect([this] {
      ++load_more_requests;
      monitor->set_min_window_count(monitor->get_min_window_count() + 50);
    });
    email_store = App::EmailStore::create(*account);
    monitor = ConversationMonitor::create(folder("INBOX"), FolderOpenFlags::NO_DELAY,
                                          ConversationListStore::REQUIRED_FIELDS, min_window);
    store->set_conversation_monitor(monitor);
    view->set_conversation_monitor(monitor);
    ASSERT_TRUE(run(monitor->start_monitoring_async()));
    settle();
  }
  // Until the monitor's work and the previews it starts are done.
  void settle() {
    ASSERT_TRUE(run_until(
        [&] {
          auto& queue = *monitor->get_operation_queue();
          return queue.get_queued().empty() && !queue.get_progress_monitor()->get_is_in_progress() &&
                 !store->get_preview_monitor()->get_is_in_progress() && monitor->get_conversation_count() > 0;
        },
        60000));
    Halcyra::Test::drain_main_loop();
  }

  // The controller's part: the marks go to the server through the account's email store.
  void mark_conversations(const ConversationListView::ConversationList& conversations,
                          const std::shared_ptr<EmailFlags>& add, const std::shared_ptr<EmailFlags>& remove,
                          bool only_preview) {
    Folder::IdList ids;
    for (const auto& conversation : conversations) {
      if (only_preview) {
        Gtk::TreeIter iter;
        if (store->get_iter_for_conversation(conversation, iter))
          ids.push_back(store->get_message_data_at_iter(iter)->get_preview()->get_id());
      } else {
        for (auto& id : conversation->get_email_ids()) ids.push_back(id);
      }
    }
    mark_ids(std::move(ids), add, remove);
  }
  void mark_ids(Folder::IdList ids, const std::shared_ptr<EmailFlags>& add, const std::shared_ptr<EmailFlags>& remove) {
    ++marks_pending;
    // Owns what it uses: a case that failed ends before its marks do.
    Halcyra::spawn([](std::shared_ptr<App::EmailStore> store, std::shared_ptr<int> pending, Folder::IdList ids,
                      std::shared_ptr<EmailFlags> add, std::shared_ptr<EmailFlags> remove) -> Halcyra::Task<void> {
      co_await store->mark_email_async(std::move(ids), add, remove);
      --*pending;
    }(email_store, pending_marks, std::move(ids), add, remove));
  }

  std::shared_ptr<FormattedConversationData> row(int index) {
    auto iter = store->children()[index];
    return store->get_message_data_at_iter(iter);
  }
  // A single press of the first button at (x, y) of row `index`'s cell.
  void click(int index, int x, int y, guint state = 0) {
    Gdk::Rectangle cell;
    view->get_cell_area(Gtk::TreePath(std::to_string(index)), *view->get_column(0), cell);
    int bx = 0, by = 0;
    view->convert_tree_to_bin_window_coords(cell.get_x() + x, cell.get_y() + y, bx, by);
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(view->get_bin_window()->gobj()));
    event->button.send_event = TRUE;
    event->button.x = bx;
    event->button.y = by;
    event->button.button = 1;
    event->button.state = state;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    event->type = GDK_BUTTON_RELEASE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  uint32_t uid_of(const std::string& id) {
    for (auto uid : server.uids("INBOX"))
      if (server.doveadm({"fetch", "-u", server.user(), "hdr.message-id", "mailbox", "INBOX", "uid",
                          std::to_string(uid)})
              .find("<" + id + "@example.com>") != std::string::npos)
        return uid;
    ADD_FAILURE() << id;
    return 0;
  }
  // `count` messages delivered to INBOX one minute of arrival apart, the first oldest: no two tie on
  // their date, so no order rests on which rows the store happened to make first.
  void deliver_minutes_apart(int count, const std::function<std::string(int)>& make) {
    const auto files = [&] {
      std::set<std::filesystem::path> found;
      for (const char* sub : {"/cur", "/new"})
        for (const auto& file : std::filesystem::directory_iterator(server.maildir() + sub))
          found.insert(file.path());
      return found;
    };
    auto known = files();
    const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (int i = 0; i < count; ++i) {
      server.deliver("INBOX", make(i), {"\\Seen"});
      // The server takes a message's time of arrival from its file.
      for (const auto& file : files())
        if (known.insert(file).second) std::filesystem::last_write_time(file, start + std::chrono::minutes(i));
    }
  }
  bool has_flag(uint32_t uid, const std::string& flag) {
    auto flags = server.flags("INBOX", uid);
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }

  Glib::RefPtr<Gio::Settings> settings;
  Glib::RefPtr<ConversationListStore> store;
  ConversationListView* view = nullptr;
  Gtk::ScrolledWindow* scrolled = nullptr;
  std::unique_ptr<Gtk::Window> window;
  std::shared_ptr<ConversationMonitor> monitor;
  std::shared_ptr<App::EmailStore> email_store;
  Halcyra::Connections connections;
  std::shared_ptr<int> pending_marks = std::make_shared<int>(0);
  int& marks_pending = *pending_marks;
  int load_more_requests = 0;
};

void deliver_sample(Halcyra::Test::DovecotFixture& server) {
  server.deliver("INBOX", message("old", "\"Doe, John\" <john@example.com>", "Quarterly figures", 1), {"\\Seen"});
  server.deliver("INBOX", message("lunch", "Ann Lee <ann@example.com>", "Lunch?", 2), {"\\Seen"});
  server.deliver("INBOX", message("lunch-me", "Tester <tester@example.com>", "Re: Lunch?", 3, "lunch"), {"\\Seen"});
  server.deliver("INBOX", message("lunch-bo", "Bo Ek <bo@example.com>", "Re: Lunch?", 4, "lunch-me",
                                  "Count me in"));
}

TEST_F(ConversationListServerTest, RowsShowTheFolderNewestFirst) {
  deliver_sample(server);
  open_list();
  ASSERT_EQ(store->get_row_count(), 2u);
  auto newest = row(0);
  EXPECT_EQ(newest->get_participants_markup(Gtk::TEXT_DIR_LTR), "Ann, Me, <b>Bo</b>");
  EXPECT_TRUE(newest->get_is_unread());
  EXPECT_EQ(newest->get_num_emails(), 3);
  // The preview shows the oldest unread message of the thread.
  EXPECT_EQ(newest->get_subject(), "Lunch?");
  EXPECT_EQ(newest->get_body(), "Count me in lunch-bo");
  EXPECT_FALSE(newest->get_date().empty());
  auto older = row(1);
  EXPECT_EQ(older->get_participants_markup(Gtk::TEXT_DIR_LTR), "Doe, John");
  EXPECT_FALSE(older->get_is_unread());
  EXPECT_EQ(older->get_subject(), "Quarterly figures");
  EXPECT_EQ(older->get_body(), "Hello there old");
  EXPECT_EQ(older->get_num_emails(), 1);

  // The badge is drawn from two messages on; unread rows have a bold subject.
  Gdk::Rectangle cell;
  view->get_cell_area(Gtk::TreePath("0"), *view->get_column(0), cell);
  EXPECT_TRUE(newest->render({}, *view, cell, cell, Gtk::CellRendererState(0), false, true).badge);
  EXPECT_FALSE(older->render({}, *view, cell, cell, Gtk::CellRendererState(0), false, true).badge);

  // Previews off: every row is shorter.
  const int tall = cell.get_height();
  settings->set_boolean("display-preview", false);
  ASSERT_TRUE(run_until([&] {
    view->get_cell_area(Gtk::TreePath("1"), *view->get_column(0), cell);
    return cell.get_height() < tall;
  }));
  EXPECT_EQ(cell.get_height(), FormattedConversationData::get_row_height());
}

// With previews off none is fetched; turning them on fetches them at once.
TEST_F(ConversationListServerTest, PreviewsWaitForTheSetting) {
  deliver_sample(server);
  settings->set_boolean("display-preview", false);
  open_list();
  int passes = 0;
  Halcyra::ScopedConnection counting{store->get_preview_monitor()->signal_finish().connect([&] { ++passes; })};
  ASSERT_EQ(store->get_row_count(), 2u);
  EXPECT_EQ(row(0)->get_body(), "");
  EXPECT_EQ(row(1)->get_body(), "");
  settings->set_boolean("display-preview", true);
  ASSERT_TRUE(run_until([&] { return passes > 0 && !store->get_preview_monitor()->get_is_in_progress(); }));
  EXPECT_EQ(row(0)->get_body(), "Count me in lunch-bo");
  EXPECT_EQ(row(1)->get_body(), "Hello there old");
}

// An HTML message's preview is what a reader sees of its start: never the text of its style sheets,
// scripts or comments, also where the fetched start of the part ends inside one, and its character
// references read as the characters they name.
TEST_F(ConversationListServerTest, HtmlPreviewsLeaveOutStylesScriptsAndComments) {
  const std::string long_style = "<style>" + std::string(300, ' ') + "p.note { color: gray; }</style>";
  struct Case {
    const char* id;
    std::string html;
    const char* preview;
  } cases[] = {
      {"child", "<style>p > b { color: red; }</style><p>Visible <b>words</b></p>", "Visible words"},
      {"script", "<script type='text/javascript'>var hidden = 1 < 2;</script><p>Shown</p>", "Shown"},
      {"comment", "<!-- a note for nobody -->Plain start", "Plain start"},
      // An editor writes a run of spaces with no-break ones; a reader sees spaces.
      {"entities", "<p>Lunch&nbsp;&nbsp;at&nbsp;one &amp; tea&#44; caf&eacute;</p>", "Lunch at one & tea, caf\u00e9"},
      // The preview is fetched from the part's first bytes, which end inside the style sheet.
      {"cut", long_style + "<p>After the sheet</p>", ""},
  };
  int minute = 0;
  for (const auto& c : cases)
    server.deliver("INBOX", Halcyra::format("From: Ann <ann@example.com>\r\nTo: tester@example.com\r\nSubject: %s\r\n"
                                            "Date: Mon, 7 Dec 2026 09:%02d:00 +0000\r\nMessage-ID: <%s@example.com>\r\n"
                                            "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n",
                                            c.id, minute++, c.id) +
                                c.html + "\r\n",
                   {"\\Seen"});
  open_list();
  ASSERT_EQ(store->get_row_count(), std::size(cases));
  // Newest first.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[std::size(cases) - 1 - i];
    EXPECT_EQ(row(int(i))->get_subject(), c.id);
    EXPECT_EQ(row(int(i))->get_body(), c.preview) << c.id;
  }
}

TEST_F(ConversationListServerTest, IconClicksFlipSeenAndFlaggedOnTheServer) {
  deliver_sample(server);
  open_list();
  const uint32_t bo = uid_of("lunch-bo"), old = uid_of("old");
  ASSERT_FALSE(has_flag(bo, "\\Seen"));
  ASSERT_TRUE(run_until([&] { Gtk::TreePath s, e;
    return view->get_bin_window() && view->get_visible_range(s, e); }));

  // The unread icon of the unread conversation marks it read: every message of it.
  click(0, 10, 20);
  ASSERT_TRUE(run_until([&] { return marks_pending == 0 && has_flag(bo, "\\Seen"); }, 30000));
  ASSERT_TRUE(run_until([&] { return !row(0)->get_is_unread(); }, 30000));

  // The star of the read conversation below stars its preview message; a second click takes it off.
  click(1, 10, 50);
  ASSERT_TRUE(run_until([&] { return marks_pending == 0 && has_flag(old, "\\Flagged"); }, 30000));
  ASSERT_TRUE(run_until([&] { return row(1)->get_is_flagged(); }, 30000));
  click(1, 10, 50);
  ASSERT_TRUE(run_until([&] { return marks_pending == 0 && !has_flag(old, "\\Flagged"); }, 30000));
  ASSERT_TRUE(run_until([&] { return !row(1)->get_is_flagged(); }, 30000));
}

TEST_F(ConversationListServerTest, ReachingTheBottomLoadsFiftyMore) {
  // Apart, so each load lands below the rows shown: an older row placed above them by a tie would move
  // the view down onto the new bottom, and that arrival asks for more in its own right.
  deliver_minutes_apart(
      120, [](int i) { return message("m" + std::to_string(i), "Sender <s@example.com>", "Item", i); });
  open_list();
  const size_t first = store->get_row_count();
  EXPECT_GE(first, 50u);
  EXPECT_LT(first, 100u);
  auto to_bottom = [&] {
    auto adjustment = scrolled->get_vadjustment();
    run_until([&] { return adjustment->get_upper() > adjustment->get_page_size(); });
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  };
  to_bottom();
  // A second arrival at the bottom before the scan ends asks nothing more.
  to_bottom();
  ASSERT_TRUE(run_until([&] { return store->get_row_count() >= 100u && view->get_enable_load_more(); }, 60000));
  settle();
  EXPECT_EQ(load_more_requests, 1);
  EXPECT_LT(store->get_row_count(), 120u);
  to_bottom();
  ASSERT_TRUE(run_until([&] { return store->get_row_count() == 120u; }, 60000));
  settle();
  EXPECT_EQ(load_more_requests, 2);
  // Still newest first.
  auto first_row = store->get_conversation_at_path(Gtk::TreePath("0"));
  auto latest = first_row->get_latest_recv_email(App::ConversationLocation::ANYWHERE);
  EXPECT_EQ(latest->get_message_id()->get_value(), "<m119@example.com>");
}

// A first fill of many conversations lands newest first with every row where its conversation says;
// the list keeps sorting what changes after it.
TEST_F(ConversationListServerTest, ALargeFillIsNewestFirstAndStaysSorted) {
  constexpr int COUNT = 90;
  for (int i = 0; i < COUNT; ++i)
    server.deliver("INBOX", message("m" + std::to_string(i), "Sender <s@example.com>", "Item", i), {"\\Seen"});
  open_list(COUNT + 10);
  ASSERT_EQ(store->get_row_count(), size_t(COUNT));
  const auto at = [&](int index) { return store->get_conversation_at_path(Gtk::TreePath(std::to_string(index))); };
  const auto latest_id = [&](int index) {
    return at(index)->get_latest_recv_email(App::ConversationLocation::ANYWHERE)->get_message_id()->get_value();
  };
  // Messages saved in one second are ordered by their place in the store, not by their UIDs: each row
  // is compared with the next, and finds its own place.
  const auto expect_sorted = [&] {
    for (int i = 0; i < COUNT; ++i) {
      if (i + 1 < COUNT) {
        EXPECT_GT(compare_conversation_ascending(*at(i), *at(i + 1)), 0) << i;
      }
      EXPECT_EQ(store->get_path_for_conversation(at(i)).to_string(), std::to_string(i));
    }
  };
  expect_sorted();
  EXPECT_EQ(latest_id(0), Halcyra::format("<m%d@example.com>", COUNT - 1));
  EXPECT_EQ(latest_id(COUNT - 1), "<m0@example.com>");
  // Every row has its preview, the last ones too: the previews are shown a slice at a time.
  for (int i = 0; i < COUNT; ++i) {
    const auto id = latest_id(i);
    EXPECT_EQ(row(i)->get_body(), "Hello there " + id.substr(1, id.find('@') - 1)) << i;
  }

  // A reply to the oldest makes its conversation the newest.
  server.deliver("INBOX", message("reply", "Ann Lee <ann@example.com>", "Re: Item", COUNT + 5, "m0"));
  ASSERT_TRUE(run_until([&] { return latest_id(0) == "<reply@example.com>"; }, 30000));
  settle();
  ASSERT_EQ(store->get_row_count(), size_t(COUNT));
  expect_sorted();
  EXPECT_EQ(latest_id(1), Halcyra::format("<m%d@example.com>", COUNT - 1));
}

// The rows that fill the empty list, those added below them a few at a time, a removed one and a row
// moved by a reply: every row sits at its conversation's place, and the view shows the same rows.
TEST_F(ConversationListServerTest, RowsKeepTheirPlacesThroughFillGrowthAndRemoval) {
  constexpr int COUNT = 130, FIRST = 100;
  for (int i = 0; i < COUNT; ++i)
    server.deliver("INBOX", message("m" + std::to_string(i), "Sender <s@example.com>", "Item", i), {"\\Seen"});
  open_list(FIRST);
  const auto at = [&](int index) { return store->get_conversation_at_path(Gtk::TreePath(std::to_string(index))); };
  const auto latest_id = [&](int index) {
    return at(index)->get_latest_recv_email(App::ConversationLocation::ANYWHERE)->get_message_id()->get_value();
  };
  const auto expect_in_place = [&](size_t rows, const std::string& when) {
    ASSERT_EQ(store->get_row_count(), rows) << when;
    ASSERT_EQ(size_t(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view->gobj()), nullptr)), rows) << when;
    EXPECT_EQ(gtk_tree_view_get_model(view->gobj()), store->get_model()->gobj()) << when;
    for (size_t i = 0; i < rows; ++i) {
      if (i + 1 < rows) {
        EXPECT_GT(compare_conversation_ascending(*at(int(i)), *at(int(i + 1))), 0) << when << ": row " << i;
      }
      EXPECT_EQ(store->get_path_for_conversation(at(int(i))).to_string(), std::to_string(i)) << when;
    }
  };
  // Messages saved in one second are ordered by their place in the store: which ones a row shows is
  // checked as a set, their order by each row against the next.
  const auto shown_ids = [&] {
    std::set<std::string> ids;
    for (size_t i = 0; i < store->get_row_count(); ++i) ids.insert(latest_id(int(i)));
    return ids;
  };
  expect_in_place(FIRST, "first fill");
  // The view draws from the top: the newest rows are the ones it shows.
  ASSERT_TRUE(run_until([&] { return !view->get_visible_conversations().empty(); }));
  Gtk::TreePath first_shown, last_shown;
  ASSERT_TRUE(view->get_visible_range(first_shown, last_shown));
  EXPECT_EQ(first_shown.to_string(), "0");
  EXPECT_TRUE(view->get_visible_conversations().count(at(0)));

  // A few rows at a time: each finds its own place among the others.
  monitor->set_min_window_count(COUNT);
  ASSERT_TRUE(run_until([&] { return store->get_row_count() == size_t(COUNT); }, 60000));
  settle();
  expect_in_place(COUNT, "growth");
  std::set<std::string> expected;
  for (int i = 0; i < COUNT; ++i) expected.insert(Halcyra::format("<m%d@example.com>", i));
  EXPECT_EQ(shown_ids(), expected);

  // The newest goes; then a reply moves the oldest to the top and a new conversation comes above it.
  server.expunge("INBOX", COUNT);
  ASSERT_TRUE(run_until([&] { return store->get_row_count() == size_t(COUNT - 1); }, 60000));
  // The view keeps its own account of the rows: the selected oldest row stays selected only when
  // the move tells the view each row's new place.
  const auto oldest = at(COUNT - 2);
  view->get_selection()->unselect_all();
  view->get_selection()->select(store->get_path_for_conversation(oldest));
  server.deliver("INBOX", message("reply", "Ann Lee <ann@example.com>", "Re: Item", COUNT + 5, "m0"));
  ASSERT_TRUE(run_until([&] { return latest_id(0) == "<reply@example.com>"; }, 60000));
  server.deliver("INBOX", message("news", "Bo Ek <bo@example.com>", "News", COUNT + 6));
  ASSERT_TRUE(run_until([&] { return latest_id(0) == "<news@example.com>"; }, 60000));
  settle();
  expect_in_place(COUNT, "after the changes");
  EXPECT_EQ(latest_id(1), "<reply@example.com>");
  EXPECT_EQ(at(1), oldest);
  EXPECT_EQ(view->get_selected_conversations(), ConversationListView::ConversationSet{oldest});
  const std::vector<Gtk::TreePath> selected = view->get_selection()->get_selected_rows();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected.front().to_string(), "1");
  expected.erase(Halcyra::format("<m%d@example.com>", COUNT - 1));
  expected.erase("<m0@example.com>");
  expected.insert({"<reply@example.com>", "<news@example.com>"});
  EXPECT_EQ(shown_ids(), expected);
}

// Mail received in one second, as a burst of deliveries is, shows in the order it came: the ties on
// the date fall to the rows' ids, and row 10 is newer than row 9.
TEST_F(ConversationListServerTest, MailReceivedInOneSecondShowsInTheOrderItCame) {
  constexpr int COUNT = 12;
  for (int i = 0; i < COUNT; ++i)
    server.deliver("INBOX", message("s" + std::to_string(i), "Sender <s@example.com>", "Item", i), {"\\Seen"});
  // The server takes a message's time of receipt from its file.
  const auto when = std::filesystem::file_time_type::clock::now();
  for (const char* sub : {"/cur", "/new"})
    for (const auto& file : std::filesystem::directory_iterator(server.maildir() + sub))
      std::filesystem::last_write_time(file.path(), when);
  open_list();
  ASSERT_EQ(store->get_row_count(), size_t(COUNT));
  for (int i = 0; i < COUNT; ++i)
    EXPECT_EQ(store->get_conversation_at_path(Gtk::TreePath(std::to_string(i)))
                  ->get_latest_recv_email(App::ConversationLocation::ANYWHERE)
                  ->get_message_id()
                  ->get_value(),
              Halcyra::format("<s%d@example.com>", COUNT - 1 - i));
}

// A conversation that loses its newest email takes the place of the one it keeps, and rows that come
// after are placed against that one.
TEST_F(ConversationListServerTest, ConversationTrimmedOfItsNewestMovesDown) {
  server.deliver("INBOX", message("a", "Ann Lee <ann@example.com>", "First", 1), {"\\Seen"});
  server.deliver("INBOX", message("b", "Bo Ek <bo@example.com>", "Second", 2), {"\\Seen"});
  server.deliver("INBOX", message("c", "Cy Oh <cy@example.com>", "Third", 3), {"\\Seen"});
  server.deliver("INBOX", message("a-reply", "Ann Lee <ann@example.com>", "Re: First", 10, "a"), {"\\Seen"});
  open_list();
  const auto order = [&] {
    std::vector<std::string> ids;
    for (size_t i = 0; i < store->get_row_count(); ++i) {
      auto conversation = store->get_conversation_at_path(Gtk::TreePath(std::to_string(i)));
      ids.push_back(conversation->get_latest_recv_email(App::ConversationLocation::ANYWHERE)->get_message_id()->get_value());
    }
    return ids;
  };
  using Ids = std::vector<std::string>;
  ASSERT_EQ(order(), (Ids{"<a-reply@example.com>", "<c@example.com>", "<b@example.com>"}));

  server.expunge("INBOX", uid_of("a-reply"));
  ASSERT_TRUE(run_until([&] { return order().back() == "<a@example.com>"; }, 60000)) << testing::PrintToString(order());
  settle();
  EXPECT_EQ(order(), (Ids{"<c@example.com>", "<b@example.com>", "<a@example.com>"}));

  server.deliver("INBOX", message("d", "Di Po <di@example.com>", "Fourth", 5), {"\\Seen"});
  ASSERT_TRUE(run_until([&] { return store->get_row_count() == 4; }, 60000));
  settle();
  EXPECT_EQ(order(), (Ids{"<d@example.com>", "<c@example.com>", "<b@example.com>", "<a@example.com>"}));
}

TEST_F(ConversationListServerTest, OtherClientsChangesShow) {
  deliver_sample(server);
  // The engine learns of other clients' flag changes from its flag watch, every 180 s: 3.6 s here.
  Halcyra::set_time_scale(0.02);
  open_list();
  const uint32_t old = uid_of("old");
  server.deliver("INBOX", message("news", "Cy <cy@example.com>", "Fresh news", 30));
  ASSERT_TRUE(run_until([&] { return store->get_row_count() == 3u; }, 30000));
  settle();
  EXPECT_EQ(row(0)->get_subject(), "Fresh news");
  EXPECT_TRUE(row(0)->get_is_unread());

  server.add_flags("INBOX", old, {"\\Flagged"});
  ASSERT_TRUE(run_until([&] { return row(2)->get_is_flagged(); }, 30000));
}

// A burst of flag changes, as a bulk mark-read gives, costs one preview pass, not one per message.
TEST_F(ConversationListServerTest, FlagBurstMakesOnePreviewPass) {
  for (int i = 0; i < 30; ++i)
    server.deliver("INBOX", message("b" + std::to_string(i), "Sender <s@example.com>", "Item", i));
  open_list();
  int passes = 0;
  Halcyra::ScopedConnection counting{store->get_preview_monitor()->signal_start().connect([&] { ++passes; })};
  std::vector<ConversationListView::ConversationPtr> all(monitor->get_conversations().begin(),
                                                        monitor->get_conversations().end());
  mark_conversations(all, nullptr, EmailFlags::create_with(EmailFlags::get_UNREAD()), false);
  ASSERT_TRUE(run_until(
      [&] {
        for (const auto& c : all)
          if (c->is_unread()) return false;
        return marks_pending == 0;
      },
      60000));
  settle();
  EXPECT_LE(passes, 2);
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(row(i)->get_is_unread());
}

// A change that reaches the list while a preview refresh shows what it loaded, after it collected the
// rows it loads, is shown by the refresh after it: the thread's oldest unread message marked read
// moves the row's preview on to the next unread one, and a new conversation comes with its preview.
class ChangeDuringRefreshTest : public ConversationListServerTest {
 protected:
  void SetUp() override {
    ConversationListServerTest::SetUp();
    for (int i = 0; i < 20; ++i)
      server.deliver("INBOX", message("o" + std::to_string(i), "Sender <s@example.com>", "Other", i), {"\\Seen"});
    server.deliver("INBOX", message("t0", "Ann Lee <ann@example.com>", "Plans", 30), {"\\Seen"});
    server.deliver("INBOX", message("t1", "Bo Ek <bo@example.com>", "Re: Plans", 31, "t0", "First reply"));
    server.deliver("INBOX", message("t2", "Cy Oh <cy@example.com>", "Re: Plans", 32, "t1", "Second reply"));
    // Previews off until the case turns them on: that refresh loads every row's.
    settings->set_boolean("display-preview", false);
    open_list();
  }
  // `change` is made at the first row the refresh rebuilds; the main loop runs until `arrived`.
  void change_during_refresh(const std::function<void()>& change, const std::function<bool()>& arrived,
                             const std::function<bool()>& shown) {
    bool made = false;
    Halcyra::ScopedConnection making{
        store->get_model()->signal_row_changed().connect([&](const Gtk::TreePath&, const Gtk::TreeIter&) {
          if (made || !store->get_preview_monitor()->get_is_in_progress()) return;
          made = true;
          change();
          EXPECT_TRUE(run_until(arrived, 30000));
          EXPECT_TRUE(store->get_preview_monitor()->get_is_in_progress());
        })};
    settings->set_boolean("display-preview", true);
    ASSERT_TRUE(run_until([&] { return made && shown(); }, 30000));
    settle();
    EXPECT_TRUE(shown());
  }
};

TEST_F(ChangeDuringRefreshTest, OldestUnreadMarkedRead) {
  Folder::IdList first_unread;
  for (const auto& email : store->get_conversation_at_path(Gtk::TreePath("0"))
                               ->get_emails(App::ConversationOrdering::NONE, App::ConversationLocation::ANYWHERE))
    if (email->get_message_id()->get_value() == "<t1@example.com>") first_unread.push_back(email->get_id());
  ASSERT_EQ(first_unread.size(), 1u);
  int flag_changes = 0;
  Halcyra::ScopedConnection counting{monitor->signal_email_flags_changed().connect(
      [&](const ConversationListView::ConversationPtr&, const std::shared_ptr<Email>&) { ++flag_changes; })};
  change_during_refresh([&] { mark_ids(first_unread, nullptr, EmailFlags::create_with(EmailFlags::get_UNREAD())); },
                        [&] { return flag_changes > 0; },
                        [&] { return marks_pending == 0 && row(0)->get_body() == "Second reply t2"; });
}

TEST_F(ChangeDuringRefreshTest, NewConversation) {
  change_during_refresh(
      [&] { server.deliver("INBOX", message("news", "Di Po <di@example.com>", "News", 40, {}, "Fresh")); },
      [&] { return store->get_row_count() == 22u; },
      [&] { return row(0)->get_subject() == "News" && row(0)->get_body() == "Fresh news"; });
  EXPECT_EQ(row(1)->get_body(), "First reply t1");
}

// A long thread marked read in one burst tells the view of its row once, not once per message: each
// telling rebuilds the row's participants over the whole thread. (The row's new preview tells it a
// few times more.)
TEST_F(ConversationListServerTest, ThreadMarkedInOneBurstChangesItsRowOnce) {
  constexpr int LENGTH = 20;
  for (int i = 0; i < LENGTH; ++i)
    server.deliver("INBOX", message("t" + std::to_string(i), "Sender <s@example.com>", "Thread", i,
                                    i ? "t" + std::to_string(i - 1) : std::string()));
  open_list();
  ASSERT_EQ(store->get_row_count(), 1u);
  int changes = 0;
  Halcyra::ScopedConnection counting{
      store->get_model()->signal_row_changed().connect([&](const Gtk::TreePath&, const Gtk::TreeIter&) { ++changes; })};
  std::vector<ConversationListView::ConversationPtr> all(monitor->get_conversations().begin(),
                                                        monitor->get_conversations().end());
  mark_conversations(all, nullptr, EmailFlags::create_with(EmailFlags::get_UNREAD()), false);
  ASSERT_TRUE(run_until([&] { return !all.front()->is_unread() && marks_pending == 0; }, 60000));
  settle();
  EXPECT_FALSE(row(0)->get_is_unread());
  EXPECT_GE(changes, 1);
  EXPECT_LT(changes, LENGTH / 2);
}

// What an icon click asks the controller to mark, by where it lands and what is selected.
TEST_F(ConversationListServerTest, IconClicksMarkTheClickedOrTheSelectedConversations) {
  deliver_sample(server);
  open_list();
  struct Mark {
    size_t targets;
    std::string add, remove;
    bool only_preview;
  };
  std::vector<Mark> marks;
  auto names = [](const std::shared_ptr<EmailFlags>& flags) {
    if (!flags) return std::string("none");
    return std::string(flags->is_unread() ? "UNREAD" : "") + (flags->is_flagged() ? "FLAGGED" : "");
  };
  Halcyra::ScopedConnection recording{view->signal_mark_conversations().connect(
      [&](const ConversationListView::ConversationList& targets, const std::shared_ptr<EmailFlags>& add,
          const std::shared_ptr<EmailFlags>& remove, bool only_preview) {
        marks.push_back({targets.size(), names(add), names(remove), only_preview});
      })};
  auto first = store->get_conversation_at_path(Gtk::TreePath("0"));
  auto second = store->get_conversation_at_path(Gtk::TreePath("1"));
  // The completed scan selected the first row.
  ASSERT_TRUE(run_until([&] { return view->get_announced_selection() == ConversationListView::ConversationSet{first}; }));
  ASSERT_TRUE(run_until([&] { Gtk::TreePath s, e; return view->get_visible_range(s, e); }));

  // The unread icon of the unselected, read row marks that row's preview message unread alone.
  click(1, 10, 20);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.back().targets, 1u);
  EXPECT_EQ(marks.back().add, "UNREAD");
  EXPECT_EQ(marks.back().remove, "none");
  EXPECT_TRUE(marks.back().only_preview);
  EXPECT_EQ(view->get_announced_selection(), ConversationListView::ConversationSet{first});
  ASSERT_TRUE(run_until([&] { return marks_pending == 0 && row(1)->get_is_unread(); }, 30000));

  // With both selected, a click on a selected row's star acts on both.
  view->select_conversations({first, second});
  ASSERT_TRUE(run_until([&] { return view->get_announced_selection().size() == 2; }));
  click(0, 10, 50);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks.back().targets, 2u);
  EXPECT_EQ(marks.back().add, "FLAGGED");
  ASSERT_TRUE(run_until([&] { return marks_pending == 0 && row(0)->get_is_flagged(); }, 30000));
  // Starred, the same click takes the star off every message, not only the preview.
  click(0, 10, 50);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks.back().add, "none");
  EXPECT_EQ(marks.back().remove, "FLAGGED");
  EXPECT_FALSE(marks.back().only_preview);
  ASSERT_TRUE(run_until([&] { return marks_pending == 0; }, 30000));

  // Shift held, the click selects instead of marking.
  click(1, 10, 20, GDK_SHIFT_MASK);
  EXPECT_EQ(marks.size(), 3u);
}

// Another folder empties the list at once and fills it from the new monitor. In Sent the rows name
// the recipients.
TEST_F(ConversationListServerTest, SwitchingFoldersRefillsTheList) {
  deliver_sample(server);
  auto to_zoe = message("to-zoe", "Tester <tester@example.com>", "Plans", 5);
  to_zoe.replace(to_zoe.find("To: tester@example.com"), 22, "To: \"Zoe Q\" <zoe@example.com>");
  server.deliver("Sent", to_zoe, {"\\Seen"});
  open_list();
  ASSERT_TRUE(run_until([&] { return !view->get_announced_selection().empty(); }));
  std::vector<bool> clearing_seen;
  Halcyra::ScopedConnection began{store->signal_conversations_added_began().connect(
      [&] { clearing_seen.push_back(store->get_is_clearing()); })};
  // The old rows go while the view is away from the list, not one by one under its eyes.
  ASSERT_GT(store->get_row_count(), 0u);
  int deleted_in_view = 0;
  Halcyra::ScopedConnection deleted{store->get_model()->signal_row_deleted().connect(
      [&](const Gtk::TreePath&) { deleted_in_view += view->get_model() ? 1 : 0; })};

  run(monitor->stop_monitoring_async());
  monitor = ConversationMonitor::create(folder("Sent"), FolderOpenFlags::NO_DELAY,
                                        ConversationListStore::REQUIRED_FIELDS, 50);
  store->set_conversation_monitor(monitor);
  view->set_conversation_monitor(monitor);
  EXPECT_EQ(store->get_row_count(), 0u);
  EXPECT_EQ(deleted_in_view, 0);
  ASSERT_TRUE(run(monitor->start_monitoring_async()));
  settle();
  ASSERT_EQ(store->get_row_count(), 1u);
  EXPECT_EQ(row(0)->get_participants_markup(Gtk::TEXT_DIR_LTR), "Zoe Q");
  EXPECT_EQ(row(0)->get_subject(), "Plans");
  // And the view shows the new folder's row.
  EXPECT_EQ(view->get_model(), store->get_model());
  Gtk::TreePath first, last;
  ASSERT_TRUE(view->get_visible_range(first, last));
  EXPECT_EQ(first.to_string(), "0");
  // The batch of the running monitor comes with the list no longer clearing.
  ASSERT_FALSE(clearing_seen.empty());
  EXPECT_FALSE(clearing_seen.back());
}

// What a switch to a folder already stored announces of the selection, each announcement by its size:
// the conversation of the folder left stays announced while the new folder's rows come, and then the
// first of them follows it when the list selects one itself, or nothing once the new folder's scan is
// done.
TEST_F(ConversationListServerTest, ASwitchAnnouncesOnlyTheNewFoldersSelection) {
  deliver_sample(server);
  server.deliver("Sent", message("plans", "Tester <tester@example.com>", "Plans", 5), {"\\Seen"});
  server.deliver("Sent", message("budget", "Tester <tester@example.com>", "Budget", 6), {"\\Seen"});
  store_locally("INBOX");
  store_locally("Sent");
  open_list();
  ASSERT_TRUE(run_until([&] { return !view->get_announced_selection().empty(); }));
  struct Case {
    const char* folder;
    bool autoselect;
    std::vector<size_t> announced;
  };
  for (const Case& c : {Case{"Sent", true, {1}}, Case{"INBOX", false, {0}}}) {
    SCOPED_TRACE(c.folder);
    settings->set_boolean("autoselect", c.autoselect);
    std::vector<size_t> announced;
    Halcyra::ScopedConnection selections{view->signal_conversations_selected().connect(
        [&](const ConversationListView::ConversationSet& set) { announced.push_back(set.size()); })};
    run(monitor->stop_monitoring_async());
    monitor = ConversationMonitor::create(folder(c.folder), FolderOpenFlags::NO_DELAY,
                                          ConversationListStore::REQUIRED_FIELDS, 50);
    store->set_conversation_monitor(monitor);
    view->set_conversation_monitor(monitor);
    Halcyra::Test::drain_main_loop();
    EXPECT_TRUE(announced.empty());
    ASSERT_TRUE(run(monitor->start_monitoring_async()));
    settle();
    ASSERT_TRUE(run_until([&] { return !announced.empty(); }));
    Halcyra::Test::drain_main_loop();
    EXPECT_EQ(announced, c.announced);
    if (c.autoselect) {
      ASSERT_EQ(view->get_announced_selection().size(), 1u);
      EXPECT_EQ(*view->get_announced_selection().begin(), store->get_conversation_at_path(Gtk::TreePath("0")));
    }
  }
}

class ConversationListAccessibleTest : public ConversationListServerTest {
 protected:
  // This case reads the rows through the accessibility bus, which the toolkit joins at its start.
  static void SetUpTestSuite() {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    init_toolkit();
  }
};

TEST_F(ConversationListAccessibleTest, ScreenReaderReadsTheRows) {
  if (!Halcyra::Test::first_case_of_process())
    GTEST_SKIP() << "the toolkit joins the accessibility bus at its start, which an earlier case made without it";
  deliver_sample(server);
  open_list();
  window->set_title("conversations");
  Halcyra::Test::ChildProcess::Options options;
  options.stdout_pipe = true;
  Halcyra::Test::ChildProcess reader({SYSTEM_PYTHON, READ_ROWS_SCRIPT, std::to_string(getpid()), "2"}, options);
  // The reader asks this process over the bus: the main loop must run meanwhile.
  ASSERT_TRUE(run_until([&] { return !reader.running(); }, 60000));
  std::string text;
  while (auto line = reader.read_line(std::chrono::seconds(5))) text += *line + "\n";
  ASSERT_EQ(reader.exit_status(), 0) << text;
  auto first = row(0), second = row(1);
  EXPECT_EQ(text, "Ann, Me, Bo, Lunch?, " + first->get_date() + ", unread, 3 messages\n" +
                      "Doe, John, Quarterly figures, " + second->get_date() + "\n")
      << text;
}

}  // namespace
}  // namespace Mirel::AppTest

// Message cards in real web views under Xvfb: the header and menu, collapsing, the body document with
// its signature and inline pictures, remote content held back by the gate (against a loopback server
// that counts), links and the source view handed to the desktop's handlers.
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <glib/gstdio.h>
#include <gtkmm/window.h>
#include <sys/stat.h>

#include <glibmm/fileutils.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "common/printf.h"
#include "mail/client/components/tests/counting-server.h"
#include "mail/client/conversation-viewer/link-opener.h"
#include "mail/client/conversation-viewer/ready-web-view.h"
#include "mail/client/conversation-viewer/tests/card-support.h"
#include "mail/client/conversation-viewer/tests/recording-handler.h"
#include "platform/webkit-dom/web-dom.h"
#include "tests/support/data-dirs.h"

namespace {

using CardTest::eval;
using CardTest::html_message;
using CardTest::make_email;
using CardTest::write_recording_handler;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;
using MailClientTest::CountingServer;

// Link and text handlers of a desktop of the test's own: each records what it was asked to open. Set
// in GLib's copies of the folders too, which an earlier case of the process has read.
struct Handlers {
  Handlers() {
    gchar* made = g_dir_make_tmp("handlers-XXXXXX", nullptr);
    dir = made;
    g_free(made);
    record = dir + "/opened";
    write_recording_handler(dir + "/data", dir + "/config", record);
    for (auto* saved : {&data_home, &config_home, &data_dirs, &config_dirs})
      if (const char* value = g_getenv(saved->first)) saved->second = value;
    Halcyra::Test::set_system_data_dirs(dir + "/data:/usr/local/share:/usr/share");
    Halcyra::Test::set_desktop_dirs(dir + "/data", dir + "/config", dir + "/config");
  }
  // The next case of the process finds the desktop it had.
  ~Handlers() {
    Halcyra::Test::set_system_data_dirs(data_dirs.second);
    Halcyra::Test::set_desktop_dirs(data_home.second, config_home.second, config_dirs.second);
    const std::string command = "rm -rf '" + dir + "'";
    (void)!system(command.c_str());
  }
  std::string dir, record;
  std::pair<const char*, std::string> data_home{"XDG_DATA_HOME", g_get_user_data_dir()},
      config_home{"XDG_CONFIG_HOME", g_get_user_config_dir()},
      data_dirs{"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}, config_dirs{"XDG_CONFIG_DIRS", "/etc/xdg"};
};

// A card in a shown window; the settings are the program's own keys.
class Card : public ::testing::Test {
 protected:
  explicit Card(bool handlers = false) : init_(handlers) {}
  void SetUp() override {
    settings_ = CardTest::mail_settings();
    window_.set_default_size(800, 600);
  }
  void TearDown() override { card_.reset(); }

  struct Init {
    explicit Init(bool with_handlers) {
      if (with_handlers) handlers = std::make_unique<Handlers>();
      CardTest::init();
    }
    std::unique_ptr<Handlers> handlers;
  } init_;  // before the widgets below

  ConversationWidget& show(std::shared_ptr<Mirel::Email> email,
                           std::shared_ptr<Mirel::Folder> folder = nullptr, bool in_folder = false) {
    if (card_) window_.remove();
    card_.reset();
    ConversationCardContext context;
    context.settings = settings_;
    context.inspector = inspector_;
    context.show_error = [this](const std::string& primary, const std::string& secondary) {
      errors_.push_back(primary + " " + secondary);
    };
    card_ = std::make_unique<ConversationWidget>(std::move(email), std::move(folder), in_folder, context);
    window_.add(*card_);
    window_.show_all();
    CardTest::wait_loaded(*card_);
    return *card_;
  }
  std::string body_html() { return eval(*card_, "return document.body.innerHTML;"); }

  Glib::RefPtr<Gio::Settings> settings_;
  bool inspector_ = false;
  Gtk::Window window_;
  std::unique_ptr<ConversationWidget> card_;
  std::vector<std::string> errors_;
};

std::string message_with(const std::string& headers, const std::string& body) {
  return "From: Ann Lee <ann@example.com>\nSubject: Hello\nDate: Mon, 7 Dec 2026 10:00:00 +0000\n"
         "Message-ID: <m@example.com>\nMIME-Version: 1.0\n" +
         headers + "\n" + body + "\n";
}

std::string png_base64(int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
  pixbuf->fill(0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  pixbuf->save_to_buffer(buffer, size, "png");
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(buffer), size);
  std::string out = encoded;
  g_free(encoded);
  g_free(buffer);
  // Lines of 76, as mail carries base64.
  std::string lines;
  for (size_t i = 0; i < out.size(); i += 76) lines += out.substr(i, 76) + "\n";
  return lines;
}

TEST_F(Card, HeaderRowsSummaryAndMenu) {
  auto& card = show(make_email(
      "From: Ann Lee <ann@example.com>, bo@example.com\nSubject: Plans & <dates>\n"
      "Date: Mon, 7 Dec 2026 10:00:00 +0000\nMessage-ID: <m@example.com>\nContent-Type: text/plain\n\nhi\n"));
  // The second From address wins the summary; both stand in the From row.
  EXPECT_EQ(card.get_name_label().get_label(), "<b>bo@example.com</b>");
  EXPECT_EQ(card.get_address_label().get_text(), "");
  auto& fields = card.get_header_fields();
  auto text_at = [&](int column, int row) {
    auto* label = dynamic_cast<Gtk::Label*>(fields.get_child_at(column, row));
    return label ? std::string(label->get_text()) : std::string("(none)");
  };
  EXPECT_EQ(text_at(0, 0), "From:");
  EXPECT_EQ(text_at(1, 0), "Ann Lee ann@example.com, bo@example.com");
  EXPECT_EQ(text_at(0, 1), "Subject:");
  EXPECT_EQ(text_at(1, 1), "Plans & <dates>");
  EXPECT_NE(text_at(2, 0), "(none)");  // the long date
  // Not a draft in a Drafts folder: no edit button; no attachments: no indicator.
  EXPECT_FALSE(card.get_edit_draft_button().get_parent());
  EXPECT_FALSE(card.get_attachment_indicator().get_parent());

  std::vector<std::string> items;
  for (Gtk::Widget* child : card.get_menu().get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child);
        item && !dynamic_cast<Gtk::SeparatorMenuItem*>(child))
      items.push_back(item->get_label());
  EXPECT_EQ(items, (std::vector<std::string>{"Reply", "Reply to All", "Forward", "Mark as Unread", "Print…",
                                             "View Source"}));

  // The mark item asks for unread and holds the card unread; then it reads the other way.
  std::vector<bool> marks;
  card.signal_mark_read().connect([&](bool read) { marks.push_back(read); });
  card.get_mark_item()->activate();
  EXPECT_TRUE(card.get_forced_unread());
  auto flags = Mirel::EmailFlags::create();
  flags->add(Mirel::EmailFlags::get_UNREAD());
  flags->add(Mirel::EmailFlags::get_FLAGGED());
  card.get_email()->set_flags(flags);
  EXPECT_EQ(card.get_mark_item()->get_label(), "Mark as Read");
  EXPECT_EQ(card.get_star_button().get_tooltip_text(), "Unstar message");
  card.get_mark_item()->activate();
  EXPECT_FALSE(card.get_forced_unread());
  EXPECT_EQ(marks, (std::vector<bool>{false, true}));

  std::vector<bool> stars;
  card.signal_star().connect([&](bool star) { stars.push_back(star); });
  card.get_star_button().clicked();
  card.get_star_button().clicked();
  EXPECT_EQ(stars, (std::vector<bool>{false, true}));
}

// A collapsed card is its summary line until it is drawn; its buttons then come by themselves and
// show the flags the e-mail has by then, not those it had when the card was made.
TEST_F(Card, ButtonsComeWhenTheCardIsFirstDrawnWithTheFlagsOfThatTime) {
  auto email = make_email(html_message("<p>x</p>"));
  ConversationCardContext context;
  context.settings = settings_;
  context.defer_body = true;
  card_ = std::make_unique<ConversationWidget>(email, nullptr, false, context);
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(card_->get_buttons_made());
  auto flags = Mirel::EmailFlags::create();
  flags->add(Mirel::EmailFlags::get_UNREAD());
  flags->add(Mirel::EmailFlags::get_FLAGGED());
  email->set_flags(flags);
  EXPECT_FALSE(card_->get_buttons_made());

  window_.add(*card_);
  window_.show_all();
  ASSERT_TRUE(run_until([&] { return card_->get_buttons_made(); }));
  EXPECT_TRUE(card_->get_collapsed());
  EXPECT_FALSE(card_->get_body_started());
  EXPECT_TRUE(card_->get_star_button().get_mapped());
  EXPECT_EQ(card_->get_star_button().get_tooltip_text(), "Unstar message");
  EXPECT_EQ(card_->get_mark_item()->get_label(), "Mark as Read");
  EXPECT_TRUE(card_->get_menu_button().get_sensitive());
}

TEST_F(Card, CollapsesByHeaderAndKeypadEnterOnly) {
  auto& card = show(make_email(html_message("<p>x</p>")));
  EXPECT_TRUE(card.get_collapsed());
  EXPECT_TRUE(card.get_style_context()->has_class("collapsed"));
  int notified = 0, stop_following = 0;
  card.signal_collapsed_changed().connect([&] { ++notified; });
  card.signal_disable_display_last_email().connect([&] { ++stop_following; });
  card.set_collapsed(true);  // the same state: notified, nothing changes
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(card.get_collapsed());

  auto key = [&](guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(card.get_header_box().get_window()->gobj()));
    event->key.keyval = keyval;
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool handled = gtk_widget_event(GTK_WIDGET(card.get_header_box().gobj()), event);
    gdk_event_free(event);
    return handled;
  };
  EXPECT_FALSE(key(GDK_KEY_Return));
  EXPECT_TRUE(card.get_collapsed());
  EXPECT_TRUE(key(GDK_KEY_KP_Enter));
  EXPECT_FALSE(card.get_collapsed());
  EXPECT_FALSE(card.get_style_context()->has_class("collapsed"));
  EXPECT_EQ(card.get_header_stack().get_visible_child_name(), "expanded");
  EXPECT_EQ(stop_following, 1);

  card.set_collapsed(true);
  card.set_collapsable(false);  // expands at once, and the header no longer toggles
  EXPECT_FALSE(card.get_collapsed());
  EXPECT_FALSE(key(GDK_KEY_KP_Enter));
  EXPECT_FALSE(card.get_collapsed());
}

TEST_F(Card, BodyAttributesAndSignature) {
  show(make_email(html_message(
      "<html><body style=\"color: red\"><p>Hi</p><blockquote><div>--<br>quoted</div></blockquote>"
      "<div id=sig>-- <br>Ann</div><p id=after>after</p></body></html>")));
  // The body's attributes moved onto a div; the signature and what follows it in one div at the end.
  EXPECT_EQ(eval(*card_, "return document.body.firstElementChild.getAttribute('style');"), "color: red");
  EXPECT_EQ(eval(*card_,
                 "const s = document.querySelectorAll('.signature'); return s.length + ' ' +"
                 "s[0].firstElementChild.id + ' ' + s[0].lastElementChild.id + ' ' +"
                 "(s[0].parentNode.lastElementChild === s[0]);"),
            "1 sig after true");
  EXPECT_EQ(eval(*card_, "return String(!!document.querySelector('blockquote .signature'));"), "false");
  EXPECT_FALSE(card_->get_remote_images_bar().get_visible());
}

// The message is laid out and measured once for the width it opens at, and the view ends as tall as
// its document: the allocation the height brought, at the same width, measured it a second time; a
// view realized before its first allocation, a pixel wide, was measured as a column of words first.
// Each way a card meets its view: its own, made with the card; the one made ahead, taken as the card
// is made and realized in a window already shown; with inline pictures, whose step of their own comes
// before the measure.
TEST_F(Card, MeasuredOnceAtTheWidthItOpensAt) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "words that wrap ";
  const std::string picture = "<img src=\"cid:x@example\">";
  const std::string related = message_with(
      "Content-Type: multipart/related; boundary=b1\n",
      "--b1\nContent-Type: text/html; charset=utf-8\n\n<p>" + text + picture + "</p>\n"
      "--b1\nContent-Type: image/png\nContent-ID: <x@example>\nContent-Transfer-Encoding: base64\n\n" +
          png_base64(40, 300) + "\n--b1--\n");
  struct Case {
    const char* what;
    bool made_ahead;
    std::string message;
  };
  const Case cases[] = {
      {"its own view", false, html_message("<html><body><p>" + text + "</p></body></html>")},
      {"the view made ahead", true, html_message("<html><body><p>" + text + "</p></body></html>")},
      {"inline pictures", true, related},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (card_) window_.remove();
    card_ = nullptr;
    ReadyWebView ready;
    ConversationCardContext context;
    context.settings = settings_;
    if (c.made_ahead) {
      ready.prepare(nullptr, nullptr);
      ASSERT_TRUE(run_until([&] { return ready.is_ready(); }));
      context.ready_view = &ready;
      context.defer_body = true;  // as the viewer makes its cards: the opening starts the body
      window_.show_all();
    }
    int settled = 0, requests = 0;
    card_ = std::make_unique<ConversationWidget>(make_email(c.message), nullptr, false, context);
    card_->signal_body_settled().connect([&] { ++settled; });
    card_->set_collapsed(false);
    GtkWidget* view = GTK_WIDGET(card_->get_webview());
    if (c.made_ahead) {
      ASSERT_EQ(ready.peek(), nullptr) << "the view made ahead was not taken";
    }
    const gulong counting = g_signal_connect(view, "notify::height-request",
                                             G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
                                             &requests);
    window_.add(*card_);
    window_.show_all();
    CardTest::wait_loaded(*card_);
    const auto document_height = [&] {
      return std::stoi(eval(*card_,
                            "const s = getComputedStyle(document.body); return String(Math.ceil("
                            "document.body.getBoundingClientRect().height + parseFloat(s.marginTop) +"
                            "parseFloat(s.marginBottom)));"));
    };
    // Settled, then laid out at least as tall as asked; a measure that allocation started would be
    // asked of the web process before the script below, and answered first.
    ASSERT_TRUE(Halcyra::Test::run_until(
        [&] {
          int request = 0;
          gtk_widget_get_size_request(view, nullptr, &request);
          return settled >= 1 && gtk_widget_get_allocated_height(view) >= request;
        },
        30000))
        << settled << " " << gtk_widget_get_allocated_width(view) << "x" << gtk_widget_get_allocated_height(view);
    eval(*card_, "return '';");
    Halcyra::Test::run_until([] { return !gtk_events_pending(); }, 1000);
    g_signal_handler_disconnect(view, counting);
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(requests, 1) << "the message was laid out at more than one height";
    int request = 0;
    gtk_widget_get_size_request(view, nullptr, &request);
    EXPECT_GT(request, 100);
    EXPECT_EQ(request, document_height());
    EXPECT_EQ(eval(*card_, "return String(document.images.length);"), c.message == related ? "1" : "0");
  }
}

TEST_F(Card, InlinePicturesShowOnceAndLargeOnesAreScaled) {
  const std::string boundary = "b1";
  auto& card = show(make_email(message_with(
      "Content-Type: multipart/related; boundary=b1\n",
      "--b1\nContent-Type: text/html; charset=utf-8\n\n<p>see <img src=\"cid:x@example\"></p>\n"
      "--b1\nContent-Type: image/png\nContent-Transfer-Encoding: base64\nContent-ID: <x@example>\n"
      "Content-Disposition: inline; filename=\"shown.png\"\n\n" +
          png_base64(1200, 600) +
          "--b1\nContent-Type: image/png\nContent-Transfer-Encoding: base64\nContent-ID: <wide@example>\n"
          "Content-Disposition: inline; filename=\"wide.png\"\n\n" +
          png_base64(3000, 1500) +
          "--b1\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n"
          "Content-Disposition: inline; filename=\"tall.png\"\n\n" +
          png_base64(800, 2048) + "--b1--\n")));
  ASSERT_TRUE(run_until([&] {
    return eval(card, "return String([...document.images].every(i => i.complete && i.naturalWidth > 0));") ==
           "true";
  }));
  // The referenced part shows from its own bytes, unscaled, once; the others were scaled to fit 1024.
  EXPECT_EQ(eval(card,
                 "return [...document.images].map(i => (i.getAttribute('alt') || '') + ' ' + i.naturalWidth +"
                 "'x' + i.naturalHeight + ' ' + i.getAttribute('src').startsWith('data:')).join(', ');"),
            "shown.png 1200x600 true, wide.png 1024x512 true, tall.png 400x1024 true");
  EXPECT_EQ(eval(card, "return document.querySelector('img[alt=\"shown.png\"]').className;"),
            "data_inline_image");
  EXPECT_EQ(card.get_inlined_content_ids(), std::set<std::string>{"x@example"});
  EXPECT_FALSE(card.get_remote_images_bar().get_visible());
}

// Every way a message names outside content (remote-content.html), against a server that counts:
// nothing reaches it, not even a connection, until "Show Images", and then the two pictures alone.
TEST_F(Card, RemoteContentWaitsForShowImagesAndOnlyPicturesLoad) {
  CountingServer server;
  std::string html = Glib::file_get_contents(REMOTE_CONTENT_FIXTURE);
  for (size_t at; (at = html.find("@BASE@")) != std::string::npos;) html.replace(at, 6, server.base());
  auto& card = show(make_email(html_message(html)));
  card.set_collapsed(false);
  EXPECT_TRUE(card.get_remote_images_bar().get_visible());
  EXPECT_FALSE(card.get_gate_missing());
  // Let the page lay out and try what it would fetch.
  EXPECT_EQ(eval(card, "return String(document.images.length);"), "4");
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(server.connections(), 0) << testing::PrintToString(server.paths());

  card.get_remote_images_bar().response(1);  // "Show Images"
  ASSERT_TRUE(run_until([&] { return server.paths().size() >= 2; })) << testing::PrintToString(server.paths());
  EXPECT_TRUE(run_until([&] {
    return eval(card, "return String([...document.images].filter((i) => i.getAttribute('src')).every((i) => i.complete));") ==
           "true";
  }));
  EXPECT_FALSE(card.get_remote_images_bar().get_visible());
  // Turning the setting on afterwards prefixes nothing twice.
  settings_->set_boolean("show-images", true);
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(eval(card, "return document.querySelector('img[alt=plain]').getAttribute('src');"),
            card.get_allow_prefix() + server.base() + "img-plain");
  auto paths = server.paths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/img-plain", "/img-tracker?to=tester@example.com"}));
  EXPECT_EQ(server.connections(), 2);
}

// A card that opens in the view made ahead shows its message there, and its remote pictures wait for
// The web processes below this one (the kernel keeps 15 bytes of a name).
std::vector<pid_t> web_processes() {
  std::map<pid_t, pid_t> parent;
  std::vector<pid_t> named;
  Glib::Dir proc("/proc");
  for (const std::string entry : proc) {
    const pid_t pid = std::atoi(entry.c_str());
    if (pid <= 0) continue;
    std::string stat;
    try {
      stat = Glib::file_get_contents("/proc/" + entry + "/stat");
    } catch (const Glib::Error&) {
      continue;
    }
    // "pid (name) state ppid ...", where the name may hold spaces and parentheses.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    parent[pid] = std::atoi(stat.c_str() + close + 4);
    if (stat.compare(open + 1, close - open - 1, "WebKitWebProces") == 0) named.push_back(pid);
  }
  std::vector<pid_t> found;
  for (pid_t pid : named)
    for (pid_t up = parent[pid]; up > 1; up = parent.count(up) ? parent[up] : 0)
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
  return found;
}

// The gate's answer to a view made ahead is still out when the viewer lets the view go (a quit just
// after the list came in): the view is held until the answer, and the program's exit waits for it, so
// that nothing it made is left unreleased at its end.
TEST_F(Card, TheExitWaitsForTheGateAnswerAViewMadeAheadStillAwaits) {
  // The web process stops as the blank page has loaded, before the view's handler sends the gate its
  // prefix: an emission hook runs ahead of every handler.
  struct Stopped {
    std::vector<pid_t> pids;
    GObject* view = nullptr;
    void resume() {
      for (pid_t pid : std::exchange(pids, {})) kill(pid, SIGCONT);
    }
    ~Stopped() { resume(); }
  } stopped;
  // The class must exist for its signals to be found.
  const gpointer view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  const guint load_changed = g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW);
  g_type_class_unref(view_class);
  const gulong hook = g_signal_add_emission_hook(
      load_changed, 0,
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* stopped = static_cast<Stopped*>(data);
        if (g_value_get_enum(&values[1]) != WEBKIT_LOAD_FINISHED || stopped->view) return TRUE;
        stopped->view = static_cast<GObject*>(g_value_get_object(&values[0]));
        g_object_add_weak_pointer(stopped->view, reinterpret_cast<gpointer*>(&stopped->view));
        stopped->pids = web_processes();
        for (pid_t pid : stopped->pids) kill(pid, SIGSTOP);
        return TRUE;
      },
      &stopped, nullptr);
  auto ready = std::make_unique<ReadyWebView>();
  ready->prepare(nullptr, nullptr);
  ASSERT_TRUE(run_until([&] { return stopped.view != nullptr; }));
  g_signal_remove_emission_hook(load_changed, hook);
  ASSERT_FALSE(stopped.pids.empty()) << "no web process below the test";
  Halcyra::Test::drain_main_loop();
  ASSERT_FALSE(ready->is_ready());
  ready.reset();

  bool answered = false;
  Halcyra::spawn(
      [](bool& answered) -> Halcyra::Task<void> {
        co_await WebKitDom::calls_answered_async();
        answered = true;
      }(answered),
      "test: exit");
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(answered) << "the exit went on while the gate's answer was out";
  ASSERT_NE(stopped.view, nullptr) << "the view went while the gate's answer was out";
  stopped.resume();
  ASSERT_TRUE(run_until([&] { return answered; }));
  EXPECT_EQ(stopped.view, nullptr) << "the view was held past the exit's wait";
  if (stopped.view) g_object_remove_weak_pointer(stopped.view, reinterpret_cast<gpointer*>(&stopped.view));
}

// "Show Images" as in a view of its own: the gate knows the prefix the card then uses. A card opened
// collapsed, or whose document allows pictures from the start, makes its own view.
TEST_F(Card, AViewMadeAheadShowsTheMessageAndGatesItsPictures) {
  CountingServer server;
  std::string html = Glib::file_get_contents(REMOTE_CONTENT_FIXTURE);
  for (size_t at; (at = html.find("@BASE@")) != std::string::npos;) html.replace(at, 6, server.base());
  ReadyWebView ready;
  ready.prepare(nullptr, nullptr);
  ASSERT_TRUE(run_until([&] { return ready.is_ready(); }));
  StylishWebView* made = ready.peek();
  ConversationCardContext context;
  context.settings = settings_;
  context.defer_body = true;
  context.ready_view = &ready;
  const auto open = [&](const std::string& body, bool expand) -> ConversationWidget& {
    if (card_) window_.remove();
    card_ = std::make_unique<ConversationWidget>(make_email(html_message(body)), nullptr, false, context);
    window_.add(*card_);
    window_.show_all();
    if (expand)
      card_->set_collapsed(false);
    else
      card_->start_body();
    CardTest::wait_loaded(*card_);
    return *card_;
  };

  auto& collapsed = open("<p>collapsed</p>", false);
  EXPECT_NE(collapsed.get_webview(), WEBKIT_WEB_VIEW(made));
  EXPECT_EQ(ready.peek(), made);

  auto& card = open(html, true);
  EXPECT_EQ(card.get_webview(), WEBKIT_WEB_VIEW(made));
  EXPECT_EQ(ready.peek(), nullptr);
  EXPECT_NE(eval(card, "return document.body.innerText;").find("Remote content follows."), std::string::npos);
  EXPECT_TRUE(card.get_remote_images_bar().get_visible());
  EXPECT_EQ(eval(card, "return String(document.images.length);"), "4");
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(server.connections(), 0) << testing::PrintToString(server.paths());
  card.get_remote_images_bar().response(1);  // "Show Images"
  ASSERT_TRUE(run_until([&] { return server.paths().size() >= 2; })) << testing::PrintToString(server.paths());
  EXPECT_EQ(eval(card, "return document.querySelector('img[alt=plain]').getAttribute('src');"),
            card.get_allow_prefix() + server.base() + "img-plain");
  auto paths = server.paths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/img-plain", "/img-tracker?to=tester@example.com"}));

  ready.prepare(nullptr, nullptr);
  ASSERT_TRUE(run_until([&] { return ready.is_ready(); }));
  made = ready.peek();
  settings_->set_boolean("show-images", true);
  auto& allowed = open("<p>pictures allowed</p>", true);
  EXPECT_NE(allowed.get_webview(), WEBKIT_WEB_VIEW(made));
  EXPECT_EQ(ready.peek(), made);
  EXPECT_EQ(eval(allowed, "return document.body.innerText;"), "pictures allowed");
}

TEST_F(Card, ShowImagesSettingLoadsAtOnceExceptInJunk) {
  CountingServer server;
  const std::string html = "<p>x</p><img src='" + server.base() + "pic'>";
  settings_->set_boolean("show-images", true);
  auto account = Mirel::AppTest::MemoryAccount::create();
  auto junk = account->add_folder("Junk", Mirel::SpecialFolderType::SPAM);
  show(make_email(html_message(html)), junk, true);
  EXPECT_TRUE(card_->get_remote_images_bar().get_visible());
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(server.connections(), 0);

  // The message's own flag shows its pictures even there.
  auto email = make_email(html_message(html));
  auto flags = Mirel::EmailFlags::create();
  flags->add(Mirel::EmailFlags::get_LOAD_REMOTE_IMAGES());
  email->set_flags(flags);
  show(email, junk, true);
  ASSERT_TRUE(run_until([&] { return !server.paths().empty(); }));

  auto inbox = account->add_folder("INBOX", Mirel::SpecialFolderType::INBOX);
  show(make_email(html_message(html)), inbox, true);
  EXPECT_FALSE(card_->get_remote_images_bar().get_visible());
  ASSERT_TRUE(run_until([&] { return server.paths().size() == 2; }));
}

TEST_F(Card, NavigationsThatNoOneClickedAreDropped) {
  auto& card =
      show(make_email(html_message("<p><a id=a href='https://example.com/x'>go</a></p><meta "
                                   "http-equiv=refresh content='0; url=https://example.com/r'>")));
  std::vector<std::string> links;
  card.signal_link_selected().connect([&](const std::string& link) { links.push_back(link); });
  // Neither a refresh nor a scripted activation is a person's click: nothing leaves the card.
  eval(card, "document.getElementById('a').click(); location.href = 'https://example.com/y'; return null;");
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(links.empty());
  EXPECT_EQ(eval(card, "return document.getElementById('a').textContent;"), "go");
  EXPECT_EQ(std::string(webkit_web_view_get_uri(card.get_webview())), "about:blank");
}

// The body's own menu, as a right click on the page asks for it; the labels of its items.
std::vector<std::string> context_menu(ConversationWidget& card, std::vector<Gtk::MenuItem*>* items = nullptr) {
  WebKitWebView* view = card.get_webview();
  auto* hit = WEBKIT_HIT_TEST_RESULT(
      g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr));
  WebKitContextMenu* offered = webkit_context_menu_new();
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view))));
  press->button.button = 3;
  press->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "context-menu", offered, press, hit, &handled);
  gdk_event_free(press);
  g_object_unref(offered);
  g_object_unref(hit);
  EXPECT_TRUE(handled);
  std::vector<std::string> labels;
  for (GList* menu = gtk_menu_get_for_attach_widget(GTK_WIDGET(view)); menu; menu = menu->next)
    for (Gtk::Widget* child : Glib::wrap(GTK_MENU(menu->data))->get_children())
      if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) {
        labels.push_back(item->get_label());
        if (items) items->push_back(item);
      }
  return labels;
}

TEST_F(Card, TheInspectorIsOfferedOnlyWhenTheProgramWasStartedForIt) {
  auto& plain = show(make_email(html_message("<p>x</p>")));
  EXPECT_EQ(context_menu(plain), std::vector<std::string>{"Select _All"});

  inspector_ = true;
  auto& card = show(make_email(html_message("<p>x</p>")));
  std::vector<Gtk::MenuItem*> items;
  ASSERT_EQ(context_menu(card, &items), (std::vector<std::string>{"Select _All", "_Inspect"}));
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(card.get_webview());
  bool opened = false;
  g_signal_connect(inspector, "open-window", G_CALLBACK(+[](WebKitWebInspector*, gpointer opened) {
                     *static_cast<bool*>(opened) = true;
                     return FALSE;
                   }),
                   &opened);
  items.back()->activate();
  EXPECT_TRUE(run_until([&] { return opened; }));
  EXPECT_NE(webkit_web_inspector_get_web_view(inspector), nullptr);
  webkit_web_inspector_close(inspector);
  g_signal_handlers_disconnect_by_data(inspector, &opened);
}

TEST_F(Card, MessagesOfEveryShapeRender) {
  std::string many = "--m\nContent-Type: text/plain\n\nmany attachments\n";
  for (int i = 0; i < 200; ++i)
    many += Halcyra::format(
        "--m\nContent-Type: application/octet-stream\nContent-Disposition: attachment; "
        "filename=\"f%d.bin\"\nContent-Transfer-Encoding: base64\n\nAAEC\n",
        i);
  many += "--m--\n";
  std::string deep = "<p>deep";
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  struct Case {
    const char* name;
    std::string raw;
    const char* expected;
  } cases[] = {
      {"plain", message_with("Content-Type: text/plain; charset=utf-8\n", "Just <text> & more\n> quoted"),
       "Just <text> & more"},
      {"html only", message_with("Content-Type: text/html\n", "<h1>Title</h1>"), "Title"},
      {"alternative",
       message_with(
           "Content-Type: multipart/alternative; boundary=a\n",
           "--a\nContent-Type: text/plain\n\nplain form\n--a\nContent-Type: text/html\n\n<b>rich form</b>\n"
           "--a--"),
       "rich form"},
      {"flowed", message_with("Content-Type: text/plain; format=flowed\n", "a line that \nflows on"),
       "flows on"},
      {"latin-1", message_with("Content-Type: text/plain; charset=iso-8859-1\n", "caf\xe9 cr\xe8me"),
       "café crème"},
      {"undeclared bytes", message_with("Content-Type: text/plain\n", "bad \xff\xfe bytes"), "bytes"},
      {"200 attachments", message_with("Content-Type: multipart/mixed; boundary=m\n", many),
       "many attachments"},
      {"deep nesting", message_with("Content-Type: text/html\n", deep), "deep"},
      {"broken multipart", message_with("Content-Type: multipart/mixed; boundary=zz\n", "no parts at all"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(make_email(c.raw));
    const std::string text = eval(*card_, "return document.body.innerText;");
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

class DesktopHandlers : public Card {
 protected:
  DesktopHandlers() : Card(true) {}
  std::vector<std::string> opened(size_t at_least) {
    std::vector<std::string> lines;
    run_until([&] {
      lines.clear();
      std::ifstream in(init_.handlers->record);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines.size() >= at_least;
    });
    return lines;
  }
};

TEST_F(DesktopHandlers, WebAndMailLinksOpenOthersAreAskedAbout) {
  struct Case {
    const char* uri;
    bool safe;
  } cases[] = {{"https://example.com/a", true},  {"HTTP://example.com/b", true},
               {"mailto:ann@example.com", true}, {"ftp://example.com/c", false},
               {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
               {"no scheme at all", false}};
  for (const auto& c : cases) EXPECT_EQ(LinkOpener::opens_without_asking(c.uri), c.safe) << c.uri;

  std::vector<std::string> asked;
  bool answer = false;
  LinkOpener::Question ask = [&](std::string uri) -> Halcyra::Task<bool> {
    asked.push_back(uri);
    co_return answer;
  };
  EXPECT_TRUE(run_task(LinkOpener::open(nullptr, "https://example.com/a", ask)));
  EXPECT_FALSE(run_task(LinkOpener::open(nullptr, "ftp://example.com/c", ask)));
  answer = true;
  EXPECT_TRUE(run_task(LinkOpener::open(nullptr, "ftp://example.com/d", ask)));
  EXPECT_FALSE(run_task(LinkOpener::open(nullptr, "ftp://example.com/e", nullptr)));
  EXPECT_EQ(asked, (std::vector<std::string>{"ftp://example.com/c", "ftp://example.com/d"}));
  EXPECT_EQ(opened(2), (std::vector<std::string>{"https://example.com/a", "ftp://example.com/d"}));
}

TEST_F(DesktopHandlers, ViewSourceOpensAPrivateFileThatGoesWithTheCard) {
  const std::string raw = html_message("<p>source me</p>");
  auto& card = show(make_email(raw));
  card.view_source();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  const std::string file = card.get_source_file();
  ASSERT_FALSE(file.empty());
  EXPECT_NE(file.find("mirel-message-"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Subject: Hello"), std::string::npos);
  EXPECT_NE(text.str().find("<p>source me</p>"), std::string::npos);
  const auto lines = opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("mirel-message-"), std::string::npos);
  window_.remove();
  card_.reset();
  EXPECT_FALSE(g_file_test(file.c_str(), G_FILE_TEST_EXISTS));
}

// An attachment as the store hands them over.
class TestAttachment : public Mirel::Attachment {
 public:
  TestAttachment(Mirel::Mime::DispositionType disposition, const char* type, const char* subtype,
                 std::optional<std::string> content_id = std::nullopt)
      : Mirel::Attachment("1", Gio::File::create_for_path("/nonexistent/a"), true,
                          Mirel::Mime::ContentType::create(type, subtype, {}), 4,
                          Mirel::Mime::ContentDisposition::create_simple(disposition), std::move(content_id),
                          std::nullopt) {}
};

TEST_F(Card, AttachmentTilesAndSaveItems) {
  using Mirel::Mime::DispositionType;
  auto save_label = [](ConversationWidget& card) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(card.get_menu().get_children().front());
    return std::string(item ? item->get_label() : "");
  };
  auto one = make_email(html_message("<p>x</p>"));
  one->add_attachment(std::make_shared<TestAttachment>(DispositionType::ATTACHMENT, "application", "pdf"));
  auto& card = show(one);
  EXPECT_EQ(save_label(card), "Save Attachment…");
  EXPECT_TRUE(card.get_attachment_indicator().get_parent());
  EXPECT_EQ(card.get_attachments_box().get_children().size(), 1u);
  std::vector<size_t> saved;
  card.signal_save_attachments().connect([&](const auto& list) { saved.push_back(list.size()); });
  card.get_menu().get_children().front()->activate();
  EXPECT_EQ(saved, std::vector<size_t>{1});

  auto three = make_email(html_message("<p>x</p>"));
  three->add_attachment(std::make_shared<TestAttachment>(DispositionType::ATTACHMENT, "application", "pdf"));
  three->add_attachment(std::make_shared<TestAttachment>(DispositionType::INLINE, "application", "zip"));
  three->add_attachment(std::make_shared<TestAttachment>(DispositionType::UNSPECIFIED, "text", "csv"));
  EXPECT_EQ(save_label(show(three)), "Save All Attachments…");

  // A picture shown inline is no attachment to offer.
  auto shown = make_email(html_message("<p>x</p>"));
  shown->add_attachment(std::make_shared<TestAttachment>(DispositionType::INLINE, "image", "png"));
  auto& inline_card = show(shown);
  EXPECT_FALSE(inline_card.get_attachment_indicator().get_parent());
  EXPECT_EQ(save_label(inline_card), "Reply");
}

}  // namespace

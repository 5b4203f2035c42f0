// The built program reading mail as a user meets it, looked at on the screen: message bodies drawn
// from their first line at the top of their cards, and the inline reply's editor drawn with its quote.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <glib/gstdio.h>

#include "mail/client/components/tests/counting-server.h"
#include "mail/client/conversation-viewer/tests/holding-relay.h"
#include "mail/client/conversation-viewer/tests/program-reading.h"
#include "mail/client/conversation-viewer/tests/recording-handler.h"
#include "mail/client/tests/program-actions.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/mime/mime-disposition-type.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-utils.h"

namespace MailClientTest {
namespace {

using Reading = ProgramReading;

// An HTML message whose body's first line is a green band, then `lines` lines of text.
std::string banded(const std::string& id, const std::string& from, int minute, int lines,
                   const std::string& parent = {}) {
  std::string text = Halcyra::format(
      "From: %s\r\nTo: tester@example.com\r\nSubject: %s\r\nDate: Mon, 7 Dec 2026 10:%02d:00 +0000\r\n"
      "Message-ID: <%s@example.org>\r\n",
      from.c_str(), parent.empty() ? "Plans" : "Re: Plans", minute, id.c_str());
  if (!parent.empty())
    text += Halcyra::format("In-Reply-To: <%s@example.org>\r\nReferences: <%s@example.org>\r\n", parent.c_str(),
                            parent.c_str());
  text += "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
          "<div style='background: #00ff00; color: #00ff00; font-size: 20px; margin: 0'>first line of " +
          id + "</div>";
  for (int i = 0; i < lines; ++i) text += Halcyra::format("<p>line %d of %s</p>", i, id.c_str());
  return text + "\r\n";
}

// The rows of `box` on the screen where most of its width is green, the body's first line.
std::vector<int> green_rows(const Glib::RefPtr<Gdk::Pixbuf>& screen, const Box& box) {
  std::vector<int> rows;
  const int channels = screen->get_n_channels(), stride = screen->get_rowstride();
  const guint8* pixels = screen->get_pixels();
  const int left = std::max(0, box.x), right = std::min(screen->get_width(), box.x + box.width);
  for (int y = std::max(0, box.y); y < std::min(screen->get_height(), box.y + box.height); ++y) {
    int green = 0;
    for (int x = left; x < right; ++x) {
      const guint8* p = pixels + y * stride + x * channels;
      if (p[0] < 40 && p[1] > 215 && p[2] < 40) ++green;
    }
    if (green * 2 > right - left) rows.push_back(y);
  }
  return rows;
}

// The pixels of `box` dark enough to be text.
int ink(const Glib::RefPtr<Gdk::Pixbuf>& screen, const Box& box) {
  int count = 0;
  const int channels = screen->get_n_channels(), stride = screen->get_rowstride();
  const guint8* pixels = screen->get_pixels();
  for (int y = std::max(0, box.y); y < std::min(screen->get_height(), box.y + box.height); ++y)
    for (int x = std::max(0, box.x); x < std::min(screen->get_width(), box.x + box.width); ++x) {
      const guint8* p = pixels + y * stride + x * channels;
      if (p[0] + p[1] + p[2] < 200) ++count;
    }
  return count;
}

// The documents whose top is on the screen, by their message's name: the word after "first line of".
std::map<std::string, Box> documents(const std::vector<std::string>& lines) {
  std::map<std::string, Box> out;
  const std::string lead = "first line of ";
  for (const auto& line : lines) {
    const auto bar = line.find('|');
    const auto name = line.find(lead, bar == std::string::npos ? 0 : bar);
    if (bar == std::string::npos || name == std::string::npos) continue;
    const auto start = name + lead.size();
    const Box box = Box::parse(line.substr(0, bar));
    if (box.y >= 0 && box.y < gdk_window_get_height(gdk_get_default_root_window()))
      out[line.substr(start, line.find(' ', start) - start)] = box;
  }
  return out;
}

// Whether `box` shows its document's first line where the document starts (below the body's margin),
// one line high; what is wrong when not.
std::string first_line_problem(const Glib::RefPtr<Gdk::Pixbuf>& screen, const Box& box) {
  const auto rows = green_rows(screen, box);
  if (rows.empty()) return "the first line is not drawn";
  if (rows.front() - box.y > 24) return Halcyra::format("the first line is drawn %d pixels down", rows.front() - box.y);
  if (rows.size() > 40 || rows.size() < 10) return Halcyra::format("the first line is %zu pixels high", rows.size());
  return {};
}

// Every document's first line is drawn at its top, once the screen has caught up.
void expect_first_lines_on_top(ProgramReading& test, const std::map<std::string, Box>& shown) {
  Glib::RefPtr<Gdk::Pixbuf> screen;
  const auto all_right = [&] {
    screen = test.screen();
    for (const auto& [name, box] : shown)
      if (!first_line_problem(screen, box).empty()) return false;
    return true;
  };
  if (Halcyra::Test::run_until(all_right, 15000)) return;
  for (const auto& [name, box] : shown)
    EXPECT_EQ(first_line_problem(screen, box), "")
        << name << Halcyra::format(" at %d,%d %dx%d", box.x, box.y, box.width, box.height);
}

// An older message of a conversation, read and so shown as a summary, opens on a click on its sender
// with its body drawn from the first line on, longer than the window as it is.
TEST_F(Reading, AnOlderMessageOpensWithItsFirstLineAtTheTopOfItsCard) {
  server.deliver("INBOX", banded("old", "Ada Old <ada@example.org>", 1, 40), {"\\Seen"});
  server.deliver("INBOX", banded("new", "Bo New <bo@example.org>", 2, 3, "old"));
  start();
  steps({"text:line 2 of new", "click:Ada Old", "text:line 39 of old"});
  auto shown = documents(steps({"documents"}));
  ASSERT_EQ(shown.count("old"), 1u);
  expect_first_lines_on_top(*this, shown);
}

// The conversation shown by itself at start, longer than the window, is drawn from its first line
// down, not from the middle.
TEST_F(Reading, TheConversationShownAtStartStartsAtItsFirstLine) {
  server.deliver("INBOX", banded("long", "Bo New <bo@example.org>", 2, 60));
  start();
  auto shown = documents(steps({"text:line 59 of long", "documents"}));
  ASSERT_EQ(shown.size(), 1u);
  expect_first_lines_on_top(*this, shown);
}

// Conversations opened one after another, each in the view made while the one before was read, are
// drawn with their own message from its first line, and nothing of the one before.
TEST_F(Reading, ConversationsOpenedInTurnAreEachDrawnWithTheirOwnMessage) {
  server.deliver("INBOX", banded("first", "Ada Old <ada@example.org>", 1, 3), {"\\Seen"});
  server.deliver("INBOX", banded("second", "Bo New <bo@example.org>", 2, 3), {"\\Seen"});
  server.deliver("INBOX", banded("third", "Cy Ek <cy@example.org>", 3, 3), {"\\Seen"});
  start();
  steps({"text:line 2 of third"});
  // Rows newest first.
  const std::pair<int, std::string> turns[] = {{1, "second"}, {2, "first"}, {0, "third"}};
  for (const auto& [row, name] : turns) {
    auto shown = documents(steps({"select:" + std::to_string(row), "text:line 2 of " + name, "documents"}));
    ASSERT_EQ(shown.size(), 1u) << name;
    EXPECT_EQ(shown.begin()->first, name);
    expect_first_lines_on_top(*this, shown);
  }
}

// The shown document that holds `text`.
std::optional<Box> document_with(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines) {
    const auto bar = line.find('|');
    if (bar != std::string::npos && line.find(text, bar) != std::string::npos) return Box::parse(line.substr(0, bar));
  }
  return std::nullopt;
}

// Ctrl+Shift+R answers everyone below the message, in a compact composer whose editor shows the quote
// at a height to write in.
TEST_F(Reading, TheInlineReplyShowsItsEditorWithTheQuote) {
  server.deliver("INBOX", banded("new", "Bo New <bo@example.org>", 2, 3));
  start();
  std::optional<Box> editor;
  Glib::RefPtr<Gdk::Pixbuf> shot;
  steps({"text:line 2 of new", "key:ctrl+shift+r"});
  ASSERT_TRUE(Halcyra::Test::run_until([&] {
    editor = document_with(steps({"documents"}), "wrote:");
    shot = screen();
    return editor && editor->height >= 100 && ink(shot, *editor) > 300;
  }, 60000)) << (editor ? Halcyra::format("the editor at %d,%d is %dx%d with %d dark pixels", editor->x, editor->y,
                                           editor->width, editor->height, ink(shot, *editor))
                        : std::string("no editor with the quote"));
}

// Every control of a new message's window has a name a screen reader reads, and the window opens
// centred on the main window, not in a corner of the screen.
TEST_F(Reading, ANewMessageWindowIsCentredOnTheMainWindowAndEveryControlHasAName) {
  start();
  // Once the inbox is open: before it the program has no account to write from.
  const Box main = Box::parse(steps({"label:No conversations in folder.", "window:Mail"}).at(1));
  steps({"key:ctrl+n"});
  ASSERT_TRUE(windows.wait_for_mapped("New Message", 60s)) << printed();
  // Its editor, whose document the screen reader reaches once the web process has drawn it, is a field too.
  ASSERT_FALSE(steps({"documents"}).empty());
  const auto shown = steps({"window:New Message", "nameless:New Message"});
  ASSERT_FALSE(shown.empty());
  const Box composer = Box::parse(shown.front());
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), std::vector<std::string>{})
      << "nameless controls, by role and the label that points at them";
  const auto centre = [](const Box& b) { return std::pair{b.x + b.width / 2, b.y + b.height / 2}; };
  // Within a title bar's height: the window manager frames the two alike.
  EXPECT_NEAR(centre(composer).first, centre(main).first, 40);
  EXPECT_NEAR(centre(composer).second, centre(main).second, 40);
}

// Copied out of the build tree, the program finds no web-process gate for its views: nothing of a message
// that names outside content in every way reaches the network, and the card says why its remote
// images stay hidden.
TEST_F(Reading, WithoutItsWebExtensionNothingOfAMessageReachesTheNetwork) {
  CountingServer remote;
  std::string html = Glib::file_get_contents(REMOTE_CONTENT_FIXTURE);
  for (size_t at; (at = html.find("@BASE@")) != std::string::npos;) html.replace(at, 6, remote.base());
  for (size_t at = 0; (at = html.find('\n', at)) != std::string::npos; at += 2) html.replace(at, 1, "\r\n");
  server.deliver("INBOX", "From: Ann Lee <ann@example.com>\r\nTo: tester@example.com\r\nSubject: Remote\r\n"
                          "Message-ID: <remote@example.com>\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n\r\n" + html);
  const std::string copy = Glib::build_filename(Halcyra::Test::temp_dir(), "halcyra-mail");
  Gio::File::create_for_path(MAIL_PROGRAM)->copy(Gio::File::create_for_path(copy));
  g_chmod(copy.c_str(), 0755);
  start(copy);
  // Said in the card, which offers nothing that would not work.
  const auto said = steps({"text:Remote content follows.", "label:cannot be shown", "absent:Show Images", "documents"});
  ASSERT_FALSE(said.empty());
  EXPECT_NE(said.front().find("the part of Mail that checks what a message loads did not start"), std::string::npos)
      << said.front();
  EXPECT_EQ(remote.connections(), 0) << testing::PrintToString(remote.paths());
  EXPECT_NE(printed().find("The web extension that gates what messages load did not answer"), std::string::npos);
}

// A person's click on a web link in a message hands the address to the desktop's handler; the program
// itself opens no connection to the link's host, not even ahead of the request.
TEST_F(Reading, AClickedLinkGoesToTheDesktopAndNoConnectionLeavesTheProgram) {
  CountingServer remote;
  const std::string record = Glib::build_filename(Halcyra::Test::temp_dir(), "opened");
  CardTest::write_recording_handler(Glib::get_user_data_dir(), Glib::get_user_config_dir(), record);
  auto watch_record = Gio::File::create_for_path(record)->monitor_file();
  const std::string link = remote.base() + "clicked?from=mail";
  server.deliver("INBOX", "From: Bo Ek <bo@example.org>\r\nTo: tester@example.com\r\nSubject: A link\r\n"
                          "Message-ID: <k@example.org>\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n\r\n"
                          "<p style='font-size: 40px'>Read <a href='" + link + "'>the page</a></p>\r\n");
  start();
  steps({"text:Read", "link:the page"});
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !CardTest::recorded(record).empty(); }, 60000)) << printed();
  EXPECT_EQ(CardTest::recorded(record), link + "\n");
  EXPECT_EQ(remote.connections(), 0) << testing::PrintToString(remote.paths());
}

// Ctrl+R in a conversation taller than the window opens the inline reply in view, its editor taking
// what is typed.
TEST_F(Reading, TheInlineReplyOfATallConversationOpensInViewAndTakesTheKeys) {
  server.deliver("INBOX", banded("tall", "Bo New <bo@example.org>", 2, 120));
  start();
  const Box main = Box::parse(steps({"text:line 2 of tall", "window:Mail"}).at(0));
  steps({"key:ctrl+r", "text:wrote:"});
  EXPECT_EQ(MailClientTest::type_into_main_window({"type", "--delay", "20", "seen as typed"}), "");
  steps({"text:seen as typed"});
  std::optional<Box> editor;
  ASSERT_TRUE(Halcyra::Test::run_until([&] {
    editor = document_with(steps({"documents"}), "seen as typed");
    return editor && editor->y >= main.y && editor->y + 40 <= main.y + main.height;
  }, 30000)) << (editor ? Halcyra::format("the editor is at %d,%d in a window from %d to %d", editor->x, editor->y,
                                           main.y, main.y + main.height)
                        : std::string("no editor with the typed text"));
}

// A screen reader finds the inline reply's buttons among the showing objects, drawn inside the window,
// and each is the object at its own place.
TEST_F(Reading, TheInlineReplysButtonsAreFoundWhereTheyAreDrawn) {
  server.deliver("INBOX", banded("tall", "Bo New <bo@example.org>", 2, 120));
  start();
  const Box main = Box::parse(steps({"text:line 2 of tall", "window:Mail"}).at(0));
  const auto found = steps({"key:ctrl+r", "text:wrote:", "place:Send", "pointed:Send", "pointed:Attach file",
                            "pointed:Bold"});
  ASSERT_EQ(found.size(), 4u);
  const Box button = Box::parse(found[0]);
  EXPECT_GE(button.y, main.y);
  EXPECT_LE(button.y + button.height, main.y + main.height);
  EXPECT_EQ(std::vector<std::string>(found.begin() + 1, found.end()),
            (std::vector<std::string>{"Send", "Attach file", "Bold"}));
}

// An address with a port in a plain-text message, in angle brackets as mail writes them, is one link:
// a click hands the whole address to the desktop.
TEST_F(Reading, APlainTextAddressWithAPortIsLinkedWhole) {
  const std::string record = Glib::build_filename(Halcyra::Test::temp_dir(), "opened");
  CardTest::write_recording_handler(Glib::get_user_data_dir(), Glib::get_user_config_dir(), record);
  auto watch_record = Gio::File::create_for_path(record)->monitor_file();
  const std::string link = "http://127.0.0.1:15020/h10-angle";
  server.deliver("INBOX", "From: Bo Ek <bo@example.org>\r\nTo: tester@example.com\r\nSubject: A port\r\n"
                          "Message-ID: <port@example.org>\r\n\r\nThe page is at <" + link + ">, have a look.\r\n");
  start();
  steps({"text:have a look", "link:" + link});
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !CardTest::recorded(record).empty(); }, 60000)) << printed();
  EXPECT_EQ(CardTest::recorded(record), link + "\n");
}

// A reply to HTML mail passes its style sheet, its text field and its script on unchanged, links only
// the message's own text, and gives its recipients nothing of the quote that would refresh, load a
// style sheet or embed a frame, object or plug-in.
TEST_F(Reading, AnHtmlReplyKeepsTheQuotedStyleSheetAndPassesOnNothingThatLoads) {
  const std::string style = "p.note { color: #123456; } /* see http://example.org/in-style */";
  const std::string field = "http://example.org/in-field";
  server.deliver("INBOX", "From: Bo Ek <bo@example.org>\r\nTo: tester@example.com\r\nSubject: Styled\r\n"
                          "Message-ID: <styled@example.org>\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n\r\n"
                          "<html><head><style>" + style + "</style>"
                          "<meta http-equiv=\"Refresh\" content=\"0; url=http://127.0.0.1:9/refreshed\">"
                          "<link rel=\"stylesheet\" href=\"http://127.0.0.1:9/sheet.css\"></head><body>"
                          "<p class=\"note\">Read http://example.org/in-text today</p>"
                          "<textarea>" + field + "</textarea>"
                          "<iframe src=\"http://127.0.0.1:9/frame\"></iframe>"
                          "<object data=\"http://127.0.0.1:9/object\"></object>"
                          "<embed src=\"http://127.0.0.1:9/embed\">"
                          "</body></html>\r\n");
  start();
  steps({"text:today", "key:ctrl+r", "text:wrote:", "key:ctrl+Return"});
  ASSERT_TRUE(server_until([&] { return smtp.messages().size() == 1; }))
      << "the reply never left\n" << printed();
  const auto sent = Mirel::RFC822::Message::create_from_buffer(
      Mirel::Memory::StringBuffer::create(smtp.messages().front().data));
  const std::string html = sent->get_html_body();
  EXPECT_NE(html.find("<style>" + style + "</style>"), std::string::npos) << html;
  EXPECT_NE(html.find("<textarea>" + field + "</textarea>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"http://example.org/in-text\">http://example.org/in-text</a>"), std::string::npos)
      << html;
  std::string lower = html;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* passed : {"<meta", "<link", "<iframe", "<object", "<embed", "127.0.0.1:9"})
    EXPECT_EQ(lower.find(passed), std::string::npos) << passed << " in\n" << html;
}

// A reply and a forward of mail full of live content quote its text, its structure, its style sheet and
// its images as they were, and nothing that would run, submit, navigate, embed or load a document when
// their recipients open them.
TEST_F(Reading, AQuoteKeepsTextStructureStyleAndImagesAndNothingLive) {
  const std::string style = "td.cell { color: #654321; }";
  server.deliver("INBOX", "From: Bo Ek <bo@example.org>\r\nTo: tester@example.com\r\nSubject: Live\r\n"
                          "Message-ID: <live@example.org>\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n\r\n"
                          "<html><head><base href=\"http://127.0.0.1:9/base/\">"
                          "<meta http-equiv=\"Set-Cookie\" content=\"a=b\"><title>hidden title</title>"
                          "<style>" + style + "</style></head><body>"
                          "<form action=\"http://127.0.0.1:9/post\" method=\"post\"><p>Sign here to confirm</p>"
                          "<input name=\"who\" value=\"me\"><button formaction=\"http://127.0.0.1:9/b\">Confirm now</button>"
                          "</form>"
                          "<table><tr><td class=\"cell\" onclick=\"steal()\">Cell text</td></tr></table>"
                          "<applet code=\"A.class\">applet text</applet><portal src=\"http://127.0.0.1:9/portal\"></portal>"
                          "<script>steal()</script><svg onload=\"steal()\"><text>svg text</text></svg>"
                          "<a href=\"javascript:steal()\">scripted link</a> <a href=\"https://example.org/ok\">good link</a>"
                          "<img src=\"https://example.org/logo.png\" onerror=\"steal()\" alt=\"logo\">"
                          "<video poster=\"http://127.0.0.1:9/poster\"></video>"
                          "<iframe srcdoc=\"&lt;p&gt;framed&lt;/p&gt;\"></iframe>"
                          "</body></html>\r\n");
  start();
  steps({"text:Sign here to confirm", "key:ctrl+r", "text:wrote:", "key:ctrl+Return"});
  ASSERT_TRUE(server_until([&] { return smtp.messages().size() == 1; })) << "the reply never left\n" << printed();
  steps({"absent:Send", "text:Sign here to confirm", "key:ctrl+shift+f", "text:Forwarded message"});
  EXPECT_EQ(type_into_main_window({"type", "--delay", "20", "cy@example.org"}), "");
  steps({"key:ctrl+Return"});
  ASSERT_TRUE(server_until([&] { return smtp.messages().size() == 2; })) << "the forward never left\n" << printed();
  for (const auto& recorded : smtp.messages()) {
    const auto sent = Mirel::RFC822::Message::create_from_buffer(Mirel::Memory::StringBuffer::create(recorded.data));
    const std::string html = sent->get_html_body();
    for (const char* quoted : {"<style>td.cell { color: #654321; }</style>", "Sign here to confirm", "Confirm now",
                               "<td class=\"cell\">Cell text</td>", "applet text",
                               "<a href=\"https://example.org/ok\">good link</a>", "scripted link",
                               "src=\"https://example.org/logo.png\""})
      EXPECT_NE(html.find(quoted), std::string::npos) << quoted << " missing from\n" << html;
    std::string lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* live : {"<form", "<base", "<applet", "<portal", "<meta", "<script", "<svg", "<input", "<button",
                             "<video", "<iframe", "<title", "hidden title", "onclick", "onerror", "onload", "javascript:",
                             "formaction", "srcdoc", "127.0.0.1:9", "steal("})
      EXPECT_EQ(lower.find(live), std::string::npos) << live << " in\n" << html;
  }
}

// How often the program said it finished a background sync of its folder `name`.
size_t syncs_done(const std::string& printed, const std::string& name) {
  size_t count = 0;
  const std::string done = "Done background sync'ing ";
  for (size_t at = printed.find(done); at != std::string::npos; at = printed.find(done, at + 1))
    if (printed.substr(at, printed.find('\n', at) - at).find(":" + name + " (") != std::string::npos) ++count;
  return count;
}

// A reply joins its conversation as soon as its copy is in Sent. The server takes the copy only after
// the program has heard that the reply went out and has looked at Sent for it (the relay holds the
// APPEND until then), as a distant server does: the copy arrives after that look, and is still shown in
// the conversation within seconds, not at the next look at Sent a minute later.
TEST_F(Reading, ASentReplyJoinsItsConversationOnceItsCopyIsInSent) {
  HoldingRelay relay(server.imap_port(), [](std::string line) {
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto command = line.find(' ');
    return command != std::string::npos && (line.compare(command, 13, " append sent ") == 0 ||
                                            line.compare(command, 15, " append \"sent\" ") == 0);
  });
  {
    auto info = Mirel::AccountInformation::create_from_file(
        Gio::File::create_for_path(prepare_account(server, &smtp, true)));
    info->set_default_imap_server_port(relay.port());
    Halcyra::Test::run_task(info->store_async());
  }
  server.deliver("INBOX", banded("plans", "Bo Ek <bo@example.org>", 2, 3));
  // Something sent before, so that the start's own look at Sent is one the program reports.
  server.deliver("Sent", message("earlier", "tester@example.com", "Earlier"), {"\\Seen"});
  start();
  steps({"text:line 2 of plans"});
  // The start's look at Sent is over: the next one is the one the sending asks for.
  ASSERT_TRUE(server_until([&] { return syncs_done(printed(), "Sent") >= 1; }, 90000)) << printed();
  steps({"key:ctrl+r", "text:wrote:"});
  EXPECT_EQ(type_into_main_window({"type", "--delay", "20", "agreed on quokka "}), "");
  const size_t looked = syncs_done(printed(), "Sent");
  steps({"key:ctrl+Return"});
  ASSERT_TRUE(server_until([&] { return relay.holding(); })) << "the copy never went to Sent\n" << printed();
  ASSERT_TRUE(server_until([&] { return syncs_done(printed(), "Sent") > looked; }))
      << "the sending asked for no look at Sent\n" << printed();
  ASSERT_EQ(smtp.messages().size(), 1u);
  relay.release();
  ASSERT_TRUE(server_until([&] { return server.uids("Sent").size() == 2; })) << printed();
  const auto saved = std::chrono::steady_clock::now();
  // The reply, read and so shown as a summary, below the message it answers.
  steps({"absent:Send", "label:agreed on quokka"});
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - saved);
  EXPECT_LE(waited.count(), 10000) << "the reply joined its conversation " << waited.count()
                                    << " ms after its copy was saved";
}

// The web engine's page processes that `pid` started, by their names under /proc.
std::vector<pid_t> web_processes(pid_t pid) {
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const pid_t child = std::stoi(name);
    names[child] = line.substr(open + 1, close - open - 1);
    parents[child] = std::atoi(line.c_str() + close + 4);  // ") S PPID"
  }
  std::vector<pid_t> found;
  for (const auto& [child, parent] : parents) {
    bool ours = false;
    for (pid_t up = parent; up > 1 && !ours; up = parents.count(up) ? parents[up] : 0) ours = up == pid;
    if (ours && names[child].rfind("WebKitWebProces", 0) == 0) found.push_back(child);
  }
  return found;
}

// The words typed just before Ctrl+Return go with the message, however late the editor's page takes
// them: with the pages stopped while they are typed, as a busy machine holds them, the engine hands
// the page one key at a time, and the send waits behind the keys before it.
TEST_F(Reading, WordsTypedJustBeforeCtrlReturnAreSentWithTheRest) {
  server.deliver("INBOX", banded("plans", "Bo Ek <bo@example.org>", 2, 3));
  start();
  steps({"text:line 2 of plans", "key:ctrl+r", "text:wrote:"});
  const std::vector<pid_t> pages = web_processes(program->pid());
  ASSERT_FALSE(pages.empty());
  for (pid_t page : pages) kill(page, SIGSTOP);
  const std::string typed = type_into_main_window({"type", "--delay", "20", "agreed on quokka"});
  const std::string sent = type_into_main_window({"key", "ctrl+Return"});
  for (pid_t page : pages) kill(page, SIGCONT);
  EXPECT_EQ(typed, "");
  EXPECT_EQ(sent, "");
  ASSERT_TRUE(server_until([&] { return smtp.messages().size() == 1; })) << "the reply never left\n" << printed();
  const std::string data = smtp.messages().front().data;
  EXPECT_NE(data.find("agreed on quokka"), std::string::npos) << data;
}

// Files dropped onto an inline reply's text are attached, one row each, and put nothing into the text:
// the reply reaches its recipient with both files and no link to them.
TEST_F(Reading, FilesDroppedOntoTheReplysTextAreAttached) {
  server.deliver("INBOX", banded("new", "Bo New <bo@example.org>", 2, 3));
  const std::string dir = Glib::build_filename(Halcyra::Test::temp_dir(), "to-attach");
  g_mkdir_with_parents(dir.c_str(), 0700);
  const std::string first = Glib::build_filename(dir, "figures.csv"), second = Glib::build_filename(dir, "notes.txt");
  Glib::file_set_contents(first, "1,2,3\n");
  Glib::file_set_contents(second, "the notes\n");
  start();
  steps({"text:line 2 of new", "key:ctrl+r", "text:wrote:", "drop:wrote:=" + first + "|" + second,
         "label:figures.csv", "label:notes.txt"});
  steps({"key:ctrl+Return"});
  ASSERT_TRUE(server_until([&] { return smtp.messages().size() == 1; }))
      << "the reply never left\n" << printed();
  const std::string data = smtp.messages().front().data;
  const auto sent = Mirel::RFC822::Message::create_from_buffer(Mirel::Memory::StringBuffer::create(data));
  std::vector<std::string> names;
  for (const auto& part : sent->get_attachments(Mirel::Mime::DispositionType::UNSPECIFIED))
    names.push_back(Mirel::RFC822::Utils::get_clean_attachment_filename(part.get()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"figures.csv", "notes.txt"}));
  EXPECT_EQ(data.find("file:"), std::string::npos) << data;
  EXPECT_EQ(data.find(dir), std::string::npos) << data;
}

// A file whose name is as long as a name may be is attached to a new message with its name cut in its
// row, whole in its tooltip and to a screen reader: the window grows no wider and its Remove button
// stays inside it.
TEST_F(Reading, ALongAttachmentNameLeavesTheComposerAsWideAsItWas) {
  std::string name;
  while (name.size() < 251) name += "quarterly-";
  name = name.substr(0, 251) + ".txt";
  const std::string path = Glib::build_filename(Halcyra::Test::temp_dir(), name);
  // Written in place: a temporary beside it would need a longer name than a file may have.
  std::ofstream(path) << "1, 2, 3\n";
  start();
  // Once the inbox is open: before it the program has no account to write from.
  steps({"label:No conversations in folder."});
  auto second = Halcyra::Test::run_command({MAIL_PROGRAM, "mailto:bob@example.org?subject=Plans&body=the%20figures"});
  ASSERT_EQ(second.exit_status, 0) << second.err;
  ASSERT_TRUE(windows.wait_for_mapped("Plans", 60s)) << printed();
  const Box before = Box::parse(steps({"text:the figures", "window:Plans"}).at(0));
  const auto shown = steps({"drop:the figures=" + path, "label:" + name, "window:Plans", "place:Remove"});
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find(name), std::string::npos) << shown[0];
  const Box after = Box::parse(shown[1]), remove = Box::parse(shown[2]);
  EXPECT_LE(after.width, before.width);
  EXPECT_LE(remove.x + remove.width, after.x + after.width) << "Remove is past the window's edge";
  EXPECT_LE(after.x + after.width, gdk_window_get_width(gdk_get_default_root_window()));
}

// An attachment whose name is as long as a file name may be is shown cut: its card stays within the
// reading pane, which never scrolls sideways, and the card's menu can be opened and used.
TEST_F(Reading, ALongAttachmentNameLeavesTheCardsMenuInReach) {
  std::string name;
  while (name.size() < 251) name += "quarterly-";
  name = name.substr(0, 251) + ".txt";
  server.deliver("INBOX", "From: Bo Ek <bo@example.org>\r\nTo: tester@example.com\r\nSubject: Figures\r\n"
                          "Message-ID: <f@example.org>\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nthe figures are attached\r\n"
                          "--b\r\nContent-Type: text/plain; name=\"" + name + "\"\r\n"
                          "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n1, 2, 3\r\n--b--\r\n");
  start();
  const auto shown = steps({"text:the figures are attached", "window:Mail", "place:More"});
  ASSERT_EQ(shown.size(), 2u);
  const Box main = Box::parse(shown[0]), more = Box::parse(shown[1]);
  EXPECT_LE(more.x + more.width, main.x + main.width) << "the card's menu is past the window's edge";
  EXPECT_LE(main.x + main.width, gdk_window_get_width(gdk_get_default_root_window())) << "the window grew off the screen";
  // Its menu opens and offers what the card can do.
  steps({"press:More", "place:Reply to All"});
}

}  // namespace
}  // namespace MailClientTest

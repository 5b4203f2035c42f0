// The built program's composer as a user meets it, under a window manager, over Dovecot and the SMTP
// sink: what drops onto its text do, its draft on the server following the attachments, many
// attachments, a long name's tooltip, and a draft opened again. Driven and read through the
// accessibility bus and the pointer (viewer-steps.py).
#include <gdk/gdk.h>
#include <glibmm/fileutils.h>
#include <gmime/gmime.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "mail/client/conversation-viewer/tests/program-reading.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/mime/mime-disposition-type.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-utils.h"

namespace MailClientTest {
namespace {

class Composing : public ProgramReading {
 protected:
  // A new message from a "mailto:" link, in its window titled `subject`, once the inbox is open (the
  // program has no account to write from before).
  void compose(const std::string& mailto, const std::string& subject) {
    steps({"label:No conversations in folder."});
    auto second = Halcyra::Test::run_command({MAIL_PROGRAM, mailto});
    ASSERT_EQ(second.exit_status, 0) << second.err;
    ASSERT_TRUE(windows.wait_for_mapped(subject, 60s)) << printed();
  }
  std::string file(const std::string& name, const std::string& contents) {
    const std::string dir = Glib::build_filename(Halcyra::Test::temp_dir(), "files");
    g_mkdir_with_parents(dir.c_str(), 0700);
    const std::string path = Glib::build_filename(dir, name);
    Glib::file_set_contents(path, contents);
    return path;
  }
  // The messages of the server's Drafts folder; a message replaced while it is read is left out.
  std::vector<std::shared_ptr<Mirel::RFC822::Message>> drafts() {
    std::vector<std::shared_ptr<Mirel::RFC822::Message>> found;
    for (uint32_t uid : server.uids("Drafts")) {
      std::string text;
      try {
        text = server.doveadm({"fetch", "-u", server.user(), "text", "mailbox", "Drafts", "uid", std::to_string(uid)});
      } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).find("Message was expunged") == std::string_view::npos) throw;
        continue;
      }
      if (text.rfind("text:\n", 0) != 0) continue;
      text.erase(0, 6);
      try {
        found.push_back(Mirel::RFC822::Message::create_from_buffer(Mirel::Memory::StringBuffer::create(text)));
      } catch (const Glib::Error&) {
      }
    }
    return found;
  }
  // The attachments of a message, by name with their decoded contents.
  static std::map<std::string, std::string> attachments(const Mirel::RFC822::Message& message) {
    std::map<std::string, std::string> found;
    for (const auto& part : message.get_attachments(Mirel::Mime::DispositionType::UNSPECIFIED)) {
      GMimeStream* stream = g_mime_stream_mem_new();
      g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part.get()), stream);
      GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
      found[Mirel::RFC822::Utils::get_clean_attachment_filename(part.get())] =
          std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
      g_object_unref(stream);
    }
    return found;
  }
  // Whether the server keeps one draft, with exactly these attachments.
  bool draft_carries(const std::map<std::string, std::string>& files) {
    auto stored = drafts();
    return stored.size() == 1 && attachments(*stored.front()) == files;
  }
};

// A web link dragged from a browser onto the text goes into it as a link where it is dropped: no drop
// hint, no attachment, and the drop is answered done. Files dragged there still show the hint and are
// attached; the message goes out with the link and the file.
TEST_F(Composing, AWebLinkDroppedOnTheTextIsLinkedAndFilesStillAttach) {
  const std::string notes = file("notes.bin", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  start();
  compose("mailto:bob@example.org?subject=Links&body=see%20here", "Links");
  const std::string link = "https://example.org/agenda";
  const auto linked = steps({"text:see here", "droplink:see here=" + link, "doctext:" + link});
  ASSERT_EQ(linked.size(), 3u);
  EXPECT_EQ(linked[0], "hint|hidden");
  EXPECT_EQ(linked[1], "drop|done");
  // Where it was let go: after the text's last word.
  EXPECT_NE(linked[2].find("here" + link), std::string::npos) << linked[2];
  steps({"absent:Remove"});
  EXPECT_EQ(steps({"droplink:see here=" + Glib::filename_to_uri(notes), "label:notes.bin"}),
            (std::vector<std::string>{"hint|shown", "drop|done", "notes.bin (10 bytes)"}));
  steps({"key:ctrl+Return"});
  ASSERT_TRUE(server_until([&] { return smtp.messages().size() == 1; })) << "the message never left\n" << printed();
  const auto sent = Mirel::RFC822::Message::create_from_buffer(
      Mirel::Memory::StringBuffer::create(smtp.messages().front().data));
  EXPECT_NE(sent->get_html_body().find("href=\"" + link + "\""), std::string::npos) << sent->get_html_body();
  EXPECT_EQ(attachments(*sent), (std::map<std::string, std::string>{{"notes.bin", std::string("\x89PNG\r\n\x1a\n\0\1", 10)}}));
}

// The draft on the server follows the files, with no key typed after them: a file dropped in is in
// the draft a while later, byte for byte, and a file removed is gone from it.
TEST_F(Composing, TheDraftFollowsAttachmentsWithoutAKey) {
  const std::string figures = file("figures.csv", "1,2,3\n4,5,6\n"), photo = file("photo.bin", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  // The draft's timer, ten seconds, a fifth as long.
  start(MAIL_PROGRAM, {"HALCYRA_TIME_SCALE=0.2"});
  compose("mailto:bob@example.org?subject=Figures", "Figures");
  EXPECT_EQ(type_into_window("Figures", {"type", "--delay", "20", "the figures"}), "");
  ASSERT_TRUE(server_until([&] { return draft_carries({}); }, 60000)) << "no draft of the text\n" << printed();
  steps({"drop:the figures=" + figures + "|" + photo, "label:figures.csv", "label:photo.bin"});
  EXPECT_TRUE(server_until(
      [&] { return draft_carries({{"figures.csv", "1,2,3\n4,5,6\n"}, {"photo.bin", std::string("\x89PNG\r\n\x1a\n\0\1", 10)}}); },
      60000))
      << "the draft never carried the dropped files\n" << printed();
  steps({"press:Remove", "absent:figures.csv (12 bytes)"});
  EXPECT_TRUE(server_until([&] { return draft_carries({{"photo.bin", std::string("\x89PNG\r\n\x1a\n\0\1", 10)}}); }, 60000))
      << "the removed file stayed in the draft\n" << printed();
}

// Twenty files keep the composer within the screen: their rows scroll, and the first and the last
// row's Remove button can each be scrolled into view inside the window.
TEST_F(Composing, TwentyAttachmentsKeepTheComposerOnTheScreen) {
  std::string files;
  std::map<std::string, std::string> parts;
  for (int k = 0; k < 20; ++k) {
    const std::string name = Halcyra::format("part-%02d.txt", k);
    files += (k ? "|" : "") + file(name, "part\n");
    parts[name] = "part\n";
  }
  start(MAIL_PROGRAM, {"HALCYRA_TIME_SCALE=0.2"});
  compose("mailto:bob@example.org?subject=Many&body=the%20parts", "Many");
  steps({"drop:the parts=" + files, "label:part-00.txt"});
  // All twenty are attached once the draft that follows them carries them.
  ASSERT_TRUE(server_until([&] { return draft_carries(parts); }, 60000)) << printed();
  const int screen_height = gdk_window_get_height(gdk_get_default_root_window());
  const Box window = Box::parse(steps({"window:Many"}).at(0));
  EXPECT_LE(window.y + window.height, screen_height) << "the composer is taller than the screen";
  for (const char* end : {"end", "start"}) {
    const bool at_end = end == std::string("end");
    const auto shown = steps({std::string("scroll:Attachments=") + end, at_end ? "label:part-19.txt" : "label:part-00.txt",
                              "place:Attachments", "places:Remove"});
    ASSERT_GE(shown.size(), 3u) << end;
    const Box pane = Box::parse(shown[1]);
    EXPECT_GE(pane.y, window.y);
    EXPECT_LE(pane.y + pane.height, window.y + window.height) << "the attachments at " << shown[1];
    const std::string& place = at_end ? shown.back() : shown[2];
    const Box remove = Box::parse(place);
    EXPECT_TRUE(remove.y >= pane.y && remove.y + remove.height <= pane.y + pane.height)
        << "scrolled to the " << end << ", its Remove button at " << place << ", the attachments at " << shown[1];
  }
}

// A file whose name is as long as a name may be, with nowhere a line could break between words, shows
// it whole in its row's tooltip wrapped within the composer, not run off to the screen's edge.
TEST_F(Composing, ALongNamesTooltipWrapsWithinTheComposer) {
  std::string name;
  while (name.size() < 251) name += "quarterly_";
  name = name.substr(0, 251) + ".txt";
  const std::string path = Glib::build_filename(Halcyra::Test::temp_dir(), name);
  // Written in place: a temporary beside it would need a longer name than a file may have.
  std::ofstream(path) << "1, 2, 3\n";
  start();
  compose("mailto:bob@example.org?subject=Plans&body=the%20figures", "Plans");
  const std::string row = name + " (8 bytes)";
  const auto shown = steps({"drop:the figures=" + path, "label:" + name, "window:Plans", "hover:" + row, "tooltip"});
  ASSERT_EQ(shown.size(), 3u);
  const Box window = Box::parse(shown[1]), tip = Box::parse(shown[2]);
  EXPECT_LE(tip.width, window.width) << "the tooltip at " << shown[2] << ", the composer at " << shown[1];
  EXPECT_LE(tip.x + tip.width, gdk_window_get_width(gdk_get_default_root_window())) << shown[2];
}

// A draft opened again for editing starts with its own first line, not an empty one, and is saved
// again so.
TEST_F(Composing, AReopenedDraftStartsWithItsOwnFirstLine) {
  server.deliver("Drafts",
                 "From: tester@example.com\r\nTo: bob@example.org\r\nSubject: Agenda\r\n"
                 "Message-ID: <agenda@example.com>\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: text/html; charset=utf-8\r\n\r\n"
                 "<div>first line of the agenda</div><div>second line</div>\r\n",
                 {"\\Draft", "\\Seen"});
  start(MAIL_PROGRAM, {"HALCYRA_TIME_SCALE=0.2"});
  folders({"click:Drafts"});
  steps({"text:first line of the agenda", "press:Edit Draft"});
  ASSERT_TRUE(windows.wait_for_mapped("Agenda", 60s)) << printed();
  // Typed once the draft's text is shown: where the cursor stands, at the start of its first line, not
  // on an empty line above it.
  ASSERT_EQ(steps({"doctext:second line"}).size(), 1u);
  EXPECT_EQ(type_into_window("Agenda", {"type", "--delay", "20", "Dear Bo, "}), "");
  ASSERT_TRUE(server_until(
      [&] {
        auto stored = drafts();
        return stored.size() == 1 && stored.front()->get_html_body().find("Dear Bo") != std::string::npos;
      },
      60000))
      << printed();
  const std::string html = drafts().front()->get_html_body();
  EXPECT_NE(html.find("Dear Bo, first line of the agenda"), std::string::npos) << html;
  EXPECT_EQ(html.find("<br"), std::string::npos) << html;
}

}  // namespace
}  // namespace MailClientTest

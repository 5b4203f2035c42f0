/*
 * Pins down the observable results of the mail value types and helpers: message ids, dates,
 * subjects, header blocks, previews, attachment names, transfer encodings and charset filters.
 * Most tests run a table of inputs through one call and stream the input into the assertion, so a
 * failing row names itself. Errors are checked by domain and code as well as by text. The date
 * zone test changes TZ for the whole process, and the attachment and encoding tests call init()
 * before they build GMime objects.
 */
#include <gtest/gtest.h>

#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-header.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-preview-html.h"
#include "mail/engine/rfc822/rfc822-preview-text.h"
#include "mail/engine/rfc822/rfc822-size.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/rfc822/rfc822-utils.h"
#include "tests/support/log-capture.h"

using namespace Mirel;
using namespace Mirel::RFC822;

namespace {
// Flattens the list's pointers into plain strings, so that EXPECT_EQ compares by value and prints
// readable ids.
std::vector<std::string> ids(const MessageIDList& list) {
  std::vector<std::string> out;
  for (const auto& id : list.get_list()) out.push_back(id->get_value());
  return out;
}
}  // namespace

// Missing angle brackets are added on whichever side lacks them, so "" and "<" both end as "<>".
// In a list, blanks separate bare words, but a parenthesised run counts as one id with its blank
// kept: "(comment text)" gives "<comment text>".
TEST(MessageIDTest, NormalisationAndLists) {
  EXPECT_EQ(MessageID("abc@x").get_value(), "<abc@x>");
  EXPECT_EQ(MessageID("<abc@x").get_value(), "<abc@x>");
  EXPECT_EQ(MessageID("abc@x>").get_value(), "<abc@x>");
  EXPECT_EQ(MessageID("").get_value(), "<>");
  EXPECT_EQ(MessageID("<").get_value(), "<>");

  struct Case {
    std::string header;
    std::vector<std::string> expected;
  } cases[] = {
      {"<a@x>,<b@x>", {"<a@x>", "<b@x>"}},
      {"word1 word2", {"<word1>", "<word2>"}},
      {"<a@x> (comment text)", {"<a@x>", "<comment text>"}},
      {"", {}},
      {"  <a@x>\r\n\t<b@x>  ", {"<a@x>", "<b@x>"}},
      {"<unterminated@x", {"<unterminated@x>"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(*MessageIDList::create_from_rfc822_string(c.header)), c.expected) << c.header;
  auto two = MessageIDList::create_from_rfc822_string("<a@x> <b@x>");
  EXPECT_EQ(two->to_rfc822_string(), "<a@x> <b@x>");
  EXPECT_EQ(two->to_string(), "MessageIDList (2)");
  EXPECT_EQ(MessageIDList::create()->to_rfc822_string(), "");
}

TEST(DateTest, ParseFormatAndCompare) {
  // 14:30 at +0100 is 13:30 UTC, which is 1709645400. A parsed date prints the text it was read
  // from.
  auto parsed = Date::create("Tue, 5 Mar 2024 14:30:00 +0100");
  EXPECT_EQ(parsed->to_string(), "Tue, 5 Mar 2024 14:30:00 +0100");
  EXPECT_EQ(parsed->get_as_time_t(), 1709645400);
  auto same = Date::create("Tue, 5 Mar 2024 13:30:00 +0000");
  EXPECT_TRUE(parsed->equal_to(*same));
  // Equality goes by instant and not by written zone, so equal dates must also hash alike.
  EXPECT_EQ(parsed->hash(), same->hash());

  auto built = Date::create_from_date_time(
      Glib::DateTime::create(Glib::TimeZone::create("+05:30"), 2024, 3, 5, 12, 0, 0));
  // A date built from a DateTime has no original text, so to_string() falls back to an ISO-style
  // form.
  EXPECT_FALSE(built->get_original());
  EXPECT_EQ(built->to_string(), "2024-03-05T12:00:00+0530");
  // The written zone is the whole hours toward zero, with the clock time shifted to match.
  EXPECT_EQ(built->serialize(), "Tue, 05 Mar 2024 11:30:00 +0500");
  // 12:00 at +05:30 and 11:30 at +05:00 are both 06:30 UTC, so writing the date out and reading it
  // back keeps the instant.
  EXPECT_EQ(Date::create(built->serialize())->get_as_time_t(), built->get_as_time_t());

  for (const char* bad : {"not a date", ""}) {
    try {
      Date::create(bad);
      // Records the failure without leaving the loop, so the second bad text is still tried.
      ADD_FAILURE() << bad;
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(error_domain().matches(e, int(ErrorCode::INVALID)));
      EXPECT_EQ(e.what(), Glib::ustring::compose("Unable to parse \"%1\": not ISO-8601 date", bad));
    }
  }
}

// A parsed date is shown in the process's local zone, which follows TZ as it changes.
TEST(DateTest, ValueIsInTheLocalZoneThatTZNamesAtTheTime) {
  const char* text = "Tue, 5 Mar 2024 14:30:00 +0100";
  struct Case {
    const char* tz;
    gint64 offset_minutes;
    int hour;
  } cases[] = {{"UTC", 0, 13}, {"XST-5:30", 330, 19}, {"YST+3", -180, 10}, {"UTC", 0, 13}};
  // POSIX TZ signs run against the usual notation: "XST-5:30" lies east of UTC, so 13:30 UTC
  // becomes 19:00 at +330 minutes, and "YST+3" gives 10:30 at -180. Going back to UTC in the last
  // row shows that no earlier zone sticks, and leaves TZ at UTC for the tests that follow in this
  // process.
  for (const auto& c : cases) {
    g_setenv("TZ", c.tz, TRUE);
    auto date = Date::create(text);
    // The offset comes in microseconds, hence the division.
    EXPECT_EQ(date->get_value().get_utc_offset() / G_TIME_SPAN_MINUTE, c.offset_minutes) << c.tz;
    EXPECT_EQ(date->get_value().get_hour(), c.hour) << c.tz;
    // Only the displayed zone moves; the instant stays the same in each row.
    EXPECT_EQ(date->get_as_time_t(), 1709645400) << c.tz;
  }
}

TEST(SubjectTest, RepliesForwardsAndPrefixes) {
  struct Case {
    std::string value, stripped;
  } cases[] = {
      {"Re: Fwd: Re: lunch plans", "lunch plans"},
      {"RE:lunch", "lunch"},
      {"Fw: lunch", "Fw: lunch"},
      {"Re:", ""},
      {"Re:  re:   many   blanks ", "many blanks"},
      {"  Re: leading blank", "Re: leading blank"},
      {"lunch Re: later", "lunch Re: later"},
  };
  // Stripping repeats over stacked "Re:" and "Fwd:" prefixes in either case, but "Fw:" stays. A
  // prefix counts only at the very start: the leading blanks in "  Re: leading blank" keep its
  // "Re:", although the blanks themselves are trimmed. Runs of blanks inside the text shrink to
  // one.
  for (const auto& c : cases) EXPECT_EQ(Subject(c.value).strip_prefixes(), c.stripped) << c.value;

  // A prefix already there is kept in its own spelling and not doubled.
  EXPECT_EQ(Subject("re: x").create_reply()->get_value(), "re: x");
  EXPECT_EQ(Subject("x").create_reply()->get_value(), "Re: x");
  EXPECT_EQ(Subject("").create_reply()->get_value(), "Re: ");
  EXPECT_EQ(Subject("FWD: x").create_forward()->get_value(), "FWD: x");
  EXPECT_EQ(Subject("x").create_forward()->get_value(), "Fwd: x");
  // The accented letter must not pass for a plain E when prefixes are matched.
  EXPECT_TRUE(Subject("RÉ: x").is_reply() == false);
  auto decoded = Subject::create_decode("=?utf-8?q?Gr=C3=BC=C3=9Fe?=");
  EXPECT_EQ(decoded->get_value(), "Grüße");
  // The encoded form stays available beside the decoded value.
  EXPECT_EQ(decoded->get_original(), "=?utf-8?q?Gr=C3=BC=C3=9Fe?=");
  EXPECT_EQ(decoded->to_searchable_string(), "Grüße");
  EXPECT_EQ(Size(1234).to_string(), "1234");
}

TEST(HeaderTest, LookupsAndNames) {
  Header header(Memory::StringBuffer::create(
      "From: a@x.org\r\nX-Thing: one\r\nx-thing: two\r\nSubject: =?utf-8?q?caf=C3=A9?=\r\n  folded\r\n\r\n"));
  EXPECT_EQ(header.get_header("X-THING").value_or(""), "one");
  // Unfolding drops only the line break, so both blanks that began the folded line remain, and the
  // encoded word is returned undecoded.
  EXPECT_EQ(header.get_header("Subject").value_or(""), "=?utf-8?q?caf=C3=A9?=  folded");
  EXPECT_FALSE(header.get_header("Cc"));
  // Lookup ignores case and returns the first match, while the name list keeps both spellings in
  // header order.
  EXPECT_EQ(header.get_header_names(), (std::vector<std::string>{"From", "X-Thing", "x-thing", "Subject"}));
  // The size counts the raw block, line ends and closing blank line included.
  EXPECT_EQ(header.to_string(), "RFC822.Header (87b)");

  Header empty(Memory::StringBuffer::create(""));
  // Construction succeeds and the error comes from the lookup. Asking twice checks that the first
  // failure does not leave the header looking parsed.
  for (int attempt = 0; attempt < 2; attempt++) {
    try {
      empty.get_header("From");
      ADD_FAILURE() << "an empty block parsed";
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(error_domain().matches(e, int(ErrorCode::INVALID)));
      EXPECT_EQ(e.what(), "Unable to parse RFC 822 headers");
    }
  }
}

TEST(PreviewTextTest, FromBodyStartAndHeader) {
  // The body comes first, then the part's header, which supplies the charset and transfer
  // encoding. The leading part header with its continuation, the boundary, the quoted line and the
  // tab-indented line are all left out, and the soft break after "K=F6ln" joins the two lines.
  auto preview = PreviewText::create_with_header(
      Memory::StringBuffer::create("Content-Type: text/plain\r\n  continued\r\n\r\n--boundary\r\n> quoted\r\n"
                                   "Gr=FC=DFe aus\r\n\r\n\tindented\r\nK=F6ln=\r\n und mehr=3"),
      Memory::StringBuffer::create("Content-Type: text/plain; charset=ISO-8859-1\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n"));
  // The cut-off "=3" at the end is held back by the decoder and never reaches the preview.
  EXPECT_EQ(preview->get_buffer()->to_string(), "Grüße aus Köln und mehr");

  auto html =
      PreviewText::create_with_header(Memory::StringBuffer::create("<p>Hello <b>you</b></p>\r\n<p>there</p>"),
                                      Memory::StringBuffer::create("Content-Type: text/html\r\n\r\n"));
  EXPECT_EQ(html->get_buffer()->to_string(), "Hello you there");

  // With an empty header no quoted-printable decoding takes place, so "=3D" stays as written, yet
  // the boundary line is still dropped.
  auto not_a_part = PreviewText::create_with_header(Memory::StringBuffer::create("a=3Db\r\n--x\r\nc"),
                                                    Memory::StringBuffer::create(""));
  EXPECT_EQ(not_a_part->get_buffer()->to_string(), "a=3Db c");
  EXPECT_EQ(PreviewText::create_from_string("x y")->to_string(), "RFC822.Text (3b)");
}

// What a reader sees of the start of an HTML part; the text may end anywhere.
TEST(PreviewTextTest, HtmlTextLeavesOutWhatIsNeverShown) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>a <b>b</b></p>", "a b"},
      {"<STYLE type=text/css>p > b {}</STYLE>shown", "shown"},
      {"<style>cut off inside the sheet", ""},
      {"<script>if (a < b) x();</script>after", "after"},
      {"<!-- note -->text<!-- cut off", "text"},
      {"a < b and c > d", "a < b and c > d"},
      {"<scripted>kept</scripted>", "kept"},
      {"text <a href='x", "text "},
      // Character references read as what they name; a no-break space is a space in a preview.
      {"Tea&nbsp;at&nbsp;five &amp; cake", "Tea at five & cake"},
      {"caf&eacute; &#233; &#xE9; &#x263a;", "caf\u00e9 \u00e9 \u00e9 \u263a"},
      {"&lt;b&gt; is no tag", "<b> is no tag"},
      {"&bogus; &#0; &#x110000; &#xZZ; &amp", "&bogus; &#0; &#x110000; &#xZZ; &amp"},
  };
  // A ">" inside a style sheet or a "<" inside a script does not end it, and an element or comment
  // cut off before its end hides the rest. Only the whole tag name counts, so "<scripted>" is
  // shown. References that are unknown, unterminated, zero or past U+10FFFF, such as &#x110000;,
  // stay as literal text.
  for (const auto& c : cases) EXPECT_EQ(preview_text_of_html(c.html), c.text) << c.html;
}

TEST(RFC822UtilsTest, CleanAttachmentFilenames) {
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {nullptr, "none"},
      {"", "none"},
      {"a/b.txt", "a_b.txt"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {".", "none"},
      {"..", "none"},
      {"tab\there\x7f.txt", "tabhere.txt"},
      {"line\r\nbreak.pdf", "linebreak.pdf"},
      {"Grüße.pdf", "Grüße.pdf"},
  };
  init();
  for (const auto& c : cases) {
    auto part = Mime::adopt(g_mime_part_new());
    // The null row leaves the part with no filename at all, a separate case from an empty one.
    if (c.name) g_mime_part_set_filename(part.get(), c.name);
    // Slashes become underscores, control characters vanish, and names that are empty or just "."
    // or ".." fall back to "none". Dots within a longer name stay, and so do non-ASCII letters.
    EXPECT_EQ(Utils::get_clean_attachment_filename(part.get()), c.expected) << (c.name ? c.name : "(null)");
  }
}

TEST(RFC822UtilsTest, ContentEncodingRule) {
  init();
  auto best = [](const std::string& data, GMimeEncodingConstraint constraint) {
    // Passing the size lets data with a NUL byte reach the stream whole.
    auto stream = Mime::adopt(g_mime_stream_mem_new_with_buffer(data.data(), data.size()));
    return Utils::get_best_content_encoding(stream.get(), constraint);
  };
  std::string accents(100, 'x');
  accents += "\xc3\xa9";  // 2 of 102 bytes
  std::string at_limit(83, 'x');
  at_limit += std::string(17, '\xe9');  // exactly 17 %
  EXPECT_EQ(best("ascii\nlines\n", GMIME_ENCODING_CONSTRAINT_7BIT), GMIME_CONTENT_ENCODING_DEFAULT);
  EXPECT_EQ(best(accents, GMIME_ENCODING_CONSTRAINT_7BIT), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  EXPECT_EQ(best(at_limit, GMIME_ENCODING_CONSTRAINT_7BIT), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  // One more high byte makes 18 of 101, about 17.8 %, which tips the choice from quoted-printable
  // to base64.
  EXPECT_EQ(best(at_limit + "\xe9", GMIME_ENCODING_CONSTRAINT_7BIT), GMIME_CONTENT_ENCODING_BASE64);
  EXPECT_EQ(best(std::string(999, 'a'), GMIME_ENCODING_CONSTRAINT_7BIT),
            GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  // The CR counts towards the line: 998 letters plus CR make 999 bytes before the LF, as long as
  // the unbroken run above.
  EXPECT_EQ(best(std::string(998, 'a') + "\r\n", GMIME_ENCODING_CONSTRAINT_7BIT),
            GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  // The explicit length is needed, since a plain "\0" literal would convert to an empty string.
  EXPECT_EQ(best(std::string("\0", 1), GMIME_ENCODING_CONSTRAINT_8BIT), GMIME_CONTENT_ENCODING_BASE64);
  EXPECT_EQ(best(accents, GMIME_ENCODING_CONSTRAINT_8BIT), GMIME_CONTENT_ENCODING_DEFAULT);
  EXPECT_EQ(best(accents, GMIME_ENCODING_CONSTRAINT_BINARY), GMIME_CONTENT_ENCODING_BINARY);
  // Even where binary is allowed, plain ASCII gets no special encoding.
  EXPECT_EQ(best("plain", GMIME_ENCODING_CONSTRAINT_BINARY), GMIME_CONTENT_ENCODING_DEFAULT);
  // A chunk boundary inside a long line does not split it.
  EXPECT_EQ(best(std::string(2048, 'a'), GMIME_ENCODING_CONSTRAINT_8BIT),
            GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
}

TEST(RFC822UtilsTest, CharsetFilterAndStreams) {
  // Capture has to be in place before the unknown charset is used, or the message checked below
  // would be missed.
  Halcyra::Test::LogCapture::install(true);
  auto run = [](Mime::GRef<GMimeFilter> filter, const std::string& in) {
    GByteArray* array = g_byte_array_new();
    {
      auto mem = Mime::adopt(g_mime_stream_mem_new_with_byte_array(array));
      // The array belongs to this lambda; the stream must not free it, because it is read after
      // the inner block has released both streams.
      g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem.get()), FALSE);
      auto filtered = Mime::adopt(g_mime_stream_filter_new(mem.get()));
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), filter.get());
      g_mime_stream_write(filtered.get(), in.data(), in.size());
      // Flushing pushes out bytes the filter may still hold back, such as an incomplete sequence
      // at the end of input.
      g_mime_stream_flush(filtered.get());
    }
    std::string out(reinterpret_cast<char*>(array->data), array->len);
    g_byte_array_unref(array);
    return out;
  };
  EXPECT_EQ(run(Utils::create_utf8_filter_charset("iso-8859-1"), "caf\xe9"), "café");
  EXPECT_EQ(run(Utils::create_utf8_filter_charset("x-unheard-of"), "café"), "café");
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Unknown charset x-unheard-of; treating as UTF-8",
                                                  G_LOG_LEVEL_DEBUG));
  // 0xE9 opens a three-byte UTF-8 sequence that the blank breaks off. The output must still be
  // valid UTF-8, and the text after the bad byte must survive.
  std::string invalid = run(Utils::create_utf8_filter_charset("x-unheard-of"), "caf\xe9 ok");
  EXPECT_TRUE(g_utf8_validate(invalid.data(), invalid.size(), nullptr)) << invalid;
  EXPECT_EQ(invalid.substr(invalid.size() - 3), " ok");

  auto stream = Utils::create_stream_mem(*Memory::StringBuffer::create("bytes"));
  // Zero-filled, so the five bytes read are followed by a terminator for EXPECT_STREQ.
  char out[8] = {};
  EXPECT_EQ(g_mime_stream_read(stream.get(), out, sizeof out), 5);
  EXPECT_STREQ(out, "bytes");

  std::vector<uint8_t> array = {'a', 'b', 'c', 'd'};
  EXPECT_TRUE(Utils::comp_char_arr_slice(array, 1, "bc"));
  EXPECT_FALSE(Utils::comp_char_arr_slice(array, 1, "bd"));
  // Only 'd' is left from index 3, so a longer text is a mismatch and not a read past the end.
  EXPECT_FALSE(Utils::comp_char_arr_slice(array, 3, "de"));
}

/*
 * Literal inputs fix what the HTML helpers return for escaping, whitespace, tag stripping and
 * conversion to text. Much of the input is malformed, since the helpers must give a defined result
 * for cut-off tags, invalid bytes and extreme nesting.
 */
#include <gtest/gtest.h>

#include "mail/engine/util/util-html.h"
#include "tests/support/log-capture.h"

using namespace Mirel;

class HtmlTest : public ::testing::Test {
 protected:
  // Runs before every test, so init must bear being called repeatedly in one process.
  void SetUp() override { Html::init(); }
};

TEST_F(HtmlTest, EscapeMarkup) {
  EXPECT_EQ(Html::escape_markup("a < b & \"c\" >"), "a &lt; b &amp; &quot;c&quot; &gt;");
  EXPECT_EQ(Html::escape_markup(""), "");
  // Invalid UTF-8 yields an empty string, not a partly escaped one.
  EXPECT_EQ(Html::escape_markup("bad \xff byte"), "");
}

TEST_F(HtmlTest, PreserveWhitespace) {
  EXPECT_EQ(Html::preserve_whitespace("a b\r\nc"), "a&nbsp;b<br />c");
  // "\r\n" is one break, but "\n\r" is two, as only the first order forms a pair.
  EXPECT_EQ(Html::preserve_whitespace("x\ny\rz\n\r"), "x<br />y<br />z<br /><br />");
  // Tabs and markup pass through; this helper does no escaping.
  EXPECT_EQ(Html::preserve_whitespace("\t<b>"), "\t<b>");
  EXPECT_EQ(Html::preserve_whitespace(""), "");
}

TEST_F(HtmlTest, RemoveTags) {
  // Several results turn on bracket counts. With one '<' more than '>', the text is treated as if
  // a '>' stood at its end: "<b>x</b" becomes "x", and "<<b>" leaves the added ">". With two more,
  // as in "<<<b>", it comes back whole. Script and style elements go together with their contents.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<b>x</b", "x"},
      {"a > b", "a > b"},
      {"<SCRIPT>alert()</SCRIPT>text", "text"},
      {"<style type=\"text/css\">p { color: red }</style><p>Hi</p>", "Hi"},
      {"<p>one</p>\n<script>\nvar a = 1;\n</script>two", "one\ntwo"},
      // One stray less-than counts as a tag cut off at the end.
      {"<p>one</p><script>1 < 2</script>two", "onetwo>"},
      {"<<b>", ">"},
      {"<<<b>", "<<<b>"},
      {"&amp; <i>kept</i>", "&amp; kept"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Html::remove_html_tags(c.in), c.out) << c.in;
}

TEST_F(HtmlTest, RemoveTagsFromBrokenText) {
  Halcyra::Test::LogCapture::install(true);
  // Text that the regular expressions refuse comes back unchanged.
  const std::string broken = "<b>\xff\xfe</b>";
  // The brackets balance here, so the invalid bytes alone cause the refusal.
  EXPECT_EQ(Html::remove_html_tags(broken), broken);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("util-html:131: Error stripping HTML tags: "));
}

TEST_F(HtmlTest, BreakingElements) {
  // Names match in any case.
  for (const char* name : {"p", "DIV", "Br", "td", "ul", "script"}) EXPECT_TRUE(Html::element_needs_break(name)) << name;
  for (const char* name : {"span", "b", "a", "body", ""}) EXPECT_FALSE(Html::element_needs_break(name)) << name;
}

TEST_F(HtmlTest, HtmlToText) {
  // A breaking element puts its newline before its content, so table, tr and the first td give
  // three newlines ahead of "1", and the second td one more. A script's text is dropped but its
  // break stays, hence the newline before "seen".
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<html><body><p>one</p><p>two<br>three</p></body></html>", "\none\ntwo\nthree"},
      {"", ""},
      {"<DIV>Upper</DIV>", "\nUpper"},
      {"<p>caf&eacute; &amp; &lt;tea&gt;</p>", "\ncaf\xc3\xa9 & <tea>"},
      {"<p>a<!-- hidden --><span> b</span></p>", "\na b"},
      {"<body><script>var x = '<p>';</script><style>p{}</style>seen</body>", "\nseen"},
      {"<table><tr><td>1</td><td>2</td></tr></table>", "\n\n\n1\n2"},
      {"<p>unclosed <b>bold", "\nunclosed bold"},
  };
  for (const auto& c : cases) EXPECT_EQ(Html::html_to_text(c.html, "UTF-8"), c.text) << c.html;
}

TEST_F(HtmlTest, HtmlToTextOfDeepNesting) {
  std::string html;
  for (int i = 0; i < 200; i++) html += "<div>";
  // One newline for each open div. The sum is a temporary, so html itself still ends in a tag and
  // can grow below.
  EXPECT_EQ(Html::html_to_text(html + "deep", "UTF-8"), std::string(200, '\n') + "deep");
  // Hostile depth ends without exhausting the stack.
  for (int i = 0; i < 100000; i++) html += "<div>";
  // The result is ignored; the call only has to return.
  Html::html_to_text(html + "deeper", "UTF-8");
}

TEST_F(HtmlTest, HtmlToTextHonoursEncoding) {
  // 0xE9 is é in ISO-8859-1 and invalid alone in UTF-8, so the right output shows that the
  // encoding argument was used.
  EXPECT_EQ(Html::html_to_text("<p>caf\xe9</p>", "ISO-8859-1"), "\ncaf\xc3\xa9");
}

/*
 * Checks the flowed, plain and blockquote text filters against literal expected output, once
 * through their direct run() call and once as GMime filters fed in small chunks. The byte 0x7f is
 * the link between them: the plain filter, and the flowed one in HTML mode, put it in place of a
 * leading quote sign, and the blockquote filter turns it into nested elements.
 */
#include <gtest/gtest.h>

#include "mail/engine/rfc822/rfc822-filter-blockquotes.h"
#include "mail/engine/rfc822/rfc822-filter-flowed.h"
#include "mail/engine/rfc822/rfc822-filter-plain.h"
#include "mail/engine/rfc822/rfc822.h"

using namespace Mirel::RFC822;

namespace {

// Runs bytes through the GMime form of a filter, chunk by chunk of `chunk` bytes.
std::string through_gmime(Mirel::Mime::GRef<GMimeFilter> filter, const std::string& in, size_t chunk) {
  init();
  GByteArray* array = g_byte_array_new();
  {
    auto mem = Mirel::Mime::adopt(g_mime_stream_mem_new_with_byte_array(array));
    // The stream must not own the array, because the array is read after the streams of this block
    // are gone.
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem.get()), FALSE);
    auto filtered = Mirel::Mime::adopt(g_mime_stream_filter_new(mem.get()));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), filter.get());
    for (size_t at = 0; at < in.size(); at += chunk)
      g_mime_stream_write(filtered.get(), in.data() + at, std::min(chunk, in.size() - at));
    // Flushing ends the filter's input, so text it still holds back, such as an unfinished line,
    // reaches the array.
    g_mime_stream_flush(filtered.get());
  }
  std::string out(reinterpret_cast<char*>(array->data), array->len);
  g_byte_array_unref(array);
  return out;
}

}  // namespace

TEST(FilterFlowedTest, Cases) {
  struct Case {
    const char* what;
    bool to_html, delsp;
    std::string in, out;
  } cases[] = {
      {"soft break keeps its blank", false, false, "one \r\ntwo\r\n", "one two"},
      {"delete space drops it", false, true, "one \r\ntwo\r\n", "onetwo"},
      {"hard break stays", false, false, "one\r\ntwo\r\n", "one\r\ntwo"},
      {"depth change breaks", true, false, ">> deep \r\n> shallow\r\n",
       "\x7f\x7f"
       "deep \r\n\x7fshallow"},
      {"quoted soft lines join", false, false, "> a \r\n> b\r\n", ">a b"},
      {"signature separator not joined", false, false, "text\r\n-- \r\nsig\r\n", "text\r\n-- \r\nsig"},
      {"stuffed space dropped, second kept", false, false, "  two spaces\r\n", " two spaces"},
      {"bare line feeds pass", false, false, "a \nb\n", "a \nb\n"},
  };
  for (const auto& c : cases) {
    FilterFlowed filter(c.to_html, c.delsp);
    // The same object first serves run(); the GMime form gets a new filter for each chunk size, so
    // no state passes between rounds.
    EXPECT_EQ(filter.run(c.in), c.out) << c.what;
    // Split anywhere, the GMime form gives the same.
    for (size_t chunk : {1u, 3u, 100u})
      EXPECT_EQ(through_gmime(FilterFlowed::create(c.to_html, c.delsp), c.in, chunk), c.out)
          << c.what << " " << chunk;
  }
}

TEST(FilterPlainTest, MarksOnlyLeadingQuotes) {
  FilterPlain filter;
  EXPECT_EQ(filter.run(">> quoted > not\nplain > x\n> > y\n"),
            "\x7f\x7f quoted > not\nplain > x\n\x7f > y\n");
  // The expected literals are split after \x7f because a following "a" or "b" would be read as
  // part of the hex escape.
  EXPECT_EQ(through_gmime(FilterPlain::create(), ">>a\n>b\n", 1),
            "\x7f\x7f"
            "a\n\x7f"
            "b\n");
}

TEST(FilterBlockquotesTest, NestsAndCloses) {
  FilterBlockquotes filter;
  const std::string open = "<div class=\"plaintext\" style=\"white-space: pre-wrap;\">";
  // Each run() on this one filter is expected to write the opening division anew, so a run starts
  // without state from the last.
  EXPECT_EQ(filter.run("first\n\x7fquoted\nlast\n"),
            open + "first\n<blockquote>quoted\n</blockquote>last\n</div>");
  EXPECT_EQ(filter.run("\x7f\x7f"
                       "deep\n\x7f"
                       "one"),
            open + "<blockquote><blockquote>deep\n</blockquote>one</blockquote></div>");
  EXPECT_EQ(filter.run("body\n-- \nsig\n"), open + "body\n<div>-- \n</div>sig\n</div>");
  // A link the HTML filter made at a line start is not a quotation.
  EXPECT_EQ(filter.run("<a href=\"x\">x</a>\n"), open + "<a href=\"x\">x</a>\n</div>");
  EXPECT_EQ(through_gmime(FilterBlockquotes::create(),
                          "a\n\x7f"
                          "b\n",
                          1),
            open + "a\n<blockquote>b\n</blockquote></div>");

  // Split anywhere, the separator is still found; a line merely starting like one is kept whole.
  for (size_t chunk : {1u, 2u, 5u}) {
    EXPECT_EQ(through_gmime(FilterBlockquotes::create(), "body\n-- \nsig\n", chunk),
              open + "body\n<div>-- \n</div>sig\n</div>")
        << chunk;
    // The input ends in the middle of a possible separator, so bytes held back while waiting for
    // more must still come out at the end.
    EXPECT_EQ(through_gmime(FilterBlockquotes::create(), "a\n-- x\n--\n-", chunk),
              open + "a\n-- x\n--\n-</div>")
        << chunk;
  }
  // Not a separator at the very start, nor inside a quotation.
  EXPECT_EQ(filter.run("-- \nx"), open + "-- \nx</div>");
  EXPECT_EQ(filter.run("a\n\x7f-- \nx"), open + "a\n<blockquote>-- \n</blockquote>x</div>");

  // A copy keeps the state; a reset writes the opening division again.
  FilterBlockquotes live;
  std::string out;
  live.filter("\x7fq", out);
  auto copy = live.copy();
  std::string rest;
  // The copy is inside a quotation with the division already open, so completing it closes both
  // and opens neither.
  copy->complete("\n", rest);
  EXPECT_EQ(rest, "\n</blockquote></div>");
  live.reset();
  out.clear();
  live.complete("x", out);
  EXPECT_EQ(out, open + "x</div>");
}

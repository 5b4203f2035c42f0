/*
 * Pins down how MIME header values are matched, parsed, quoted and classified. Several tests walk
 * a table of inputs and attach the input to each check, so a failure names its case. Errors are
 * compared by message through parse_error(), and the one value that cannot be written is checked
 * through the captured log. Where GMime is involved, values are read back through the wrapper
 * classes, which ties the two sides together.
 */
#include <gtest/gtest.h>

#include "mail/engine/mime/mime-content-disposition.h"
#include "mail/engine/mime/mime-content-type.h"
#include "mail/engine/mime/mime-data-format.h"
#include "mail/engine/mime/mime-error.h"
#include "mail/engine/mime/mime-multipart-subtype.h"
#include "tests/support/log-capture.h"

using namespace Mirel::Mime;

namespace {

// Runs the callable and returns the message of the Glib error it raises, checking on the way that
// the error has the MIME domain and code 0, which is PARSE. The text returned when nothing was
// raised differs from every expected message, so a missing error shows up as a plain mismatch.
// Exceptions of other types are not caught here.
std::string parse_error(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(error_domain().matches(e, 0));
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(MimeContentTypeTest, MatchingAndTrimming) {
  ContentType upper("TEXT", "Plain");
  EXPECT_TRUE(upper.is_type("text", "plain"));
  // A wildcard replaces one part only: the subtype still has to match, here "plain" against
  // "Plain".
  EXPECT_TRUE(upper.is_type("*", "plain"));
  EXPECT_FALSE(upper.is_type("text", "html"));
  ContentType trimmed(" text ", " html ");
  EXPECT_EQ(trimmed.get_media_type(), "text");
  EXPECT_EQ(trimmed.get_media_subtype(), "html");
  // Only the argument acts as a wildcard.
  ContentType star("*", "*");
  EXPECT_FALSE(star.is_type("text", "plain"));
  EXPECT_TRUE(upper.is_same(star));
  EXPECT_FALSE(star.is_same(upper));

  ContentType plain("text", "plain");
  EXPECT_TRUE(plain.is_mime_type("text/plain; charset=utf-8"));
  EXPECT_TRUE(plain.is_mime_type("text/*"));
  EXPECT_TRUE(plain.is_mime_type("*/*"));
  EXPECT_FALSE(plain.is_mime_type("image/png"));
  EXPECT_EQ(parse_error([&] { plain.is_mime_type("text"); }), "Invalid MIME type: text");
  // The message repeats the argument untrimmed, hence the two spaces before "/plain".
  EXPECT_EQ(parse_error([&] { plain.is_mime_type(" /plain"); }), "Invalid MIME type:  /plain");
  // A blank part counts as missing: without the parameters, only a space is left after the slash.
  EXPECT_EQ(parse_error([&] { plain.is_mime_type("text/ ;x=y"); }), "Invalid MIME type: text/ ;x=y");
}

TEST(MimeContentTypeTest, Deserialize) {
  EXPECT_EQ(parse_error([] { ContentType::deserialize(""); }), "Empty MIME Content-Type");
  EXPECT_EQ(parse_error([] { ContentType::deserialize("textplain"); }),
            "Invalid MIME Content-Type: textplain");
  // Mixed case and quotes on purpose: types and parameter names are then found in any case, and
  // values come back without their quotes.
  auto ct = ContentType::deserialize("Text/HTML; Charset=\"iso-8859-1\"; name=\"a b.html\"");
  EXPECT_TRUE(ct->is_type("text", "html"));
  EXPECT_EQ(ct->get_params()->get_value("charset").value_or(""), "iso-8859-1");
  EXPECT_EQ(ct->get_params()->get_value("NAME").value_or(""), "a b.html");
  // Matching ignores case, but the text is kept as it was parsed.
  EXPECT_EQ(ct->get_mime_type(), "Text/HTML");
}

TEST(MimeContentTypeTest, Parameters) {
  ContentParameters params;
  EXPECT_TRUE(params.set_parameter("charset", "utf-8"));
  EXPECT_EQ(params.get_value("CHARSET").value_or(""), "utf-8");
  EXPECT_TRUE(params.has_value_ci("charset", "UTF-8"));
  EXPECT_FALSE(params.has_value_cs("charset", "UTF-8"));
  EXPECT_TRUE(params.has_value_cs("charset", "utf-8"));
  // False means that an existing value was replaced, not that the call failed: "CHARSET" finds
  // "charset", so the size stays 1 and the new value is in place.
  EXPECT_FALSE(params.set_parameter("CHARSET", "us-ascii"));
  EXPECT_EQ(params.get_size(), 1);
  EXPECT_EQ(params.get_value("charset").value_or(""), "us-ascii");
  EXPECT_FALSE(params.get_value("name"));
  EXPECT_TRUE(params.remove_parameter("Charset"));
  // The first removal already took the entry, so a second one reports false and changes nothing.
  EXPECT_FALSE(params.remove_parameter("charset"));
  EXPECT_EQ(params.get_size(), 0);
}

TEST(MimeContentTypeTest, FromGMimeKeepsLastOfRepeatedName) {
  g_mime_init();
  GMimeContentType* gct = g_mime_content_type_parse(nullptr, "text/plain; a=1; b=2");
  // This name differs from the parsed "a" only in case, so the value set last is the one that must
  // be found under "a".
  g_mime_content_type_set_parameter(gct, "A", "3");
  auto ct = ContentType::create_from_gmime(gct);
  // Gives up the test's reference before the wrapper is read, so the parameters must not depend on
  // it.
  g_object_unref(gct);
  EXPECT_EQ(ct->get_params()->get_value("a").value_or(""), "3");
  EXPECT_EQ(ct->get_params()->get_value("b").value_or(""), "2");
}

TEST(MimeContentTypeTest, Serialize) {
  // Installed before the loop, because the message checked after it is logged while the last case
  // is serialized.
  Halcyra::Test::LogCapture::install(true);
  struct Case {
    std::string name, value, expected;
  } cases[] = {
      {"charset", "utf-8", "text/plain; charset=utf-8"},
      {"name", "my file.txt", "text/plain; name=\"my file.txt\""},
      {"name", "", "text/plain; name=\"\""},
      // Quotes and backslashes inside a quoted value are escaped, so the value reads back intact.
      {"name", "say \"hi\".txt", "text/plain; name=\"say \\\"hi\\\".txt\""},
      {"name", "a\\b", "text/plain; name=\"a\\\\b\""},
      {"name", "line\nbreak", "text/plain"},
  };
  for (const auto& c : cases) {
    // One parameter for each case, so the expected text shows how that single value is treated;
    // for the line break the whole parameter disappears and the bare type remains.
    auto params = ContentParameters::create({{c.name, c.value}});
    EXPECT_EQ(ContentType("text", "plain", params).serialize(), c.expected) << c.value;
  }
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "mime-content-type:187: Cannot encode ContentType param value name=\"line\nbreak\": unallowed",
      G_LOG_LEVEL_MESSAGE));

  // What we write, GMime reads back to the same value.
  g_mime_init();
  // Holds both characters that need a backslash, so escaping that is lost or doubled would change
  // the value on its way back.
  auto tricky = ContentParameters::create({{"name", "say \"hi\" \\ bye.txt"}});
  auto round = ContentType::deserialize(ContentType("application", "octet-stream", tricky).serialize());
  EXPECT_EQ(round->get_params()->get_value("name").value_or(""), "say \"hi\" \\ bye.txt");
}

// The table also fixes which rule wins: a tab is a control byte and not a blank, so the value
// cannot be written; 0x7F outweighs the "=" and the space before it; and the bytes 0xC3 0xA9,
// above the control range, need no quotes.
TEST(MimeDataFormatTest, QuotingRule) {
  struct Case {
    std::string value;
    DataFormatEncoding expected;
  } cases[] = {
      {"abc", DataFormatEncoding::QUOTING_OPTIONAL},
      {"a b", DataFormatEncoding::QUOTING_REQUIRED},
      {"a/b", DataFormatEncoding::QUOTING_REQUIRED},
      {"", DataFormatEncoding::QUOTING_REQUIRED},
      {"a\tb", DataFormatEncoding::UNALLOWED},
      {"a=b c\x7f", DataFormatEncoding::UNALLOWED},
      {"caf\xc3\xa9", DataFormatEncoding::QUOTING_OPTIONAL},
      {"x?", DataFormatEncoding::QUOTING_REQUIRED},
  };
  for (const auto& c : cases) EXPECT_EQ(DataFormat::get_encoding_requirement(c.value), c.expected) << c.value;
}

TEST(MimeContentDispositionTest, Types) {
  struct Case {
    std::optional<std::string> text;
    DispositionType type;
    bool unknown;
  } cases[] = {
      {"INLINE", DispositionType::INLINE, false},       {"attachment", DispositionType::ATTACHMENT, false},
      {"form-data", DispositionType::ATTACHMENT, true}, {" inline", DispositionType::ATTACHMENT, true},
      {"  ", DispositionType::UNSPECIFIED, false},      {std::nullopt, DispositionType::UNSPECIFIED, false},
  };
  for (const auto& c : cases) {
    // The original text is kept exactly as given beside the derived type, so the leading space of
    // " inline" and the difference between blank and absent text both survive.
    ContentDisposition d(c.text);
    EXPECT_EQ(d.get_disposition_type(), c.type) << c.text.value_or("(null)");
    EXPECT_EQ(d.get_is_unknown_disposition_type(), c.unknown) << c.text.value_or("(null)");
    EXPECT_EQ(d.get_original_disposition_type_string(), c.text);
    EXPECT_EQ(d.get_params()->get_size(), 0);
  }
  // Built from a type and not from text, so there is no original string to return.
  ContentDisposition simple(DispositionType::INLINE);
  EXPECT_FALSE(simple.get_original_disposition_type_string());
  EXPECT_EQ(DispositionTypeUtil::serialize(DispositionType::UNSPECIFIED), std::nullopt);
  EXPECT_EQ(DispositionTypeUtil::serialize(DispositionType::INLINE), "inline");
  EXPECT_EQ(DispositionTypeUtil::from_int(-1), DispositionType::UNSPECIFIED);
  EXPECT_EQ(DispositionTypeUtil::from_int(1), DispositionType::INLINE);
  EXPECT_EQ(DispositionTypeUtil::from_int(7), DispositionType::ATTACHMENT);

  g_mime_init();
  GMimeContentDisposition* gd = g_mime_content_disposition_parse(nullptr, "attachment; filename=\"a b.pdf\"");
  auto d = ContentDisposition::create_from_gmime(gd);
  // As with content types, the wrapper has to stay usable after this reference is gone.
  g_object_unref(gd);
  EXPECT_EQ(d->get_disposition_type(), DispositionType::ATTACHMENT);
  EXPECT_EQ(d->get_params()->get_value("filename").value_or(""), "a b.pdf");
}

// multipart/signed, text/plain and a null pointer all give the same MIXED as a real
// multipart/mixed; only the flag separates them.
TEST(MimeMultipartSubtypeTest, FromContentType) {
  struct Case {
    const char *type, *subtype;
    MultipartSubtype expected;
    bool unknown;
  } cases[] = {
      {"multipart", "Alternative", MultipartSubtype::ALTERNATIVE, false},
      {"MULTIPART", "related", MultipartSubtype::RELATED, false},
      {"multipart", "mixed", MultipartSubtype::MIXED, false},
      {"multipart", "signed", MultipartSubtype::MIXED, true},
      {"text", "plain", MultipartSubtype::MIXED, true},
  };
  for (const auto& c : cases) {
    ContentType ct(c.type, c.subtype);
    // Starts as false, so a true can only have been written by the call.
    bool unknown = false;
    EXPECT_EQ(MultipartSubtypeUtil::from_content_type(&ct, &unknown), c.expected) << c.subtype;
    EXPECT_EQ(unknown, c.unknown) << c.subtype;
  }
  bool unknown = false;
  EXPECT_EQ(MultipartSubtypeUtil::from_content_type(nullptr, &unknown), MultipartSubtype::MIXED);
  EXPECT_TRUE(unknown);
}

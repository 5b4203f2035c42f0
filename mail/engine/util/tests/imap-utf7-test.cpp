/*
 * Mailbox names are converted between UTF-8 and IMAP's modified UTF-7, and the results are checked
 * against fixed strings. Valid names go both ways, malformed encoded text must raise a particular
 * error, and broken UTF-8 must still encode. When doveadm is installed, a last test compares the
 * encoder with that tool and has it decode the encoder's output.
 */
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>

#include "mail/engine/util/imap-utf7.h"

using namespace Mirel;

namespace {

// One name in both forms. Text outside printable ASCII becomes UTF-16 in base-64 between '&' and
// '-': ü is 00 FC, which gives "APw". The alphabet has ',' in place of '/', and a literal '&' is
// written "&-".
struct Pair {
  const char* utf8;
  const char* utf7;
};

// Expected forms as the IMAP server's own tool gives them (checked by the DoveadmAgrees test).
const Pair pairs[] = {
    {"INBOX", "INBOX"},
    {"A&B", "A&-B"},
    {"Entw\xc3\xbcrfe", "Entw&APw-rfe"},
    {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "&ZeVnLIqe-"},
    {"\xf0\x9f\x98\x80", "&2D3eAA-"},
    {"", ""},
    {"&", "&-"},
    {"a&&b", "a&-&-b"},
    {"~peter/mail/\xe5\x8f\xb0\xe5\x8c\x97/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
    {"caf\xc3\xa9 \xc3\xa0 la carte", "caf&AOk- &AOA- la carte"},
    {"\xc3\xa4\xc3\xb6\xc3\xbc", "&AOQA9gD8-"},
    {"Tab\there", "Tab\there"},
};

// Returns the message of the expected error. If decoding succeeds, the "(no error)" text makes the
// caller's comparison fail visibly.
std::string decode_error(const std::string& text) {
  try {
    ImapUtf7::imap_utf7_to_utf8(text);
  } catch (const Glib::ConvertError& error) {
    EXPECT_EQ(error.code(), Glib::ConvertError::ILLEGAL_SEQUENCE);
    return error.what();
  }
  return "(no error)";
}

}  // namespace

TEST(ImapUtf7Test, EncodesAndDecodes) {
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.utf7);
    EXPECT_EQ(ImapUtf7::utf8_to_imap_utf7(p.utf8), p.utf7);
    EXPECT_EQ(ImapUtf7::imap_utf7_to_utf8(p.utf7), p.utf8);
  }
}

TEST(ImapUtf7Test, DecodingErrors) {
  // The UTF-16 cases differ in their decoded bytes. "AAAA" gives three bytes, half a unit too
  // many; "2D0" gives D83D, a high surrogate with nothing after it; "3AA" gives DC00, a low
  // surrogate with none before it; "2D3YAA" gives D83D D800, two high ones in a row. The break
  // error comes from two encoded runs side by side, which have to be written as one.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"a&Jjo-&Jjo-b", "Illegal break in encoded text"},
      {"\xc3\xa4&-", "IMAP UTF-7 input string contains 8-bit data"},
      {"&AAAA-", "Odd number of bytes in UTF-16 data"},
      {"&2D0-", "Truncated UTF-16 data"},
      {"&3AA-", "UTF-16 data out of range"},
      {"abc&", "Illegal character in IMAP base-64 encoded sequence"},
      {"&A", "Illegal character in IMAP base-64 encoded sequence"},
      {"&AA", "Illegal character in IMAP base-64 encoded sequence"},
      {"&A!-", "Illegal character in IMAP base-64 encoded sequence"},
      {"&2D3YAA-", "Illegal UTF-16 surrogate"},
      {"&2D3eAA", "Illegal character in IMAP base-64 encoded sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.text), c.message) << c.text;
}

// These inputs sit close to the rejected ones. "&-" may directly follow a run because it stands
// for a literal '&' and opens no new run. An 8-bit byte is refused before the first '&' but kept
// after a run, so the output need not be valid UTF-8.
TEST(ImapUtf7Test, LenientDecodes) {
  // U+263A between a and '&'.
  EXPECT_EQ(ImapUtf7::imap_utf7_to_utf8("a&Jjo-&-b"), "a\xe2\x98\xba&b");
  // One unit of 0 yields nothing.
  EXPECT_EQ(ImapUtf7::imap_utf7_to_utf8("&AAA-"), "");
  // 8-bit bytes after an encoded run pass through.
  EXPECT_EQ(ImapUtf7::imap_utf7_to_utf8("&APw-\xc3"), "\xc3\xbc\xc3");
}

TEST(ImapUtf7Test, BrokenUtf8StillEncodes) {
  // Each broken byte becomes U+FFFD; nothing is read past the end.
  EXPECT_EQ(ImapUtf7::utf8_to_imap_utf7("a\xc3"), "a&,,0-");
  EXPECT_EQ(ImapUtf7::utf8_to_imap_utf7("\xff\xfe"), "&,,3,,Q-");
  // ED A0 80 is a surrogate written as UTF-8, which is invalid. Each of its three bytes is
  // replaced separately, giving six bytes of UTF-16 and so eight base-64 characters.
  EXPECT_EQ(ImapUtf7::utf8_to_imap_utf7("\xed\xa0\x80x"), "&,,3,,f,9-x");
  // -1 means that nothing needs encoding; '&' counts as needing it although it is ASCII.
  EXPECT_EQ(ImapUtf7::first_encode_index("plain"), -1);
  EXPECT_EQ(ImapUtf7::first_encode_index("a&b"), 1);
}

TEST(ImapUtf7Test, DoveadmAgrees) {
  std::string doveadm = Glib::find_program_in_path("doveadm");
  if (doveadm.empty()) GTEST_SKIP() << "doveadm is not installed";
  auto run = [&](const std::vector<std::string>& args) {
    // An empty configuration keeps the result independent of the machine's mail setup.
    std::vector<std::string> argv = {doveadm, "-c", "/dev/null", "mailbox", "mutf7"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, err;
    int status = 0;
    // The arguments go straight to the program without a shell, so '&' needs no quoting.
    Glib::spawn_sync("", argv, Glib::SPAWN_DEFAULT, {}, &out, &err, &status);
    EXPECT_EQ(status, 0) << err;
    return out;
  };
  const std::vector<std::string> names = {"Entw\xc3\xbcrfe", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                          "\xf0\x9f\x98\x80", "A&B"};
  std::string expected_utf7, expected_utf8;
  std::vector<std::string> encoded;
  for (const auto& name : names) {
    // The encoder's own output is kept to be decoded by the tool later, which tests it in both
    // directions.
    encoded.push_back(ImapUtf7::utf8_to_imap_utf7(name));
    expected_utf7 += encoded.back() + "\n";
    expected_utf8 += name + "\n";
  }
  EXPECT_EQ(run(names), expected_utf7);
  // "-7" switches the tool from encoding to decoding.
  std::vector<std::string> decode_args = {"-7"};
  decode_args.insert(decode_args.end(), encoded.begin(), encoded.end());
  EXPECT_EQ(run(decode_args), expected_utf8);
}

// The protocol values: reply codes, lines, replies, greetings, capabilities, requests and commands.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mail/engine/smtp/smtp-capabilities.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/smtp/smtp-greeting.h"
#include "mail/engine/smtp/smtp-request.h"
#include "mail/engine/smtp/tests/loopback-endpoint.h"

namespace Mirel::Smtp {
namespace {

// Runs `f` and returns the MALFORMED error's text, or "<no error>".
template <class F>
std::string malformed(F f) {
  // An error with another code fails the check but its text is still returned, so the caller's
  // comparison shows it too. Exceptions of other types pass through and end the test.
  try {
    f();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_error(e, Error::MALFORMED)) << e.what();
    return e.what();
  }
  return "<no error>";
}

// Parses in the order given; a text that is no valid reply line throws here, before a reply is
// built from the list.
std::vector<ResponseLine> lines_of(const std::vector<std::string>& texts) {
  std::vector<ResponseLine> lines;
  for (const auto& t : texts) lines.push_back(ResponseLine::deserialize(t));
  return lines;
}

// Each row gives the seven flags in the order of the fields, so several may be true for one code:
// 500 is both a failure and a syntax error.
TEST(SmtpResponseCode, ClassifiesByItsDigits) {
  struct Case {
    const char* code;
    ResponseCodeStatus status;
    ResponseCodeCondition condition;
    bool completed, intermediate, failure, syntax, denied, start_data, starttls_ready;
  };
  using S = ResponseCodeStatus;
  using C = ResponseCodeCondition;
  // The first digit sets the status, from 1 for preliminary to 5 for permanent failure. The second
  // sets the condition: 0 syntax, 1 additional information, 2 channel, 5 mail system, while 3 and
  // 4 give UNKNOWN. The yes-or-no questions are narrower or wider than these: 550 counts as denied
  // but 553 does not, 110 counts as intermediate success though its status is preliminary, and 454
  // is a failure though a transient one.
  const Case cases[] = {
      {"553", S::PERMANENT_FAILURE, C::MAIL_SYSTEM, false, false, true, false, false, false, false},
      {"500", S::PERMANENT_FAILURE, C::SYNTAX, false, false, true, true, false, false, false},
      {"501", S::PERMANENT_FAILURE, C::SYNTAX, false, false, true, true, false, false, false},
      {"550", S::PERMANENT_FAILURE, C::MAIL_SYSTEM, false, false, true, false, true, false, false},
      {"354", S::POSITIVE_INTERMEDIATE, C::MAIL_SYSTEM, false, true, false, false, false, true, false},
      {"220", S::POSITIVE_COMPLETION, C::COMM_CHANNEL, true, false, false, false, false, false, true},
      {"334", S::POSITIVE_INTERMEDIATE, C::UNKNOWN, false, true, false, false, false, false, false},
      {"532", S::PERMANENT_FAILURE, C::UNKNOWN, false, false, true, false, false, false, false},
      {"541", S::PERMANENT_FAILURE, C::UNKNOWN, false, false, true, false, false, false, false},
      {"454", S::TRANSIENT_NEGATIVE, C::MAIL_SYSTEM, false, false, true, false, false, false, false},
      {"110", S::POSITIVE_PRELIMINARY, C::ADDITIONAL_INFO, false, true, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ResponseCode code(c.code);
    EXPECT_EQ(code.get_status(), c.status);
    EXPECT_EQ(code.get_condition(), c.condition);
    EXPECT_EQ(code.is_success_completed(), c.completed);
    EXPECT_EQ(code.is_success_intermediate(), c.intermediate);
    EXPECT_EQ(code.is_failure(), c.failure);
    EXPECT_EQ(code.is_syntax_error(), c.syntax);
    EXPECT_EQ(code.is_denied(), c.denied);
    EXPECT_EQ(code.is_start_data(), c.start_data);
    EXPECT_EQ(code.is_starttls_ready(), c.starttls_ready);
    EXPECT_EQ(code.serialize(), c.code);
  }
}

// Length is checked apart from value, so 2500 gets its own text with the count 4. Non-digits share
// the out-of-range text with numbers such as 099 and 600.
TEST(SmtpResponseCode, RefusesAnythingButThreeDigitsFrom100To599) {
  EXPECT_EQ(malformed([] { ResponseCode("099"); }), "Reply code out of range: 099");
  EXPECT_EQ(malformed([] { ResponseCode("600"); }), "Reply code out of range: 600");
  EXPECT_EQ(malformed([] { ResponseCode("abc"); }), "Reply code out of range: abc");
  EXPECT_EQ(malformed([] { ResponseCode("2x0"); }), "Reply code out of range: 2x0");
  EXPECT_EQ(malformed([] { ResponseCode("2500"); }), "Reply code wrong length: 2500 (4)");
  // Both ends of the range are accepted, which pins the limits at 100 and 599 inclusive.
  EXPECT_EQ(malformed([] { ResponseCode("100"); }), "<no error>");
  EXPECT_EQ(malformed([] { ResponseCode("599"); }), "<no error>");
}

// A bare code has no explanation at all, while a code followed by a separator has an empty one;
// the optional keeps the two apart. Serializing drops that difference, as "250" and "250 " both
// come out as "250 ". Only one separator character is taken off, so the double space in "a  b"
// survives.
TEST(SmtpResponseLine, ParsesSeparatorsAndSerializesBack) {
  struct Case {
    const char* line;
    std::optional<std::string> explanation;
    bool continued;
    const char* serialized;
  };
  const Case cases[] = {
      {"250", std::nullopt, false, "250 "},
      {"250-", "", true, "250-"},
      {"250 ", "", false, "250 "},
      {"250-SIZE 512", "SIZE 512", true, "250-SIZE 512"},
      {"220 a  b", "a  b", false, "220 a  b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto line = ResponseLine::deserialize(c.line);
    EXPECT_EQ(line.get_code().serialize(), std::string(c.line).substr(0, 3));
    EXPECT_EQ(line.get_explanation(), c.explanation);
    EXPECT_EQ(line.get_continued(), c.continued);
    EXPECT_EQ(line.serialize(), c.serialized);
  }
  EXPECT_EQ(malformed([] { ResponseLine::deserialize("25"); }), "Line too short: 25");
  // The fourth character must be a space or a hyphen. Here it is 0, so the line is refused even
  // though its first three characters form a valid code.
  EXPECT_EQ(malformed([] { ResponseLine::deserialize("2500"); }), "Invalid response line separator: 2500");
  // The separator is fine here, so the error comes from parsing the code and carries that parser's
  // text.
  EXPECT_EQ(malformed([] { ResponseLine::deserialize("abc x"); }), "Reply code out of range: abc");
  EXPECT_EQ(malformed([] { ResponseLine::deserialize(""); }), "Line too short: ");
}

// The reply takes its code from its lines, and to_string() ends each line with a newline, the last
// one included.
TEST(SmtpResponse, KeepsLinesInOrderAndRaisesWithTheFirstLine) {
  Response reply(lines_of({"250-a", "250-b", "250 c"}));
  EXPECT_EQ(reply.get_code().serialize(), "250");
  EXPECT_EQ(reply.get_first_line().serialize(), "250-a");
  EXPECT_EQ(reply.get_lines().size(), 3u);
  EXPECT_EQ(reply.to_string(), "250-a\n250-b\n250 c\n");
  try {
    Response(lines_of({"550 no such user"})).throw_error("\"rcpt to:<x@y>\" failed");
    // Reached only if throw_error() returns, which would otherwise let the test pass without
    // checking anything.
    FAIL();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_error(e, Error::SERVER_REFUSED));
    EXPECT_EQ(e.what(), "\"rcpt to:<x@y>\" failed: 550 no such user");
  }
}

// The first word after the code is the domain. The second is taken as the flavor only if it is
// SMTP or ESMTP in either case; otherwise it stays in the message, so "host ready now" gives the
// message "ready now".
TEST(SmtpGreeting, ReadsDomainFlavorAndMessage) {
  struct Case {
    const char* line;
    std::optional<std::string> domain;
    GreetingServerFlavor flavor;
    std::optional<std::string> message;
  };
  using F = GreetingServerFlavor;
  const Case cases[] = {
      {"220 mail.example.org", "mail.example.org", F::UNSPECIFIED, std::nullopt},
      {"220 mail.example.org esmtp at service", "mail.example.org", F::ESMTP, "at service"},
      {"220 mail.example.org SMTP", "mail.example.org", F::SMTP, std::nullopt},
      {"220 mail.example.org ready", "mail.example.org", F::UNSPECIFIED, "ready"},
      {"220 host ready now", "host", F::UNSPECIFIED, "ready now"},
      {"220", std::nullopt, F::UNSPECIFIED, std::nullopt},
      {"554 host no service", "host", F::UNSPECIFIED, "no service"},  // a refusal is still a greeting
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Greeting greeting(lines_of({c.line}));
    EXPECT_EQ(greeting.get_domain(), c.domain);
    EXPECT_EQ(greeting.get_flavor(), c.flavor);
    EXPECT_EQ(greeting.get_message(), c.message);
  }
  EXPECT_EQ(serialize(F::ESMTP), "ESMTP");
  // An unspecified flavor has no word of its own and serializes to an empty string.
  EXPECT_EQ(serialize(F::UNSPECIFIED), "");
  EXPECT_EQ(deserialize_flavor("eSmTp"), F::ESMTP);
}

// The first line of an EHLO reply names the server, so it must not be stored as a capability. The
// return value counts what was added: a reply with that line alone adds 0.
TEST(SmtpCapabilities, SkipsTheFirstEhloLineAndMatchesWithoutCase) {
  Capabilities only_name;
  EXPECT_EQ(only_name.add_ehlo_response(Response(lines_of({"250 mail.example.org"}))), 0);
  EXPECT_TRUE(only_name.is_empty());

  Capabilities caps;
  // Four lines give 2: the name line is skipped and the empty "250-" adds nothing, leaving SIZE
  // and 8BITMIME.
  EXPECT_EQ(caps.add_ehlo_response(
                Response(lines_of({"250-mail.example.org", "250-SIZE 512", "250-", "250 8BITMIME"}))),
            2);
  EXPECT_EQ(caps.get_settings("size").size(), 1u);
  EXPECT_TRUE(caps.has_capability("8bitmime"));
  EXPECT_FALSE(caps.has_capability("mail.example.org"));

  // A line added directly is not treated as a first line, so AUTH is stored. Its two words become
  // separate settings, each matched without regard to case.
  Capabilities auth;
  auth.add_response_line(ResponseLine::deserialize("250-AUTH login PLAIN"));
  EXPECT_TRUE(auth.has_setting("auth", std::string("plain")));
  EXPECT_TRUE(auth.has_setting("auth", std::string("LOGIN")));
  EXPECT_FALSE(auth.has_setting("auth", std::string("cram-md5")));
}

TEST(SmtpRequest, SerializesInLowerCaseWithOneSpaceBeforeEachArgument) {
  // The mail and recipient requests need just get_simple_address() from a mailbox, so this small
  // type is enough. Its address already has the angle brackets, whereas create_plain() takes a
  // bare address and adds them.
  struct Mailbox {
    std::string get_simple_address() const { return "<ada@example.org>"; }
  };
  // Comes before the first Gio::InetAddress is made below.
  Mirel::Smtp::Test::init_gio();
  EXPECT_EQ(Request(Command::RSET).serialize(), "rset");
  EXPECT_EQ(Request(Command::AUTH, {"plain"}).serialize(), "auth plain");
  EXPECT_EQ(EhloRequest::for_local_address(Gio::InetAddress::create("10.1.2.3")).serialize(),
            "ehlo [10.1.2.3]");
  EXPECT_EQ(HeloRequest::for_local_address(Gio::InetAddress::create("::1")).serialize(), "helo [::1]");
  // A host name is sent as it is, without the square brackets put around an IP address.
  EXPECT_EQ(EhloRequest("client.example").serialize(), "ehlo client.example");
  EXPECT_EQ(MailRequest(Mailbox{}).serialize(), "mail from:<ada@example.org>");
  EXPECT_EQ(MailRequest::create_plain("bob@example.org").serialize(), "mail from:<bob@example.org>");
  EXPECT_EQ(RcptRequest(Mailbox{}).serialize(), "rcpt to:<ada@example.org>");
  EXPECT_EQ(RcptRequest::create_plain("c@example.org").to_string(), "rcpt to:<c@example.org>");
}

// SMTP commands end at a line break, so the first string below would reach the server as two
// recipient commands if it were written out unchanged.
TEST(SmtpRequest, RefusesLineBreaksAndNulInArguments) {
  // An address from a received mail's Reply-To must not be able to add commands of its own.
  const std::string injected[] = {"a@b>\r\nrcpt to:<evil@example.org", "a@b\n", "a@b\rx",
                                  std::string("a@b\0x", 5)};
  // The last string is built with an explicit length of 5, since a plain C string would stop at
  // the NUL and leave just "a@b".
  for (const auto& address : injected) {
    SCOPED_TRACE(address);
    EXPECT_NE(malformed([&] { RcptRequest::create_plain(address); }), "<no error>");
    EXPECT_NE(malformed([&] { MailRequest::create_plain(address); }), "<no error>");
    // The braces matter: with parentheses this statement would declare a new variable called
    // address instead of passing the string in.
    EXPECT_NE(malformed([&] { EhloRequest{address}; }), "<no error>");
  }
  // The error text must not repeat raw line breaks either, so that it stays on one line wherever
  // it is printed. The loop above is what proves the refusal itself.
  const std::string text = malformed([] { RcptRequest::create_plain("a\r\nquit"); });
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

// Any mix of case is read, lower case is written, and an unknown word is quoted in the error with
// the spelling it came with.
TEST(SmtpCommand, DeserializesWithoutCase) {
  EXPECT_EQ(deserialize_command("EHLO"), Command::EHLO);
  EXPECT_EQ(deserialize_command("Ehlo"), Command::EHLO);
  EXPECT_EQ(deserialize_command("starttls"), Command::STARTTLS);
  EXPECT_EQ(serialize(Command::STARTTLS), "starttls");
  EXPECT_EQ(malformed([] { deserialize_command("Frobnicate"); }), "Unknown command \"Frobnicate\"");
}

}  // namespace
}  // namespace Mirel::Smtp

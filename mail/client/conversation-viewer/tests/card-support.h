#pragma once
// Message cards in tests: the toolkit, the web engine with our gate, the program's settings, and
// e-mails parsed from raw messages as the store would hand them over.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mail/client/components/tests/web-init.h"
#include "mail/client/conversation-viewer/conversation-widget.h"
#include "mail/client/util/util-date.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/app/tests/memory-account.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "tests/support/main-loop.h"

namespace CardTest {

inline void init() {
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  MailClientTest::init_web(CONVERSATION_VIEWER_TEST_SCHEMAS);
  static bool dates = [] {
    Date::init();
    return true;
  }();
  (void)dates;
}

// The program's settings, from the schema compiled for the tests (memory back end: fresh per process).
inline Glib::RefPtr<Gio::Settings> mail_settings() { return Gio::Settings::create("org.halcyra.mail"); }

// An e-mail with header, body and envelope from `raw` (LF or CRLF); unread when asked.
inline std::shared_ptr<Mirel::Email> make_email(const std::string& raw, int number = 1, bool unread = false) {
  auto message = Mirel::RFC822::Message::create_from_buffer(Mirel::Memory::StringBuffer::create(raw));
  auto email = Mirel::Email::create_from_message(*message, std::make_shared<Mirel::AppTest::TestId>(number));
  auto flags = Mirel::EmailFlags::create();
  if (unread) flags->add(Mirel::EmailFlags::get_UNREAD());
  email->set_flags(flags);
  return email;
}

// A message of one HTML part.
inline std::string html_message(const std::string& html, const std::string& subject = "Hello") {
  return "From: Ann Lee <ann@example.com>\nTo: bo@example.com\nSubject: " + subject +
         "\nDate: Mon, 7 Dec 2026 10:00:00 +0000\nMessage-ID: <m@example.com>\nMIME-Version: 1.0\n"
         "Content-Type: text/html; charset=utf-8\n\n" +
         html + "\n";
}

inline void wait_loaded(ConversationWidget& card) {
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return card.get_body_loaded(); }, 30000))
      << "the body did not load";
}

// Runs `body` in the card's document and gives its result as text.
inline std::string eval(ConversationWidget& card, const std::string& body) {
  try {
    return Halcyra::Test::run_task(card.get_document().call(body)).to_string();
  } catch (const Glib::Error& e) {
    ADD_FAILURE() << "script failed: " << e.what() << "\n" << body;
    return {};
  }
}

}  // namespace CardTest

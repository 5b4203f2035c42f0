#pragma once
// What the IMAP benchmarks fetch: a deterministic mailbox shaped like real mail (display names and
// subjects in plain ASCII, raw UTF-8 and RFC 2047 encoded-words, replies with In-Reply-To, multipart
// alternatives and base64 attachments), written into the Dovecot fixture's INBOX, and a FETCH answer
// of it recorded as raw server bytes.
#include <string>

namespace Halcyra::Test {
class DovecotFixture;
}

namespace Mirel::Imap::Bench {

// Message `index` of the corpus; the same index always gives the same bytes.
std::string corpus_message(int index);

// Writes messages 0 … count-1 as Maildir files of the fixture's INBOX, owned by the server's user.
void fill_inbox(const Halcyra::Test::DovecotFixture& server, int count);

// The FETCH item list every IMAP benchmark asks for.
inline constexpr const char* ENVELOPE_ITEMS = "(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)";

// Logs in on the fixture's plain port, examines INBOX and returns every byte the server sent for
// "FETCH 1:* ENVELOPE_ITEMS", its tagged completion included. Throws std::runtime_error on failure.
std::string record_envelope_fetch(const Halcyra::Test::DovecotFixture& server);

}  // namespace Mirel::Imap::Bench

#pragma once
// What the IMAP benchmarks fetch: a deterministic mailbox shaped like real mail (display names and
// subjects in plain ASCII, raw UTF-8 and RFC 2047 encoded-words, replies with In-Reply-To, multipart
// alternatives and base64 attachments), written into the Dovecot fixture's INBOX, and a FETCH answer
// of it recorded as raw server bytes.
#include <string>
#include <vector>

namespace Halcyra::Test {
class DovecotFixture;
}

namespace Mirel::Imap::Bench {

// Message `index` of the corpus; the same index always gives the same bytes.
std::string corpus_message(int index);

// Writes messages 0 … count-1 as Maildir files of the fixture's INBOX, owned by the server's user.
void fill_inbox(const Halcyra::Test::DovecotFixture& server, int count);

// Writes messages 0 … count-1 as the Maildir at `dir` (one folder, INBOX).
void write_maildir(const std::string& dir, int count);

// The Maildir++ corpus a benchmark runs on: `given` (its --corpus), else the folder named by
// HALCYRA_BENCH_CORPUS (tools/bench sets it to a generated corpus), else "" for the built-in messages.
std::string corpus_dir(const std::string& given);

// Copies every message file of the Maildir++ tree at `from` into the fixture's Maildir, keeping each
// file's time (the server's INTERNALDATE) and its folder, or all into INBOX when `into_inbox`; owned by
// the server's user. Answers how many messages were copied.
size_t copy_maildir(const Halcyra::Test::DovecotFixture& server, const std::string& from, bool into_inbox);

// The FETCH item list every IMAP benchmark asks for.
inline constexpr const char* ENVELOPE_ITEMS = "(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)";

// Logs in on the fixture's plain port, examines INBOX and returns every byte the server sent for
// "FETCH 1:* ENVELOPE_ITEMS", its tagged completion included. Throws std::runtime_error on failure.
std::string record_envelope_fetch(const Halcyra::Test::DovecotFixture& server);

// The peer: a minimal Python imaplib client that logs in, SELECTs or EXAMINEs INBOX, sends one FETCH of
// 1:* and prints how many messages answered. Its arguments: host port user password mode ("plain" or
// "tls") compress ("compress" or "none") cafile select ("select" or "examine") items.
extern const char* const IMAPLIB_PEER;

// Seconds of one whole run of `argv`, whose output (the message count) goes to `out_path` and must be
// `expected`; throws std::runtime_error with the program's stderr otherwise.
double timed_checked(const std::vector<std::string>& argv, const std::string& out_path, int expected,
                     const char* who);

}  // namespace Mirel::Imap::Bench

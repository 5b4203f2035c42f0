// The response reader gives the same results on every recorded and fuzzed input as the reader these
// figures were recorded with: every line's tree (kinds and bytes), its classification, where and why
// a stream failed, and every value the FETCH decoder makes of a line. Inputs are the fuzz corpora, the
// Dovecot transcripts, a recorded envelope FETCH, and fixed mutations of each, read with the default
// bounds and with the fuzzers' small ones.
// HALCYRA_WRITE_READER_GOLDEN=1 rewrites the figures (only after a change meant to alter results).
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mail/engine/imap/message/envelope.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/server-response.h"
#include "mail/engine/imap/transport/deserializer.h"
#include "mail/engine/imap/transport/tests/transcript.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap {
namespace {

namespace fs = std::filesystem;

// The golden figures and the mutation seeds both come from this function, so any change to its
// constants makes every recorded figure worthless. The multiplication wraps modulo 2^64, and
// `unsigned char` keeps bytes above 0x7F from being sign-extended on platforms with a signed char.
// Empty input returns `hash` unchanged.
uint64_t fnv1a(const std::string& bytes, uint64_t hash = 1469598103934665603ull) {
  for (unsigned char ch : bytes) hash = (hash ^ ch) * 1099511628211ull;
  return hash;
}

// Recurses through lists, writing a space after each child. Strings and literals carry their
// length, so content that looks like structure cannot pass for it: the string "a b" gives ":3:a b"
// after its type name. A parameter of any other kind leaves its type name only.
void dump(const Parameter& param, std::string& out) {
  out += param.get_type_name();
  if (auto list = param.as_list_parameter()) {
    out += '(';
    for (const auto& child : list->get_all()) {
      dump(*child, out);
      out += ' ';
    }
    out += ')';
  } else if (auto string = param.as_string_parameter()) {
    out += ':' + std::to_string(string->get_ascii().size()) + ':' + string->get_ascii();
  } else if (auto literal = dynamic_cast<const LiteralParameter*>(&param)) {
    const std::string bytes = literal->get_buffer()->to_string();
    out += ':' + std::to_string(bytes.size()) + ':' + bytes;
  }
}

using LineDumper = void (*)(const std::shared_ptr<RootParameters>& root, std::string& out);

// A line's tree and its classification.
void dump_tree(const std::shared_ptr<RootParameters>& root, std::string& out) {
  // The tree is written before classification is tried, so it is in the figure even when the line
  // is refused.
  dump(*root, out);
  try {
    auto response = ServerResponse::migrate_from_server(*root);
    out += " => ";
    out += response->get_type_name();
    out += ' ' + response->to_string();
  } catch (const Glib::Error& err) {
    out += " => unclassified: ";
    out += err.what();
  }
}

// Only present text is quoted, which keeps three cases apart: absent gives null, empty gives ""
// and the word itself gives "null" in quotes.
void dump_optional(const std::optional<std::string>& text, std::string& out) {
  out += text ? '"' + *text + '"' : std::string("null");
}

// A missing list gives " null" and an empty one " []", so the figures tell them apart.
void dump_addresses(const std::shared_ptr<RFC822::MailboxAddresses>& addrs, std::string& out) {
  if (!addrs) {
    out += " null";
    return;
  }
  out += " [";
  for (const auto& addr : addrs->get_all()) {
    out += '(';
    dump_optional(addr->get_name(), out);
    out += ' ';
    dump_optional(addr->get_source_route(), out);
    out += " \"" + addr->get_mailbox() + "\" \"" + addr->get_domain() + "\" " + addr->get_address() + ')';
  }
  out += ']';
}

// Every value the FETCH decoder made of a line (envelopes field by field), or why it refused it.
void dump_fetch(const std::shared_ptr<RootParameters>& root, std::string& out) {
  std::shared_ptr<ServerData> data;
  try {
    data = std::dynamic_pointer_cast<ServerData>(ServerResponse::migrate_from_server(*root));
  } catch (const Glib::Error&) {
  }
  // Lines that are not FETCH data, or that could not be classified, add nothing and also return
  // before the log part at the end.
  if (!data || data->get_server_data_type() != ServerDataType::FETCH) return;
  try {
    auto fetched = data->get_fetch();
    out += "fetch " + fetched->get_seq_num()->to_string();
    // Walking the enum instead of the map fixes the order of the items. It needs FULL to stay the
    // last enumerator and the values to run from 0 without gaps; an item beyond FULL would be left
    // out.
    for (int i = 0; i <= static_cast<int>(FetchDataSpecifier::FULL); ++i) {
      const auto item = static_cast<FetchDataSpecifier>(i);
      auto it = fetched->get_data_map().find(item);
      if (it == fetched->get_data_map().end()) continue;
      out += std::string(" ") + fetch_data_specifier_to_string(item) + '=';
      auto envelope = std::dynamic_pointer_cast<Envelope>(it->second);
      if (!envelope) {
        out += it->second->to_string();
        continue;
      }
      out += '{';
      if (envelope->get_sent()) {
        // Both the text as received and the decoded time are written, so a change in date parsing
        // shows even when the text is the same.
        dump_optional(envelope->get_sent()->get_original(), out);
        out += ' ' + std::to_string(envelope->get_sent()->get_as_time_t());
      } else {
        out += "null";
      }
      out += " subject \"" + envelope->get_subject()->get_original() + "\" \"" +
             envelope->get_subject()->get_value() + '"';
      // The lists carry no labels; their position tells them apart, so this order is part of the
      // recorded format.
      for (const auto* addrs : {&envelope->get_from(), &envelope->get_sender(), &envelope->get_reply_to(),
                                &envelope->get_to(), &envelope->get_cc(), &envelope->get_bcc()})
        dump_addresses(*addrs, out);
      out += envelope->get_in_reply_to() ? " irt " + envelope->get_in_reply_to()->to_string() : " irt null";
      out += envelope->get_message_id() ? " id " + envelope->get_message_id()->to_string() : " id null";
      out += '}';
    }
    std::vector<std::string> bodies;
    for (const auto& [specifier, buffer] : fetched->get_body_data_map())
      bodies.push_back(specifier->to_string() + '=' + buffer->to_string());
    // Sorting the finished texts makes the figure independent of the order in which the map yields
    // its entries.
    std::sort(bodies.begin(), bodies.end());
    for (const auto& body : bodies) out += ' ' + body;
  } catch (const Glib::Error& err) {
    // Whatever was written before the throw stays in `out`, so the figure also depends on how far
    // the line got.
    out += "fetch refused: ";
    out += err.what();
  }
  // Without the "file:line: " prefix, which moves with every edit of the code.
  for (const auto& line : Halcyra::Test::LogCapture::lines()) {
    // The prefix is cut only if the first ": " comes before the first space. "a.cpp:12: bad item"
    // has them at 8 and 9 and becomes "bad item"; "bad item: x" has them at 8 and 3 and stays
    // whole.
    const size_t colon = line.message.find(": ");
    const size_t space = line.message.find(' ');
    out += "\nlog " +
           (colon != std::string::npos && colon < space ? line.message.substr(colon + 2) : line.message);
  }
  // Cleared so that the next line does not repeat these messages.
  Halcyra::Test::LogCapture::clear();
}

// Everything the reader reported for one stream, as one text.
std::string read_and_dump(const std::string& bytes, const std::optional<Deserializer::Limits>& limits,
                          LineDumper dump_line = dump_tree) {
  auto ins = Gio::MemoryInputStream::create();
  if (!bytes.empty()) ins->add_bytes(Glib::Bytes::create(bytes.data(), bytes.size()));
  auto des = Deserializer::create("gold", ins);
  if (limits) des->set_limits(*limits);
  std::string out;
  bool done = false;
  des->signal_parameters_ready().connect([&](std::shared_ptr<RootParameters> root) {
    dump_line(root, out);
    out += '\n';
  });
  // The byte counts are interleaved with the lines, so a change in how much is read between two
  // lines alters the figure too.
  des->signal_bytes_received().connect([&](unsigned long n) { out += "#" + std::to_string(n) + ' '; });
  des->signal_eos().connect([&] {
    out += "eos\n";
    done = true;
  });
  des->signal_deserialize_failure().connect([&] {
    out += std::string("failed ") + Deserializer::state_to_string(des->get_state()) + ": " +
           (des->get_parse_error() ? des->get_parse_error()->what().raw() : std::string("?")) + '\n';
    done = true;
  });
  Halcyra::Test::run_task(des->start_async());
  // Either the end of the stream or a parse failure ends the wait. If neither comes, the test is
  // marked failed and the text gathered so far is returned.
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return done; }));
  return out;
}

// A generator of its own, because the results of the standard distributions differ between library
// implementations and the mutations must be the same everywhere.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed + 0x9E3779B97F4A7C15ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the upper 31 bits; the low bits of such a generator repeat after short periods.
    return static_cast<uint32_t>(state >> 33);
  }
  // Gives 0 to n - 1. For n = 0 it returns 0 without dividing and without advancing the state.
  size_t below(size_t n) { return n ? next() % n : 0; }
};

// A fixed mutation: bytes that steer the grammar put in, bytes taken out or repeated, an early end.
std::string mutate(const std::string& input, uint64_t seed) {
  // Holds a NUL in the middle, so its length has to come from sizeof, less the terminator; strlen
  // would stop there. A digit placed right after \0 would be read as part of the escape.
  static const char SPECIALS[] = "()[]{}\"\\ \r\n\0%*+<>.0123456789aZ";
  Random r(seed);
  std::string s = input;
  // One to four edits, fewer if the text becomes empty, since `at` needs a byte to point to. The
  // number and order of the draws decide every later edit, so an added draw changes all mutations.
  for (int edits = 1 + static_cast<int>(r.below(4)); edits > 0 && !s.empty(); --edits) {
    const size_t at = r.below(s.size());
    switch (r.below(5)) {
      case 0:
        s[at] = SPECIALS[r.below(sizeof SPECIALS - 1)];
        break;
      case 1:
        s.insert(at, 1, SPECIALS[r.below(sizeof SPECIALS - 1)]);
        break;
      case 2:
        s.erase(at, 1 + r.below(8));
        break;
      case 3:
        // The copy lands in front of its source and is clipped at the end of the text: "abcd" with
        // at = 1 and length 2 becomes "abcbcd".
        s.insert(at, s.substr(at, 1 + r.below(32)));
        break;
      default:
        s.resize(at);
        break;
    }
  }
  return s;
}

// The map sorts by name, which matters because directory_iterator yields entries in no specified
// order while the golden file is compared line by line.
std::map<std::string, std::string> inputs() {
  std::map<std::string, std::string> all;
  auto add_dir = [&](const fs::path& dir, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(dir))
      all[prefix + entry.path().filename().string()] = Glib::file_get_contents(entry.path().string());
  };
  // The other corpora are found by climbing from this directory, so the path must not end in a
  // slash: parent_path() would then strip only the slash and every climb would stop one level
  // short.
  const fs::path data = IMAP_TEST_DATA_DIR;
  add_dir(data.parent_path() / "fuzz-corpus", "fuzz/");
  add_dir(data.parent_path().parent_path().parent_path() / "message" / "tests" / "fetch-corpus", "fetch/");
  for (const char* name : {"dovecot-session.transcript", "dovecot-literal-login-idle.transcript"})
    all[std::string("transcript/") + name] = Test::load_transcript(name).server;
  all["envelopes.stream"] = Glib::file_get_contents((data / "envelopes.stream").string());
  return all;
}

// The figures of every input and mutation, compared with (or, when asked, written to) `file`.
void compare_with_golden(const std::string& file, LineDumper dump_line) {
  Halcyra::Test::LogCapture::install(true);
  Gio::init();
  Deserializer::Limits small;
  small.max_line_length = 4096;
  small.max_nesting_depth = 16;
  small.max_literal_length = 65536;
  small.max_parameters_per_line = 512;

  std::ostringstream figures;
  for (const auto& [name, input] : inputs()) {
    const int mutations = input.size() > 20000 ? 10 : 150;
    // Round -1 is the unchanged input, so an input gives 151 figure lines, or 11 if it is larger
    // than 20000 bytes.
    for (int k = -1; k < mutations; ++k) {
      // Seeded by the name alone, so adding or removing an input leaves the mutations of the
      // others as they were.
      const std::string bytes = k < 0 ? input : mutate(input, fnv1a(name) + static_cast<uint64_t>(k));
      const uint64_t normal = fnv1a(read_and_dump(bytes, std::nullopt, dump_line));
      const uint64_t bounded = fnv1a(read_and_dump(bytes, small, dump_line));
      // std::hex stays in force until it is reset; without std::dec round 10 would be labelled
      // "#a".
      figures << name << '#' << k << ' ' << std::hex << normal << ' ' << bounded << std::dec << '\n';
    }
  }
  const std::string golden_path = std::string(IMAP_TEST_DATA_DIR) + "/" + file;
  // Setting the variable is enough, whatever its value. The skip macro returns from this function,
  // so nothing is compared after a rewrite.
  if (std::getenv("HALCYRA_WRITE_READER_GOLDEN")) {
    std::ofstream(golden_path) << figures.str();
    GTEST_SKIP() << "wrote " << golden_path;
  }
  std::istringstream want(Glib::file_get_contents(golden_path)), got(figures.str());
  std::string want_line, got_line;
  int differences = 0;
  while (std::getline(want, want_line)) {
    ASSERT_TRUE(std::getline(got, got_line)) << "missing: " << want_line;
    // Every difference is counted, but only the first 20 are printed. Lines are matched by
    // position, so a new input in the middle makes the lines after it differ as well.
    if (want_line != got_line && ++differences <= 20)
      ADD_FAILURE() << "want " << want_line << "\ngot  " << got_line;
  }
  // Catches figures left over after the last golden line, which the loop above cannot see.
  EXPECT_FALSE(std::getline(got, got_line)) << "extra: " << got_line;
  EXPECT_EQ(differences, 0);
}

TEST(ReaderGolden, EveryRecordedAndMutatedInputReadsAsRecorded) {
  compare_with_golden("reader-golden.txt", dump_tree);
}

TEST(ReaderGolden, EveryRecordedAndMutatedFetchDecodesAsRecorded) {
  compare_with_golden("fetch-golden.txt", dump_fetch);
}

}  // namespace
}  // namespace Mirel::Imap

// The response reader gives the same results on every recorded and fuzzed input as the reader these
// figures were recorded with: every line's tree (kinds and bytes), its classification, and where and
// why a stream failed. Inputs are the fuzz corpora, the Dovecot transcripts, a recorded envelope
// FETCH, and fixed mutations of each, read with the default bounds and with the fuzzers' small ones.
// HALCYRA_WRITE_READER_GOLDEN=1 rewrites the figures (only after a change meant to alter results).
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/server-response.h"
#include "mail/engine/imap/transport/deserializer.h"
#include "mail/engine/imap/transport/tests/transcript.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap {
namespace {

namespace fs = std::filesystem;

uint64_t fnv1a(const std::string& bytes, uint64_t hash = 1469598103934665603ull) {
  for (unsigned char ch : bytes) hash = (hash ^ ch) * 1099511628211ull;
  return hash;
}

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

// Everything the reader reported for one stream, as one text.
std::string read_and_dump(const std::string& bytes, const std::optional<Deserializer::Limits>& limits) {
  auto ins = Gio::MemoryInputStream::create();
  if (!bytes.empty()) ins->add_bytes(Glib::Bytes::create(bytes.data(), bytes.size()));
  auto des = Deserializer::create("gold", ins);
  if (limits) des->set_limits(*limits);
  std::string out;
  bool done = false;
  des->signal_parameters_ready().connect([&](std::shared_ptr<RootParameters> root) {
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
    out += '\n';
  });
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
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return done; }));
  return out;
}

struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed + 0x9E3779B97F4A7C15ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  size_t below(size_t n) { return n ? next() % n : 0; }
};

// A fixed mutation: bytes that steer the grammar put in, bytes taken out or repeated, an early end.
std::string mutate(const std::string& input, uint64_t seed) {
  static const char SPECIALS[] = "()[]{}\"\\ \r\n\0%*+<>.0123456789aZ";
  Random r(seed);
  std::string s = input;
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
        s.insert(at, s.substr(at, 1 + r.below(32)));
        break;
      default:
        s.resize(at);
        break;
    }
  }
  return s;
}

std::map<std::string, std::string> inputs() {
  std::map<std::string, std::string> all;
  auto add_dir = [&](const fs::path& dir, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(dir))
      all[prefix + entry.path().filename().string()] = Glib::file_get_contents(entry.path().string());
  };
  const fs::path data = IMAP_TEST_DATA_DIR;
  add_dir(data.parent_path() / "fuzz-corpus", "fuzz/");
  add_dir(data.parent_path().parent_path().parent_path() / "message" / "tests" / "fetch-corpus", "fetch/");
  for (const char* name : {"dovecot-session.transcript", "dovecot-literal-login-idle.transcript"})
    all[std::string("transcript/") + name] = Test::load_transcript(name).server;
  all["envelopes.stream"] = Glib::file_get_contents((data / "envelopes.stream").string());
  return all;
}

TEST(ReaderGolden, EveryRecordedAndMutatedInputReadsAsRecorded) {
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
    for (int k = -1; k < mutations; ++k) {
      const std::string bytes = k < 0 ? input : mutate(input, fnv1a(name) + static_cast<uint64_t>(k));
      const uint64_t normal = fnv1a(read_and_dump(bytes, std::nullopt));
      const uint64_t bounded = fnv1a(read_and_dump(bytes, small));
      figures << name << '#' << k << ' ' << std::hex << normal << ' ' << bounded << std::dec << '\n';
    }
  }
  const std::string golden_path = std::string(IMAP_TEST_DATA_DIR) + "/reader-golden.txt";
  if (std::getenv("HALCYRA_WRITE_READER_GOLDEN")) {
    std::ofstream(golden_path) << figures.str();
    GTEST_SKIP() << "wrote " << golden_path;
  }
  std::istringstream want(Glib::file_get_contents(golden_path)), got(figures.str());
  std::string want_line, got_line;
  int differences = 0;
  while (std::getline(want, want_line)) {
    ASSERT_TRUE(std::getline(got, got_line)) << "missing: " << want_line;
    if (want_line != got_line && ++differences <= 20)
      ADD_FAILURE() << "want " << want_line << "\ngot  " << got_line;
  }
  EXPECT_FALSE(std::getline(got, got_line)) << "extra: " << got_line;
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace Mirel::Imap

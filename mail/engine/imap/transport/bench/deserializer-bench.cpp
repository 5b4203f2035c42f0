// Replays a recorded server stream from memory through the response reader and the classifier, beside
// a minimal line-and-literal splitter over the same bytes as the floor. Both run in this process.
//   imap-deserializer-bench [--messages 2000] [--mb 64] [--pairs 5] [--save FILE] [STREAM]
// Without STREAM the stream is recorded first: the Dovecot fixture is filled with the benchmark corpus
// (bench-corpus.h) and a FETCH of every message's envelope is recorded as raw bytes (--save keeps it).
// The stream is repeated until --mb megabytes are held in memory, then read once per run.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/response/server-response.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "mail/engine/imap/transport/deserializer.h"
#include "tests/support/dovecot-fixture.h"

using namespace Mirel::Imap;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Result {
  unsigned long lines = 0;
  unsigned long unclassified = 0;
  bool failed = false;
};

// Our reader and classifier over the whole stream.
Result read_with_ours(const Glib::RefPtr<Glib::Bytes>& bytes) {
  auto ins = Gio::MemoryInputStream::create();
  ins->add_bytes(bytes);
  auto des = Deserializer::create("bench", ins);
  Result result;
  bool done = false;
  des->signal_parameters_ready().connect([&](std::shared_ptr<RootParameters> root) {
    ++result.lines;
    try {
      ServerResponse::migrate_from_server(*root);
    } catch (const Glib::Error&) {
      ++result.unclassified;
    }
  });
  des->signal_eos().connect([&] { done = true; });
  des->signal_deserialize_failure().connect([&] { done = result.failed = true; });
  Halcyra::run_until_complete(des->start_async());
  while (!done) g_main_context_iteration(nullptr, TRUE);
  return result;
}

// The floor: finds each line's end and skips the literals it announces, building nothing.
Result split_lines_and_literals(const std::string& stream) {
  Result result;
  const char* data = stream.data();
  const size_t size = stream.size();
  size_t pos = 0;
  while (pos < size) {
    const void* lf = std::memchr(data + pos, '\n', size - pos);
    if (!lf) break;
    size_t end = static_cast<const char*>(lf) - data;
    size_t next = end + 1;
    // "{N}" CR LF: the next N bytes belong to the same response.
    if (end >= 2 && data[end - 1] == '\r' && data[end - 2] == '}') {
      size_t brace = end - 2;
      while (brace > pos && data[brace] != '{') --brace;
      const unsigned long literal = std::strtoul(data + brace + 1, nullptr, 10);
      pos = next + literal;
      continue;
    }
    ++result.lines;
    pos = next;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  double megabytes = 64;
  int messages = 2000, pairs = 5;
  std::string path, save;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--mb" && i + 1 < argc)
      megabytes = std::atof(argv[++i]);
    else if (opt == "--messages" && i + 1 < argc)
      messages = std::atoi(argv[++i]);
    else if (opt == "--pairs" && i + 1 < argc)
      pairs = std::atoi(argv[++i]);
    else if (opt == "--save" && i + 1 < argc)
      save = argv[++i];
    else
      path = opt;
  }
  Gio::init();
  try {
    std::string unit;
    std::string input;
    if (path.empty()) {
      Halcyra::Test::DovecotFixture server;
      Bench::fill_inbox(server, messages);
      unit = Bench::record_envelope_fetch(server);
      input = "recorded envelope FETCH of " + std::to_string(messages) + " corpus messages";
    } else {
      unit = read_file(path);
      input = path;
    }
    if (!save.empty()) std::ofstream(save, std::ios::binary) << unit;
    if (unit.empty()) throw std::runtime_error("empty stream");
    const size_t target = static_cast<size_t>(megabytes * 1024 * 1024);
    std::string stream;
    stream.reserve(target + unit.size());
    while (stream.size() < target) stream += unit;
    auto bytes = Glib::Bytes::create(stream.data(), stream.size());

    Result ours, floor;
    auto pair = Halcyra::Bench::interleave(
        pairs, [&] { return Halcyra::Bench::time_call([&] { ours = read_with_ours(bytes); }); },
        [&] { return Halcyra::Bench::time_call([&] { floor = split_lines_and_literals(stream); }); });
    if (ours.failed || ours.unclassified > 0 || ours.lines != floor.lines) {
      std::fprintf(stderr, "reader: %lu lines, %lu unclassified%s; splitter: %lu lines\n", ours.lines,
                   ours.unclassified, ours.failed ? ", PARSE FAILURE" : "", floor.lines);
      return 1;
    }
    const double mb = stream.size() / (1024.0 * 1024.0);
    Halcyra::Bench::Row row;
    row.work = "read and classify responses";
    row.input = input;
    row.scope = "in-process";
    row.ours = pair.ours;
    row.peer = "line-and-literal splitter";
    row.peer_stats = pair.peer;
    char note[200];
    std::snprintf(note, sizeof note, "%.0f MB, %lu lines; ours %.0f MB/s (median), floor %.0f MB/s", mb,
                  ours.lines, mb / pair.ours.median, mb / pair.peer.median);
    row.note = note;
    Halcyra::Bench::report(row);
  } catch (const std::exception& err) {
    std::fprintf(stderr, "imap-deserializer-bench: %s\n", err.what());
    return 1;
  }
  return 0;
}

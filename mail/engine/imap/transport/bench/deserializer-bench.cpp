// Replays a recorded server stream from memory through the response reader and the classifier.
//   imap-deserializer-bench [--mb N] [STREAM]
// STREAM is a file of raw server bytes (for example a FETCH of a whole mailbox recorded from a test
// server); without one, the recorded test session is used. The stream is repeated until N megabytes
// (default 200) are held in memory, then read once. Prints MB/s and lines/s.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/awaiters.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/response/server-response.h"
#include "mail/engine/imap/transport/deserializer.h"

using namespace Mirel::Imap;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// "S: " lines of a transcript, as wire bytes.
std::string server_bytes_of_transcript(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("S: ", 0) == 0) out += line.substr(3) + "\r\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  double megabytes = 200;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
      megabytes = std::atof(argv[++i]);
    else
      path = argv[i];
  }
  std::string unit =
      path.empty() ? server_bytes_of_transcript(read_file(IMAP_BENCH_DEFAULT_TRANSCRIPT)) : read_file(path);
  if (unit.empty()) return 2;
  const size_t target = static_cast<size_t>(megabytes * 1024 * 1024);
  std::string stream;
  stream.reserve(target + unit.size());
  while (stream.size() < target) stream += unit;

  Gio::init();
  auto ins = Gio::MemoryInputStream::create();
  ins->add_bytes(Glib::Bytes::create(stream.data(), stream.size()));
  auto des = Deserializer::create("bench", ins);

  unsigned long lines = 0, unclassified = 0;
  bool done = false, failed = false;
  des->signal_parameters_ready().connect([&](std::shared_ptr<RootParameters> root) {
    ++lines;
    try {
      ServerResponse::migrate_from_server(*root);
    } catch (const Glib::Error&) {
      ++unclassified;
    }
  });
  des->signal_eos().connect([&] { done = true; });
  des->signal_deserialize_failure().connect([&] { done = failed = true; });

  auto begin = std::chrono::steady_clock::now();
  Halcyra::run_until_complete(des->start_async());
  while (!done) g_main_context_iteration(nullptr, TRUE);
  auto end = std::chrono::steady_clock::now();

  double seconds = std::chrono::duration<double>(end - begin).count();
  double mb = stream.size() / (1024.0 * 1024.0);
  std::printf("bytes %zu  lines %lu  unclassified %lu  %s\n", stream.size(), lines, unclassified,
              failed ? "PARSE FAILURE" : "ok");
  std::printf("%.3f s  %.1f MB/s  %.0f lines/s\n", seconds, mb / seconds, lines / seconds);
  return failed ? 1 : 0;
}

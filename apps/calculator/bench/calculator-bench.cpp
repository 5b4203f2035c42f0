// Expressions evaluated per second, in process and as whole processes beside `bc -l` on the same input.
//   calculator-bench [ROUNDS]           run the comparison (default 20000 rounds of the table)
//   calculator-bench --eval FILE        evaluate every line of FILE, print each result (the whole-process
//   run)
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/calculator/core/evaluation.h"

namespace {

using Halcyra::Calculator::Core::Evaluation;
using Clock = std::chrono::steady_clock;

// Typical inputs, in the syntax both evaluators read.
const std::vector<std::string> table = {
    "2+3",         "12*34-5",     "(1+2)*(3+4)",   "100/7",         "2^10",
    "3.14159*2*2", "1/3+1/3+1/3", "((4+5)*6-7)/8", "123456*654321", "0.1+0.2",
    "2^3^2",       "99-98+97-96", "1000000/3",     "(2.5+3.5)*4",   "7*7*7*7",
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int eval_file(const char* path) {
  std::string contents = Glib::file_get_contents(path);
  size_t start = 0;
  std::string out;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    out += Evaluation::evaluate(contents.substr(start, end - start), 5);
    out += '\n';
    start = end + 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

double run_process(const std::vector<std::string>& argv) {
  auto start = Clock::now();
  std::string out;
  int status = 0;
  Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, {}, &out, nullptr, &status);
  double s = seconds_since(start);
  if (!g_spawn_check_wait_status(status, nullptr)) std::fprintf(stderr, "%s failed\n", argv[0].c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc == 3 && std::string(argv[1]) == "--eval") return eval_file(argv[2]);
  const long rounds = argc > 1 ? std::atol(argv[1]) : 20000;
  const long count = rounds * static_cast<long>(table.size());

  auto start = Clock::now();
  size_t sink = 0;
  for (long r = 0; r < rounds; ++r)
    for (const auto& e : table) sink += Evaluation::evaluate(e, 5).bytes();
  const double in_process = seconds_since(start);

  std::string ours, bc = "scale=5\n";
  for (long r = 0; r < rounds; ++r)
    for (const auto& e : table) {
      ours += e + '\n';
      bc += e + '\n';
    }
  bc += "quit\n";
  const std::string dir = Glib::get_tmp_dir();
  const std::string ours_path = Glib::build_filename(dir, "calculator-bench-input.txt");
  const std::string bc_path = Glib::build_filename(dir, "calculator-bench-input.bc");
  Glib::file_set_contents(ours_path, ours);
  Glib::file_set_contents(bc_path, bc);
  const double ours_process = run_process({argv[0], "--eval", ours_path});
  const double bc_process = run_process({"bc", "-lq", bc_path});
  g_unlink(ours_path.c_str());
  g_unlink(bc_path.c_str());

  std::printf("expressions:              %ld (%zu distinct, %ld rounds)\n", count, table.size(), rounds);
  std::printf("in process:               %.0f expressions/s\n", count / in_process);
  std::printf("whole process, ours:      %.0f expressions/s (%.3f s)\n", count / ours_process, ours_process);
  std::printf("whole process, bc -l:     %.0f expressions/s (%.3f s)\n", count / bc_process, bc_process);
  std::printf("ratio ours/bc:            %.2f\n", bc_process / ours_process);
  return sink == 0;
}

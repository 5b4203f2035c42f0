// Batch evaluation beside `bc -l`: both as whole processes on the same expressions, both writing every
// result to /dev/null; and ours in process, for the share of start-up and output.
//   calculator-bench [ROUNDS [PAIRS]]   ROUNDS of the table (default 20000, 300000 expressions), PAIRS
//                                       interleaved runs of each side (default 5)
//   calculator-bench --eval FILE        evaluate every line of FILE and print each result (our side)
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/calculator/core/evaluation.h"
#include "common/bench/bench.h"

namespace {

using Halcyra::Calculator::Core::Evaluation;
namespace Bench = Halcyra::Bench;

// Typical inputs, in the syntax both evaluators read.
const std::vector<std::string> table = {
    "2+3",         "12*34-5",     "(1+2)*(3+4)",   "100/7",         "2^10",
    "3.14159*2*2", "1/3+1/3+1/3", "((4+5)*6-7)/8", "123456*654321", "0.1+0.2",
    "2^3^2",       "99-98+97-96", "1000000/3",     "(2.5+3.5)*4",   "7*7*7*7",
};

// Every line evaluated and its result written, the way a batch run of the calculator would.
std::string evaluate_lines(const std::string& contents) {
  std::string out;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    out += Evaluation::evaluate(contents.substr(start, end - start), 5);
    out += '\n';
    start = end + 1;
  }
  return out;
}

int eval_file(const char* path) {
  const std::string out = evaluate_lines(Glib::file_get_contents(path));
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc == 3 && std::string(argv[1]) == "--eval") return eval_file(argv[2]);
  const long rounds = argc > 1 ? std::atol(argv[1]) : 20000;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
  const long count = rounds * static_cast<long>(table.size());

  std::string ours, bc = "scale=5\n";
  for (long r = 0; r < rounds; ++r)
    for (const auto& e : table) {
      ours += e + '\n';
      bc += e + '\n';
    }
  bc += "quit\n";
  const std::string dir = Glib::get_tmp_dir();
  const std::string ours_path =
      Glib::build_filename(dir, "calculator-bench-" + std::to_string(getpid()) + ".txt");
  const std::string bc_path =
      Glib::build_filename(dir, "calculator-bench-" + std::to_string(getpid()) + ".bc");
  Glib::file_set_contents(ours_path, ours);
  Glib::file_set_contents(bc_path, bc);
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  const std::string program = self ? self : argv[0];
  g_free(self);

  const std::string work = "evaluate " + std::to_string(count) + " expressions";
  const std::string input = std::to_string(table.size()) + " distinct arithmetic expressions";
  try {
    Bench::Pair whole = Bench::interleave(
        pairs,
        [&] {
          return Bench::time_process({program, "--eval", ours_path});
        },
        [&] {
          return Bench::time_process({"bc", "-lq", bc_path});
        });
    Bench::report({work, input, "whole-process", whole.ours, "bc -l", whole.peer,
                   "both write every result, to /dev/null"});
    std::vector<double> in_process;
    size_t sink = 0;
    for (int i = 0; i < pairs; ++i)
      in_process.push_back(Bench::time_call([&] { sink += evaluate_lines(ours).size(); }));
    Bench::report(
        {work,
         input,
         "in-process",
         Bench::stats(in_process),
         "",
         {},
         "ours alone: no start-up, results kept in memory (" + std::to_string(sink / pairs) + " bytes)"});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "calculator-bench: %s\n", e.what());
    g_unlink(ours_path.c_str());
    g_unlink(bc_path.c_str());
    return 1;
  }
  g_unlink(ours_path.c_str());
  g_unlink(bc_path.c_str());
  return 0;
}

#pragma once
// The per-user alternatives launcher: run through a system alternative's link, it starts the program
// the user prefers for that kind of alternative, or the system's next best candidate.
#include <optional>
#include <string>
#include <vector>

namespace UserAlternatives {

// Where the alternatives system keeps its links, and which file is this launcher (its own links and
// a preference that leads back to it must not start it again).
struct Config {
  std::string alternatives_dir = "/etc/alternatives/";
  std::string self;  // empty: this process's own executable
};

// The usage text for a run outside the alternatives system.
extern const char* const usage_text;

// The alternative's name from the invoked program name, following links (a bounded number of them)
// until one lies in the alternatives folder; the program's base name when none does.
std::string alternative_name(const std::string& invoked, const Config& config);

// The executable the user prefers for `alternative`, when one can be found.
std::optional<std::string> preferred_executable(const std::string& alternative);

// The best candidate in the output of "update-alternatives --query": the first of the highest
// priority, other than the current value and other than this launcher.
std::optional<std::string> best_candidate(const std::string& query_output, const Config& config);

// The whole program after the logger is set up; returns the exit status.
int run(const std::vector<std::string>& args, const Config& config = {});

}  // namespace UserAlternatives

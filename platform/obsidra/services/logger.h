#pragma once
// The toolkit's logger: once initialised, the program's log lines go to standard error under the
// program's name, those below the display level left out.
#include <string>

namespace Obsidra::Services {

class Logger {
 public:
  enum class LogLevel { DEBUG = 0, INFO = 1, NOTIFY = 2, WARN = 3, ERROR = 4, FATAL = 5 };

  // Installs the process's log writer; later calls only change the name.
  static void initialize(const std::string& app_name);
  static void set_DisplayLevel(LogLevel level);
  static LogLevel get_DisplayLevel();
};

}  // namespace Obsidra::Services

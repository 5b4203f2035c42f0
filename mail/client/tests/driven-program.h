#pragma once
// The built program started by a test and driven from outside as a screen reader's user drives it: its
// log, the dialog driver (drive-dialog.py) and the reader of its conversation rows (read-rows.py).
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace MailClientTest {

class DrivenProgram {
 protected:
  virtual ~DrivenProgram() = default;

  // `argv` as the program and its drivers are run; a session of another user runs them as that user.
  virtual std::vector<std::string> as_run(const std::vector<std::string>& argv) { return argv; }

  // Starts the program with the debug log and `args`.
  void start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {MAIL_PROGRAM, "-d"};
    argv.insert(argv.end(), args.begin(), args.end());
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    options.under_test = "the mail program";
    program = std::make_unique<Halcyra::Test::ChildProcess>(as_run(argv), options);
  }
  std::string printed() const {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  // Runs the dialog driver; its output, or a failure with it.
  std::string drive(const std::string& title, const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {SYSTEM_PYTHON, DRIVE_DIALOG_SCRIPT, std::to_string(program->pid()),
                                     title};
    argv.insert(argv.end(), steps.begin(), steps.end());
    auto r = Halcyra::Test::run_command(as_run(argv));
    EXPECT_EQ(r.exit_status, 0) << title << ": " << r.err << "\n" << printed();
    return r.out;
  }
  // The first `count` conversation rows of the window once there are that many, as a screen reader
  // reads them.
  std::vector<std::string> rows(int count) {
    auto r = Halcyra::Test::run_command(
        as_run({SYSTEM_PYTHON, READ_ROWS_SCRIPT, std::to_string(program->pid()), std::to_string(count)}));
    EXPECT_EQ(r.exit_status, 0) << r.err << printed();
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
      end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      lines.push_back(r.out.substr(at, end - at));
    }
    return lines;
  }

  // Waits for `done`, asking again every half second (a question may run a program or ask a server).
  static bool eventually(const std::function<bool()>& done,
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      g_usleep(500000);
    }
    return done();
  }

  std::string output = Glib::build_filename(Halcyra::Test::temp_dir(), "mail-output.txt");
  std::unique_ptr<Halcyra::Test::ChildProcess> program;
};

}  // namespace MailClientTest

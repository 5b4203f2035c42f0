// The built program, started as a user starts it, on the case's private bus and display: its
// command line, its single instance and the windows it opens, seen by their titles.
#include <giomm/dbusconnection.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test-env.h"
#include "tests/support/x-windows.h"

namespace {

using Halcyra::Test::run_command;
using namespace std::chrono_literals;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A tab's name as shown: the program marks every name when it runs as the superuser.
std::string named(const std::string& name) { return getuid() == 0 ? name + " (as Administrator)" : name; }

// Runs the program from `cwd` with `args`, to its end.
Halcyra::Test::CommandResult files(const std::vector<std::string>& args, const std::string& cwd = "/") {
  std::string line = "cd " + quoted(cwd) + " && exec " + quoted(FILES_PROGRAM);
  for (const auto& a : args) line += " " + quoted(a);
  return run_command({"sh", "-c", line});
}

template <class F>
bool wait_for(F done, std::chrono::milliseconds timeout = 60s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The titles of the mapped top-level windows on the display.
class Titles {
 public:
  bool ok() const { return windows_.ok(); }
  std::vector<std::string> get() { return windows_.mapped_titles(); }

 private:
  Halcyra::Test::XWindows windows_;
};

class FilesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    ASSERT_TRUE(titles.ok()) << "no display";
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "files-output.txt");
    folder = Halcyra::Test::make_temp_subdir("tree");
    g_mkdir_with_parents((folder + "/left/inner").c_str(), 0700);
    g_mkdir_with_parents((folder + "/right").c_str(), 0700);
  }
  // Run whole, the next case shares this bus: an instance still quitting would take its command line.
  // Quit as a user quits it, so that its leak check runs at its exit (its verdict is the program's
  // end, judged as the program goes).
  void TearDown() override {
    if (!program || !program->running()) return;
    EXPECT_EQ(files({"--quit"}).exit_status, 0);
    EXPECT_TRUE(program->wait_for_exit(60s)) << printed();
  }

  // The first instance, started in `cwd`.
  void start(const std::vector<std::string>& args, const std::string& cwd = "/") {
    std::string line = "cd " + quoted(cwd) + " && exec " + quoted(FILES_PROGRAM);
    for (const auto& a : args) line += " " + quoted(a);
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    options.under_test = "the file manager";
    program =
        std::make_unique<Halcyra::Test::ChildProcess>(std::vector<std::string>{"sh", "-c", line}, options);
  }
  bool owned() {
    auto reply = bus->call_sync(
        "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create("org.halcyra.files")),
        "org.freedesktop.DBus");
    Glib::Variant<bool> has;
    reply.get_child(has, 0);
    return has.get();
  }
  // The windows the application exports on the bus.
  int window_count() {
    auto reply = bus->call_sync("/org/halcyra/files/window", "org.freedesktop.DBus.Introspectable",
                                "Introspect", {}, "org.halcyra.files");
    Glib::Variant<Glib::ustring> xml;
    reply.get_child(xml, 0);
    const std::string text = xml.get();
    int count = 0;
    for (size_t at = text.find("<node name="); at != std::string::npos; at = text.find("<node name=", at + 1))
      ++count;
    return count;
  }
  ::testing::AssertionResult shows(const std::vector<std::string>& expected) {
    if (wait_for([&] { return titles.get() == expected; }, 60s)) return ::testing::AssertionSuccess();
    std::string seen;
    for (const auto& t : titles.get()) seen += "[" + t + "] ";
    return ::testing::AssertionFailure() << "windows shown: " << seen;
  }
  std::string printed() {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }

  Titles titles;
  Glib::RefPtr<Gio::DBus::Connection> bus;
  std::string output;
  std::string folder;
  std::unique_ptr<Halcyra::Test::ChildProcess> program;
};

TEST_F(FilesProgram, VersionAndQuitAnswerInTheCallersTerminal) {
  auto version = files({"--version"});
  EXPECT_EQ(version.exit_status, 0) << version.err;
  EXPECT_EQ(version.out, "halcyra-files 0.3.0.2\n");
  // Both together print the version and quit nothing; debug only lowers the log level.
  auto both = files({"--version", "--quit", "-d"});
  EXPECT_EQ(both.out, "halcyra-files 0.3.0.2\n");
  EXPECT_EQ(both.exit_status, 0);

  auto quit = files({"--quit", "/tmp"});
  EXPECT_EQ(quit.exit_status, 1);
  EXPECT_NE(quit.err.find("--quit cannot be used with URIs.\n"), std::string::npos) << quit.err;

  auto bad = files({"--bogus"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_NE(bad.err.find("Could not parse arguments: Unknown option --bogus\n"), std::string::npos)
      << bad.err;
  EXPECT_TRUE(titles.get().empty()) << "a window was opened";
}

// A second invocation hands its command line to the first and ends with its result; a relative
// path is read in the second invocation's working folder, not the first one's.
TEST_F(FilesProgram, ASecondInvocationOpensInTheFirstFromItsOwnFolder) {
  start({folder + "/right"}, "/");
  ASSERT_TRUE(shows({named("right")})) << printed();
  ASSERT_TRUE(owned());

  // "." is the caller's folder: read in the first instance's folder it would be "/".
  auto second = files({"."}, folder + "/left/inner");
  EXPECT_EQ(second.exit_status, 0) << second.err;
  EXPECT_TRUE(shows({named("inner"), named("right")})) << printed();
  EXPECT_EQ(window_count(), 2);

  auto version = files({"--version"}, folder);
  EXPECT_EQ(version.out, "halcyra-files 0.3.0.2\n");
  auto refused = files({"-q", "left"}, folder);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_TRUE(program->running()) << "--quit with a location ended the first instance";

  EXPECT_EQ(files({"--quit"}).exit_status, 0);
  ASSERT_TRUE(program->wait_for_exit(20s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
}

// --new-window opens one more window, on the locations given as its tabs (named after the last), or
// on the home folder without any.
TEST_F(FilesProgram, NewWindowOpensOnItsLocationsOrTheHomeFolder) {
  start({"--new-window"});
  ASSERT_TRUE(shows({named("Home")})) << printed();
  EXPECT_EQ(files({"-n", "left", "right"}, folder).exit_status, 0);
  ASSERT_TRUE(wait_for([&] { return titles.get().size() == 2; })) << printed();
  auto shown = titles.get();
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> expected{named("Home"), named("right")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(window_count(), 2);
}

// A window's start draws only bitmaps and never with GL: neither an SVG renderer nor a GL driver is
// loaded for it, each several megabytes of every window's memory.
TEST_F(FilesProgram, AWindowStartsWithoutAnSvgRendererOrAGlDriver) {
  start({folder + "/right"});
  ASSERT_TRUE(shows({named("right")})) << printed();
  const std::string maps = Glib::file_get_contents("/proc/" + std::to_string(program->pid()) + "/maps");
  for (const char* library : {"librsvg", "libGL", "libEGL"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
}

// Each location a window of its own, at most 25: with 24 open, two more locations open one.
TEST_F(FilesProgram, TheWindowLimitLetsOnlyTheFirstOfTwoOpen) {
  std::vector<std::string> many(24, folder + "/right");
  start(many);
  ASSERT_TRUE(wait_for([&] { return titles.get().size() == 24; }, 120s)) << printed();
  auto more = files({folder + "/left", folder + "/left/inner"});
  EXPECT_EQ(more.exit_status, 0);
  ASSERT_TRUE(wait_for([&] { return titles.get().size() == 25; }, 60s)) << printed();
  const auto shown = titles.get();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), named("left")), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), named("inner")), 0);
  EXPECT_EQ(window_count(), 25);
}

// With --tab both locations become tabs of the window there is; the window is named after the
// current (last) one.
TEST_F(FilesProgram, TabsOpenInTheWindowThereIs) {
  start({folder + "/right"});
  ASSERT_TRUE(shows({named("right")})) << printed();
  EXPECT_EQ(files({"-t", folder + "/left", folder}).exit_status, 0);
  EXPECT_TRUE(shows({named(Glib::path_get_basename(folder))})) << printed();
  EXPECT_EQ(window_count(), 1);
}

}  // namespace

#pragma once
// One run of the real daemon binary, with its standard streams in files, and the ways tests reach
// it from outside: the bus, `gdbus call` and the `sqlite3` tool.
#include <gio/gio.h>
#include <giomm/dbusconnection.h>
#include <glibmm/variant.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vindle::Test {

class DaemonProcess {
 public:
  // Starts the daemon; `tag` names its output files. Does not wait for it to own its name.
  explicit DaemonProcess(const std::string& tag = "daemon");
  ~DaemonProcess();  // ends the daemon if it still runs
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  // Runs the main loop until the daemon owns its bus name (false when it exits first or is slow).
  bool wait_for_name();
  // Runs the main loop until the daemon has exited; its exit status, or nullopt on a time-out or a
  // death by signal.
  std::optional<int> wait_for_exit();

  std::string output() const;  // standard output so far
  std::string errors() const;  // standard error so far

 private:
  struct ExitState;
  std::unique_ptr<GSubprocess, void (*)(gpointer)> process_;
  // Shared with the pending wait, which outlives a DaemonProcess that gave up waiting.
  std::shared_ptr<ExitState> exit_;
  std::string stdout_path_;
  std::string stderr_path_;
};

// The session bus the test runs on.
Glib::RefPtr<Gio::DBus::Connection> bus();
// Calls `method` of the daemon's interface and waits for the answer; throws Glib::Error for an
// error answer.
Glib::VariantContainerBase call(const std::string& method, const Glib::VariantContainerBase& parameters);
bool call_bool(const std::string& method, const Glib::VariantContainerBase& parameters);
// GetUriInfos, unpacked; fails the test when the answer has another shape.
std::vector<std::string> uri_infos(const std::string& uri);

// Arguments to RecordUris: each location as an array of strings, or as a tuple.
Glib::VariantBase location_as_array(const std::vector<std::string>& strings);
Glib::VariantBase location_as_tuple(const std::string& uri, const std::string& type, const std::string& time,
                                    const std::string& color);
Glib::VariantContainerBase record_arguments(const std::vector<Glib::VariantBase>& locations,
                                            const std::string& directory);
Glib::VariantContainerBase string_argument(const std::string& value);
Glib::VariantContainerBase no_arguments();

struct CommandResult {
  int status = -1;  // exit status
  std::string out;
  std::string err;
};
CommandResult run_command(const std::vector<std::string>& argv);
// `gdbus call` of one method of the daemon with gdbus's text arguments.
CommandResult gdbus_call(const std::string& method, const std::vector<std::string>& arguments);
// The sqlite3 tool on the daemon's database; its standard output (rows separated by newlines).
std::string sqlite(const std::string& sql);

std::string database_path();
std::string file_contents(const std::string& path);

}  // namespace Vindle::Test

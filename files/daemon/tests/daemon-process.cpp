/*
 * Starts the daemon as a child process and reaches it as its clients do: over the session bus,
 * through gdbus and by reading its database with sqlite3. The constructor spawns it and leaves an
 * asynchronous wait pending, whose callback fills the ExitState that the waiting methods and the
 * destructor poll. That callback needs the main loop, so an exit is noticed only while run_until
 * runs. The bus helpers share one connection and address the daemon by name, so they also work
 * with no DaemonProcess at all.
 */
#include "daemon-process.h"

#include <giomm/dbuswatchname.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace Vindle::Test {

namespace {
constexpr const char* bus_name = "org.halcyra.files.db";
constexpr const char* object_path = "/org/halcyra/files/db";
constexpr const char* interface_name = "org.halcyra.files.db";
constexpr int call_timeout_ms = 60000;
constexpr unsigned wait_timeout_ms = 30000;

}  // namespace

// An exit with status 1 ends as done, exited, 1; a death by signal as done, not exited, -1.
struct DaemonProcess::ExitState {
  bool done = false;
  bool exited = false;
  int status = -1;

  static void on_waited(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the heap copy made in the constructor, so this reference is dropped on return.
    std::unique_ptr<std::shared_ptr<ExitState>> state(static_cast<std::shared_ptr<ExitState>*>(data));
    auto* process = G_SUBPROCESS(source);
    g_subprocess_wait_finish(process, result, nullptr);
    (*state)->done = true;
    (*state)->exited = g_subprocess_get_if_exited(process);
    // GLib allows asking for the exit status only after a normal exit.
    if ((*state)->exited) (*state)->status = g_subprocess_get_exit_status(process);
  }
};

DaemonProcess::DaemonProcess(const std::string& tag) : process_(nullptr, g_object_unref) {
  const std::string folder = Halcyra::Test::temp_dir();
  // The tag keeps the streams of two daemons in one case apart: "first" writes first.out and
  // first.err.
  stdout_path_ = folder + "/" + tag + ".out";
  stderr_path_ = folder + "/" + tag + ".err";
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_set_stdout_file_path(launcher, stdout_path_.c_str());
  g_subprocess_launcher_set_stderr_file_path(launcher, stderr_path_.c_str());
#if defined(__SANITIZE_ADDRESS__)
  // The daemon's leak check at its exit would run under this program's options, which unwind too few
  // frames for the suppressions of what GIO keeps for the process, and abort on a report: a daemon
  // ending with a status of its own was killed instead. Given full stacks, a leak of its own ends it
  // with the sanitizer's status 23, which none of its own ends has, and the report is in its errors.
  const char* inherited = g_getenv("ASAN_OPTIONS");
  // A later option overrides an earlier one, so these go last: an inherited "abort_on_error=1"
  // becomes "abort_on_error=1:abort_on_error=0:...". Without an inherited value there is no
  // leading colon.
  const std::string options = std::string(inherited && *inherited ? std::string(inherited) + ":" : "") +
                              "abort_on_error=0:exitcode=23:fast_unwind_on_malloc=0:malloc_context_size=30";
  g_subprocess_launcher_setenv(launcher, "ASAN_OPTIONS", options.c_str(), TRUE);
#endif
  GError* error = nullptr;
  const char* argv[] = {HALCYRA_FILES_DAEMON, nullptr};
  process_.reset(g_subprocess_launcher_spawnv(launcher, argv, &error));
  g_object_unref(launcher);
  // A failed start leaves both process_ and exit_ null, which is why the other methods test
  // process_ before they touch exit_.
  if (!process_) {
    ADD_FAILURE() << "cannot start the daemon: " << error->message;
    g_error_free(error);
    return;
  }
  exit_ = std::make_shared<ExitState>();
  // The callback gets a shared_ptr of its own, so it can still write the state when this object is
  // gone.
  g_subprocess_wait_async(process_.get(), nullptr, ExitState::on_waited,
                          new std::shared_ptr<ExitState>(exit_));
}

DaemonProcess::~DaemonProcess() {
  if (!process_) return;
  if (!exit_->done) {
    g_subprocess_send_signal(process_.get(), SIGTERM);
    // Waiting gives the daemon time to release the bus name and the database before the next one
    // starts.
    Halcyra::Test::run_until([&] { return exit_->done; }, wait_timeout_ms);
  }
}

bool DaemonProcess::wait_for_name() {
  if (!process_) return false;
  bool appeared = false;
  // The watch also reports an owner that was there before, whichever process it is, so it cannot
  // show that a second daemon got the name.
  const guint watch = Gio::DBus::watch_name(
      bus(), bus_name, [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring, const Glib::ustring&) {
        appeared = true;
      });
  // An early exit ends the wait too, so a daemon that fails at start does not cost the full 30
  // seconds.
  Halcyra::Test::run_until([&] { return appeared || exit_->done; }, wait_timeout_ms);
  // The handler refers to the local `appeared`, so the watch must end before this returns.
  Gio::DBus::unwatch_name(watch);
  return appeared && !exit_->done;
}

std::optional<int> DaemonProcess::wait_for_exit() {
  if (!process_) return std::nullopt;
  Halcyra::Test::run_until([&] { return exit_->done; }, wait_timeout_ms);
  if (!exit_->done || !exit_->exited) return std::nullopt;
  return exit_->status;
}

std::string DaemonProcess::output() const { return file_contents(stdout_path_); }
std::string DaemonProcess::errors() const { return file_contents(stderr_path_); }

Glib::RefPtr<Gio::DBus::Connection> bus() {
  static Glib::RefPtr<Gio::DBus::Connection> connection =
      Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
  return connection;
}

Glib::VariantContainerBase call(const std::string& method, const Glib::VariantContainerBase& parameters) {
  // Blocks without running the test's main loop. The limit of 60 s lies well above the 5 s a call
  // may wait for a locked file.
  return bus()->call_sync(object_path, interface_name, method, parameters, bus_name, call_timeout_ms);
}

bool call_bool(const std::string& method, const Glib::VariantContainerBase& parameters) {
  auto reply = call(method, parameters);
  EXPECT_EQ(reply.get_type_string(), "(b)") << method;
  return Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(reply.get_child(0)).get();
}

std::vector<std::string> uri_infos(const std::string& uri) {
  // Unpacks (v), then (as), then the array; a file without a row gives an empty array, not another
  // type.
  auto reply = call("GetUriInfos", string_argument(uri));
  EXPECT_EQ(reply.get_type_string(), "(v)");
  const auto boxed =
      Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::VariantBase>>(reply.get_child(0)).get();
  EXPECT_EQ(boxed.get_type_string(), "(as)");
  auto record = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(boxed);
  const auto strings =
      Glib::VariantBase::cast_dynamic<Glib::Variant<std::vector<Glib::ustring>>>(record.get_child(0));
  std::vector<std::string> result;
  for (const auto& s : strings.get()) result.push_back(s);
  return result;
}

Glib::VariantBase location_as_array(const std::vector<std::string>& strings) {
  return Glib::Variant<std::vector<Glib::ustring>>::create(
      std::vector<Glib::ustring>(strings.begin(), strings.end()));
}

Glib::VariantBase location_as_tuple(const std::string& uri, const std::string& type, const std::string& time,
                                    const std::string& color) {
  return Glib::Variant<std::tuple<Glib::ustring, Glib::ustring, Glib::ustring, Glib::ustring>>::create(
      std::make_tuple(Glib::ustring(uri), Glib::ustring(type), Glib::ustring(time), Glib::ustring(color)));
}

Glib::VariantContainerBase record_arguments(const std::vector<Glib::VariantBase>& locations,
                                            const std::string& directory) {
  std::vector<Glib::VariantBase> boxed;
  // Elements of an "av" must be variants themselves; the box lets arrays and tuples stand in one
  // list.
  for (const auto& location : locations) boxed.push_back(Glib::Variant<Glib::VariantBase>::create(location));
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (auto& value : boxed) g_variant_builder_add_value(&builder, value.gobj());
  GVariant* array = g_variant_builder_end(&builder);
  // The new tuple takes over the floating array and string, so neither is released here. The
  // result has type (avs).
  GVariant* children[] = {array, g_variant_new_string(directory.c_str())};
  return Glib::VariantContainerBase(g_variant_new_tuple(children, 2), false);
}

Glib::VariantContainerBase string_argument(const std::string& value) {
  return Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(value));
}

// GDBus takes a null variant as an empty argument list.
Glib::VariantContainerBase no_arguments() { return Glib::VariantContainerBase(); }

CommandResult run_command(const std::vector<std::string>& argv) {
  CommandResult result;
  int wait_status = 0;
  // No shell is involved, so SQL with quotes and spaces arrives as one argument. A program that
  // cannot be started throws.
  Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, {}, &result.out, &result.err, &wait_status);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

CommandResult gdbus_call(const std::string& method, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"gdbus",     "call",     "--session",
                                   "--dest",    bus_name,   "--object-path",
                                   object_path, "--method", std::string(interface_name) + "." + method};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_command(argv);
}

std::string sqlite(const std::string& sql) {
  // A separate process with its own connection sees only what the daemon has committed.
  const auto result = run_command({"sqlite3", "-batch", database_path(), sql});
  EXPECT_EQ(result.status, 0) << sql << ": " << result.err;
  return result.out;
}

std::string database_path() {
  return Glib::build_filename(Glib::get_home_dir(), ".config", "vindle", "vindle.db");
}

std::string file_contents(const std::string& path) {
  // A file that cannot be read counts as empty, so callers cannot tell the two apart.
  try {
    return Glib::file_get_contents(path);
  } catch (const Glib::FileError&) {
    return {};
  }
}

}  // namespace Vindle::Test

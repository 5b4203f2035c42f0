// The metadata daemon beside the sqlite3 tool running the same statements (both as whole processes,
// from start to exit, on a fresh database), and its lookups beside a bare bus round trip
// (org.freedesktop.DBus.Peer.Ping, which GDBus answers inside the daemon without its main loop), so
// the daemon's own share of a call is the difference.
//   files-daemon-bench [--daemon=PATH] [--count=N] [--lookups=N] [--pairs=N]
// Runs itself on a private bus under dbus-run-session and gives the daemon a temp HOME, so no real
// database or bus name is touched.
#include <gio/gio.h>
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/variant.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "common/printf.h"

namespace {

namespace Bench = Halcyra::Bench;

constexpr const char* bus_name = "org.halcyra.files.db";
constexpr const char* object_path = "/org/halcyra/files/db";
constexpr const char* interface_name = "org.halcyra.files.db";
// Set before the program runs itself again under dbus-run-session; finding it set is what stops a
// second re-run.
constexpr const char* private_bus_marker = "HALCYRA_FILES_DAEMON_BENCH_BUS";
constexpr const char* directory = "file:///home/bench/folder";

// The daemon's own statements, as the tool runs them.
constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS tags (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, color INTEGER "
    "DEFAULT 0, tags TEXT NULL, content_type TEXT, modified_time INTEGER DEFAULT 0, dir TEXT )";

struct Options {
  std::string daemon = HALCYRA_FILES_DAEMON;
  int count = 10000;   // locations stored
  int lookups = 2000;  // of them looked up, per sample
  int pairs = 7;
};

// Location, time and color are all computed from the index, so the SQL scripts, the bus arguments
// and the checks agree without sharing data. Index 9 gives file-9.txt, 1700000009 and color 1.
std::string uri_of(int i) { return std::string(directory) + "/file-" + std::to_string(i) + ".txt"; }
std::string time_of(int i) { return std::to_string(1700000000 + i); }
std::string color_of(int i) { return std::to_string(i % 8); }

// A temp folder that goes with the run.
struct TempDir {
  std::string path;
  TempDir() {
    char* made = g_dir_make_tmp("files-daemon-bench-XXXXXX", nullptr);
    if (!made) throw std::runtime_error("cannot make a temp folder");
    path = made;
    g_free(made);
  }
  ~TempDir() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string database() const { return path + "/.config/vindle/vindle.db"; }
  void remove_database() const {
    // A file that does not exist is no error to remove(), so this also works before the first
    // store; other failures throw.
    for (const char* suffix : {"", "-journal"}) std::filesystem::remove(database() + suffix);
  }
};

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }  // our texts hold no quote

std::string store_script(int count) {
  // There is no BEGIN, so sqlite3 commits each INSERT by itself. The numbers are written as quoted
  // text, which the INTEGER affinity of their columns turns back into integers.
  std::string sql = "PRAGMA synchronous=OFF;\n" + std::string(create_table_sql) + ";\n";
  for (int i = 0; i < count; ++i)
    sql += "INSERT OR REPLACE INTO tags (uri, content_type, color, modified_time, dir) VALUES (" +
           quoted(uri_of(i)) + ", 'text/plain', " + quoted(color_of(i)) + ", " + quoted(time_of(i)) + ", " +
           quoted(directory) + ");\n";
  return sql;
}

std::string lookup_script(int count) {
  std::string sql;
  for (int i = 0; i < count; ++i)
    sql += "SELECT modified_time, content_type, color FROM tags WHERE uri = " + quoted(uri_of(i)) + ";\n";
  return sql;
}

// Builds the (avs) tuple of RecordUris: one variant per location holding the strings uri, content
// type, time and color in that order, then the folder they share.
Glib::VariantContainerBase record_arguments(int count) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (int i = 0; i < count; ++i) {
    const std::string uri = uri_of(i), time = time_of(i), color = color_of(i);
    const char* strings[] = {uri.c_str(), "text/plain", time.c_str(), color.c_str()};
    // GLib copies the strings into the variant, so the locals behind these pointers may go at the
    // end of the iteration.
    g_variant_builder_add_value(&builder, g_variant_new_variant(g_variant_new_strv(strings, 4)));
  }
  GVariant* children[] = {g_variant_builder_end(&builder), g_variant_new_string(directory)};
  // The new tuple takes over its floating children, and false tells the wrapper not to add a
  // reference of its own.
  return Glib::VariantContainerBase(g_variant_new_tuple(children, 2), false);
}

// One (s) tuple per location, starting at index `first`: a count of 3 from 2000 gives file-2000 to
// file-2002. Callers build them ahead, so that making the arguments stays out of the measured
// time.
std::vector<Glib::VariantContainerBase> uri_arguments(int count, int first = 0) {
  std::vector<Glib::VariantContainerBase> out;
  for (int i = first; i < first + count; ++i)
    out.push_back(Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(uri_of(i))));
  return out;
}

// Iterates the main context until `done`, or throws after `seconds`.
void run_until(const std::function<bool()>& done, unsigned seconds, const char* what) {
  bool late = false;
  // The comma expression sets the flag and returns false, which removes the timer after one shot.
  // The timer also wakes the blocking iteration below when nothing else happens on the bus.
  auto timeout = Glib::signal_timeout().connect_seconds([&late] { return late = true, false; }, seconds);
  auto context = Glib::MainContext::get_default();
  while (!done() && !late) context->iteration(true);
  // The callback refers to the local `late`, so the timer must be gone before this function
  // returns.
  timeout.disconnect();
  // A timeout that fires in the same iteration as the answer still counts as late.
  if (late) throw std::runtime_error(std::string(what) + ": no answer in time");
}

// One run of the daemon with `home` as its HOME, from spawn to exit.
class Daemon {
 public:
  // Returns only once the daemon owns its name on the bus, so a caller can send requests at once.
  // The wait is thus part of every whole-process time.
  Daemon(const Options& options, const std::string& home, const Glib::RefPtr<Gio::DBus::Connection>& bus) {
    std::vector<std::string> env_strings;
    for (const auto& name : Glib::listenv())
      if (name != "HOME") env_strings.push_back(name + "=" + Glib::getenv(name));
    env_strings.push_back("HOME=" + home);
    std::vector<char*> env;
    // Pointers are taken only after the list of strings is complete, since a growing vector moves
    // its strings and would leave earlier pointers dangling.
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(options.daemon.c_str()), nullptr};
    GError* error = nullptr;
    // The child is left unreaped because stop() waits for it by its pid. No search flag is given,
    // so the daemon's path is not looked up in PATH.
    const auto flags =
        GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    // The daemon goes with us even if we die.
    auto setup = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); };
    if (!g_spawn_async(nullptr, argv, env.data(), flags, setup, nullptr, &pid_, &error)) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot start " + options.daemon + ": " + message);
    }
    bool appeared = false;
    // The callback runs from the main context that run_until() iterates and writes to the local
    // `appeared`, so the watch is removed on both ways out of this constructor.
    const guint watch = Gio::DBus::watch_name(
        bus, bus_name, [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring, const Glib::ustring&) {
          appeared = true;
        });
    try {
      run_until([&] { return appeared; }, 30, "the daemon taking its name");
    } catch (...) {
      Gio::DBus::unwatch_name(watch);
      // A constructor that throws gets no destructor call, so the child has to be stopped here.
      stop();
      throw;
    }
    Gio::DBus::unwatch_name(watch);
  }
  ~Daemon() { stop(); }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // CPU time of all the daemon's threads so far (the scheduler's own count, in nanoseconds).
  double cpu_seconds() const {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
      // The first number in schedstat is the thread's time on the CPU: 2500000 ns adds 0.0025 s. A
      // thread that ends between the listing and this read yields no number and is skipped.
      std::ifstream in(task.path() / "schedstat");
      unsigned long long ns = 0;
      if (in >> ns) total += ns / 1e9;
    }
    return total;
  }

  // Context switches of all the daemon's threads so far: each is a wake-up the call waited for.
  double context_switches() const {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
      std::ifstream in(task.path() / "status");
      for (std::string line; std::getline(in, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
          total += std::atof(line.c_str() + line.find(':') + 1);
    }
    return total;
  }

  // Asks the daemon to end and blocks until it has, so a timed block with a Daemon in it includes
  // the shutdown, and the next daemon starts only after this one is gone.
  void stop() {
    // Makes a second call harmless, and keeps kill() from getting pid 0, which would signal our
    // own process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // A signal that interrupts the wait does not end it; only the child's exit or another error
    // does.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }

 private:
  // Zero when there is no child to stop: before a successful spawn and after stop().
  GPid pid_ = 0;
};

class Client {
 public:
  explicit Client(Glib::RefPtr<Gio::DBus::Connection> bus) : bus_(std::move(bus)) {}

  void record(const Glib::VariantContainerBase& arguments) {
    auto reply = bus_->call_sync(object_path, interface_name, "RecordUris", arguments, bus_name, 600000);
    // Any other answer ends the run, so a store the daemon refused is never reported as a time.
    if (reply.print() != "(true,)") throw std::runtime_error("RecordUris answered " + reply.print());
  }

  Glib::VariantContainerBase lookup(const Glib::VariantContainerBase& uri) {
    return bus_->call_sync(object_path, interface_name, "GetUriInfos", uri, bus_name, 60000);
  }

  void ping() {
    bus_->call_sync(object_path, "org.freedesktop.DBus.Peer", "Ping", Glib::VariantContainerBase(), bus_name,
                    60000);
  }

  // Every lookup answers the row stored for it.
  void check_lookups(const std::vector<Glib::VariantContainerBase>& uris) {
    // Takes uris[i] to be the location of index i, so the list must come from uri_arguments() with
    // `first` left at 0.
    for (size_t i = 0; i < uris.size(); ++i) {
      // The printed form of the reply is compared as a whole. Index 3 expects (<(['1700000003',
      // 'text/plain', '3'],)>,), the time before the color.
      const std::string expected =
          "(<(['" + time_of(int(i)) + "', 'text/plain', '" + color_of(int(i)) + "'],)>,)";
      const std::string got = lookup(uris[i]).print();
      if (got != expected) throw std::runtime_error("GetUriInfos " + uri_of(int(i)) + " answered " + got);
    }
  }

  // All calls sent at once, then every answer awaited.
  void pipelined(const std::string& interface, const std::string& method,
                 const std::vector<Glib::VariantContainerBase>& arguments) {
    // Both counters are written by the callbacks, which run on this thread while run_until()
    // iterates the main context, so they need no lock.
    size_t answered = 0, failed = 0;
    for (const auto& a : arguments) {
      bus_->call(
          object_path, interface, method, a,
          [&](const Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
              bus_->call_finish(result);
            } catch (const Glib::Error&) {
              // A failed call still counts as answered, or the wait below would run to its
              // timeout. Catching here also keeps the exception from passing through GLib's C
              // code.
              ++failed;
            }
            ++answered;
          },
          bus_name, 600000);
    }
    run_until([&] { return answered == arguments.size(); }, 600, method.c_str());
    if (failed) throw std::runtime_error(std::to_string(failed) + " of the calls to " + method + " failed");
  }

 private:
  Glib::RefPtr<Gio::DBus::Connection> bus_;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Returns what follows the equals sign if the argument has this name, else null: for
    // --count=500 the prefix is 8 characters long and the result is 500. It points into argv,
    // which outlives the parsing.
    auto value = [&](const char* name) -> const char* {
      const std::string prefix = std::string("--") + name + "=";
      return a.compare(0, prefix.size(), prefix) == 0 ? argv[i] + prefix.size() : nullptr;
    };
    if (auto v = value("daemon"))
      o.daemon = v;
    else if (auto v = value("count"))
      o.count = std::atoi(v);
    else if (auto v = value("lookups"))
      o.lookups = std::atoi(v);
    else if (auto v = value("pairs"))
      o.pairs = std::atoi(v);
    else
      throw std::invalid_argument("unknown argument " + a);
  }
  // atoi() gives 0 for text that is no number, which this refuses too. Lookups may not exceed
  // count because each location looked up must have been stored: --count=500 alone fails, as
  // lookups stays at 2000.
  if (o.count < 1 || o.lookups < 1 || o.lookups > o.count || o.pairs < 1)
    throw std::invalid_argument("--count, --lookups and --pairs must be positive, lookups at most count");
  return o;
}

void run(const Options& options) {
  Gio::init();
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
  Client client(bus);
  // Declared before every Daemon of this function, so they are destroyed later: the last daemon
  // has exited before its home is deleted.
  TempDir ours_home, peer_home, scripts;
  // sqlite3 creates a missing database file but not the folders above it.
  std::filesystem::create_directories(peer_home.path + "/.config/vindle");
  const std::string store_sql = scripts.path + "/store.sql", lookup_sql = scripts.path + "/lookup.sql";
  write_file(store_sql, store_script(options.count));
  write_file(lookup_sql, lookup_script(options.lookups));
  // The arguments are built once, outside the timed blocks, as the scripts are.
  const auto store_arguments = record_arguments(options.count);
  const auto uris = uri_arguments(options.lookups);
  const std::string n = std::to_string(options.count);
  const std::string m = std::to_string(options.lookups);

  // Whole processes from start to exit, each time on a fresh database.
  auto daemon_store = [&] {
    // Clearing the old database is outside the timed call. What is timed is the spawn, the wait
    // for the name, one RecordUris and, through the destructor, the exit.
    ours_home.remove_database();
    return Bench::time_call([&] {
      Daemon daemon(options, ours_home.path, bus);
      client.record(store_arguments);
    });
  };
  auto tool = [&](const std::string& script) {
    Bench::ProcessOptions po;
    po.stdin_path = script;
    return Bench::time_process({"sqlite3", "-batch", peer_home.database()}, po);
  };
  auto tool_store = [&] {
    // Cleared before the store rather than after it, as in daemon_store, so the last sample leaves
    // the rows that all the lookups below read.
    peer_home.remove_database();
    return tool(store_sql);
  };
  auto stored = Bench::interleave(options.pairs, daemon_store, tool_store);
  Bench::report({"store locations, one RecordUris", n + " locations, fresh database", "whole-process",
                 stored.ours, "sqlite3 tool, same INSERTs", stored.peer,
                 "start to exit; one autocommit INSERT per location on both sides"});

  // Both databases now hold the same rows, and both sides find each one.
  {
    // The inner scope ends this daemon before the next one is started, since they all take the
    // same bus name.
    Daemon daemon(options, ours_home.path, bus);
    client.check_lookups(uris);
  }
  {
    Bench::ProcessOptions po;
    po.stdin_path = lookup_sql;
    po.stdout_path = scripts.path + "/found";
    Bench::time_process({"sqlite3", "-batch", peer_home.database()}, po);
    std::ifstream found(po.stdout_path);
    int rows = 0;
    // sqlite3 separates columns with a bar by default, so a row found reads
    // 1700000000|text/plain|0. A location that is missing prints no line, and the count falls
    // short.
    for (std::string line; std::getline(found, line);) rows += line.find("|text/plain|") != std::string::npos;
    if (rows != options.lookups)
      throw std::runtime_error("the sqlite3 tool found " + std::to_string(rows) + " of the rows");
  }
  auto looked_up = Bench::interleave(
      options.pairs,
      [&] {
        return Bench::time_call([&] {
          Daemon daemon(options, ours_home.path, bus);
          // The replies are dropped here; check_lookups() has already compared them once, outside
          // the timing.
          for (const auto& u : uris) client.lookup(u);
        });
      },
      [&] { return tool(lookup_sql); });
  Bench::report({"look up locations, one call each", m + " of " + n + " stored locations", "whole-process",
                 looked_up.ours, "sqlite3 tool, same SELECTs", looked_up.peer,
                 "start to exit; ours pays a bus round trip per lookup"});

  // One warm daemon: a lookup against the bare round trip to the same process. Beside the wall
  // clock, the daemon's own CPU time per call (all its threads), which load on the machine does not
  // inflate.
  Daemon daemon(options, ours_home.path, bus);
  // Warms up the daemon and the connection before anything is measured. The index wraps when there
  // are fewer than 200 URIs: with 50, each is asked four times.
  for (int i = 0; i < 200; ++i) client.lookup(uris[size_t(i) % uris.size()]), client.ping();
  // Totals over all samples of one side, not per call; costs() does the division. They must be
  // cleared before another comparison uses them.
  struct Cost {
    double cpu = 0, switches = 0;
  } lookup_cost, ping_cost;
  auto per_call = [&](Cost& cost, const std::function<void()>& calls) {
    // The counters are read before and after the timed call, so the time spent reading /proc is
    // not in the wall time.
    const double cpu_before = daemon.cpu_seconds(), switches_before = daemon.context_switches();
    const double wall = Bench::time_call(calls);
    cost.cpu += daemon.cpu_seconds() - cpu_before;
    cost.switches += daemon.context_switches() - switches_before;
    // Divides by options.lookups whatever `calls` did, so a block making another number of calls
    // must correct the result.
    return wall / options.lookups;
  };
  // The calls behind each Cost total: 7 pairs of 2000 lookups make 14000, so 0.7 s of CPU time
  // comes out as 50 us per call.
  const double calls = double(options.pairs) * options.lookups;
  // Reads the totals by reference when it is called, so call it after the interleaved samples have
  // run.
  auto costs = [&] {
    return Halcyra::format(
        "daemon per call: lookup %.1f us CPU, %.1f context switches; ping %.1f us CPU, %.1f context switches",
        lookup_cost.cpu / calls * 1e6, lookup_cost.switches / calls, ping_cost.cpu / calls * 1e6,
        ping_cost.switches / calls);
  };
  auto one = Bench::interleave(
      options.pairs,
      [&] {
        return per_call(lookup_cost, [&] {
          for (const auto& u : uris) client.lookup(u);
        });
      },
      [&] {
        return per_call(ping_cost, [&] {
          for (size_t i = 0; i < uris.size(); ++i) client.ping();
        });
      });
  // The medians are in seconds per call, hence the factor of a million: 0.00015 against 0.00009
  // gives a share of 60 us.
  Bench::report({"GetUriInfos, one after another (per call)", m + " calls, " + n + " rows", "in-process",
                 one.ours, "Peer.Ping round trip", one.peer,
                 Halcyra::format("the daemon's own share: %.1f us per lookup (median minus median); ",
                                 (one.ours.median - one.peer.median) * 1e6) +
                     costs()});

  // URIs never asked before, a fresh share of the stored ones for each sample: the daemon keeps the
  // answers of lookups, so the rows above mostly measure a lookup asked again.
  const int fresh = std::min(options.lookups, (options.count - options.lookups) / options.pairs);
  if (fresh > 0) {
    int sample = 0;
    lookup_cost = ping_cost = {};
    auto first_time = Bench::interleave(
        options.pairs,
        [&] {
          // The counter moves on with each sample, so no two samples share a URI. Building the
          // list stays outside per_call().
          const auto fresh_uris = uri_arguments(fresh, options.lookups + fresh * sample++);
          // Undoes the division by options.lookups and divides by the calls really made: 0.1142 s
          // for 1142 calls gives 57.1 us, and times 2000 / 1142 that is 100 us. The product is a
          // double before the division, so nothing is truncated.
          return per_call(lookup_cost,
                          [&] {
                            for (const auto& u : fresh_uris) client.lookup(u);
                          }) *
                 options.lookups / fresh;
        },
        [&] {
          return per_call(ping_cost,
                          [&] {
                            for (int i = 0; i < fresh; ++i) client.ping();
                          }) *
                 options.lookups / fresh;
        });
    // costs() does not fit this report, because its divisor counts options.lookups calls per
    // sample and not `fresh`.
    Bench::report({"GetUriInfos of a URI not asked before, one after another (per call)",
                   std::to_string(fresh) + " calls, " + n + " rows", "in-process", first_time.ours,
                   "Peer.Ping round trip", first_time.peer,
                   Halcyra::format("the daemon's own share: %.1f us per lookup (median minus median)",
                                   (first_time.ours.median - first_time.peer.median) * 1e6)});
  }

  // As many empty argument lists as there are URIs, so both sides make options.lookups calls and
  // the divisors of per_call() and costs() hold again.
  const std::vector<Glib::VariantContainerBase> no_arguments(uris.size());
  // Drops the totals of the comparison before, which would otherwise be added to these.
  lookup_cost = ping_cost = {};
  auto all = Bench::interleave(
      options.pairs,
      [&] { return per_call(lookup_cost, [&] { client.pipelined(interface_name, "GetUriInfos", uris); }); },
      [&] {
        return per_call(ping_cost,
                        [&] { client.pipelined("org.freedesktop.DBus.Peer", "Ping", no_arguments); });
      });
  // The time per call is the whole batch divided by its calls, so it tells the throughput and not
  // how long one call waits.
  Bench::report({"GetUriInfos, all sent at once (per call)", m + " calls, " + n + " rows", "in-process",
                 all.ours, "Peer.Ping, all sent at once", all.peer, costs()});
}

}  // namespace

int main(int argc, char** argv) {
  // A private bus of our own: the daemon's name on the user's bus is not ours to take.
  if (!g_getenv(private_bus_marker)) {
    // Must come before execvp(), which hands this environment on to the new process.
    g_setenv(private_bus_marker, "1", TRUE);
    // The double dash ends the options of dbus-run-session, so ours, such as --count=500, reach
    // the benchmark unchanged.
    std::vector<char*> again = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) again.push_back(argv[i]);
    again.push_back(nullptr);
    execvp("dbus-run-session", again.data());
    // execvp() returns only when it fails, so reaching this line is already the error.
    std::fprintf(stderr, "files-daemon-bench: cannot run dbus-run-session\n");
    return EXIT_FAILURE;
  }
  try {
    // Arguments are parsed only in the second run, on the private bus; the first passes them on
    // unread.
    run(parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "files-daemon-bench: %s\n", e.what());
    return EXIT_FAILURE;
  } catch (const Glib::Error& e) {
    // Glib::Error needs its own handler: its what() returns a Glib::ustring, so it is not a
    // std::exception and the handler above does not catch it.
    std::fprintf(stderr, "files-daemon-bench: %s\n", e.what().c_str());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

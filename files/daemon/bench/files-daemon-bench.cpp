// Times the real daemon from outside: one RecordUris call of 10,000 locations, then 10,000
// GetUriInfos calls one after another, then 10,000 more sent all at once, and as many bus pings.
//   halcyra-files-daemon-bench [DAEMON] [COUNT]
// Runs itself under dbus-run-session when there is no session bus, and gives the daemon a fresh
// temp HOME, so no real database is touched.
#include <gio/gio.h>
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <giomm/init.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <glibmm/variant.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* bus_name = "org.halcyra.files.db";
constexpr const char* object_path = "/org/halcyra/files/db";
constexpr const char* interface_name = "org.halcyra.files.db";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpu_seconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "halcyra-files-daemon-bench: %s\n", why.c_str());
  std::exit(EXIT_FAILURE);
}

std::string uri_of(int i) { return "file:///home/bench/folder/file-" + std::to_string(i) + ".txt"; }

bool run_until(const std::function<bool()>& done, double timeout_seconds) {
  auto context = Glib::MainContext::get_default();
  const auto start = Clock::now();
  while (!done()) {
    if (seconds_since(start) > timeout_seconds) return false;
    context->iteration(false) || (g_usleep(200), true);
  }
  return true;
}

Glib::VariantContainerBase record_arguments(int count) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (int i = 0; i < count; ++i) {
    const std::string uri = uri_of(i), time = std::to_string(1700000000 + i), color = std::to_string(i % 8);
    const char* strings[] = {uri.c_str(), "text/plain", time.c_str(), color.c_str()};
    g_variant_builder_add_value(&builder, g_variant_new_variant(g_variant_new_strv(strings, 4)));
  }
  GVariant* children[] = {g_variant_builder_end(&builder), g_variant_new_string("file:///home/bench/folder")};
  return Glib::VariantContainerBase(g_variant_new_tuple(children, 2), false);
}

Glib::VariantContainerBase uri_argument(int i) {
  return Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(uri_of(i)));
}

// The modification time GetUriInfos answers for location `i`, or "" for another shape.
std::string answered_time(const Glib::VariantContainerBase& reply) {
  GVariant* boxed = nullptr;
  g_variant_get(const_cast<GVariant*>(reply.gobj()), "(v)", &boxed);
  std::string time;
  if (g_variant_is_of_type(boxed, G_VARIANT_TYPE("(as)"))) {
    GVariant* strings = g_variant_get_child_value(boxed, 0);
    if (g_variant_n_children(strings) == 3) {
      GVariant* first = g_variant_get_child_value(strings, 0);
      time = g_variant_get_string(first, nullptr);
      g_variant_unref(first);
    }
    g_variant_unref(strings);
  }
  g_variant_unref(boxed);
  return time;
}

}  // namespace

int main(int argc, char** argv) {
  const auto process_start = Clock::now();
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::vector<char*> again = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) again.push_back(argv[i]);
    again.push_back(nullptr);
    execvp("dbus-run-session", again.data());
    fail("no session bus, and dbus-run-session cannot be run");
  }
  const std::string daemon = argc > 1 ? argv[1] : HALCYRA_FILES_DAEMON;
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  Gio::init();

  char* home = g_dir_make_tmp("files-daemon-bench-XXXXXX", nullptr);
  if (!home) fail("cannot make a temp HOME");
  std::vector<std::string> env;
  for (const auto& name : Glib::listenv())
    if (name != "HOME") env.push_back(name + "=" + Glib::getenv(name));
  env.push_back(std::string("HOME=") + home);

  const auto started = Clock::now();
  Glib::Pid pid = 0;
  Glib::spawn_async_with_pipes("", std::vector<std::string>{daemon}, env, Glib::SPAWN_DO_NOT_REAP_CHILD, {},
                               &pid, nullptr, nullptr, nullptr);
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
  bool appeared = false;
  const guint watch = Gio::DBus::watch_name(
      bus, bus_name, [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring, const Glib::ustring&) {
        appeared = true;
      });
  if (!run_until([&] { return appeared; }, 30)) fail("the daemon did not take its name");
  Gio::DBus::unwatch_name(watch);
  const double startup = seconds_since(started);

  const auto stored_at = Clock::now();
  auto reply =
      bus->call_sync(object_path, interface_name, "RecordUris", record_arguments(count), bus_name, 600000);
  const double store = seconds_since(stored_at);
  if (reply.print() != "(true,)") fail("RecordUris answered " + reply.print());

  const auto sequential_at = Clock::now();
  for (int i = 0; i < count; ++i) {
    auto infos = bus->call_sync(object_path, interface_name, "GetUriInfos", uri_argument(i), bus_name, 60000);
    if (answered_time(infos) != std::to_string(1700000000 + i)) fail("wrong answer for " + uri_of(i));
  }
  const double sequential = seconds_since(sequential_at);

  const auto pipelined_at = Clock::now();
  int answered = 0, wrong = 0;
  for (int i = 0; i < count; ++i) {
    bus->call(
        object_path, interface_name, "GetUriInfos", uri_argument(i),
        [&, i](const Glib::RefPtr<Gio::AsyncResult>& result) {
          try {
            if (answered_time(bus->call_finish(result)) != std::to_string(1700000000 + i)) ++wrong;
          } catch (const Glib::Error&) {
            ++wrong;
          }
          ++answered;
        },
        bus_name, 600000);
  }
  if (!run_until([&] { return answered == count; }, 600)) fail("pipelined lookups did not all come back");
  if (wrong) fail(std::to_string(wrong) + " pipelined lookups answered wrongly");
  const double pipelined = seconds_since(pipelined_at);

  // The bus round trip alone, for scale: GDBus answers Ping itself, without the daemon's main loop.
  const auto ping_at = Clock::now();
  for (int i = 0; i < count; ++i)
    bus->call_sync(object_path, "org.freedesktop.DBus.Peer", "Ping", Glib::VariantContainerBase(), bus_name,
                   60000);
  const double ping = seconds_since(ping_at);

  kill(pid, SIGTERM);
  int status = 0;
  rusage daemon_usage{};
  wait4(pid, &status, 0, &daemon_usage);
  rusage own_usage{};
  getrusage(RUSAGE_SELF, &own_usage);
  const std::string cleanup = std::string("rm -rf '") + home + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", home);
  g_free(home);

  std::printf("locations: %d\n", count);
  std::printf("daemon start to name owned:            %8.3f s\n", startup);
  std::printf("RecordUris, one call:                   %8.3f s\n", store);
  std::printf("GetUriInfos, one after another:         %8.3f s  (%.1f us per call)\n", sequential,
              sequential / count * 1e6);
  std::printf("GetUriInfos, all sent at once:          %8.3f s  (%.1f us per call)\n", pipelined,
              pipelined / count * 1e6);
  std::printf("Peer.Ping, one after another (bus only): %8.3f s  (%.1f us per call)\n", ping,
              ping / count * 1e6);
  std::printf("daemon CPU (user+system):               %8.3f s\n", cpu_seconds(daemon_usage));
  std::printf("benchmark process CPU (user+system):    %8.3f s\n", cpu_seconds(own_usage));
  std::printf("whole benchmark process, wall:          %8.3f s\n", seconds_since(process_start));
  return EXIT_SUCCESS;
}

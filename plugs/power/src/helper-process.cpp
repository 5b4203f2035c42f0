#include "helper-process.h"

#include <gio/gio.h>
#include <glibmm/error.h>

#include <memory>

#include "common/awaiters.h"

namespace Power {

namespace {
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
void throw_if(GError* error) {
  if (error) Glib::Error::throw_exception(error);
}
}  // namespace

Halcyra::Task<ProcessResult> run_program(std::vector<std::string> argv, bool capture_output) {
  std::vector<const char*> args;
  for (auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  auto flags = capture_output
                   ? G_SUBPROCESS_FLAGS_STDOUT_PIPE
                   : GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  GError* error = nullptr;
  std::unique_ptr<GSubprocess, Unref> process(g_subprocess_newv(args.data(), flags, &error));
  throw_if(error);
  GSubprocess* p = process.get();
  ProcessResult result;
  if (capture_output) {
    auto res = co_await Halcyra::gio_c([p](GAsyncReadyCallback cb, gpointer data) {
      g_subprocess_communicate_async(p, nullptr, nullptr, cb, data);
    });
    GBytes* out = nullptr;
    g_subprocess_communicate_finish(p, res->gobj(), &out, nullptr, &error);
    if (out) {
      gsize size = 0;
      auto* data = static_cast<const char*>(g_bytes_get_data(out, &size));
      result.out.assign(data ? data : "", size);
      g_bytes_unref(out);
    }
    throw_if(error);
  } else {
    auto res = co_await Halcyra::gio_c(
        [p](GAsyncReadyCallback cb, gpointer data) { g_subprocess_wait_async(p, nullptr, cb, data); });
    g_subprocess_wait_finish(p, res->gobj(), &error);
    throw_if(error);
  }
  if (g_subprocess_get_if_exited(p)) result.exit_status = g_subprocess_get_exit_status(p);
  co_return result;
}

}  // namespace Power

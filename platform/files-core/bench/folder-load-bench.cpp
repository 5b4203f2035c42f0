// A folder of 10,000 files read to "done-loading" into a populated list model, as a whole process,
// beside `gio list -a standard::*` and `ls -l` of the same folder (also whole processes).
//   files-core-folder-bench [--count=N] [--pairs=N]
//   files-core-folder-bench --load=DIR --expect=N     (the measured child: load DIR, check N rows)
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "platform/files-core/gtk/fm-list-model.h"

namespace {

namespace Bench = Halcyra::Bench;

// Loads `folder` the way a view does: every file into the model, to the end of the load.
int load(const std::string& folder, int expect) {
  auto model = FM::ListModel::create();
  auto dir = GOF::DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  bool done = false;
  dir->signal_file_loaded().connect([&](const Glib::RefPtr<GOF::File>& f) { model->add_file(f, dir); });
  dir->signal_done_loading().connect([&] { done = true; });
  dir->init();
  GMainContext* ctx = g_main_context_default();
  while (!done) g_main_context_iteration(ctx, TRUE);
  if (model->top_level_count() != expect) {
    std::fprintf(stderr, "loaded %d rows, expected %d\n", model->top_level_count(), expect);
    return 1;
  }
  // The load is what is measured; freeing 10,000 objects at exit is not part of it (and a file
  // manager does not do it when a folder has loaded).
  std::fflush(nullptr);
  _exit(0);
}

// The same mix of names a folder of documents has; names without an extension make both sides
// look into the file for its type.
std::string make_folder(int count) {
  GError* error = nullptr;
  char* made = g_dir_make_tmp("files-core-bench-XXXXXX", &error);
  if (!made) throw std::runtime_error(error->message);
  std::string dir = made;
  g_free(made);
  static const char* const kExt[] = {".txt", ".jpg", ".pdf", ".tar.gz", ""};
  for (int i = 0; i < count; ++i) {
    std::string path = dir + "/document " + std::to_string(i) + kExt[i % 5];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fputs("some text in the file\n", f);
    std::fclose(f);
  }
  return dir;
}

void remove_folder(const std::string& dir) {
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (d) {
    while (const char* name = g_dir_read_name(d)) g_unlink((dir + "/" + name).c_str());
    g_dir_close(d);
  }
  g_rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000, pairs = 7, expect = -1;
  std::string load_dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--count=", 0) == 0)
      count = std::atoi(a.c_str() + 8);
    else if (a.rfind("--pairs=", 0) == 0)
      pairs = std::atoi(a.c_str() + 8);
    else if (a.rfind("--load=", 0) == 0)
      load_dir = a.substr(7);
    else if (a.rfind("--expect=", 0) == 0)
      expect = std::atoi(a.c_str() + 9);
  }
  if (!load_dir.empty()) return load(load_dir, expect);

  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  std::string folder = make_folder(count);
  const std::string input = std::to_string(count) + " files, local disk";
  try {
    auto ours = [&] {
      return Bench::time_process({self, "--load=" + folder, "--expect=" + std::to_string(count)});
    };
    // Warm the page cache and the MIME database for both sides alike.
    ours();
    Bench::time_process({"gio", "list", "-a", "standard::*", folder});
    auto vs_gio = Bench::interleave(pairs, ours, [&] {
      return Bench::time_process({"gio", "list", "-a", "standard::*", folder});
    });
    Bench::report({"load a folder to done-loading with a populated model", input, "whole-process",
                   vs_gio.ours, "gio list -a standard::*", vs_gio.peer, "goal: within 1.5x of gio list"});
    auto vs_ls = Bench::interleave(pairs, ours, [&] { return Bench::time_process({"ls", "-l", folder}); });
    Bench::report({"load a folder to done-loading with a populated model", input, "whole-process", vs_ls.ours,
                   "ls -l", vs_ls.peer, ""});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    remove_folder(folder);
    return 1;
  }
  remove_folder(folder);
  return 0;
}

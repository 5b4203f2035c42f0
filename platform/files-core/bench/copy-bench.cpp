// Copies within one file system as whole processes: a tree of small files beside `cp -r`, the same
// files flat beside `gio copy` (which cannot copy folders), and one large generated file beside both.
//   files-core-copy-bench [--files=N] [--size-mb=N] [--pairs=N] [--dir=PARENT]
//   files-core-copy-bench --copy DEST SOURCE...      (the measured child: one copy operation)
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "platform/files-core/core/vindle-file-operations.h"

namespace {

namespace Bench = Halcyra::Bench;

// Runs one copy operation to its end and leaves the process with its outcome as exit status, so it
// does not return to main. The callback writes to locals by reference, which holds because the
// loop below does not end before done is set.
int copy(const std::string& dest, const std::vector<std::string>& sources) {
  std::vector<Glib::RefPtr<Gio::File>> files;
  for (const auto& s : sources) files.push_back(Gio::File::create_for_path(s));
  bool done = false, ok = false;
  Vindle::FileOperations::copy_move(files, Gio::File::create_for_path(dest), Vindle::DragAction::COPY,
                                    [&](const Vindle::FileOperations::Result& r) {
                                      ok = r.success;
                                      done = true;
                                    });
  GMainContext* ctx = g_main_context_default();
  while (!done) g_main_context_iteration(ctx, TRUE);
  // _exit does not flush stdio, so this must come first. Leaving that way also skips static
  // destructors, which keeps teardown out of the measured time.
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}

// Makes missing parents too, so the first call with "src/tree" also creates the root and src.
std::string make_dir(const std::string& parent, const std::string& name) {
  std::string dir = parent + "/" + name;
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + dir);
  return dir;
}

void write(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// Uses the process runner only to run rm; the time is dropped. With -f a path that does not exist
// is no error, which the first run needs.
void remove_tree(const std::string& path) { Bench::time_process({"rm", "-rf", path}); }

}  // namespace

int main(int argc, char** argv) {
  int files = 10000, size_mb = 1024, pairs = 5;
  std::string parent = g_get_tmp_dir();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Needs a destination and at least one source. Everything after the destination is a source,
    // so options for the benchmark cannot follow.
    if (a == "--copy" && i + 2 < argc) {
      std::vector<std::string> sources(argv + i + 2, argv + argc);
      return copy(argv[i + 1], sources);
    }
    // rfind at position 0 tests for a prefix, and the number added is the length of that prefix.
    if (a.rfind("--files=", 0) == 0) files = std::atoi(a.c_str() + 8);
    if (a.rfind("--size-mb=", 0) == 0) size_mb = std::atoi(a.c_str() + 10);
    if (a.rfind("--pairs=", 0) == 0) pairs = std::atoi(a.c_str() + 8);
    if (a.rfind("--dir=", 0) == 0) parent = a.substr(6);
  }
  char self[4096];
  // readlink does not terminate its result, so one byte is kept for the zero. The path lets the
  // benchmark start itself as the measured child.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;

  // The process id keeps runs at the same time apart. Sources and destination both lie below this
  // root, hence on the file system that --dir selects.
  std::string root = parent + "/files-core-copy-bench-" + std::to_string(getpid());
  int rc = 0;
  try {
    // The tree: folders of 100 files of 1 to 4 KiB; the flat folder: the same files in one place.
    std::string tree = make_dir(root, "src/tree"), flat = make_dir(root, "src/flat");
    std::vector<std::string> flat_files;
    for (int i = 0; i < files; ++i) {
      // File 250 goes to folder d2 with 1024 + 9250 % 3072 = 1058 bytes of the letter q.
      std::string sub = make_dir(tree, "d" + std::to_string(i / 100));
      std::string data(1024 + (i * 37) % 3072, static_cast<char>('a' + i % 26));
      write(sub + "/f" + std::to_string(i) + ".txt", data);
      flat_files.push_back(flat + "/f" + std::to_string(i) + ".txt");
      write(flat_files.back(), data);
    }
    // The large file is generated data, not a sparse file, so every byte is copied on both sides.
    std::string big = make_dir(root, "src/big") + "/big.bin";
    {
      FILE* f = std::fopen(big.c_str(), "wb");
      if (!f) throw std::runtime_error("cannot write " + big);
      std::string block(1 << 20, '\0');
      guint32 seed = 12345;
      for (int m = 0; m < size_mb; ++m) {
        // The seed runs on from block to block, so the blocks differ. The top byte is used because
        // the low bits of such a generator repeat quickly.
        for (auto& c : block) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        std::fwrite(block.data(), 1, block.size(), f);
      }
      std::fclose(f);
    }
    std::string dst = root + "/dst";
    // Gives each run an empty destination, before the measured process starts.
    auto fresh = [&] {
      remove_tree(dst);
      g_mkdir(dst.c_str(), 0755);
    };
    auto ours = [&](std::vector<std::string> sources) {
      // The sources are captured by value because the parameter is gone when the returned function
      // runs; the rest are locals of main and outlive it.
      return [&, sources] {
        fresh();
        std::vector<std::string> argv{self, "--copy", dst};
        argv.insert(argv.end(), sources.begin(), sources.end());
        return Bench::time_process(argv);
      };
    };
    auto peer = [&](std::vector<std::string> argv) {
      return [&, argv] {
        fresh();
        auto full = argv;
        // Both peers take the destination last. It exists already, so the source lands inside it,
        // as it does for the measured child.
        full.push_back(dst);
        return Bench::time_process(full);
      };
    };
    // The folder count rounds up: 250 files give 349 / 100 = 3 folders.
    const std::string tree_input = std::to_string(files) + " files of 1-4 KiB in " +
                                   std::to_string((files + 99) / 100) + " folders, one file system";
    const std::string big_input = std::to_string(size_mb) + " MiB generated file, one file system";

    auto r = Bench::interleave(pairs, ours({tree}), peer({"cp", "-r", tree}));
    Bench::report({"copy a folder tree", tree_input, "whole-process", r.ours, "cp -r", r.peer,
                   "goal: within 1.3x of cp -r"});
    // -P keeps gio copy from following links.
    std::vector<std::string> gio{"gio", "copy", "-P"};
    gio.insert(gio.end(), flat_files.begin(), flat_files.end());
    r = Bench::interleave(pairs, ours(flat_files), peer(gio));
    Bench::report({"copy files given one by one",
                   std::to_string(files) + " files of 1-4 KiB, one file system", "whole-process", r.ours,
                   "gio copy -P", r.peer, "gio copy cannot copy folders: flat list"});
    r = Bench::interleave(pairs, ours({big}), peer({"cp", "-r", big}));
    Bench::report({"copy one large file", big_input, "whole-process", r.ours, "cp -r", r.peer,
                   "goal: within 1.3x of cp -r"});
    r = Bench::interleave(pairs, ours({big}), peer({"gio", "copy", big}));
    Bench::report({"copy one large file", big_input, "whole-process", r.ours, "gio copy", r.peer, ""});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  // Reached after an exception too, so a failed run also removes its generated files.
  remove_tree(root);
  return rc;
}

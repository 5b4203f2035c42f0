// The late binding of a library through generated stubs, against a small library of our own: the
// first call of any stub loads it and still gets the caller's arguments whole; later calls, taken
// addresses and a load ahead of any call work the same.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <giomm/cancellable.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/awaiters.h"
#include "platform/webkit-dom/engine/library-prefetch.h"
#include "platform/webkit-dom/engine/web-engine.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

// X11's macros last: they would rename what the headers above declare.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdkx.h>

extern "C" {
double latefix_mix(int a, int b, int c, int d, int e, int f, int g, int h, double x0, double x1, double x2,
                   double x3, double x4, double x5, double x6, double x7, double x8);
double latefix_sum(int count, ...);
int latefix_negate(int x);
extern const char* const halcyra_engine_sonames[];
}

namespace {

double expected_mix(int a, int b, int c, int d, int e, int f, int g, int h, const double (&x)[9]) {
  double sum = a + 10.0 * b + 100.0 * c + 1e3 * d + 1e4 * e + 1e5 * f + 1e6 * g + 1e7 * h;
  for (int i = 0; i < 9; ++i) sum += (i + 1) * x[i];
  return sum;
}

TEST(LateBinding, TheFirstCallLoadsTheLibraryWithEveryArgumentIntact) {
  EXPECT_FALSE(WebKitDom::engine_loaded());
  const double x[9] = {0.5, 0.25, 0.125, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
  // Eight integers (two on the stack) and nine doubles (one on the stack), through the resolver.
  EXPECT_DOUBLE_EQ(latefix_mix(1, 2, 3, 4, 5, 6, 7, 8, x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]),
                   expected_mix(1, 2, 3, 4, 5, 6, 7, 8, x));
  EXPECT_TRUE(WebKitDom::engine_loaded());
  // Resolved now: straight through.
  EXPECT_DOUBLE_EQ(latefix_mix(8, 7, 6, 5, 4, 3, 2, 1, x[8], x[7], x[6], x[5], x[4], x[3], x[2], x[1], x[0]),
                   expected_mix(8, 7, 6, 5, 4, 3, 2, 1, {x[8], x[7], x[6], x[5], x[4], x[3], x[2], x[1], x[0]}));
}

TEST(LateBinding, AVariadicFirstCallKeepsItsVectorCount) {
  EXPECT_DOUBLE_EQ(latefix_sum(5, 1.5, 2.5, 3.0, 4.0, 0.25), 11.25);
  EXPECT_DOUBLE_EQ(latefix_sum(0), 0.0);
}

TEST(LateBinding, AnAddressTakenBeforeTheLoadCallsTheFunction) {
  int (*negate)(int) = &latefix_negate;
  EXPECT_EQ(negate(41), -41);
  EXPECT_EQ(latefix_negate(-7), 7);
}

TEST(LateBinding, ALoadAheadLeavesTheCallsWorking) {
  Halcyra::Test::run_task(WebKitDom::load_engine_async());
  EXPECT_TRUE(WebKitDom::engine_loaded());
  // Once loaded, another load ahead is at once.
  Halcyra::Test::run_task(WebKitDom::load_engine_async());
  EXPECT_EQ(latefix_negate(3), -3);
}

// What the engine's first view gets for the toolkit's X display: through the same library and entry
// point, the same display, which answers for its vendor only once it is up.
struct EngineEgl {
  PFNEGLQUERYSTRINGPROC query = nullptr;
  EGLDisplay display = EGL_NO_DISPLAY;

  explicit EngineEgl(Display* native) {
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl) return;
    auto get_proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
    auto platform_display =
        get_proc ? reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"))
                 : nullptr;
    query = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(dlsym(egl, "eglQueryString"));
    if (platform_display) display = platform_display(EGL_PLATFORM_X11_KHR, native, nullptr);
  }
  bool up() const { return query(display, EGL_VENDOR) != nullptr; }
};

// The first view brings EGL up on the display, a driver's screen and its threads: the load ahead does it
// first, off the main loop, and the view finds it up.
TEST(LateBinding, ALoadAheadBringsUpTheDisplayTheEngineDrawsOn) {
  if (WebKitDom::engine_loaded())
    GTEST_SKIP() << "needs a process of its own: an earlier case loaded the library";
  ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
  GdkDisplay* display = gdk_display_get_default();
  ASSERT_TRUE(GDK_IS_X11_DISPLAY(display));
  const EngineEgl egl(gdk_x11_display_get_xdisplay(display));
  ASSERT_NE(egl.display, EGL_NO_DISPLAY);
  EXPECT_FALSE(egl.up());
  Halcyra::Test::run_task(WebKitDom::load_engine_async());
  EXPECT_TRUE(egl.up());
  EXPECT_EQ(latefix_negate(6), -6);
}

// Loads ahead that overlap end together, also when a first call opened the library meanwhile: a caller
// left waiting would never make its views. Each case in a fresh process, before any load.
class OverlappingLoads : public testing::TestWithParam<bool> {};

TEST_P(OverlappingLoads, AllEnd) {
  const bool call_meanwhile = GetParam();
  if (WebKitDom::engine_loaded()) GTEST_SKIP() << "needs a process of its own: an earlier case loaded the library";
  int ended = 0;
  const auto load = [](int* count) -> Halcyra::Task<void> {
    co_await WebKitDom::load_engine_async();
    ++*count;
  };
  Halcyra::spawn(load(&ended), "first load");
  Halcyra::spawn(load(&ended), "second load");
  if (call_meanwhile) {
    EXPECT_EQ(latefix_negate(5), -5);
  }
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return ended == 2; }));
  EXPECT_TRUE(WebKitDom::engine_loaded());
  EXPECT_EQ(latefix_negate(2), -2);
}

// A waiter whose owner goes (its cancellable cancelled) ends at once with the cancelled error, before
// the load is done, and the load goes on for the others: a waiter left until the end would never end
// where the program's loop stops before it, and would keep whatever its frame holds.
TEST(LateBinding, ACancelledWaiterEndsBeforeTheLoadAndTheLoadGoesOn) {
  if (WebKitDom::engine_loaded()) GTEST_SKIP() << "needs a process of its own: an earlier case loaded the library";
  struct End {
    bool ended = false;
    bool cancelled = false;
    bool loaded = false;
  };
  const auto wait = [](Glib::RefPtr<Gio::Cancellable> cancellable, End* end) -> Halcyra::Task<void> {
    try {
      co_await WebKitDom::load_engine_async(std::move(cancellable));
    } catch (const Glib::Error& error) {
      end->cancelled = Halcyra::is_cancelled(error);
    }
    end->loaded = WebKitDom::engine_loaded();
    end->ended = true;
  };
  End first, second, late;
  auto cancellable = Gio::Cancellable::create();
  Halcyra::spawn(wait(cancellable, &first), "cancelled wait");
  Halcyra::spawn(wait({}, &second), "wait");
  cancellable->cancel();
  // One that comes with its cancellable already cancelled does not wait at all.
  Halcyra::spawn(wait(cancellable, &late), "wait cancelled ahead");
  EXPECT_TRUE(late.ended);
  EXPECT_TRUE(late.cancelled);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return first.ended; }));
  EXPECT_TRUE(first.cancelled);
  EXPECT_FALSE(first.loaded);
  EXPECT_FALSE(second.ended);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return second.ended; }));
  EXPECT_FALSE(second.cancelled);
  EXPECT_TRUE(second.loaded);
  EXPECT_EQ(latefix_negate(4), -4);
}

// The program's exit stops the load ahead. The stop ends only once the library loading on the load's
// worker has loaded (its constructors ran against the exit's destructors: a crash, or a hang in the
// loader), nothing more is loaded ahead after it, and a first call still opens the library.
TEST(LateBinding, AStopEndsOnceTheLibraryLoadingOnAWorkerHasLoaded) {
  if (WebKitDom::engine_loaded()) GTEST_SKIP() << "needs a process of its own: an earlier case loaded the library";
  const std::string gate = Halcyra::Test::make_temp_subdir("gate");
  ASSERT_EQ(mkfifo((gate + "/release").c_str(), 0600), 0);
  setenv("LIBGL_DRIVERS_PATH", GATED_DRIVER_DIR, 1);
  setenv("HALCYRA_TEST_DRIVER_GATE", gate.c_str(), 1);
  bool waited = false;
  const auto wait = [](bool* done) -> Halcyra::Task<void> {
    co_await WebKitDom::load_engine_async();
    *done = true;
  };
  Halcyra::spawn(wait(&waited), "wait");
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return std::filesystem::exists(gate + "/loading"); }));
  struct Stop {
    bool ended = false;
    bool driver_loaded = false;
  } stop;
  const auto stop_ahead = [](Stop* end, std::string loaded) -> Halcyra::Task<void> {
    co_await WebKitDom::stop_loading_ahead_async();
    end->driver_loaded = std::filesystem::exists(loaded);
    end->ended = true;
  };
  Halcyra::spawn(stop_ahead(&stop, gate + "/loaded"), "stop");
  // The gate opens as its writer closes.
  const int release = open((gate + "/release").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(release, 0);
  close(release);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return stop.ended; }));
  EXPECT_TRUE(stop.driver_loaded) << "the stop ended while the driver still loaded on its worker";
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return waited; }));
  EXPECT_FALSE(WebKitDom::engine_loaded()) << "loaded ahead after the stop";
  EXPECT_EQ(latefix_negate(4), -4);
}

INSTANTIATE_TEST_SUITE_P(LateBinding, OverlappingLoads, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithACallMeanwhile" : "Alone";
                         });

}  // namespace

// The files read into the page cache ahead of a load: a library and what it needs that the process
// lacks, each once, leaves first; whatever bytes a file holds, it is only read.
namespace prefetch {

namespace fs = std::filesystem;

// A small 64-bit ELF file with one loaded segment over the whole file and a dynamic section naming
// `needed`: what the loader reads to find a library's dependencies.
std::string elf_file(const std::vector<std::string>& needed) {
  std::string strings(1, '\0');
  std::vector<Elf64_Dyn> dynamic;
  for (const std::string& name : needed) {
    dynamic.push_back({DT_NEEDED, {strings.size()}});
    strings += name + '\0';
  }
  const size_t dynamic_at = sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Phdr);
  const size_t strings_at = dynamic_at + (dynamic.size() + 3) * sizeof(Elf64_Dyn);
  dynamic.push_back({DT_STRTAB, {strings_at}});
  dynamic.push_back({DT_STRSZ, {strings.size()}});
  dynamic.push_back({DT_NULL, {0}});
  const size_t size = strings_at + strings.size();
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_phoff = sizeof(Elf64_Ehdr);
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = 2;
  Elf64_Phdr segments[2]{};
  segments[0].p_type = PT_LOAD;
  segments[0].p_filesz = segments[0].p_memsz = size;
  segments[1].p_type = PT_DYNAMIC;
  segments[1].p_offset = segments[1].p_vaddr = dynamic_at;
  segments[1].p_filesz = segments[1].p_memsz = dynamic.size() * sizeof(Elf64_Dyn);
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(segments), sizeof segments);
  bytes.append(reinterpret_cast<const char*>(dynamic.data()), dynamic.size() * sizeof(Elf64_Dyn));
  return bytes + strings;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class LibraryPrefetch : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(g_get_home_dir()) / "libraries";
    fs::create_directories(folder_);
    // Where the loader would look first, as for a run from a build.
    g_setenv("LD_LIBRARY_PATH", folder_.c_str(), true);
  }
  void TearDown() override { g_unsetenv("LD_LIBRARY_PATH"); }
  std::string at(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(LibraryPrefetch, ReadsWhatALibraryNeedsLeavesFirstEachOnce) {
  write_file(folder_ / "libtop.so.1", elf_file({"libleft.so.1", "libright.so.1", "libc.so.6", "libabsent.so.3"}));
  write_file(folder_ / "libleft.so.1", elf_file({"libleaf.so.1"}));
  // A cycle and a name twice: each file is read once.
  write_file(folder_ / "libright.so.1", elf_file({"libleaf.so.1", "libtop.so.1"}));
  write_file(folder_ / "libleaf.so.1", elf_file({}));
  // libc is in the process already, libabsent nowhere: neither is read.
  EXPECT_EQ(WebKitDom::prefetch_library("libtop.so.1"),
            (std::vector<std::string>{at("libleaf.so.1"), at("libleft.so.1"), at("libright.so.1"), at("libtop.so.1")}));
  EXPECT_EQ(WebKitDom::prefetch_library(at("libleft.so.1")),
            (std::vector<std::string>{at("libleaf.so.1"), at("libleft.so.1")}));
  EXPECT_TRUE(WebKitDom::prefetch_library("libabsent.so.3").empty());
  EXPECT_TRUE(WebKitDom::prefetch_library("libc.so.6").empty());
}

TEST_F(LibraryPrefetch, AFileThatIsNoLibraryOrLiesAboutItselfIsOnlyRead) {
  std::string lying = elf_file({"libleaf.so.1"});
  // Its table of segments far past its end; its strings where an offset wraps around.
  std::string far_segments = lying;
  reinterpret_cast<Elf64_Ehdr*>(far_segments.data())->e_phoff = ~Elf64_Off(0) / 2;
  std::string far_strings = lying;
  reinterpret_cast<Elf64_Phdr*>(far_strings.data() + sizeof(Elf64_Ehdr))->p_offset = ~Elf64_Off(0) - 8;
  std::string cut = lying.substr(0, sizeof(Elf64_Ehdr) + 10);
  write_file(folder_ / "libleaf.so.1", elf_file({}));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"libtext.so.1", "not a library at all\n"},
      {"libempty.so.1", ""},
      {"libfar-segments.so.1", far_segments},
      {"libfar-strings.so.1", far_strings},
      {"libcut.so.1", cut},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    write_file(folder_ / name, bytes);
    EXPECT_EQ(WebKitDom::prefetch_library(name), std::vector<std::string>{at(name)});
  }
}

TEST(LibraryPrefetchCache, TheLibraryIsInMemoryAfterwards) {
  // A library the process has loaded is not read ahead again.
  if (WebKitDom::engine_loaded()) GTEST_SKIP() << "needs a process of its own: an earlier case loaded the library";
  const std::string path = halcyra_engine_sonames[0];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  struct stat status;
  ASSERT_EQ(fstat(fd, &status), 0);
  // Out of the cache, unless another process maps it meanwhile; then read back.
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  EXPECT_EQ(WebKitDom::prefetch_library(path), std::vector<std::string>{path});
  void* mapped = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident(size_t((status.st_size + page - 1) / page));
  ASSERT_EQ(mincore(mapped, size_t(status.st_size), resident.data()), 0);
  for (size_t i = 0; i < resident.size(); ++i) EXPECT_TRUE(resident[i] & 1) << "page " << i;
  munmap(mapped, size_t(status.st_size));
  close(fd);
}

}  // namespace prefetch

// The main of every test program: the settings and accessibility environment run-test gives, also
// when the program is run by hand, and a fresh environment for each case even in one process.
#include <gio/gio.h>
#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "common/leak-check.h"
#include "common/object-ledger.h"
#include "common/task.h"
#include "common/time-scale.h"
#include "tests/support/main-loop.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

class CaseEnvironment : public ::testing::EmptyTestEventListener {
 public:
  CaseEnvironment() : time_scale_(Halcyra::time_scale()) {}

 private:
  void OnTestStart(const ::testing::TestInfo&) override {
    Halcyra::Test::begin_case_environment();
    // A case that shortens the timers shortens them for itself only.
    Halcyra::set_time_scale(time_scale_);
    // Lines an earlier case, or the set-up above, logged are not this one's.
    Halcyra::Test::LogCapture::clear();
  }
  // What the case set going runs to its end once the case's objects are gone (a connection still
  // closing, a store still flushing), so the next case, or the leak check at exit, does not meet it
  // half done. Bounded: a case that leaves a loop running for good only waits that long.
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (Halcyra::spawned_task_count() != 0) {
      Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }, 3000);
      Halcyra::Test::drain_main_loop();
    }
    // The toolkit's own work for what the case destroyed ends too, so that the ledger does not take
    // what it still holds for a leak; a stray reference of ours holds on past the bound.
    if (Halcyra::disposed_objects_left())
      Halcyra::Test::run_until([] { return !Halcyra::disposed_objects_left(); }, 3000);
  }
  double time_scale_;
};


}  // namespace

int main(int argc, char** argv) {
  // Before any object is made, so that it sees them all (common/log.cpp has started it already where
  // this program links it).
  Halcyra::start_object_ledger();
  Halcyra::prepare_leak_check();
  // The sanitizer read its options at start; what this program starts gets its own (see run-test).
  if (const char* child = g_getenv("HALCYRA_CHILD_ASAN_OPTIONS")) g_setenv("ASAN_OPTIONS", child, TRUE);
  if (const char* child = g_getenv("HALCYRA_CHILD_OBJECT_LEAKS")) g_setenv("HALCYRA_OBJECT_LEAKS", child, TRUE);
  // The leak probe of the programs it starts (see common/leak-check.h), never this program's own.
  if (const char* probe = g_getenv("HALCYRA_CHILD_LEAK_PROBE")) g_setenv("HALCYRA_LEAK_PROBE", probe, TRUE);
  // Under the window tests a critical from a library is a fault of ours (see common/log.cpp): in the
  // test program it fails the running case with its text instead of ending the process.
  if (const char* fatal = g_getenv("HALCYRA_FATAL_CRITICALS"); fatal && std::string(fatal) == "1")
    Halcyra::Test::fail_cases_on_criticals();
  // Never the user's own settings, nor an accessibility bus that may not be there.
  g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
  g_setenv("GSETTINGS_SCHEMA_DIR", (std::string(Halcyra::Test::binary_dir()) + "/schemas").c_str(), FALSE);
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  g_setenv("GTK_A11Y", "none", FALSE);
  // Nor the desktop's file-system daemons where they are installed: through them every file a case
  // deletes is also reported to the metadata daemon over the bus, one call each.
  g_setenv("GIO_USE_VFS", "local", FALSE);
  // Nor the desktop's proxy library: the cases talk to loopback only, and its lookup thread reads the
  // environment while a case's set-up writes it (a rare crash in getenv).
  g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", FALSE);
#if defined(__SANITIZE_ADDRESS__)
  // GIO scans its module folder once, at the first use of any extension point, and keeps the records
  // of the modules it loads meanwhile for the process, one of them (the desktop's file-system module,
  // loaded and let go again) where a leak check cannot reach it. The suppression of the scan needs
  // more of the stack than the programs without a display unwind: the scan happens here instead, with
  // the check off for it.
  __lsan_disable();
  g_vfs_get_default();
  __lsan_enable();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  Gio::init();
  Halcyra::Test::settle_mime_folders();
  ::testing::UnitTest::GetInstance()->listeners().Append(new CaseEnvironment);
  return RUN_ALL_TESTS();
}

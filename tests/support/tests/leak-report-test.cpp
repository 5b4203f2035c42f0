// Which leak reports of a program under test name only a library's own leaks: the stacks are as
// LeakSanitizer prints them, the first from the mail program's exit after a screen reader's walk.
#include "tests/support/leak-report.h"

#include <gtest/gtest.h>

#include <string>

namespace Halcyra::Test {
namespace {

constexpr const char* kHead = "==4242==ERROR: LeakSanitizer: detected memory leaks\n\n";
constexpr const char* kTail = "\nSUMMARY: AddressSanitizer: 140 byte(s) leaked in 1 allocation(s).\n";

// The bridge's own copy of a plug's name, made under the D-Bus dispatch.
constexpr const char* kBridgeLeak =
    "Direct leak of 140 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7fe52dab89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n"
    "    #1 0x7fe52d321658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)\n"
    "    #2 0x7fe52d33bc5e in g_strdup (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x74c5e)\n"
    "    #3 0x7fe52ab10b04  (/lib/x86_64-linux-gnu/libatk-bridge-2.0.so.0+0x16b04)\n"
    "    #4 0x7fe52ab1caa6  (/lib/x86_64-linux-gnu/libatk-bridge-2.0.so.0+0x22aa6)\n"
    "    #5 0x7fe52a17c60a in dbus_connection_dispatch (/lib/x86_64-linux-gnu/libdbus-1.so.3+0x1860a)\n"
    "    #6 0x55ae34005133 in main /work/mail/client/application/main.cpp:23\n";

// A string of ours that an accessible's name made when the bridge asked for it: ours, under the bridge.
constexpr const char* kOursUnderTheBridge =
    "Direct leak of 12 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7fe52dab89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n"
    "    #1 0x7fe52d321658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)\n"
    "    #2 0x7fe52d33bc5e in g_strdup (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x74c5e)\n"
    "    #3 0x55ae34006000 in row_accessible_name /work/mail/client/conversation-list/row.cpp:40\n"
    "    #4 0x7fe52ab10b04  (/lib/x86_64-linux-gnu/libatk-bridge-2.0.so.0+0x16b04)\n"
    "    #5 0x7fe52a17c60a in dbus_connection_dispatch (/lib/x86_64-linux-gnu/libdbus-1.so.3+0x1860a)\n";

// GObject's instance of a type, made at the bridge's call: not the bridge's block.
constexpr const char* kObjectAtTheBridgesCall =
    "Indirect leak of 64 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7fe52dab89cf in __interceptor_calloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:77\n"
    "    #1 0x7fe52d321658 in g_malloc0 (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a6b8)\n"
    "    #2 0x7fe52d500100 in g_type_create_instance (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x3c100)\n"
    "    #3 0x7fe52ab10b04  (/lib/x86_64-linux-gnu/libatk-bridge-2.0.so.0+0x16b04)\n";

// GVfs's file of a change event of the Trash, kept by its monitor client, and the bindings' wrapper
// of it made for the signal's handlers.
constexpr const char* kGvfsFile =
    "Indirect leak of 40 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f2e3ccb89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n"
    "    #1 0x7f2e3a5a1658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)\n"
    "    #2 0x7f2e3a5ba628 in g_slice_alloc0 (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x73628)\n"
    "    #3 0x7f2e3a6b7d4c in g_type_create_instance (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x37d4c)\n"
    "    #4 0x7f2e3a69e000 in g_object_new (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x1e000)\n"
    "    #5 0x7f2e34bcbc3a  (/usr/lib/x86_64-linux-gnu/gio/modules/libgvfsdbus.so+0x15c3a)\n"
    "    #6 0x7f2e34bd02dc  (/usr/lib/x86_64-linux-gnu/gio/modules/libgvfsdbus.so+0x1a2dc)\n"
    "    #7 0x557a63200321 in main ../files/src/main.cpp:41\n";
constexpr const char* kGvfsFileWrapper =
    "Indirect leak of 48 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f2e3ccb94c8 in operator new(unsigned long) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:95\n"
    "    #1 0x7f2e3b7371fd in Gio::File* Glib::wrap_auto_interface<Gio::File>(_GObject*, bool) (/lib/x86_64-linux-gnu/libgiomm-2.4.so.1+0x1291fd)\n"
    "    #2 0x7f2e3b73c132  (/lib/x86_64-linux-gnu/libgiomm-2.4.so.1+0x12e132)\n"
    "    #3 0x7f2e3a761712  (/lib/x86_64-linux-gnu/libgio-2.0.so.0+0x82712)\n"
    "    #4 0x7f2e3a6afdbe in g_signal_emit (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x2fdbe)\n"
    "    #5 0x7f2e34bd0315  (/usr/lib/x86_64-linux-gnu/gio/modules/libgvfsdbus.so+0x1a315)\n"
    "    #6 0x557a63200321 in main ../files/src/main.cpp:41\n";
constexpr const char* kGvfsPath =
    "Indirect leak of 5 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f2e3ccb89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n"
    "    #1 0x7f2e3a5a1658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)\n"
    "    #2 0x7f2e3a5bbc5e in g_strdup (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x74c5e)\n"
    "    #3 0x7f2e34b9e074 in g_mount_spec_canonicalize_path (/usr/lib/x86_64-linux-gnu/gvfs/libgvfscommon.so+0x29074)\n"
    "    #4 0x7f2e34bcbc51  (/usr/lib/x86_64-linux-gnu/gio/modules/libgvfsdbus.so+0x15c51)\n";
// A file name our monitor's handler made from the event's file and never freed.
constexpr const char* kOursUnderGvfsSignal =
    "Direct leak of 12 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f2e3ccb89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n"
    "    #1 0x7f2e3a5a1658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)\n"
    "    #2 0x7f2e3a761000 in g_file_get_basename (/lib/x86_64-linux-gnu/libgio-2.0.so.0+0x81000)\n"
    "    #3 0x557a63300000 in Vindle::Directory::on_changed ../platform/files-core/directory.cpp:300\n"
    "    #4 0x7f2e3b73c132  (/lib/x86_64-linux-gnu/libgiomm-2.4.so.1+0x12e132)\n"
    "    #5 0x7f2e3a6afdbe in g_signal_emit (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x2fdbe)\n"
    "    #6 0x7f2e34bd0315  (/usr/lib/x86_64-linux-gnu/gio/modules/libgvfsdbus.so+0x1a315)\n";

std::string report(std::initializer_list<const char*> leaks) {
  std::string text = kHead;
  for (const char* leak : leaks) text += std::string(leak) + "\n";
  return text + kTail;
}

TEST(LeakReport, OnlyALibrarysOwnLeaksAreItsOwn) {
  struct Case {
    const char* what;
    std::string output;
    bool only_the_bridges;
  };
  const std::string program_log = "[deb] 03:21:22 0.000321 versioned-database.cpp:122: Upgrading database\n";
  const Case cases[] = {
      {"the bridge's copy alone", report({kBridgeLeak}), true},
      {"the bridge's copies, twice, after the program's log", program_log + report({kBridgeLeak, kBridgeLeak}), true},
      {"a leak of ours the bridge's call made", report({kOursUnderTheBridge}), false},
      {"the bridge's beside one of ours", report({kBridgeLeak, kOursUnderTheBridge}), false},
      {"another library's block at the bridge's call", report({kObjectAtTheBridgesCall}), false},
      {"a memory fault after the leaks of an earlier end",
       report({kBridgeLeak}) + "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020\n", false},
      {"another process's report", std::string("==77==ERROR: LeakSanitizer: detected memory leaks\n\n") +
                                       kBridgeLeak + kTail, false},
      {"a report that names no leak", report({}), false},
      {"a stack of nothing but allocation",
       report({"Direct leak of 8 byte(s) in 1 object(s) allocated from:\n"
               "    #0 0x7fe52dab89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n"}),
       false},
      {"no report at all", program_log, false},
      {"the bridge's after the ledger's widgets of ours",
       "\n==4242==ERROR: object leak check: objects of the toolkit never released\n\nGtkBox 0x6120 with 1 "
       "reference(s), never released, made at:\n" + report({kBridgeLeak}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(leaks_are_only_those_of(c.output, 4242, {"libatk-bridge-2.0.so"}), c.only_the_bridges) << c.what;
}

// A library that hands out its objects owns them past GObject's and the bindings' making of them;
// what a handler of ours made from them is still ours.
TEST(LeakReport, ALibrarysObjectsAreItsOwnThroughGObjectAndTheBindings) {
  struct Case {
    const char* what;
    std::string output;
    bool only_gvfs;
  };
  const Case cases[] = {
      {"GVfs's files, their wrappers and paths", report({kGvfsFile, kGvfsFileWrapper, kGvfsPath}), true},
      {"a name our handler made from GVfs's file", report({kGvfsFile, kOursUnderGvfsSignal}), false},
      {"the bridge's leak is not GVfs's", report({kGvfsFile, kBridgeLeak}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(leaks_are_only_those_of(c.output, 4242, {"libgvfsdbus.so", "libgvfscommon.so"}, Through::objects),
              c.only_gvfs)
        << c.what;
  // Through the allocation alone, an object GObject made at a library's call is not the library's.
  EXPECT_FALSE(leaks_are_only_those_of(report({kGvfsFile}), 4242, {"libgvfsdbus.so"}));
}

}  // namespace
}  // namespace Halcyra::Test

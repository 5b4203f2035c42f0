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

}  // namespace
}  // namespace Halcyra::Test

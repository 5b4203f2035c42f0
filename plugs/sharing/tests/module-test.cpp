// The module as a host written in C loads it: its entry, its properties, its page and its search,
// with and without the Bluetooth settings' schemas installed.
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

bool has_line(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST(SharingModule, TheHostLoadsThePlugWithOrWithoutTheBluetoothSchemas) {
  struct Case {
    std::string schemas;
    bool bluetooth_schemas;
  };
  for (const Case& c : {Case{SHARING_TEST_SCHEMAS, true},
                        Case{std::string(Halcyra::Test::binary_dir()) + "/schemas", false}}) {
    SCOPED_TRACE(c.schemas);
    // GTK keeps process-lifetime allocations that a leak check reports at the host's exit.
    auto r = Halcyra::Test::run_command(
        {"env", "ASAN_OPTIONS=detect_leaks=0", "GSETTINGS_SCHEMA_DIR=" + c.schemas,
         "GSETTINGS_BACKEND=memory", "GIO_USE_NETWORK_MONITOR=base", SETTARA_TEST_HOST, SHARING_PLUG_MODULE});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "plug: halcyra-sharing (SharingPlug) category 2")) << r.out;
    EXPECT_TRUE(has_line(r.out, "display-name: Sharing")) << r.out;
    EXPECT_TRUE(has_line(r.out, "description: Configure file and media sharing")) << r.out;
    EXPECT_TRUE(has_line(r.out, "icon: preferences-system-sharing")) << r.out;
    EXPECT_TRUE(has_line(r.out, "page: main-container")) << r.out;
    EXPECT_TRUE(has_line(r.out, "label: Media Library")) << r.out;
    EXPECT_TRUE(has_line(r.out, "search \"\": 0 results")) << r.out;
    // The schemas' default says Bluetooth is off; without them the page cannot tell it is on.
    EXPECT_TRUE(has_line(r.out, "label: Bluetooth Sharing Is Not Available")) << r.out;
    EXPECT_EQ(r.err.find("is not installed") != std::string::npos, !c.bluetooth_schemas) << r.err;
  }
}

}  // namespace

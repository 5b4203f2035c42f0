// The module as a host written in C loads it: its entry, its properties, its page and its search,
// with and without the Bluetooth settings' schemas installed.
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host-output.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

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
    EXPECT_EQ(PlugTest::missing_lines(
                  r.out, {"plug: halcyra-sharing (SharingPlug) category 2", "display-name: Sharing",
                          "description: Configure file and media sharing", "icon: preferences-system-sharing",
                          "page: main-container", "label: Media Library", "search \"\": 0 results"}),
              std::vector<std::string>{})
        << r.out;
    // The schemas' default says Bluetooth is off; without them the page cannot tell it is on.
    EXPECT_TRUE(PlugTest::has_line(r.out, "label: Bluetooth Sharing Is Not Available")) << r.out;
    EXPECT_EQ(r.err.find("is not installed") != std::string::npos, !c.bluetooth_schemas) << r.err;
  }
}

}  // namespace

#include "tests/support/test-env.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <stdexcept>

namespace Halcyra::Test {

const std::string& temp_dir() {
  static const std::string dir = [] {
    if (const char* d = std::getenv("HALCYRA_TEST_TMPDIR"); d && *d) return std::string(d);
    GError* error = nullptr;
    char* made = g_dir_make_tmp("halcyra-test-XXXXXX", &error);
    if (!made) throw std::runtime_error(error ? error->message : "cannot make a temp folder");
    std::string s(made);
    g_free(made);
    // As run-test makes it: test servers running as another user must reach into it.
    g_chmod(s.c_str(), 0755);
    return s;
  }();
  return dir;
}

std::string make_temp_subdir(const std::string& prefix) {
  std::string templ = temp_dir() + "/" + prefix + "-XXXXXX";
  if (!g_mkdtemp(templ.data())) throw std::runtime_error("cannot make " + templ);
  return templ;
}

}  // namespace Halcyra::Test

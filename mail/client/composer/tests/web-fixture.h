#pragma once
// An editable mail document in a real web view in a shown window, with our scripts installed and
// the request gate in place, read back through the script layer.
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "mail/client/components/stylish-web-view.h"
#include "platform/webkit-dom/web-dom.h"
#include "tests/support/main-loop.h"

namespace ComposerTest {

inline void init_web() {
  static bool done = [] {
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);  // tests run as root
    // The desktop's interface schema beside the program's own, which the launcher points at.
    const char* build = g_getenv("GSETTINGS_SCHEMA_DIR");
    std::string dirs = std::string(MAIL_CLIENT_TEST_SCHEMAS) + (build ? std::string(":") + build : std::string());
    g_setenv("GSETTINGS_SCHEMA_DIR", dirs.c_str(), TRUE);
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    WebKitDom::setup_context(webkit_web_context_get_default());
    return true;
  }();
  (void)done;
}

// Evaluates `body` in `document`, failing the test on a script error.
inline std::string eval(WebKitDom::Document& document, const std::string& body) {
  try {
    return Halcyra::Test::run_task(document.call(body)).to_string();
  } catch (const Glib::Error& e) {
    ADD_FAILURE() << "script failed: " << e.what() << "\n" << body;
    return {};
  }
}

// Waits until `body` evaluates to `expected`; returns the last value.
inline std::string wait_for(WebKitDom::Document& document, const std::string& body, const std::string& expected) {
  std::string last;
  Halcyra::Test::run_until([&] { return (last = eval(document, body)) == expected; });
  return last;
}

}  // namespace ComposerTest

#pragma once
// What the composer's tests share: the toolkit and the web engine set up once per process, a contact
// store to complete from, and documents read back through the script layer.
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "mail/client/components/stylish-web-view.h"
#include "mail/engine/api/contact-store.h"
#include "platform/webkit-dom/web-dom.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace ComposerTest {

using Halcyra::Test::init_gtk;

// A contact store whose marks are not stored anywhere.
class Contacts : public Mirel::ContactStore {
 public:
  Halcyra::Task<void> mark_contacts_async(ContactList, std::shared_ptr<Mirel::ContactFlags>,
                                          std::shared_ptr<Mirel::ContactFlags>) override {
    co_return;
  }
};

#ifdef MAIL_COMPOSER_TEST_SCHEMAS
inline void init_web() {
  static bool done = [] {
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);  // tests run as root
    // The desktop's interface schema beside the program's own, which the launcher points at.
    const char* build = g_getenv("GSETTINGS_SCHEMA_DIR");
    std::string dirs = std::string(MAIL_COMPOSER_TEST_SCHEMAS) + (build ? std::string(":") + build : std::string());
    g_setenv("GSETTINGS_SCHEMA_DIR", dirs.c_str(), TRUE);
    init_gtk();
    WebKitDom::setup_context(webkit_web_context_get_default());
    return true;
  }();
  (void)done;
}

#endif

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

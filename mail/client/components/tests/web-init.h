#pragma once
// Web views in tests under Xvfb: the environment they need there, set once before the toolkit starts.
#include <gtkmm/main.h>
#include <webkit2/webkit2.h>


namespace MailClientTest {

// `schema_dir` holds the compiled desktop interface schema the views read their fonts from.
inline void init_web(const char* schema_dir) {
  static bool done = [schema_dir] {
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);  // tests run as root
    g_setenv("GSETTINGS_SCHEMA_DIR", schema_dir, TRUE);
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
}

}  // namespace MailClientTest

/*
 * Gives C++ plug modules their start-up, exception logging and the page reference passed to the
 * host.
 */
#include "settara-plug-support.h"

#include <glib/gi18n.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>

namespace Settara {

void detail::log_current_exception(const char* domain, const char* what,
                                   const std::source_location& where) noexcept {
  const char* file = Halcyra::Log::base_name(where.file_name());
  const int line = static_cast<int>(where.line());
  try {
    // Rethrowing recovers the exception's type, so that a Glib::Error can be logged with its
    // domain and code.
    throw;
  } catch (const Glib::Error& e) {
    Halcyra::Log::write(domain, G_LOG_LEVEL_CRITICAL, file, line,
                        "file %s: line %d: uncaught error: %s (%s, %d)", where.file_name(), line,
                        e.what().c_str(), g_quark_to_string(e.domain()), e.code());
  } catch (const std::exception& e) {
    Halcyra::Log::write(domain, G_LOG_LEVEL_CRITICAL, file, line, "%s failed: %s", what, e.what());
  } catch (...) {
    Halcyra::Log::write(domain, G_LOG_LEVEL_CRITICAL, file, line, "%s failed", what);
  }
}

GtkWidget* ref_widget(Gtk::Widget* widget) {
  return widget ? GTK_WIDGET(g_object_ref(widget->gobj())) : nullptr;
}

void init_module(const char* gettext_package, const char* localedir) {
  // Sets up gtkmm's type wrapping without initializing GTK itself.
  Gtk::Main::init_gtkmm_internals();
  bindtextdomain(gettext_package, localedir);
  // GTK expects UTF-8 text, so translations are delivered in it whatever the locale's character
  // set.
  bind_textdomain_codeset(gettext_package, "UTF-8");
}

}  // namespace Settara

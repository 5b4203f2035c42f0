#pragma once
// The toolkit probes GL as it opens its display, to choose visuals GL can draw on, and so loads the GL
// driver: with a software renderer that is tens of megabytes and a tenth of a second of start-up, for
// windows that never draw with GL. Held while the toolkit reads its settings and opens the display, a
// WithoutGlProbe turns the probe off, unless the user chose otherwise; what the program launches later
// gets the environment as it was.
#include <glib.h>

namespace Halcyra::Gtk {

class WithoutGlProbe {
 public:
  WithoutGlProbe() : ours_(!g_getenv("GDK_GL") && g_setenv("GDK_GL", "disable", FALSE)) {}
  ~WithoutGlProbe() {
    if (ours_) g_unsetenv("GDK_GL");
  }
  WithoutGlProbe(const WithoutGlProbe&) = delete;
  WithoutGlProbe& operator=(const WithoutGlProbe&) = delete;

 private:
  bool ours_;
};

}  // namespace Halcyra::Gtk

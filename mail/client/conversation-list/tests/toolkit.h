#pragma once
// The toolkit and the date texts, brought up once per test process as the program's start-up does.
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "mail/client/util/util-date.h"

inline void init_toolkit() {
  static bool done = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    Date::init();
    return true;
  }();
  (void)done;
}

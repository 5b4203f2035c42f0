// What every plug module written in C++ puts behind the host's plug class: the adapter that keeps
// exceptions out of the host and the module's start (the stock search slots come with it).
#pragma once

#include <glibmm/error.h>

#include <exception>
#include <source_location>

#include "common/log.h"
#include "settara-plug-search.h"

namespace Gtk {
class Widget;
}

namespace Settara {

namespace detail {
// Logs the exception being handled in the caller's log domain, at the caller's place; called only
// from inside a catch block.
void log_current_exception(const char* domain, const char* what, const std::source_location& where) noexcept;
}  // namespace detail

// Runs f for a call that came from C: a failure is logged and the neutral value returned, so that
// no exception crosses into the host.
template <class F>
auto guarded(const char* what, F&& f, const std::source_location& where = std::source_location::current())
    -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    detail::log_current_exception(HALCYRA_LOG_DOMAIN, what, where);
  }
  return decltype(f())();
}

// The new reference the host takes on a plug's page, or null where there is none.
GtkWidget* ref_widget(Gtk::Widget* widget);

// Readies gtkmm and the module's translations once the host has loaded it.
void init_module(const char* gettext_package, const char* localedir);

}  // namespace Settara

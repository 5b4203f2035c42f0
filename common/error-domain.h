#pragma once
// A GLib error domain registered from its quark string, raising Glib::Error with a code.
#include <glibmm/error.h>
#include <glibmm/ustring.h>

namespace Halcyra {

class ErrorDomain {
 public:
  explicit ErrorDomain(const char* quark_string) : quark_string_(quark_string) {}

  GQuark quark() const { return g_quark_from_static_string(quark_string_); }
  const char* name() const { return quark_string_; }

  Glib::Error make(int code, const Glib::ustring& message) const { return Glib::Error(quark(), code, message); }
  [[noreturn]] void raise(int code, const Glib::ustring& message) const { throw make(code, message); }

  // Makes glibmm turn a GError of this domain (one that comes back through GIO or C, or is thrown
  // again from a copy) into a Glib::Error of its domain and code, without its warning "unknown error
  // domain". glibmm's table has no lock: call on the main thread before such errors can arise.
  void register_with_glibmm() const {
    Glib::Error::register_init();
    Glib::Error::register_domain(quark(), [](GError* error) { throw Glib::Error(error); });
  }

  bool matches(const Glib::Error& error) const { return error.domain() == quark(); }
  bool matches(const Glib::Error& error, int code) const { return matches(error) && error.code() == code; }

 private:
  const char* quark_string_;
};

}  // namespace Halcyra

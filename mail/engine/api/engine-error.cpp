#include "mail/engine/api/engine-error.h"

namespace Mirel {

const Halcyra::ErrorDomain& engine_error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_engine_error-quark");
  return domain;
}

namespace {
// Known to glibmm as the library loads, before any thread can raise one: an error of the domain that
// comes back through GLib keeps its domain and code in every host of the library.
[[maybe_unused]] const bool registered = (engine_error_domain().register_with_glibmm(), true);
}  // namespace

Glib::Error make_engine_error(EngineError code, const Glib::ustring& message) {
  return engine_error_domain().make(static_cast<int>(code), message);
}

void raise_engine_error(EngineError code, const Glib::ustring& message) {
  throw make_engine_error(code, message);
}

bool is_engine_error(const Glib::Error& error, EngineError code) {
  return engine_error_domain().matches(error, static_cast<int>(code));
}

}  // namespace Mirel

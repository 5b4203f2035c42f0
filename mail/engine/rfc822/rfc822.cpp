#include "mail/engine/rfc822/rfc822.h"

#include <giomm/init.h>

#include <cstring>

#include "mail/engine/mime/gmime-ref.h"
#include "mail/engine/rfc822/detail/rfc822-i18n.h"

namespace Mirel::RFC822 {

namespace {
int init_count = 0;
}

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_rf_c822_error-quark");
  return domain;
}

namespace {
// Known to glibmm as the library loads, before any thread can raise one: an error of the domain that
// comes back through GLib keeps its domain and code in every host of the library.
[[maybe_unused]] const bool registered = (error_domain().register_with_glibmm(), true);
}  // namespace

void raise(ErrorCode code, const Glib::ustring& message) {
  error_domain().raise(static_cast<int>(code), message);
}

void init() {
  if (init_count++ == 0) {
    // The builder reads attachment files through giomm.
    Gio::init();
    Mime::ensure_gmime();
    parser_options();
  }
}

int get_init_count() { return init_count; }

GMimeParserOptions* parser_options() {
  static GMimeParserOptions* options = [] {
    Mime::ensure_gmime();
    GMimeParserOptions* o = g_mime_parser_options_new();
    g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    return o;
  }();
  return options;
}

namespace Detail {

std::string fill(const std::string& templ, const std::string& first, const std::string& second) {
  std::string out;
  int next = 0;
  for (size_t i = 0; i < templ.size(); i++) {
    if (templ[i] == '%' && i + 1 < templ.size()) {
      if (templ[i + 1] == 's') {
        out += next++ == 0 ? first : second;
        i++;
        continue;
      }
      if (templ.compare(i + 1, 3, "1$s") == 0 || templ.compare(i + 1, 3, "2$s") == 0) {
        out += templ[i + 1] == '1' ? first : second;
        i += 3;
        continue;
      }
      if (templ[i + 1] == '%') {
        out += '%';
        i++;
        continue;
      }
    }
    out += templ[i];
  }
  return out;
}

}  // namespace Detail
}  // namespace Mirel::RFC822

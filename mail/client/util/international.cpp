/*
 * Chooses the process locale and makes the package's text domain the default, read from a folder
 * fixed at build time.
 */
#include "mail/client/util/international.h"

#include <glib/gi18n-lib.h>

#include <clocale>

namespace International {

void init(const std::string& package, const std::string&, const std::string& locale) {
  // An empty name makes setlocale take the locale from the environment.
  setlocale(LC_ALL, locale.c_str());
  bindtextdomain(package.c_str(), HALCYRA_MAIL_LOCALE_DIR);
  bind_textdomain_codeset(package.c_str(), "UTF-8");
  textdomain(package.c_str());
}

}  // namespace International

/*
 * Sets the process locale and the gettext domain; the translation folder is fixed, whatever the
 * program path.
 */
#include "mail/client/util/util-international.h"

#include <glib/gi18n.h>

#include <clocale>

namespace International {

std::string get_langpack_dir_path(const std::string&) { return "/usr/share/locale"; }

void init(const std::string& package, const std::string& program_path, const std::string& locale) {
  setlocale(LC_ALL, locale.c_str());
  bindtextdomain(package.c_str(), get_langpack_dir_path(program_path).c_str());
  // GTK takes UTF-8 text, whatever charset the locale names.
  bind_textdomain_codeset(package.c_str(), "UTF-8");
  textdomain(package.c_str());
}

}  // namespace International

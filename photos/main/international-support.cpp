/*
 * Sets the locale and points gettext at the message catalogues, looking for them beside the
 * program first so that an uninstalled build finds its own.
 */
#include "international-support.h"

#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <libintl.h>

#include <clocale>

namespace InternationalSupport {

void init(const std::string& package_name, const std::string& argv0, const std::string& locale) {
  std::setlocale(LC_ALL, locale.c_str());
  bindtextdomain(package_name.c_str(), get_langpack_dir_path(argv0).c_str());
  bind_textdomain_codeset(package_name.c_str(), "UTF-8");
  textdomain(package_name.c_str());
}

std::string get_langpack_dir_path(const std::string& argv0) {
  // Symbolic links are not followed: a build tree's link to the program finds the tree's packs.
  const std::string program =
      argv0.find('/') != std::string::npos ? argv0 : Glib::find_program_in_path(argv0);
  // A bare name that is not on the PATH leaves program empty; the folder of "photos" is then ".",
  // so the current folder is searched.
  const std::string folder = Glib::path_get_dirname(program.empty() ? argv0 : program);
  const std::string langpack = Glib::build_filename(folder, "locale-langpack");
  if (Glib::file_test(langpack, Glib::FILE_TEST_EXISTS)) return langpack;
  return "/usr/share/locale";
}

}  // namespace InternationalSupport

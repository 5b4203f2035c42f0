#pragma once
// The process locale and the program's text domain.
#include <string>

namespace InternationalSupport {

// Sets every locale category to `locale` ("" takes the environment's) and binds `package_name` to the
// language-pack folder, in UTF-8, as the default domain.
void init(const std::string& package_name, const std::string& argv0, const std::string& locale);
// "locale-langpack" beside the executable when it exists, else "/usr/share/locale".
std::string get_langpack_dir_path(const std::string& argv0);

}  // namespace InternationalSupport

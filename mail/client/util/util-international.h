#pragma once
// The program's locale and text domain, set up once at start-up.
#include <string>

namespace International {

inline constexpr const char* TEXT_DOMAIN = "halcyra-mail";

std::string get_langpack_dir_path(const std::string& program_path);
// Sets every locale category from `locale` (empty: from the environment) and makes `package` the default
// text domain, bound to the locale folder in UTF-8. Changes process-wide state: call before any thread.
void init(const std::string& package, const std::string& program_path, const std::string& locale = "");

}  // namespace International

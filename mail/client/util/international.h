#pragma once
// The program's locale and text domain.
#include <string>

namespace International {

// Sets the locale from the environment (or `locale` when not empty) and binds `package`'s text
// domain, from the installed locale folder, or from the build's when the program runs uninstalled.
void init(const std::string& package, const std::string& program_path, const std::string& locale = {});

}  // namespace International

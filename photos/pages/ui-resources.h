#pragma once
// The photo program's UI definition files, compiled into the program as a resource bundle.
#include <string>

namespace UiResources {

// The resource path of the UI file of that name ("collection.ui"); the bundle is registered first.
std::string get_ui(const std::string& name);

}  // namespace UiResources

#pragma once
// The order of the indicators on the right of the panel: by kind first (the table in the .cpp), then by
// lower-cased code name. "keyboard", the names outside the table and those beginning "ayatana-" all
// share the first rank.
#include <string>

namespace Skyrail::Widgets {
class IndicatorEntry;
}

namespace Skyrail::Services {

class IndicatorSorter {
 public:
  // -1, 0 or 1; a null entry sorts first.
  int compare_func(const Widgets::IndicatorEntry* a, const Widgets::IndicatorEntry* b) const;
  static int order(const std::string& code_name);
  static int compare_code_names(const std::string& a, const std::string& b);
};

}  // namespace Skyrail::Services

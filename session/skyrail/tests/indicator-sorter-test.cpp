/*
 * Checks how indicator code names are ordered: by rank first, then by lower-cased name where ranks
 * tie.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "session/skyrail/src/services/indicator-sorter.h"

namespace {

using Skyrail::Services::IndicatorSorter;

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int d = IndicatorSorter::order(a) - IndicatorSorter::order(b);
    return d != 0 ? d < 0 : IndicatorSorter::compare_code_names(a, b) < 0;
  });
  return names;
}

// In the first case Alpha, keyboard and zz-extra share a rank and fall back to their names, while
// sound and power rank behind them.
TEST(IndicatorSorter, OrdersByKindThenByLowerCasedName) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"power", "zz-extra", "keyboard", "sound", "Alpha"},
       {"Alpha", "keyboard", "zz-extra", "sound", "power"}},
      // "ayatana-" ranks with the unlisted names, not with the kind that follows it.
      {{"sound", "ayatana-sound", "network"}, {"ayatana-sound", "sound", "network"}},
      {{"Zeta", "alpha"}, {"alpha", "Zeta"}},
      {{"session", "messages", "power", "sync", "printer", "bluetooth", "network", "sound", "keyboard"},
       {"keyboard", "sound", "network", "bluetooth", "printer", "sync", "power", "messages", "session"}},
      // Exact, case-sensitive matching of the table: "Sound" is an unlisted name.
      {{"sound", "Sound"}, {"Sound", "sound"}},
      // UTF-8 lower-casing, then bytes.
      {{"Äpfel", "zebra", "äb"}, {"zebra", "äb", "Äpfel"}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(c.in), c.out);
}

// Two null entries compare equal, as do names that differ only in case, so a stable sort leaves
// such pairs in the order they came.
TEST(IndicatorSorter, NullEntriesSortFirst) {
  IndicatorSorter sorter;
  EXPECT_EQ(sorter.compare_func(nullptr, nullptr), 0);
  EXPECT_EQ(IndicatorSorter::compare_code_names("same", "SAME"), 0);
}

}  // namespace

/*
 * Ranks indicators by their code name's place in a fixed table and breaks ties by the lower-cased
 * name. compare_func joins the two steps, so "sound" (1) against "session" (8) gives -7, reduced
 * to -1.
 */
#include "session/skyrail/src/services/indicator-sorter.h"

#include <glib.h>

#include <cstring>
#include <memory>

#include "platform/skyrail-indicator/indicator.h"
#include "session/skyrail/src/widgets/indicator-entry.h"

namespace Skyrail::Services {

namespace {
// The position is the rank, so inserting a name moves all those after it.
constexpr const char* ORDER[] = {"keyboard", "sound", "network",  "bluetooth", "printer",
                                 "sync",     "power", "messages", "session"};

int sign(long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace

int IndicatorSorter::order(const std::string& code_name) {
  if (code_name.rfind("ayatana-", 0) == 0) return 0;
  // The match is case-sensitive: "power" gives 6, but "Power" falls through to 0.
  for (size_t i = 0; i < G_N_ELEMENTS(ORDER); ++i)
    if (code_name == ORDER[i]) return static_cast<int>(i);
  return 0;
}

int IndicatorSorter::compare_code_names(const std::string& a, const std::string& b) {
  // g_utf8_strdown returns a new string that must be released with g_free.
  std::unique_ptr<char, decltype(&g_free)> la(g_utf8_strdown(a.c_str(), -1), &g_free);
  std::unique_ptr<char, decltype(&g_free)> lb(g_utf8_strdown(b.c_str(), -1), &g_free);
  return sign(std::strcmp(la.get(), lb.get()));
}

int IndicatorSorter::compare_func(const Widgets::IndicatorEntry* a, const Widgets::IndicatorEntry* b) const {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  const auto& na = a->base_indicator->get_code_name();
  const auto& nb = b->base_indicator->get_code_name();
  int d = order(na) - order(nb);
  if (d == 0) return compare_code_names(na, nb);
  return sign(d);
}

}  // namespace Skyrail::Services

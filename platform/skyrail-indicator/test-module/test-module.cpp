// The test indicator module: supplies one test indicator for each code name in SKYRAIL_TEST_INDICATORS
// (comma-separated), in that order.
#include <gmodule.h>

#include "platform/skyrail-indicator/indicator-manager.h"
#include "platform/skyrail-indicator/test-module/test-indicator.h"

extern "C" G_MODULE_EXPORT void skyrail_indicator_module_load(Skyrail::IndicatorManager* manager) {
  const char* list = g_getenv("SKYRAIL_TEST_INDICATORS");
  if (!manager || !list) return;
  for (auto& indicator : Skyrail::Test::make_test_indicators(list)) manager->add(indicator);
}

#pragma once
// The process-wide indicator manager: initialize() loads the indicator modules of the indicator folder
// (SKYRAIL_INDICATOR_DIR, else the installed one); each module adds its indicators. Collection order
// is the order of addition.
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

namespace Skyrail {

class Indicator;

class IndicatorManager {
 public:
  static IndicatorManager& get_default();

  // Loads the modules once; later calls do nothing. `flags` is reserved and must be 0.
  void initialize(int flags);

  const std::vector<std::shared_ptr<Indicator>>& get_indicators() const { return indicators_; }

  // For modules (and tests): an indicator joins or leaves. Adding one twice, or removing one that is
  // not held, does nothing.
  void add(std::shared_ptr<Indicator> indicator);
  void remove(const std::shared_ptr<Indicator>& indicator);

  sigc::signal<void(const std::shared_ptr<Indicator>&)>& signal_indicator_added() { return added_; }
  sigc::signal<void(const std::shared_ptr<Indicator>&)>& signal_indicator_removed() { return removed_; }

  IndicatorManager(const IndicatorManager&) = delete;
  IndicatorManager& operator=(const IndicatorManager&) = delete;

 private:
  IndicatorManager() = default;
  void load_module(const std::string& path);

  bool initialized_ = false;
  std::vector<std::shared_ptr<Indicator>> indicators_;
  sigc::signal<void(const std::shared_ptr<Indicator>&)> added_;
  sigc::signal<void(const std::shared_ptr<Indicator>&)> removed_;
};

}  // namespace Skyrail

// The one entry every indicator module exports.
extern "C" typedef void (*SkyrailIndicatorModuleLoad)(Skyrail::IndicatorManager* manager);
#define SKYRAIL_INDICATOR_MODULE_ENTRY "skyrail_indicator_module_load"

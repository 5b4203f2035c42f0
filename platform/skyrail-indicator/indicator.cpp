/*
 * Stores an indicator's visibility and emits the notification only on a real change, after the new
 * value is set.
 */
#include "platform/skyrail-indicator/indicator.h"

#include <utility>

namespace Skyrail {

Indicator::Indicator(std::string code_name) : code_name_(std::move(code_name)) {}

Indicator::~Indicator() = default;

void Indicator::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  notify_visible_.emit();
}

}  // namespace Skyrail

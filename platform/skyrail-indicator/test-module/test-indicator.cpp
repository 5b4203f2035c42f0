/*
 * Builds indicators for tests from optional labels, counts the calls and button presses they
 * receive, and makes a set of them from a list of names.
 */
#include "platform/skyrail-indicator/test-module/test-indicator.h"

#include <glibmm/stringutils.h>

#include "common/log.h"

namespace Skyrail::Test {

TestIndicator::TestIndicator(const std::string& code_name, Options options) : Indicator(code_name) {
  if (options.display) {
    display_.emplace(code_name);
    display_->signal_button_press_event().connect([this](GdkEventButton*) {
      ++display_presses;
      // Returning false lets the press travel on to the parent widgets.
      return false;
    });
    display_->show();
  }
  if (options.popover) {
    content_.emplace(code_name + " popover");
    // The width stays natural; the height is at least 60 pixels.
    content_->set_size_request(-1, 60);
  }
}

TestIndicator::~TestIndicator() = default;

void TestIndicator::opened() {
  ++opened_count;
  HLOG_MESSAGE("indicator %s opened", get_code_name().c_str());
}

void TestIndicator::closed() {
  ++closed_count;
  HLOG_MESSAGE("indicator %s closed", get_code_name().c_str());
}

std::vector<std::shared_ptr<TestIndicator>> make_test_indicators(const std::string& list) {
  std::vector<std::shared_ptr<TestIndicator>> out;
  size_t start = 0;
  // For "a,,b" start goes 0, 2, 3 and then 5, past the size of 4; the empty middle piece is
  // dropped.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    if (!name.empty()) out.push_back(std::make_shared<TestIndicator>(name));
    start = end + 1;
  }
  return out;
}

}  // namespace Skyrail::Test

#include "files/src/browser.h"

#include "common/log.h"

namespace Vindle::View {

Browser::Browser(Reporter reporter) : reporter_(std::move(reporter)) {}

void Browser::record_uri(const std::optional<std::string>& uri) {
  if (current_) {
    if (!uri) {
      back_.push_front(*current_);
    } else if (*uri != *current_) {
      forward_.clear();
      back_.push_front(*current_);
      if (reporter_) reporter_(*current_, *uri);
    }
  }
  current_ = uri;
}

std::optional<std::string> Browser::move(std::deque<std::string>& from, std::deque<std::string>& to,
                                         unsigned places) {
  std::optional<std::string> entry;
  for (unsigned i = 0; i < places; ++i) {
    if (from.empty()) return std::nullopt;
    entry = from.front();
    from.pop_front();
    if (current_) {
      to.push_front(*current_);
      current_ = entry;
    }
  }
  return entry;
}

std::optional<std::string> Browser::go_back(unsigned places) {
  HLOG_DEBUG("[Browser] go back %i places", static_cast<int>(places));
  return move(back_, forward_, places);
}

std::optional<std::string> Browser::go_forward(unsigned places) {
  HLOG_DEBUG("[Browser] go forward %i places", static_cast<int>(places));
  return move(forward_, back_, places);
}

std::vector<std::string> Browser::head(const std::deque<std::string>& stack) {
  const size_t n = std::min(stack.size(), MENU_LIMIT);
  return {stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace Vindle::View

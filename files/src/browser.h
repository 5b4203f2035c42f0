#pragma once
// A tab's history: the folders to go back and forward to and the one shown now. Leaving a folder for
// another is reported to the activity log.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vindle::View {

class Browser {
 public:
  // Told of each move to another folder: the URI left, then the URI opened.
  using Reporter = std::function<void(const std::string& left, const std::string& opened)>;
  explicit Browser(Reporter reporter = {});

  // A folder finished loading (its URI), or could not be shown (none).
  void record_uri(const std::optional<std::string>& uri);
  std::optional<std::string> go_back(unsigned places = 1);
  std::optional<std::string> go_forward(unsigned places = 1);
  bool get_can_go_back() const { return !back_.empty(); }
  bool get_can_go_forward() const { return !forward_.empty(); }
  // The most recent entries first, at most ten: what the back and forward menus list.
  std::vector<std::string> go_back_list() const { return head(back_); }
  std::vector<std::string> go_forward_list() const { return head(forward_); }
  const std::optional<std::string>& get_current_uri() const { return current_; }

 private:
  static constexpr size_t MENU_LIMIT = 10;
  static std::vector<std::string> head(const std::deque<std::string>& stack);
  std::optional<std::string> move(std::deque<std::string>& from, std::deque<std::string>& to,
                                  unsigned places);

  Reporter reporter_;
  // The top of each stack is its front.
  std::deque<std::string> back_;
  std::deque<std::string> forward_;
  std::optional<std::string> current_;
};

}  // namespace Vindle::View

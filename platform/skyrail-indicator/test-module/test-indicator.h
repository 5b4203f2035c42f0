#pragma once
// An indicator for tests: a label in the bar and, unless made without one, a label as popover content.
// It counts what the panel tells it.
#include <gtkmm/label.h>

#include <memory>
#include <optional>

#include "platform/skyrail-indicator/indicator.h"

namespace Skyrail::Test {

class TestIndicator : public Indicator {
 public:
  struct Options {
    bool display = true;
    bool popover = true;
  };
  explicit TestIndicator(const std::string& code_name) : TestIndicator(code_name, Options{}) {}
  TestIndicator(const std::string& code_name, Options options);
  ~TestIndicator() override;

  Gtk::Widget* get_display_widget() override { return display_ ? &*display_ : nullptr; }
  Gtk::Widget* get_widget() override { return content_ ? &*content_ : nullptr; }
  void opened() override;
  void closed() override;

  int opened_count = 0;
  int closed_count = 0;
  // Button presses that reached the bar widget.
  int display_presses = 0;

 private:
  std::optional<Gtk::Label> display_;
  std::optional<Gtk::Label> content_;
};

// Indicators for the comma-separated code names of `list`, in that order.
std::vector<std::shared_ptr<TestIndicator>> make_test_indicators(const std::string& list);

}  // namespace Skyrail::Test

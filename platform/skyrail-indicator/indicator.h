#pragma once
// One panel indicator: a code name, a bar widget, optional popover content, and a visibility the
// indicator changes on its own. The panel tells it when its popover opens and closes.
#include <sigc++/signal.h>

#include <string>

namespace Gtk {
class Widget;
}

namespace Skyrail {

class Indicator {
 public:
  explicit Indicator(std::string code_name);
  virtual ~Indicator();
  Indicator(const Indicator&) = delete;
  Indicator& operator=(const Indicator&) = delete;

  const std::string& get_code_name() const { return code_name_; }
  // The widget shown in the bar, and the popover content; either may be null. Both belong to the
  // indicator, which outlives every container they are put in.
  virtual Gtk::Widget* get_display_widget() = 0;
  virtual Gtk::Widget* get_widget() = 0;

  bool get_visible() const { return visible_; }
  void set_visible(bool visible);
  sigc::signal<void()>& signal_notify_visible() { return notify_visible_; }
  // The indicator asks for its popover to be closed.
  sigc::signal<void()>& signal_close() { return close_; }

  virtual void opened() {}
  virtual void closed() {}

 private:
  std::string code_name_;
  bool visible_ = true;
  sigc::signal<void()> notify_visible_;
  sigc::signal<void()> close_;
};

}  // namespace Skyrail

#pragma once
// A box around one breadcrumbs entry: it shows a location, sizes itself after the breadcrumbs, and
// turns the entry's signals into operations a subclass can replace.
#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"
#include "files/libwidgets/chrome/locatable.h"
#include "files/libwidgets/chrome/navigatable.h"

namespace Vindle::View::Chrome {

class BasicLocationBar : public Gtk::Box, public Locatable {
 public:
  // `entry` is both the text entry and its Navigatable face; none makes a basic breadcrumbs entry.
  explicit BasicLocationBar(std::unique_ptr<Gtk::Entry> entry = {});
  ~BasicLocationBar() override;

  void set_display_path(const std::string& path) override;
  bool set_focussed() override;
  const std::optional<std::string>& get_display_path() const { return display_path_; }
  void set_with_animation(bool on) { navigatable().set_animation_visible(on); }
  bool get_has_focus() { return entry_->has_focus(); }
  sigc::signal<void()>& signal_display_path_notify() { return display_path_notify_; }

  Gtk::Entry& get_entry() { return *entry_; }
  Navigatable& navigatable() { return *navigatable_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

  virtual void after_bread_text_changed(const std::string& text);
  virtual bool after_bread_focus_in_event(GdkEventFocus* event);
  virtual bool after_bread_focus_out_event(GdkEventFocus* event);
  virtual void on_bread_action_icon_press();
  virtual void on_bread_activate_path(const std::string& path, OpenFlag flag);
  virtual void show_navigate_icon();
  virtual void hide_navigate_icon();

  std::unique_ptr<Gtk::Entry> entry_;
  Navigatable* navigatable_;

 private:
  void show_breadcrumbs();

  int minimum_width_ = 100;
  std::optional<std::string> display_path_;
  sigc::signal<void()> display_path_notify_;
  Halcyra::Connections connections_;
};

}  // namespace Vindle::View::Chrome

#pragma once
// The face of the entry that draws a location as breadcrumbs and can be edited as text: how a
// location bar drives it and hears from it.
#include <sigc++/signal.h>

#include <string>

#include "files/libwidgets/chrome/locatable.h"

namespace Vindle::View::Chrome {

class Navigatable {
 public:
  virtual ~Navigatable() = default;
  virtual void set_breadcrumbs_path(const std::string& path) = 0;
  virtual std::string get_breadcrumbs_path() = 0;
  // Empty hides the action icon.
  virtual void set_action_icon_name(const std::string& icon_name) = 0;
  virtual void set_action_icon_tooltip(const std::string& text) = 0;
  virtual void hide_action_icon() = 0;
  virtual void set_entry_text(const std::string& text) = 0;
  // Back to idle: no text, no action icon, no placeholder.
  virtual void reset() = 0;
  // Whether the next path change is animated; entries that do not animate ignore it.
  virtual void set_animation_visible(bool visible);
  virtual void set_placeholder(const std::string& text) = 0;
  virtual void show_default_action_icon() = 0;
  virtual void set_default_action_icon_tooltip() = 0;
  virtual std::string get_entry_text() = 0;
  virtual int get_minimum_width() = 0;

  sigc::signal<void(const std::string&)>& signal_entry_text_changed() { return entry_text_changed_; }
  sigc::signal<void(const std::string&, OpenFlag)>& signal_activate_path() { return activate_path_; }
  sigc::signal<void()>& signal_action_icon_press() { return action_icon_press_; }
  sigc::signal<void()>& signal_primary_icon_press() { return primary_icon_press_; }

 private:
  sigc::signal<void(const std::string&)> entry_text_changed_;
  sigc::signal<void(const std::string&, OpenFlag)> activate_path_;
  sigc::signal<void()> action_icon_press_;
  sigc::signal<void()> primary_icon_press_;
};

}  // namespace Vindle::View::Chrome

#pragma once
// What a location bar offers the window: it shows a location and reports where the user asked to go.
#include <sigc++/signal.h>

#include <string>

namespace Vindle::View::Chrome {

// Open flags of a path request: 0 the current tab, 2 a new tab, 3 a new window.
enum class OpenFlag { DEFAULT = 0, NEW_TAB = 2, NEW_WINDOW = 3 };

class Locatable {
 public:
  virtual ~Locatable() = default;
  virtual void set_display_path(const std::string& path) = 0;
  // Gives the keyboard to the bar's entry; true when it now has it.
  virtual bool set_focussed() = 0;

  sigc::signal<void(const std::string&, OpenFlag)>& signal_path_change_request() {
    return path_change_request_;
  }

 private:
  sigc::signal<void(const std::string&, OpenFlag)> path_change_request_;
};

}  // namespace Vindle::View::Chrome

#pragma once
// The floating window that holds an editing tool's controls: undecorated, transient for the main
// window, dragged with the first button anywhere on it; keys its own controls do not take go on to
// the application window, so that the page's shortcuts work while it has the focus.
#include <gtkmm/frame.h>
#include <gtkmm/window.h>

namespace EditingTools {

class EditingToolWindow : public Gtk::Window {
 public:
  explicit EditingToolWindow(Gtk::Window& container);
  ~EditingToolWindow() override;

  bool has_user_moved() const { return user_moved_; }

 protected:
  void on_add(Gtk::Widget* widget) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  Gtk::Frame frame_;
  bool user_moved_ = false;
};

}  // namespace EditingTools

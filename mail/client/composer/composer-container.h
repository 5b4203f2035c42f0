#pragma once
// What holds a composer — an inline card or a window of its own — as the composer, the viewer and
// the controller see it: they present, hide, close and empty it without knowing its kind.
namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

class ComposerContainer {
 public:
  virtual ~ComposerContainer() = default;

  virtual void present() = 0;
  // The widget with the keyboard focus in the container's top-level window, not owned.
  virtual Gtk::Widget* get_focus() = 0;
  // Hides the container at once; the composer's work (sending, saving) goes on.
  virtual void vanish() = 0;
  // Ends the container for good; a composer still inside is destroyed with it.
  virtual void close_container() = 0;
  // Gives up the composer so another container can take it; the container ends.
  virtual void remove_composer() = 0;
  // The window the container is shown in, the parent of the composer's dialogs; none outside one.
  virtual Gtk::Window* get_top_window() = 0;
};

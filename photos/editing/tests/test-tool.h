#pragma once
// An editing tool for the tests of the tool base and of the pages that host tools: it shows a picture
// it is given (or fails to), keeps a window with one button, records every event the page forwards,
// and applies, cancels or aborts when the test says so.
#include <glibmm/error.h>
#include <glibmm/fileutils.h>
#include <gtkmm/button.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/editing/editing-tool.h"

namespace EditingToolsTest {

class TestTool : public EditingTools::EditingTool {
 public:
  explicit TestTool(std::string name = "TestTool", bool with_window = true)
      : EditingTool(std::move(name)), with_window_(with_window) {}

  void activate(std::shared_ptr<EditingTools::PhotoCanvas> new_canvas) override {
    if (with_window_ && new_canvas) {
      window = std::make_unique<EditingTools::EditingToolWindow>(new_canvas->get_container());
      window->add(button);
      button.set_label("Apply");
    }
    EditingTool::activate(std::move(new_canvas));
    events.push_back("activate");
  }
  void deactivate() override {
    EditingTool::deactivate();
    if (window) window->hide();
    events.push_back("deactivate");
  }
  EditingTools::EditingToolWindow* get_tool_window() override { return window.get(); }

  PixbufPtr get_display_pixbuf(const Scaling& scaling, const std::shared_ptr<Photo>& photo, Dimensions& max_dim) override {
    if (display_error)
      throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, *display_error);
    if (!display) return EditingTool::get_display_pixbuf(scaling, photo, max_dim);
    max_dim = display_dim;
    return display;
  }
  void on_left_click(int x, int y) override { events.push_back("click " + std::to_string(x) + "," + std::to_string(y)); }
  void on_left_released(int x, int y) override {
    events.push_back("release " + std::to_string(x) + "," + std::to_string(y));
  }
  void on_motion(int x, int y, GdkModifierType) override {
    events.push_back("motion " + std::to_string(x) + "," + std::to_string(y));
  }
  bool on_keypress(GdkEventKey* event) override {
    events.push_back(std::string("key ") + gdk_keyval_name(event->keyval));
    return EditingTool::on_keypress(event);
  }
  void paint(const Cairo::RefPtr<Cairo::Context>&) override { ++paints; }

  void apply(std::shared_ptr<Command> command, PixbufPtr pixbuf, Dimensions dim, bool needs_improvement) {
    applied_.emit(std::move(command), std::move(pixbuf), dim, needs_improvement);
  }
  void cancel() { notify_cancel(); }
  void abort() { aborted_.emit(); }

  PixbufPtr display;
  Dimensions display_dim;
  std::optional<std::string> display_error;
  std::vector<std::string> events;
  int paints = 0;
  std::unique_ptr<EditingTools::EditingToolWindow> window;
  Gtk::Button button;

 private:
  bool with_window_;
};

}  // namespace EditingToolsTest

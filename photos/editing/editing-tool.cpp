/*
 * Runs the shared life cycle of a tool: activate() takes the canvas and hooks the window's keys,
 * deactivate() undoes both, and each emits its signal last, once the state is settled.
 */
#include "photos/editing/editing-tool.h"

#include "photos/photo/photo.h"

namespace EditingTools {

EditingTool::~EditingTool() { window_key_connection_.disconnect(); }

void EditingTool::activate(std::shared_ptr<PhotoCanvas> new_canvas) {
  if (!new_canvas) {
    g_critical("editing_tools_editing_tool_real_activate: assertion 'canvas != NULL' failed");
    return;
  }
  // g_error ends the process, so deactivate() must come between two activations.
  if (canvas || tool_window_) g_error("editing tool %s: activated while active", name.c_str());
  canvas = std::move(new_canvas);
  tool_window_ = get_tool_window();
  // Before the window's own handler, so that the tool sees every key first.
  if (tool_window_)
    window_key_connection_ = tool_window_->signal_key_press_event().connect(
        [this](GdkEventKey* event) { return on_keypress(event); }, false);
  activated_.emit();
}

void EditingTool::deactivate() {
  if (!canvas && !tool_window_) return;
  canvas.reset();
  if (tool_window_) {
    window_key_connection_.disconnect();
    tool_window_ = nullptr;
  }
  deactivated_.emit();
}

PixbufPtr EditingTool::get_display_pixbuf(const Scaling&, const std::shared_ptr<Photo>&, Dimensions& max_dim) {
  max_dim = Dimensions(0, 0);
  return {};
}

bool EditingTool::on_keypress(GdkEventKey* event) {
  // Null when GDK has no name for the key value, hence the test before the string is built.
  const char* name_of_key = gdk_keyval_name(event->keyval);
  if (name_of_key && std::string(name_of_key) == "Escape") {
    // Only announces the cancel; the state here is cleared by deactivate().
    notify_cancel();
    return true;
  }
  return false;
}

}  // namespace EditingTools

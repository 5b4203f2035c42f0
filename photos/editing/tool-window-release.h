#pragma once
// A tool window closes from inside its own button's or key's handler (Apply, Close, Enter, Escape),
// and the tool itself may be dropped there: the keyboard goes back to the main window at once, and
// the window is hidden and destroyed from an idle, after the toolkit has finished the emission that
// is still running on it and the keys already sent to it have been passed on. A tool hands it over
// shown: the toolkit drops keys that reach a hidden window.
#include <memory>

#include "photos/editing/editing-tool-window.h"

namespace EditingTools {

void release_tool_window_later(std::unique_ptr<EditingToolWindow> window);

}  // namespace EditingTools

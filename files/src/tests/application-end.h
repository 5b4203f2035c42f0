#pragma once
// A case registers the application without running it: it ends it as the end of a run does, so that
// what the application holds goes with it and the next case registers its own on the same bus. The
// windows the application made itself go first (each holds the application); a case's own windows are
// gone before this.
#include <glib-object.h>

#include "files/src/application.h"

namespace FilesTest {

inline void end_application(Glib::RefPtr<Vindle::Application>& application) {
  if (!application) return;
  for (auto* window : application->get_windows()) application->remove_window(*window);
  // The windows are deleted from an idle, once the toolkit is done with them.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (application->is_registered()) g_signal_emit_by_name(application->gobj(), "shutdown");
  application.reset();
}

}  // namespace FilesTest

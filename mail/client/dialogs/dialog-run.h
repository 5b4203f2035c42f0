#pragma once
// The one way the client waits for a modal dialog's answer: on the main loop, never in a nested one.
// Tests install an answerer that acts on each dialog once it is shown, as a user would.
#include <giomm/cancellable.h>

#include <functional>

#include "common/task.h"

namespace Gtk {
class Dialog;
}

namespace Dialogs {

// Shows `dialog` and resumes with its response id (GTK_RESPONSE_DELETE_EVENT when it was closed or
// destroyed without one). A cancellation hides it and raises the cancelled error.
Halcyra::Task<int> run(Gtk::Dialog& dialog, Glib::RefPtr<Gio::Cancellable> cancellable = {});

// Cancels every wait of run() still open: a question left open at the program's close would otherwise
// hold what its caller holds (the controller, its dialogs) past it.
void close_all();

// Tests only: called from the main loop with every dialog run() shows, after it is shown; it answers
// through the dialog (fills its fields, emits a response). None restores the user.
using Answerer = std::function<void(Gtk::Dialog&)>;
void set_answerer_for_testing(Answerer answerer);

}  // namespace Dialogs

#pragma once
// The questions and failures of the file operations as the user meets them: a question before
// anything is deleted for good, a Replace / Skip / Keep Both question for a taken name, and an error
// dialog for every failure, each over the window in front.
#include <gtkmm/window.h>

#include <functional>

namespace Vindle::FileOperationDialogs {

// Installs the core's confirm, conflict and error handlers; `parent` gives the window the dialogs
// stand over (null for none). Until this runs, the core answers no to every question.
void install(std::function<Gtk::Window*()> parent);
// Takes them away again, when what `parent` reaches is going.
void uninstall();

}  // namespace Vindle::FileOperationDialogs

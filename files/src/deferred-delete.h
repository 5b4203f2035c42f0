#pragma once
// The program's own windows and dialogs, deleted once the toolkit is done with them: at the next idle,
// or, for those let go of as the run ends, when no idle runs again, with the run.
#include <gtkmm/widget.h>

namespace Vindle {

void delete_later(Gtk::Widget* widget);
// Deletes every widget waiting, and those their deletes let go of in turn.
void delete_waiting();

}  // namespace Vindle

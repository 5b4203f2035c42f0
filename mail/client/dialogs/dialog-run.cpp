#include "mail/client/dialogs/dialog-run.h"

#include <glibmm/main.h>

#include "common/gtk/dialog-response.h"

namespace Dialogs {

namespace {
Answerer answerer;
}

Halcyra::Task<int> run(Gtk::Dialog& dialog, Glib::RefPtr<Gio::Cancellable> cancellable) {
  sigc::connection answer;
  if (answerer) {
    // After the awaiter has shown the dialog and listens for its response.
    answer = Glib::signal_idle().connect([&dialog] {
      answerer(dialog);
      return false;
    });
  }
  int response = GTK_RESPONSE_DELETE_EVENT;
  try {
    response = co_await Halcyra::Gtk::dialog_response(dialog, std::move(cancellable));
  } catch (...) {
    answer.disconnect();
    throw;
  }
  answer.disconnect();
  co_return response;
}

void set_answerer_for_testing(Answerer a) { answerer = std::move(a); }

}  // namespace Dialogs

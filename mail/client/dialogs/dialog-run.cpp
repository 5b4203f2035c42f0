#include "mail/client/dialogs/dialog-run.h"

#include <glibmm/main.h>
#include <gtkmm/dialog.h>

#include <vector>

#include "common/gtk/dialog-response.h"

namespace Dialogs {

namespace {
Answerer answerer;

// A wait of run(), which close_all() cancels.
class Waiting;
std::vector<Waiting*> waiting;

class Waiting {
 public:
  // `outer`, the caller's cancellable, cancels it too.
  explicit Waiting(const Glib::RefPtr<Gio::Cancellable>& outer) : outer_(outer) {
    if (outer_)
      outer_id_ = g_cancellable_connect(outer_->gobj(), G_CALLBACK(&Waiting::on_outer_cancelled),
                                        cancellable_->gobj(), nullptr);
    waiting.push_back(this);
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  ~Waiting() {
    std::erase(waiting, this);
    if (outer_id_) g_cancellable_disconnect(outer_->gobj(), outer_id_);
  }
  const Glib::RefPtr<Gio::Cancellable>& get_cancellable() const { return cancellable_; }

 private:
  static void on_outer_cancelled(GCancellable*, gpointer ours) { g_cancellable_cancel(G_CANCELLABLE(ours)); }

  Glib::RefPtr<Gio::Cancellable> outer_;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  gulong outer_id_ = 0;
};
}  // namespace

Halcyra::Task<int> run(Gtk::Dialog& dialog, Glib::RefPtr<Gio::Cancellable> cancellable) {
  sigc::connection answer;
  if (answerer) {
    // After the awaiter has shown the dialog and listens for its response.
    answer = Glib::signal_idle().connect([&dialog] {
      answerer(dialog);
      return false;
    });
  }
  Waiting registered(cancellable);
  int response = GTK_RESPONSE_DELETE_EVENT;
  try {
    response = co_await Halcyra::Gtk::dialog_response(dialog, registered.get_cancellable());
  } catch (...) {
    answer.disconnect();
    throw;
  }
  answer.disconnect();
  co_return response;
}

void close_all() {
  // Each waiter resumes later, from an idle, with the cancelled error; none is answered for the user.
  const auto open = waiting;
  for (Waiting* w : open) w->get_cancellable()->cancel();
}

void set_answerer_for_testing(Answerer a) { answerer = std::move(a); }

}  // namespace Dialogs

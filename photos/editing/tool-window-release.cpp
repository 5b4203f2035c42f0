#include "photos/editing/tool-window-release.h"

#include <glibmm/main.h>

namespace EditingTools {

namespace {

// A window waiting for its idle. The main loop may quit before the idle runs: the window then goes
// with its transient parent, whose end is watched by a weak reference (it also fires when the parent
// is disposed from inside its own "destroy" emission). Whichever comes first releases the window and
// undoes the other.
struct PendingRelease {
  std::unique_ptr<EditingToolWindow> window;
  GObject* parent = nullptr;
  sigc::connection idle{};

  static void on_parent_gone(gpointer data, GObject*) {
    auto* self = static_cast<PendingRelease*>(data);
    self->parent = nullptr;
    self->idle.disconnect();
    self->release();
  }
  void release() {
    if (parent) g_object_weak_unref(parent, on_parent_gone, this);
    window->hide();
    window.reset();
    delete this;
  }
};

}  // namespace

void release_tool_window_later(std::unique_ptr<EditingToolWindow> window) {
  if (!window) return;
  // The keyboard goes back to the main window now; keys already sent to the tool window (a quit
  // typed right after its Escape) still arrive there, and the toolkit drops keys for a hidden window:
  // it stays shown, passing them on, until the events already waiting have been handled.
  Gtk::Window* parent = window->get_transient_for();
  if (window->is_active() && parent && parent->get_visible()) parent->present();
  auto* pending = new PendingRelease{std::move(window)};
  if (parent) {
    pending->parent = G_OBJECT(parent->gobj());
    g_object_weak_ref(pending->parent, PendingRelease::on_parent_gone, pending);
  }
  pending->idle = Glib::signal_idle().connect([pending] {
    pending->release();
    return false;
  });
}

}  // namespace EditingTools

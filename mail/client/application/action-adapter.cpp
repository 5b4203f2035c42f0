// Built with deprecation warnings off: the old-style action type is what the window's tool bars and
// menus still use.
#include "mail/client/application/action-adapter.h"

#include <gtk/gtk.h>

namespace Mirel {

// Holds its own reference to the toolkit action and gives the new action the same name. The
// handlers receive a bare pointer to this adapter, so their ids are kept for the destructor.
ActionAdapter::ActionAdapter(GtkAction* gtk_action)
    : gtk_action_(GTK_ACTION(g_object_ref(gtk_action))),
      action_(Gio::SimpleAction::create(gtk_action_get_name(gtk_action))) {
  handlers_[0] = g_signal_connect(action_->gobj(), "activate", G_CALLBACK(&ActionAdapter::on_activate), this);
  handlers_[1] =
      g_signal_connect(action_->gobj(), "notify::enabled", G_CALLBACK(&ActionAdapter::on_enabled), this);
  handlers_[2] = g_signal_connect(gtk_action_, "activate", G_CALLBACK(&ActionAdapter::on_gtk_activate), this);
  handlers_[3] =
      g_signal_connect(gtk_action_, "notify::sensitive", G_CALLBACK(&ActionAdapter::on_gtk_sensitive), this);
}

// Either action may outlive the adapter through other references, so the handlers must be cut off
// first, or a later signal would reach a deleted object. The toolkit action is released last
// because disconnecting still needs it.
ActionAdapter::~ActionAdapter() {
  g_signal_handler_disconnect(action_->gobj(), handlers_[0]);
  g_signal_handler_disconnect(action_->gobj(), handlers_[1]);
  g_signal_handler_disconnect(gtk_action_, handlers_[2]);
  g_signal_handler_disconnect(gtk_action_, handlers_[3]);
  g_object_unref(gtk_action_);
}

// Keeps an activation from bouncing back: the other side's handler finds the guard set.
template <class Step>
void ActionAdapter::guard_recursion(Step step) {
  // One flag serves all four handlers. Activating the application action sets it in on_activate;
  // the toolkit action then emits "activate" within the step, and on_gtk_activate returns here
  // instead of activating the first action again.
  if (locked_) return;
  locked_ = true;
  step();
  locked_ = false;
}

void ActionAdapter::on_activate(GSimpleAction*, GVariant*, gpointer self) {
  auto* a = static_cast<ActionAdapter*>(self);
  a->guard_recursion([a] { gtk_action_activate(a->gtk_action_); });
}

void ActionAdapter::on_enabled(GObject*, GParamSpec*, gpointer self) {
  auto* a = static_cast<ActionAdapter*>(self);
  a->guard_recursion([a] {
    const bool enabled = a->action_->get_enabled();
    // The toolkit returns a gboolean, made a bool for the comparison; equal states are left alone.
    if (bool(gtk_action_get_sensitive(a->gtk_action_)) != enabled) gtk_action_set_sensitive(a->gtk_action_, enabled);
  });
}

void ActionAdapter::on_gtk_activate(GtkAction*, gpointer self) {
  auto* a = static_cast<ActionAdapter*>(self);
  // The paired action was created without a parameter type, so it is activated with none.
  a->guard_recursion([a] { g_action_activate(G_ACTION(a->action_->gobj()), nullptr); });
}

void ActionAdapter::on_gtk_sensitive(GObject*, GParamSpec*, gpointer self) {
  auto* a = static_cast<ActionAdapter*>(self);
  a->guard_recursion([a] {
    const bool sensitive = gtk_action_get_sensitive(a->gtk_action_);
    if (a->action_->get_enabled() != sensitive) a->action_->set_enabled(sensitive);
  });
}

}  // namespace Mirel

/*
 * Wraps a composer in a list row and lends the composer's accelerator group to the top-level
 * window while its editor has the focus. The constructor connects the two focus handlers and
 * watches for the composer's destruction, which clears composer_; later steps test that pointer
 * before they touch the composer. Hiding, emptying and destroying the row each drop the focus
 * handlers through disconnect_focus, since those handlers hold a raw pointer to the row. The row
 * itself is destroyed from an idle callback that close_container queues.
 */
#include "mail/client/composer/composer-card.h"

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "mail/client/composer/composer-widget.h"

ComposerCard* ComposerCard::create(ComposerWidget& composer) {
  auto* card = Gtk::manage(new ComposerCard(composer));
  return card;
}

ComposerCard::ComposerCard(ComposerWidget& composer) : composer_(&composer) {
  set_margin_top(0);
  set_margin_bottom(12);
  set_margin_start(12);
  set_margin_end(12);
  get_style_context()->add_class("card");
  add(composer);
  GtkWidget* editor = composer.get_editor();
  focus_in_ = g_signal_connect(editor, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                                 auto* self = static_cast<ComposerCard*>(data);
                                 Gtk::Window* top = self->get_top_window();
                                 // The flag keeps the group from being added twice when the focus
                                 // comes in again without a focus-out between.
                                 if (!self->has_accel_group_ && top)
                                   top->add_accel_group(Glib::wrap(
                                       gtk_ui_manager_get_accel_group(self->composer_->get_ui_manager()), true));
                                 if (top) self->has_accel_group_ = true;
                                 return FALSE;
                               }),
                               this);
  focus_out_ = g_signal_connect(editor, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                                  auto* self = static_cast<ComposerCard*>(data);
                                  Gtk::Window* top = self->get_top_window();
                                  if (top && self->has_accel_group_)
                                    top->remove_accel_group(Glib::wrap(
                                        gtk_ui_manager_get_accel_group(self->composer_->get_ui_manager()), true));
                                  self->has_accel_group_ = false;
                                  return FALSE;
                                }),
                                this);
  // The composer may go first (destroyed with the row's children): its editor's handlers go with it.
  composer_gone_ = composer.signal_destroyed().connect([this] {
    composer_ = nullptr;
    focus_in_ = focus_out_ = 0;
  });
  show_all();
  present();
}

ComposerCard::~ComposerCard() {
  composer_gone_.disconnect();
  disconnect_focus();
}

void ComposerCard::disconnect_focus() {
  if (!composer_) return;
  GtkWidget* editor = composer_->get_editor();
  if (focus_in_) g_signal_handler_disconnect(editor, focus_in_);
  if (focus_out_) g_signal_handler_disconnect(editor, focus_out_);
  focus_in_ = focus_out_ = 0;
}

Gtk::Widget* ComposerCard::get_focus() {
  Gtk::Window* top = get_top_window();
  return top ? top->get_focus() : nullptr;
}

Gtk::Window* ComposerCard::get_top_window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

void ComposerCard::vanish() {
  // Hidden while the focus handlers are still connected: hiding takes the focus off the editor,
  // and the focus-out handler then removes the accelerator group from the window.
  hide();
  disconnect_focus();
  if (composer_) composer_->set_state(ComposerWidget::ComposerState::DETACHED);
}

void ComposerCard::close_container() {
  if (closing_) return;
  closing_ = true;
  // A composer that saves or discards on its way out has already hidden the row through vanish.
  if (get_visible()) vanish();
  // Not inside the handler that asked: the composer may be on the stack below.
  Glib::signal_idle().connect_once([this] { gtk_widget_destroy(GTK_WIDGET(gobj())); });
}

// The caller holds a reference to the composer while it moves to another container.
void ComposerCard::remove_composer() {
  disconnect_focus();
  // The composer outlives the row here, so its destroyed signal must not keep a slot that points
  // at the row.
  composer_gone_.disconnect();
  if (composer_) remove();
  composer_ = nullptr;
  close_container();
}

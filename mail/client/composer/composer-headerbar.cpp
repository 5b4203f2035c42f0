#include "mail/client/composer/composer-headerbar.h"

#include <glib/gi18n-lib.h>
#include <atkmm/object.h>
#include <gtk/gtk.h>

namespace {

// `name` is what the icon says, for a screen reader; the tooltip adds the key.
void bind_action(Gtk::Button& button, GtkActionGroup* actions, const char* action, const char* icon, const char* tooltip,
                 const char* name) {
  gtk_activatable_set_related_action(GTK_ACTIVATABLE(button.gobj()), gtk_action_group_get_action(actions, action));
  gtk_activatable_set_use_action_appearance(GTK_ACTIVATABLE(button.gobj()), FALSE);
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  button.set_tooltip_text(tooltip);
  button.get_accessible()->set_name(name);
}

}  // namespace

ComposerHeaderbar::ComposerHeaderbar(GtkActionGroup* actions) {
  bind_action(detach_button_, actions, "detach", "window-pop-out-symbolic", _("Detach (Ctrl+D)"), _("Detach"));
  detach_button_.set_margin_end(6);
  bind_action(attach_button_, actions, "add attachment", "mail-attachment-symbolic", _("Attach file"), _("Attach file"));
  bind_action(pending_button_, actions, "add original attachments", "edit-copy-symbolic",
              _("Include original attachments"), _("Include original attachments"));
  recipients_button_.get_style_context()->add_class("flat");
  recipients_label_.set_ellipsize(Pango::ELLIPSIZE_END);
  recipients_button_.add(recipients_label_);
  recipients_button_.signal_clicked().connect([this] { set_state(ComposerWidget::ComposerState::INLINE); });
  bind_action(send_button_, actions, "send", "mail-send-symbolic", _("Send (Ctrl+Enter)"), _("Send"));
  send_button_.set_label(_("Send"));
  send_button_.set_always_show_image(true);
  send_button_.get_style_context()->add_class("suggested-action");
  bind_action(discard_button_, actions, "close and discard", "edit-delete-symbolic", _("Delete draft"),
              _("Delete draft"));

  for (Gtk::Button* w : {&detach_button_, &attach_button_, &pending_button_, &recipients_button_}) pack_start(*w);
  pack_end(send_button_);
  pack_end(discard_button_);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&detach_button_, &attach_button_, &recipients_label_,
                                                            &discard_button_, &send_button_})
    w->show();
  apply();
}

void ComposerHeaderbar::apply() {
  recipients_button_.set_visible(state_ == ComposerWidget::ComposerState::INLINE_COMPACT);
  pending_button_.set_visible(show_pending_attachments_);
  send_button_.set_sensitive(send_enabled_);
  // Once detached, always detached.
  if (state_ == ComposerWidget::ComposerState::DETACHED) detach_button_.hide();
}

void ComposerHeaderbar::set_state(ComposerWidget::ComposerState state) {
  state_ = state;
  apply();
  state_changed_.emit();
}

void ComposerHeaderbar::set_show_pending_attachments(bool value) {
  show_pending_attachments_ = value;
  apply();
}

void ComposerHeaderbar::set_send_enabled(bool value) {
  send_enabled_ = value;
  apply();
}

void ComposerHeaderbar::set_recipients(const std::string& label, const std::string& tooltip) {
  recipients_label_.set_text(label);
  recipients_button_.set_tooltip_text(tooltip);
}

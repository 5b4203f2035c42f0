/*
 * Builds the formatting bar from buttons tied to the composer's actions, so a click, a shortcut
 * and the pressed state all go through one action and no click handlers are needed here. The style
 * toggles and the quote buttons each form a linked group at the start, while the menu and the text
 * label are packed from the end. The action group and the menu come from the caller, which also
 * sets the label's text as the draft's state changes.
 */
#include "mail/client/composer/composer-toolbar.h"

#include <glib/gi18n-lib.h>
#include <atkmm/object.h>
#include <gtk/gtk.h>
#include <gtkmm/grid.h>
#include <gtkmm/togglebutton.h>

namespace {

// `name` is what the icon says, for a screen reader; the tooltip adds the key.
template <class B>
B* action_button(GtkActionGroup* actions, const char* action, const char* icon, const char* tooltip, const char* name) {
  auto* button = Gtk::make_managed<B>();
  // `action` has to name an action in the group. From here on the button triggers it and follows
  // its sensitivity.
  gtk_activatable_set_related_action(GTK_ACTIVATABLE(button->gobj()), gtk_action_group_get_action(actions, action));
  // Turned off before the icon is set, as the action would otherwise impose its own label and icon
  // on the button.
  gtk_activatable_set_use_action_appearance(GTK_ACTIVATABLE(button->gobj()), FALSE);
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  button->set_tooltip_text(tooltip);
  button->get_accessible()->set_name(name);
  return button;
}

}  // namespace

ComposerToolbar::ComposerToolbar(GtkActionGroup* actions, Gtk::Menu& menu) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6) {
  set_hexpand(true);
  auto* styles = Gtk::make_managed<Gtk::Grid>();
  styles->get_style_context()->add_class("linked");
  struct Style {
    const char* action;
    const char* icon;
    const char* tooltip;
    const char* name;
  } const toggles[] = {{"bold", "format-text-bold-symbolic", _("Bold (Ctrl+B)"), _("Bold")},
                       {"italic", "format-text-italic-symbolic", _("Italic (Ctrl+I)"), _("Italic")},
                       {"underline", "format-text-underline-symbolic", _("Underline (Ctrl+U)"), _("Underline")},
                       {"strikethrough", "format-text-strikethrough-symbolic", _("Strikethrough (Ctrl+%)"),
                        _("Strikethrough")}};
  // Toggle buttons, because they show whether their action is active.
  for (const auto& t : toggles)
    styles->add(*action_button<Gtk::ToggleButton>(actions, t.action, t.icon, t.tooltip, t.name));
  auto* indents = Gtk::make_managed<Gtk::Grid>();
  indents->get_style_context()->add_class("linked");
  indents->add(*action_button<Gtk::Button>(actions, "indent", "format-indent-more-symbolic", _("Quote text (Ctrl+])"),
                                           _("Quote text")));
  indents->add(*action_button<Gtk::Button>(actions, "outdent", "format-indent-less-symbolic",
                                           _("Unquote text (Ctrl+[)"), _("Unquote text")));
  pack_start(*styles, false, false);
  pack_start(*indents, false, false);
  pack_start(*action_button<Gtk::Button>(actions, "insertlink", "insert-link-symbolic", _("Link (Ctrl+K)"), _("Link")),
             false, false);
  pack_start(*action_button<Gtk::Button>(actions, "removeformat", "format-text-clear-formatting-symbolic",
                                         _("Remove formatting (Ctrl+Space)"), _("Remove formatting")),
             false, false);
  more_.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_MENU);
  more_.set_popup(menu);
  more_.set_tooltip_text(_("More options"));
  more_.get_accessible()->set_name(_("More options"));
  // Packing from the end puts the first one outermost, so the menu button is at the edge and the
  // label inside it.
  pack_end(more_, false, false);
  label_.get_style_context()->add_class("dim-label");
  pack_end(label_, false, false);
  show_all();
}

// The optional is kept beside the label because the label shows nothing both for no text and for
// an empty text, and get_label_text can still tell them apart.
void ComposerToolbar::set_label_text(std::optional<std::string> text) {
  label_text_ = std::move(text);
  label_.set_text(label_text_.value_or(""));
}

/*
 * Builds the common frame of a properties dialog and manages its end. The constructor lays out the
 * info page, the hidden page switcher and the close button, then presents the dialog; header,
 * emblems, sections and device usage are added through the methods afterwards. Closing by the
 * button, the dialog's own destruction and the parent's destruction all lead to close_later, which
 * acts once and hands the dialog over for deletion. The closing flag is what keeps these paths
 * from running twice.
 */
#include "files/src/properties/abstract-properties-dialog.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include "common/log.h"
#include "files/src/deferred-delete.h"

namespace Vindle::View {

const char* to_string(PanelType type) {
  return type == PanelType::INFO ? "VINDLE_VIEW_ABSTRACT_PROPERTIES_DIALOG_PANEL_TYPE_INFO"
                                 : "VINDLE_VIEW_ABSTRACT_PROPERTIES_DIALOG_PANEL_TYPE_PERMISSIONS";
}

HeaderLabel::HeaderLabel(const Glib::ustring& text) : Gtk::Label(text) {
  set_halign(Gtk::ALIGN_START);
  get_style_context()->add_class("h4");
}

KeyLabel::KeyLabel(const Glib::ustring& text) : Gtk::Label(text) {
  set_halign(Gtk::ALIGN_END);
  set_margin_start(12);
}

ValueLabel::ValueLabel(const Glib::ustring& markup) {
  set_can_focus(true);
  set_halign(Gtk::ALIGN_START);
  set_markup(markup);
  set_selectable(true);
}

Glib::ustring escape_markup(const Glib::ustring& text) { return Glib::Markup::escape_text(text); }

// The address needs escaping as much as the text: a "&" in a query would otherwise break the
// markup of the attribute.
Glib::ustring link_markup(const std::string& uri, const Glib::ustring& text) {
  return "<a href=\"" + escape_markup(uri) + "\">" + escape_markup(text) + "</a>";
}

AbstractPropertiesDialog::AbstractPropertiesDialog(const Glib::ustring& title, Gtk::Window& parent) {
  set_title(title);
  set_resizable(false);
  set_deletable(false);
  set_default_size(220, -1);
  set_transient_for(parent);
  set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  set_border_width(6);
  property_destroy_with_parent() = true;

  info_grid.set_column_spacing(6);
  info_grid.set_row_spacing(6);
  info_grid.attach(*make<HeaderLabel>(_("Info")), 0, 0, 2, 1);

  stack.set_margin_bottom(12);
  stack.add(info_grid, to_string(PanelType::INFO), _("General"));

  stack_switcher.set_halign(Gtk::ALIGN_CENTER);
  stack_switcher.set_margin_top(12);
  // A show_all on the dialog would otherwise reveal the switcher while there is just one page;
  // add_section shows it explicitly.
  stack_switcher.set_no_show_all(true);
  stack_switcher.set_stack(stack);

  layout.set_margin_start(6);
  layout.set_margin_end(6);
  layout.set_margin_bottom(6);
  layout.set_margin_top(0);
  layout.set_column_spacing(12);
  layout.set_row_spacing(6);
  layout.attach(stack_switcher, 0, 1, 2, 1);
  layout.attach(stack, 0, 2, 2, 1);
  get_content_area()->add(layout);

  add_button(_("Close"), Gtk::RESPONSE_CLOSE);
  signal_response().connect([this](int response) {
    if (response == Gtk::RESPONSE_CLOSE) close_later();
  });
  g_signal_connect(gobj(), "destroy", G_CALLBACK(&AbstractPropertiesDialog::on_destroy), this);
  // The toolkit's own following of the parent misses a parent whose wrapper is deleted; the dialog
  // watches the parent itself. The handler goes with the dialog's object.
  g_signal_connect_object(parent.gobj(), "destroy", G_CALLBACK(&AbstractPropertiesDialog::on_parent_destroy), gobj(),
                          GConnectFlags(0));
  present();
}

AbstractPropertiesDialog::~AbstractPropertiesDialog() {
  closing_ = true;
  // Deleting the dialog destroys its object, and the "destroy" handler must not then reach a
  // half-destroyed `self`. The flag set above stops close_later for any call that still arrives.
  if (gobj()) g_signal_handlers_disconnect_by_data(gobj(), this);
}

void AbstractPropertiesDialog::on_destroy(GtkWidget*, gpointer self) {
  static_cast<AbstractPropertiesDialog*>(self)->close_later();
}

void AbstractPropertiesDialog::on_parent_destroy(GtkWidget*, gpointer dialog) {
  // The handler gets the C object and looks up its C++ wrapper, so a dialog whose wrapper is no
  // longer of this class gives null and is left alone.
  if (auto* self = dynamic_cast<AbstractPropertiesDialog*>(Glib::wrap(GTK_WIDGET(dialog)))) self->close_later();
}

void AbstractPropertiesDialog::close_later() {
  if (closing_) return;
  // Set before on_closing, so a subclass already sees is_closing() as true there, and a "destroy"
  // or response arriving during the steps below returns at once. The deletion goes through
  // delete_later because this may run inside one of the dialog's own signals.
  closing_ = true;
  on_closing();
  hide();
  delete_later(this);
}

// Takes the title widget a subclass has put in `header_title` and places it right of the icon;
// without one, the cell stays empty.
void AbstractPropertiesDialog::create_header_title() {
  if (!header_title) return;
  header_title->get_style_context()->add_class("h2");
  header_title->set_hexpand(true);
  header_title->set_margin_top(6);
  header_title->set_valign(Gtk::ALIGN_CENTER);
  layout.attach(*header_title, 1, 0, 1, 1);
}

void AbstractPropertiesDialog::overlay_emblems(Gtk::Widget& icon, const std::vector<std::string>& emblems) {
  if (emblems.empty()) {
    layout.attach(icon, 0, 0, 1, 1);
    return;
  }
  auto* grid = make<Gtk::Grid>();
  grid->set_orientation(Gtk::ORIENTATION_VERTICAL);
  grid->set_halign(Gtk::ALIGN_END);
  grid->set_valign(Gtk::ALIGN_END);
  for (size_t i = 0; i < emblems.size() && i < 4; ++i)
    grid->add(*make<Gtk::Image>(emblems[i], Gtk::ICON_SIZE_BUTTON));
  auto* overlay = make<Gtk::Overlay>();
  // An overlay takes its size from its main child, and here both the icon and the emblems are
  // overlay children, so without this request it would have no size of its own.
  overlay->set_size_request(48, 48);
  overlay->set_valign(Gtk::ALIGN_CENTER);
  overlay->add_overlay(icon);
  overlay->add_overlay(*grid);
  layout.attach(*overlay, 0, 0, 1, 1);
}

void AbstractPropertiesDialog::add_section(Gtk::Stack& target, const Glib::ustring& title, const Glib::ustring& name,
                                           Gtk::Widget& content) {
  target.add(content, name, title);
  // The "General" page from the constructor counts too, so the first section added to the dialog's
  // own stack already makes two and shows the switcher.
  if (target.get_children().size() >= 2) stack_switcher.show();
}

void AbstractPropertiesDialog::create_storage_bar(const Glib::RefPtr<Gio::FileInfo>& info, int row) {
  if (!info) {
    HLOG_CRITICAL("create_storage_bar: assertion 'file_info != NULL' failed");
    return;
  }
  info_grid.attach(*make<HeaderLabel>(_("Device Usage")), 0, row, 1, 1);
  // Both size and free space must be reported for the bar to appear, though only the size is read
  // here; a missing used amount counts as 0.
  if (info->has_attribute("filesystem::size") && info->has_attribute("filesystem::free")) {
    const uint64_t total = info->get_attribute_uint64("filesystem::size");
    const uint64_t used = info->has_attribute("filesystem::used") ? info->get_attribute_uint64("filesystem::used") : 0;
    // The old bar leaves the grid before the assignment below deletes it, so there is at most one
    // bar at a time.
    if (storage_bar) info_grid.remove(*storage_bar);
    storage_bar = std::make_unique<Obsidra::Widgets::StorageBar>(total, used);
    info_grid.attach(*storage_bar, 0, row + 1, 4, 1);
    return;
  }
  // Without the figures, three "Unknown" rows take the place of the bar, below the heading: a
  // `row` of 5 puts them in rows 6, 7 and 8. The keys are only marked for translation in the list
  // and translated when the label is made.
  int r = row;
  for (const char* key : {N_("Capacity:"), N_("Available:"), N_("Used:")}) {
    auto* key_label = make<KeyLabel>(_(key));
    info_grid.attach(*key_label, 0, ++r, 1, 1);
    info_grid.attach_next_to(*make<ValueLabel>(_("Unknown")), *key_label, Gtk::POS_RIGHT, 1, 1);
  }
}

void AbstractPropertiesDialog::update_selection_usage(uint64_t size) {
  // Does nothing when the device gave no figures, as there is no bar then.
  if (storage_bar) storage_bar->update_block_size(0, size);
}

}  // namespace Vindle::View

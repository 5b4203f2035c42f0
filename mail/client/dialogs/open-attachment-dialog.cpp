/*
 * Asks for confirmation before an attachment is opened and can switch the question off for later
 * ones. The constructor lays out and shows the whole dialog; on_response() then stores the check
 * box's choice, and opening the file is left to whoever receives the response.
 */
#include "mail/client/dialogs/open-attachment-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "common/printf.h"
#include "mail/client/application/configuration.h"
#include "mail/engine/api/attachment.h"

namespace {
// The label is managed, so the container it is put in owns and deletes it. The width limit is what
// makes a long file name or warning wrap instead of widening the dialog.
Gtk::Label* wrapped_label(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_max_width_chars(60);
  label->set_line_wrap(true);
  label->set_xalign(0);
  return label;
}
}  // namespace

OpenAttachmentDialog::OpenAttachmentDialog(Gtk::Window* parent, const Mirel::Attachment& attachment,
                                           std::shared_ptr<Configuration> config)
    : config_(std::move(config)), dont_ask_(_("Don't ask me again")) {
  set_border_width(6);
  set_deletable(false);
  set_resizable(false);
  if (parent) set_transient_for(*parent);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_margin_top(6);
  grid->set_margin_bottom(6);
  grid->set_margin_start(6);
  grid->set_margin_end(6);
  grid->set_column_spacing(12);
  grid->set_row_spacing(6);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-warning", Gtk::ICON_SIZE_DIALOG);
  icon->set_valign(Gtk::ALIGN_START);
  // The icon spans three rows, beside the question, the warning and the check box in column 1.
  grid->attach(*icon, 0, 0, 1, 3);
  const std::string name = attachment.get_file() ? attachment.get_file()->get_basename() : "";
  auto* primary = wrapped_label(Halcyra::format(_("Are you sure you want to open %s?"), name.c_str()));
  primary->get_style_context()->add_class("primary");
  grid->attach(*primary, 1, 0, 1, 1);
  grid->attach(*wrapped_label(_("Attachments may cause damage to your system if opened. Only open files from "
                                "trusted sources.")),
               1, 1, 1, 1);
  dont_ask_.set_margin_top(6);
  dont_ask_.set_active(false);
  grid->attach(dont_ask_, 1, 2, 1, 1);
  get_content_area()->pack_start(*grid);
  // Cancel answers with RESPONSE_CLOSE, not RESPONSE_CANCEL, and on_response() tests for that same
  // value.
  add_button(_("Cancel"), Gtk::RESPONSE_CLOSE);
  add_button(_("Open Anyway"), Gtk::RESPONSE_OK)->get_style_context()->add_class("destructive-action");
  // This shows the dialog itself as well as its children, so the transient parent has to be set
  // before it.
  show_all();
}

// The check box counts only with "Open Anyway": ticked, it stores false for asking, and unticked,
// true. Cancelling drops the tick, and without a configuration nothing is stored.
void OpenAttachmentDialog::on_response(int response) {
  if (response == Gtk::RESPONSE_CLOSE) {
    hide();
  } else if (response == Gtk::RESPONSE_OK && config_) {
    config_->set_ask_open_attachment(!dont_ask_.get_active());
  }
  Gtk::Dialog::on_response(response);
}

/*
 * Builds modal message dialogs from optional texts and labels and lets a coroutine await their
 * answer. The factories check that the required texts are present and return null without them;
 * the constructor then adds a button for each label that is not blank. Markup, focus and extra
 * widgets have to be set before run_async(), which destroys the toolkit dialog once it is answered
 * and leaves this object as an empty shell whose methods still check for it.
 */
#include "mail/client/dialogs/alert-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/window.h>

#include "mail/client/dialogs/dialog-run.h"
#include "mail/engine/util/util-string.h"

namespace {

// A missing label and one of spaces alone count the same: neither gets a button.
bool blank(const std::optional<std::string>& label) {
  return !label || Mirel::String::is_empty_or_whitespace(*label);
}

}  // namespace

AlertDialog::AlertDialog(Gtk::Window* parent, Gtk::MessageType type, const std::string& primary,
                         const std::optional<std::string>& secondary, const std::optional<std::string>& ok_label,
                         const std::optional<std::string>& cancel_label,
                         const std::optional<std::string>& third_label, int third_response) {
  // The two false arguments keep the primary text from being read as markup, so a name with & or <
  // in it shows as written. BUTTONS_NONE leaves the button row to the labels below.
  if (parent)
    dialog_ = std::make_unique<Gtk::MessageDialog>(*parent, primary, false, type, Gtk::BUTTONS_NONE, true);
  else
    dialog_ = std::make_unique<Gtk::MessageDialog>(primary, false, type, Gtk::BUTTONS_NONE, true);
  // A dialog whose parent is destroyed goes with it, and the wait in run_async() then ends with
  // the delete-event response.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_->gobj()), TRUE);
  if (secondary) dialog_->set_secondary_text(*secondary);
  if (!blank(third_label)) dialog_->add_button(*third_label, third_response);
  if (!blank(cancel_label)) dialog_->add_button(*cancel_label, Gtk::RESPONSE_CANCEL);
  if (!blank(ok_label)) dialog_->add_button(*ok_label, Gtk::RESPONSE_OK);
}

AlertDialog::~AlertDialog() = default;

std::unique_ptr<AlertDialog> AlertDialog::create(Gtk::Window* parent, Gtk::MessageType type,
                                                 const std::optional<std::string>& primary,
                                                 const std::optional<std::string>& secondary,
                                                 const std::optional<std::string>& ok_label,
                                                 const std::optional<std::string>& cancel_label,
                                                 const std::optional<std::string>& third_label,
                                                 int third_response) {
  if (!primary) return nullptr;
  // The constructor is protected, so std::make_unique could not call it.
  return std::unique_ptr<AlertDialog>(
      new AlertDialog(parent, type, *primary, secondary, ok_label, cancel_label, third_label, third_response));
}

// With markup on, the text is parsed as Pango markup, so callers must have escaped any plain text
// they put in it.
void AlertDialog::use_secondary_markup(bool markup) {
  if (!dialog_) return;
  // The toolkit reads the flag when the text is set, so the text is set again.
  Glib::ustring text = dialog_->property_secondary_text();
  dialog_->set_secondary_text(text, markup);
}

Gtk::Box* AlertDialog::get_message_area() { return dialog_ ? dialog_->get_message_area() : nullptr; }

void AlertDialog::set_focus_response(int response) {
  if (!dialog_) return;
  if (auto* button = dialog_->get_widget_for_response(response)) button->grab_focus();
}

// This object must outlive the wait, since the coroutine works on its members. A second call after
// an answer finds no dialog and returns RESPONSE_NONE at once. If the wait throws, as after
// Dialogs::close_all(), the reset is skipped and the toolkit dialog lasts until this object is
// destroyed.
Halcyra::Task<int> AlertDialog::run_async() {
  if (!dialog_) co_return Gtk::RESPONSE_NONE;
  const int response = co_await Dialogs::run(*dialog_);
  dialog_.reset();
  co_return response;
}

std::unique_ptr<AlertDialog> confirmation_dialog_new(Gtk::Window* parent, const std::optional<std::string>& primary,
                                                     const std::optional<std::string>& secondary,
                                                     const std::optional<std::string>& ok_label) {
  // The response 0 is never used, because without a third label no third button is added.
  return AlertDialog::create(parent, Gtk::MESSAGE_WARNING, primary, secondary, ok_label, std::string(_("_Cancel")),
                             std::nullopt, 0);
}

std::unique_ptr<AlertDialog> ternary_confirmation_dialog_new(Gtk::Window* parent,
                                                             const std::optional<std::string>& primary,
                                                             const std::optional<std::string>& secondary,
                                                             const std::optional<std::string>& ok_label,
                                                             const std::optional<std::string>& third_label,
                                                             int third_response) {
  // third_response should differ from RESPONSE_OK and RESPONSE_CANCEL, or the caller cannot tell
  // the buttons apart. A blank third label gives the same dialog as confirmation_dialog_new().
  return AlertDialog::create(parent, Gtk::MESSAGE_WARNING, primary, secondary, ok_label, std::string(_("_Cancel")),
                             third_label, third_response);
}

std::unique_ptr<AlertDialog> error_dialog_new(Gtk::Window* parent, const std::optional<std::string>& primary,
                                              const std::optional<std::string>& secondary) {
  return AlertDialog::create(parent, Gtk::MESSAGE_ERROR, primary, secondary, std::string(_("_OK")), std::nullopt,
                             std::nullopt, 0);
}

QuestionDialog::QuestionDialog(Gtk::Window* parent, const std::string& primary,
                               const std::optional<std::string>& secondary, const std::string& yes_label,
                               const std::string& no_label)
    : AlertDialog(parent, Gtk::MESSAGE_QUESTION, primary, secondary, yes_label, no_label, std::nullopt, 0) {}

// The header only forward-declares Gtk::CheckButton, so the destructor, which deletes checkbox_,
// is defined here where the type is complete.
QuestionDialog::~QuestionDialog() = default;

std::unique_ptr<QuestionDialog> QuestionDialog::create(Gtk::Window* parent, const std::optional<std::string>& primary,
                                                       const std::optional<std::string>& secondary,
                                                       const std::optional<std::string>& yes_label,
                                                       const std::optional<std::string>& no_label) {
  // Only missing labels are refused here. An empty one passes and then loses its button in the
  // base constructor: a no label of "" leaves the yes button alone.
  if (!primary || !yes_label || !no_label) return nullptr;
  return std::unique_ptr<QuestionDialog>(new QuestionDialog(parent, *primary, secondary, *yes_label, *no_label));
}

std::unique_ptr<QuestionDialog> QuestionDialog::create_with_checkbox(
    Gtk::Window* parent, const std::optional<std::string>& primary, const std::optional<std::string>& secondary,
    const std::optional<std::string>& yes_label, const std::optional<std::string>& no_label,
    const std::optional<std::string>& checkbox_label, bool active) {
  if (!checkbox_label) return nullptr;
  auto d = create(parent, primary, secondary, yes_label, no_label);
  if (!d) return nullptr;
  d->checkbox_ = std::make_unique<Gtk::CheckButton>(*checkbox_label, true);
  // The initial state is set before the handler is connected, so it raises no call to it;
  // is_checked_ is therefore set by hand below.
  d->checkbox_->set_active(active);
  d->checkbox_->set_halign(Gtk::ALIGN_END);
  // The handler takes the plain pointer because d is handed to the caller, while the object it
  // points to stays in place. The copy it keeps in is_checked_ lets get_is_checked() answer
  // without the widget after the dialog has run.
  auto* self = d.get();
  d->checkbox_->signal_toggled().connect([self] { self->is_checked_ = self->checkbox_->get_active(); });
  auto* area = d->get_message_area();
  area->pack_start(*d->checkbox_, true, true);
  // GTK 3 widgets start hidden, so the added check box has to be shown.
  area->show_all();
  d->set_focus_response(Gtk::RESPONSE_OK);
  d->is_checked_ = active;
  return d;
}

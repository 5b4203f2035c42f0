/*
 * Builds the export questions, keeps their controls consistent with each other and turns the final
 * state into the caller's parameters. The constructor fills the controls from the remembered
 * answers; execute then picks the format row, runs the dialog and, on Export, writes the answers
 * to both the caller and the remembered state. In between, the change handlers decide what is
 * sensitive: the format governs the constraint, and the two together govern quality and pixels.
 * Row numbers carry the meaning, so the combos must stay in the order of their arrays.
 */
#include "photos/export-dialog/export-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cstdlib>

#include "photos/formats/photo-file-format-driver.h"
#include "photos/main/app-window-seam.h"
#include "photos/windows/combo-popup.h"

namespace {

// The answers accepted last, for the rest of the run.
struct Remembered {
  ExportFormatParameters parameters = ExportFormatParameters::current();
  int scale = ExportDialog::DEFAULT_SCALE;
  ScaleConstraint constraint = ScaleConstraint::ORIGINAL;
};

// Built at the first call, so the default format is asked for then and not during program
// start-up.
Remembered& remembered() {
  static Remembered r;
  return r;
}

std::string format_name(PhotoFileFormat format) {
  return photo_file_format_get_properties(format)->get_user_visible_name();
}

// Text without a leading number, the empty one included, gives 0, which on_pixels_changed treats
// as no size. The entry's limit of six characters keeps the result at 999999 or less.
int leading_number(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

void ExportDialog::internal_reset() { remembered() = Remembered(); }

ExportDialog::ExportDialog(const std::string& title) {
  set_title(title);
  set_resizable(false);
  set_deletable(false);

  const Remembered& last = remembered();
  int active = 0;
  // The remembered quality is found by value; row 0 stays active if the array does not hold it.
  for (size_t i = 0; i < std::size(EXPORT_DIALOG_QUALITY_ARRAY); ++i) {
    quality_combo_.append(jpeg_quality_to_string(EXPORT_DIALOG_QUALITY_ARRAY[i]).value_or(""));
    if (EXPORT_DIALOG_QUALITY_ARRAY[i] == last.parameters.quality) active = static_cast<int>(i);
  }
  quality_combo_.set_active(active);

  active = 0;
  for (size_t i = 0; i < std::size(EXPORT_DIALOG_CONSTRAINT_ARRAY); ++i) {
    constraint_combo_.append(scale_constraint_to_string(EXPORT_DIALOG_CONSTRAINT_ARRAY[i]));
    if (EXPORT_DIALOG_CONSTRAINT_ARRAY[i] == last.constraint) active = static_cast<int>(i);
  }
  constraint_combo_.set_active(active);

  // Rows 0 and 1 are fixed and the writeable formats follow from row 2. on_format_changed,
  // specified_format_of_active and execute all count on this.
  format_options_ = {_("Unmodified"), _("Current")};
  for (PhotoFileFormat format : photo_file_format_get_writeable()) format_options_.push_back(format_name(format));
  for (const std::string& option : format_options_) format_combo_.append(option);
  for (Gtk::ComboBox* combo : {static_cast<Gtk::ComboBox*>(&quality_combo_), static_cast<Gtk::ComboBox*>(&constraint_combo_),
                               static_cast<Gtk::ComboBox*>(&format_combo_)})
    realize_popup_with(*combo);

  pixels_entry_.set_max_length(6);
  pixels_entry_.set_size_request(60, -1);
  pixels_entry_.set_text(std::to_string(last.scale));

  // Connected only after the rows and text above are set: on_pixels_changed uses ok_button_, which
  // is still null until the buttons are added below.
  constraint_combo_.signal_changed().connect(sigc::mem_fun(*this, &ExportDialog::on_constraint_changed));
  format_combo_.signal_changed().connect(sigc::mem_fun(*this, &ExportDialog::on_format_changed));
  pixels_entry_.signal_changed().connect(sigc::mem_fun(*this, &ExportDialog::on_pixels_changed));
  // The false puts this handler ahead of the entry's own, so it can stop unfiltered text before it
  // is inserted.
  pixels_entry_.signal_insert_text().connect(sigc::mem_fun(*this, &ExportDialog::on_insert_text), false);
  pixels_entry_.signal_activate().connect([this] {
    // Enter answers as the Export button, and only while that can be pressed.
    if (ok_button_ && ok_button_->is_sensitive()) response(Gtk::RESPONSE_OK);
  });

  table_.set_row_spacing(4);
  table_.set_column_spacing(4);
  table_.set_margin_top(4);
  table_.set_margin_bottom(4);
  table_.set_margin_start(4);
  table_.set_margin_end(4);
  add_row(0, _("_Format:"), format_combo_);
  add_row(1, _("_Quality:"), quality_combo_);
  add_row(2, _("_Scaling constraint:"), constraint_combo_);

  auto* pixels_box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  auto* pixels_label = Gtk::manage(new Gtk::Label(_(" _pixels"), true));
  pixels_label->set_mnemonic_widget(pixels_entry_);
  // Read by the word after it, which names what the number counts.
  pixels_entry_.get_accessible()->set_name(_("pixels"));
  pixels_box->pack_start(pixels_entry_, false, false);
  pixels_box->pack_end(*pixels_label, false, false);
  pixels_box->set_halign(Gtk::ALIGN_START);
  pixels_box->set_valign(Gtk::ALIGN_CENTER);
  table_.attach(*pixels_box, 1, 3);

  export_metadata_.set_label(_("Export metadata"));
  export_metadata_.set_active(true);
  export_metadata_.set_halign(Gtk::ALIGN_START);
  export_metadata_.set_valign(Gtk::ALIGN_CENTER);
  table_.attach(export_metadata_, 1, 4);
  get_content_area()->add(table_);

  add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  ok_button_ = add_button(_("_Export"), Gtk::RESPONSE_OK);
  ok_button_->set_can_default(true);
  ok_button_->grab_default();

  if (last.constraint == ScaleConstraint::ORIGINAL) {
    pixels_entry_.set_sensitive(false);
    quality_combo_.set_sensitive(false);
  }
  ok_button_->grab_focus();
}

void ExportDialog::add_row(int row, const std::string& label, Gtk::Widget& control) {
  auto* text = Gtk::manage(new Gtk::Label(label, true));
  text->set_mnemonic_widget(control);
  text->set_halign(Gtk::ALIGN_START);
  text->set_valign(Gtk::ALIGN_CENTER);
  control.set_halign(Gtk::ALIGN_START);
  control.set_valign(Gtk::ALIGN_CENTER);
  table_.attach(*text, 0, row);
  table_.attach(control, 1, row);
}

// With no active row the number is -1, which is raised to 0 and so counts as ORIGINAL.
bool ExportDialog::is_original() const {
  return EXPORT_DIALOG_CONSTRAINT_ARRAY[std::max(constraint_combo_.get_active_row_number(), 0)] ==
         ScaleConstraint::ORIGINAL;
}

PhotoFileFormat ExportDialog::specified_format_of_active() const {
  const auto writeable = photo_file_format_get_writeable();
  const int index = format_combo_.get_active_row_number();
  // Row 3 is writeable[1]. The two fixed rows have no format of their own and yield the first
  // writeable one.
  return index >= 2 ? writeable[index - 2] : writeable.front();
}

void ExportDialog::on_constraint_changed() {
  const bool original = is_original();
  pixels_entry_.set_sensitive(!original);
  if (!original) {
    // Quality matters only when the photo is both scaled and written as JPEG; the format is
    // recognised here by its visible name.
    quality_combo_.set_sensitive(format_combo_.get_active_text() == format_name(PhotoFileFormat::JFIF));
    on_pixels_changed();
  } else {
    quality_combo_.set_sensitive(false);
    // At original size the number of pixels does not count, so an empty or zero entry must no
    // longer hold Export back.
    ok_button_->set_sensitive(true);
  }
}

void ExportDialog::on_format_changed() {
  const int index = format_combo_.get_active_row_number();
  if (index == 0) {
    // If this changes the row, on_constraint_changed runs at once and locks pixels and quality,
    // and it frees Export if a bad number had disabled it.
    constraint_combo_.set_active(0);
    constraint_combo_.set_sensitive(false);
    quality_combo_.set_sensitive(false);
    pixels_entry_.set_sensitive(false);
    export_metadata_.set_active(false);
    export_metadata_.set_sensitive(false);
  } else if (index == 1) {
    constraint_combo_.set_sensitive(true);
    quality_combo_.set_sensitive(false);
    pixels_entry_.set_sensitive(!is_original());
    export_metadata_.set_sensitive(true);
  } else {
    // The pixels entry needs no change here: after Unmodified the constraint is ORIGINAL and the
    // entry is already locked, and otherwise it already follows the constraint.
    constraint_combo_.set_sensitive(true);
    quality_combo_.set_sensitive(!is_original() && specified_format_of_active() == PhotoFileFormat::JFIF);
    export_metadata_.set_sensitive(true);
  }
}

void ExportDialog::on_pixels_changed() {
  const std::string text = pixels_entry_.get_text();
  ok_button_->set_sensitive(!text.empty() && leading_number(text) > 0);
}

// Inserts the digits itself and then stops the original insertion. The inner insert_text emits the
// same signal again; in_insert_ lets that one through to the entry's own handler, which adds the
// digits and advances position. Stopping must come after it, so that it hits the outer emission.
// For "-5" only "5" goes in, and for "a" nothing does.
void ExportDialog::on_insert_text(const Glib::ustring& text, int* position) {
  if (in_insert_) return;
  in_insert_ = true;
  std::string digits;
  for (char c : text.raw())
    if (c >= '0' && c <= '9') digits += c;
  if (!digits.empty()) pixels_entry_.insert_text(digits, static_cast<int>(digits.size()), *position);
  g_signal_stop_emission_by_name(pixels_entry_.gobj(), "insert-text");
  in_insert_ = false;
}

bool ExportDialog::execute(int& scale, ScaleConstraint& constraint, ExportFormatParameters& parameters) {
  Remembered& last = remembered();
  show_all();
  // Without LAST the constraint starts at ORIGINAL, and the remembered one is overwritten even if
  // the user then cancels. The remembered scale stays and is still shown.
  if (parameters.mode != ExportFormatMode::LAST) {
    last.constraint = ScaleConstraint::ORIGINAL;
    constraint_combo_.set_active(0);
  }
  // Both branches change the caller's parameters before the dialog runs, so the change remains
  // after a cancel.
  if (parameters.mode == ExportFormatMode::LAST)
    parameters = last.parameters;
  else if (parameters.mode == ExportFormatMode::SPECIFIED && !photo_file_format_can_write(parameters.specified_format))
    parameters.specified_format = photo_file_format_get_system_default_format();

  std::string label;
  switch (parameters.mode) {
    case ExportFormatMode::UNMODIFIED: label = _("Unmodified"); break;
    case ExportFormatMode::CURRENT: label = _("Current"); break;
    default: label = format_name(parameters.specified_format); break;
  }
  const auto at = std::find(format_options_.begin(), format_options_.end(), label);
  // A format that is not among the rows falls back to row 1, Current.
  format_combo_.set_active(at == format_options_.end() ? 1 : static_cast<int>(at - format_options_.begin()));
  // Called directly because set_active emits nothing when the row is already active, as it may be
  // when the dialog is run again.
  on_format_changed();

  const bool accepted = AppWindowSeam::run_dialog(*this) == Gtk::RESPONSE_OK;
  if (accepted) {
    constraint = EXPORT_DIALOG_CONSTRAINT_ARRAY[std::max(constraint_combo_.get_active_row_number(), 0)];
    last.constraint = constraint;
    // Read whatever the constraint is, so an accepted export at original size still reports the
    // number in the locked entry.
    scale = leading_number(pixels_entry_.get_text());
    last.scale = scale;
    // A locked box counts as no, which is the case for Unmodified.
    parameters.export_metadata = export_metadata_.is_sensitive() && export_metadata_.get_active();
    const int index = format_combo_.get_active_row_number();
    if (index == 0) {
      parameters.mode = ExportFormatMode::UNMODIFIED;
    } else if (index == 1) {
      parameters.mode = ExportFormatMode::CURRENT;
    } else {
      parameters.mode = ExportFormatMode::SPECIFIED;
      parameters.specified_format = specified_format_of_active();
      // For other choices the quality that came in with the parameters stays, and it is the one
      // remembered below.
      if (parameters.specified_format == PhotoFileFormat::JFIF)
        parameters.quality = EXPORT_DIALOG_QUALITY_ARRAY[std::max(quality_combo_.get_active_row_number(), 0)];
    }
    // The metadata answer is not copied; the constructor ticks the box afresh for each dialog.
    last.parameters.mode = parameters.mode;
    last.parameters.specified_format = parameters.specified_format;
    last.parameters.quality = parameters.quality;
  } else {
    scale = 0;
    constraint = ScaleConstraint::ORIGINAL;
  }
  hide();
  return accepted;
}

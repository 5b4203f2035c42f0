// The crop tool's aspect ratios: the list of choices, the pivot between portrait and landscape, the
// custom width and height entries, and the settings that carry the last choice to the next crop.
#include <gdkmm/screen.h>
#include <glibmm/i18n-lib.h>

#include <cstdlib>

#include "common/printf.h"
#include "photos/config/config-facade.h"
#include "photos/editing/crop-tool-window.h"

namespace EditingTools {

namespace {
// Custom ratios beyond 1:64 either way are corrected.
constexpr float MIN_CUSTOM_RATIO = 1.0f / 64.0f;
constexpr float MAX_CUSTOM_RATIO = 64.0f;

using Description = CropTool::ConstraintDescription;

// Without a default screen both sides come out as 1, so the ratio worked out from them is 1 and
// not a division by zero.
void screen_size(int& width, int& height) {
  auto screen = Gdk::Screen::get_default();
  width = screen ? screen->get_width() : 1;
  height = screen ? screen->get_height() : 1;
}

// Empty text parses as 0, which on_custom_size_confirmed then raises to 1.
int parse_size(const Glib::ustring& text) { return int(std::strtol(text.c_str(), nullptr, 10)); }
}  // namespace

// A row with a real basis gets its ratio here: 4 and 3 give 1.333, the casts keeping the fraction.
// The rows with a 0 x 0 basis pass a marker such as ANY or SCREEN instead, which is stored as it
// stands, so no zero is divided.
CropTool::ConstraintDescription::ConstraintDescription(std::string name, int basis_width, int basis_height,
                                                       bool pivotable, float aspect_ratio)
    : name(std::move(name)), basis_width(basis_width), basis_height(basis_height), is_pivotable(pivotable),
      aspect_ratio(aspect_ratio == COMPUTE_FROM_BASIS ? float(basis_width) / float(basis_height) : aspect_ratio) {}

// The order of the rows matters beyond the list: on_crop_apply saves the row number and
// get_last_constraint uses it as an index here, so moving a row changes what a saved choice means.
// The window tells a separator by the text "-", so that name must stay the same in the model.
void CropTool::build_constraints() {
  const float basis = Description::COMPUTE_FROM_BASIS;
  const std::string separator = _("-");
  constraints_ = {
      {_("Unconstrained"), 0, 0, false, Description::ANY},
      {_("Square"), 1, 1, false, basis},
      {_("Screen"), 0, 0, true, Description::SCREEN},
      {_("Original Size"), 0, 0, true, Description::ORIGINAL},
      {separator, 0, 0, false, Description::SEPARATOR},
      {_("SD Video (4 : 3)"), 4, 3, true, basis},
      {_("HD Video (16 : 9)"), 16, 9, true, basis},
      {separator, 0, 0, false, Description::SEPARATOR},
      {_("Wallet (2 x 3 in.)"), 3, 2, true, basis},
      {_("Notecard (3 x 5 in.)"), 5, 3, true, basis},
      {_("4 x 6 in."), 6, 4, true, basis},
      {_("5 x 7 in."), 7, 5, true, basis},
      {_("8 x 10 in."), 10, 8, true, basis},
      {_("Letter (8.5 x 11 in.)"), 85, 110, true, basis},
      {_("11 x 14 in."), 14, 11, true, basis},
      {_("Tabloid (11 x 17 in.)"), 17, 11, true, basis},
      {_("16 x 20 in."), 20, 16, true, basis},
      {separator, 0, 0, false, Description::SEPARATOR},
      {_("Metric Wallet (9 x 13 cm)"), 13, 9, true, basis},
      {_("Postcard (10 x 15 cm)"), 15, 10, true, basis},
      {_("13 x 18 cm"), 18, 13, true, basis},
      {_("18 x 24 cm"), 24, 18, true, basis},
      {_("A4 (210 x 297 mm)"), 210, 297, true, basis},
      {_("20 x 30 cm"), 30, 20, true, basis},
      {_("24 x 40 cm"), 40, 24, true, basis},
      {_("30 x 40 cm"), 40, 30, true, basis},
      {_("A3 (297 x 420 mm)"), 420, 297, true, basis},
      {separator, 0, 0, false, Description::SEPARATOR},
      {_("Custom"), 0, 0, true, Description::CUSTOM},
  };
  // One model row is appended per constraint in the same order, which lets the combo's active row
  // number serve directly as an index into constraints_.
  constraint_model_ = Gtk::ListStore::create(constraint_columns_);
  for (const auto& constraint : constraints_) (*constraint_model_->append())[constraint_columns_.name] = constraint.name;
}

// Returns a reference into constraints_, not a copy, and refreshes the basis of the Original and
// Screen rows on the way, since those sizes depend on the canvas and the display at the time of
// the call. With no window, or no active row (-1), row 0 is used, which is Unconstrained.
CropTool::ConstraintDescription& CropTool::get_selected_constraint() {
  int index = crop_tool_window_ ? crop_tool_window_->constraint_combo.get_active_row_number() : 0;
  if (index < 0 || index >= int(constraints_.size())) index = 0;
  ConstraintDescription& selected = constraints_[index];
  if (selected.aspect_ratio == Description::ORIGINAL && canvas) {
    const GdkRectangle position = canvas->get_scaled_pixbuf_position();
    selected.basis_width = position.width;
    selected.basis_height = position.height;
  } else if (selected.aspect_ratio == Description::SCREEN) {
    screen_size(selected.basis_width, selected.basis_height);
  }
  return selected;
}

// The result is width over height as the reticle now stands: 16 : 9 gives 1.778 in landscape and
// 0.5625 in portrait. ANY is returned before the inversion, because callers compare the result
// with ANY to see whether a ratio applies at all.
float CropTool::get_constraint_aspect_ratio() {
  const ConstraintDescription& selected = get_selected_constraint();
  float ratio = selected.aspect_ratio;
  if (ratio == Description::ANY) return ratio;
  if (ratio == Description::ORIGINAL || ratio == Description::SCREEN)
    ratio = float(selected.basis_width) / float(selected.basis_height);
  else if (ratio == Description::CUSTOM)
    ratio = custom_aspect_ratio_;
  return reticle_orientation_ == ReticleOrientation::PORTRAIT ? 1.0f / ratio : ratio;
}

// The saved number is checked against the list, and a number outside it gives null. The row found
// may still be a separator, so activate checks for that before selecting it.
const CropTool::ConstraintDescription* CropTool::get_last_constraint(int& index) const {
  index = ConfigFacade::get_instance()->get_last_crop_menu_choice();
  return index >= 0 && index < int(constraints_.size()) ? &constraints_[index] : nullptr;
}

void CropTool::update_pivot_button_state() {
  if (crop_tool_window_) crop_tool_window_->pivot_reticle_button.set_sensitive(get_selected_constraint().is_pivotable);
}

// Runs for a new row and also at the end of a pivot. Leaving Custom for a fixed ratio reloads the
// saved custom size, while Unconstrained keeps the size that dragging has put there.
void CropTool::on_constraint_changed() {
  const ConstraintDescription& selected = get_selected_constraint();
  if (selected.aspect_ratio == Description::CUSTOM) {
    set_custom_constraint_mode();
  } else {
    if (custom_mode_shown_) set_normal_constraint_mode();
    if (selected.aspect_ratio != Description::ANY) {
      auto config = ConfigFacade::get_instance();
      custom_init_width_ = config->get_last_crop_width();
      custom_init_height_ = config->get_last_crop_height();
      custom_aspect_ratio_ = float(custom_init_width_) / float(custom_init_height_);
    }
  }
  update_pivot_button_state();
  // A pivot made under an earlier row must not carry over to one that cannot be pivoted.
  if (!get_selected_constraint().is_pivotable) reticle_orientation_ = ReticleOrientation::LANDSCAPE;
  // pre_aspect_ratio_ is the ratio of the last refit, so the box is left alone when the ratio is
  // the same: going from 3 x 2 to 6 x 4 in one orientation stays at 1.5.
  if (get_constraint_aspect_ratio() != pre_aspect_ratio_) refit_to_constraint();
}

// In Custom the entries and the confirmed sizes are swapped together, so the next focus-out finds
// nothing changed. custom_aspect_ratio_ is not touched, as the flipped orientation already inverts
// it in get_constraint_aspect_ratio.
void CropTool::on_pivot_button_clicked() {
  if (get_selected_constraint().aspect_ratio == Description::CUSTOM && crop_tool_window_) {
    Glib::ustring width_text = crop_tool_window_->custom_width_entry.get_text();
    crop_tool_window_->custom_width_entry.set_text(crop_tool_window_->custom_height_entry.get_text());
    crop_tool_window_->custom_height_entry.set_text(width_text);
    std::swap(custom_width_, custom_height_);
  }
  reticle_orientation_ = reticle_orientation_ == ReticleOrientation::LANDSCAPE ? ReticleOrientation::PORTRAIT
                                                                               : ReticleOrientation::LANDSCAPE;
  on_constraint_changed();
}

// The early return also protects a pivot in Custom, which comes through here again and must not
// have its swapped entries overwritten.
void CropTool::set_custom_constraint_mode() {
  if (custom_mode_shown_ || !crop_tool_window_) return;
  CropToolWindow& window = *crop_tool_window_;
  // -1 means not yet recorded. The size is taken before the entries widen the window, for
  // set_normal_constraint_mode to restore.
  if (window.normal_width == -1 || window.normal_height == -1) window.get_size(window.normal_width, window.normal_height);
  int x = 0, y = 0;
  window.get_position(x, y);
  window.hide();
  window.show_custom_layout();
  const bool landscape = reticle_orientation_ == ReticleOrientation::LANDSCAPE;
  // The initial size is held in landscape terms, so portrait shows it swapped: 4 and 3 appear as 3
  // and 4.
  window.custom_width_entry.set_text(Halcyra::format("%d", landscape ? custom_init_width_ : custom_init_height_));
  window.custom_height_entry.set_text(Halcyra::format("%d", landscape ? custom_init_height_ : custom_init_width_));
  custom_aspect_ratio_ = float(custom_init_width_) / float(custom_init_height_);
  window.move(x, y);
  window.show_all();
  custom_mode_shown_ = true;
}

void CropTool::set_normal_constraint_mode() {
  if (!crop_tool_window_) return;
  CropToolWindow& window = *crop_tool_window_;
  int x = 0, y = 0;
  window.get_position(x, y);
  window.hide();
  window.show_normal_layout();
  // The recorded size is asked for again so that the window does not keep the width the entries
  // needed.
  if (window.normal_width > 0 && window.normal_height > 0) window.resize(window.normal_width, window.normal_height);
  window.move(x, y);
  window.show_all();
  custom_mode_shown_ = false;
}

void CropTool::on_entry_insert_text(Gtk::Entry& entry, const Glib::ustring& text, int* position) {
  // The filter's own insertion of the digits.
  if (entry_insert_in_progress_) return;
  // Inserting the digits emits the same signal again. The flag lets that inner emission through to
  // the entry, and the outer one is then stopped so that the raw text is not added too. Typing or
  // pasting "12a3" inserts "123", and text without digits inserts nothing.
  entry_insert_in_progress_ = true;
  std::string digits;
  for (char c : text.raw())
    if (c >= '0' && c <= '9') digits += c;
  if (!digits.empty()) entry.insert_text(digits, int(digits.size()), *position);
  g_signal_stop_emission_by_name(entry.gobj(), "insert-text");
  entry_insert_in_progress_ = false;
}

// Returning false lets the entry go on with its own focus handling.
bool CropTool::on_width_entry_focus_out(GdkEventFocus*) {
  if (crop_tool_window_) on_custom_size_confirmed(&crop_tool_window_->custom_width_entry);
  return false;
}

bool CropTool::on_height_entry_focus_out(GdkEventFocus*) {
  if (crop_tool_window_) on_custom_size_confirmed(&crop_tool_window_->custom_height_entry);
  return false;
}

// Needs the window, which both callers check. Sizes below 1 are raised to 1 and shown so, which
// also keeps the ratio's divisor from being zero.
void CropTool::on_custom_size_confirmed(Gtk::Entry* edited) {
  CropToolWindow& window = *crop_tool_window_;
  window.most_recently_edited = edited;
  auto read = [](Gtk::Entry& entry) {
    int value = parse_size(entry.get_text());
    if (value < 1) {
      value = 1;
      entry.set_text(Halcyra::format("%d", value));
    }
    return value;
  };
  int width = read(window.custom_width_entry);
  int height = read(window.custom_height_entry);
  if (width == custom_width_ && height == custom_height_) return;

  float ratio = float(width) / float(height);
  custom_aspect_ratio_ = ratio;
  const bool height_edited = edited == &window.custom_height_entry;
  if (ratio < MIN_CUSTOM_RATIO || ratio > MAX_CUSTOM_RATIO) {
    // The entry the user just left is the one corrected.
    const float factor = ratio < MIN_CUSTOM_RATIO ? MAX_CUSTOM_RATIO : MIN_CUSTOM_RATIO;
    // With width 10 and the height just changed to 1000, the ratio 0.01 is under 1/64, so the
    // factor is 64 and the height becomes 640. With 1000 x 10 and the width just changed, the
    // factor is 1/64 and the width becomes 640.
    if (height_edited) {
      height = int(float(width) * factor);
      window.custom_height_entry.set_text(Halcyra::format("%d", height));
    } else {
      width = int(float(height) / factor);
      window.custom_width_entry.set_text(Halcyra::format("%d", width));
    }
    ratio = float(width) / float(height);
  }
  custom_aspect_ratio_ = ratio;
  // constrain_crop reads the ratio stored just above, and crop_resized compares the new box with
  // the old scaled_crop_, so the box is stored after both.
  Box fitted = constrain_crop(scaled_crop_);
  crop_resized(fitted);
  scaled_crop_ = fitted;
  canvas->invalidate_area(fitted);
  canvas->repaint();
  // The corrected sizes are recorded, both for the comparison at the next focus-out and for
  // on_crop_apply to save.
  custom_width_ = width;
  custom_height_ = height;
}

}  // namespace EditingTools

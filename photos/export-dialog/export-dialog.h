#pragma once
// Asks how photos are exported: unmodified, in their current format or converted to a writeable
// format; at which JPEG quality; scaled by which constraint to how many pixels; with or without
// metadata. The answers accepted last are remembered for the rest of the run and offered again when
// asked for with the LAST mode.
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>

#include <string>
#include <vector>

#include "photos/export/exporter.h"
#include "photos/imaging/dimensions.h"

inline constexpr JpegQuality EXPORT_DIALOG_QUALITY_ARRAY[] = {JpegQuality::LOW, JpegQuality::MEDIUM,
                                                              JpegQuality::HIGH, JpegQuality::MAXIMUM};
inline constexpr ScaleConstraint EXPORT_DIALOG_CONSTRAINT_ARRAY[] = {
    ScaleConstraint::ORIGINAL, ScaleConstraint::DIMENSIONS, ScaleConstraint::WIDTH, ScaleConstraint::HEIGHT};

class ExportDialog : public Gtk::Dialog {
 public:
  static constexpr int DEFAULT_SCALE = 1200;

  explicit ExportDialog(const std::string& title);

  // True when the user pressed Export; then scale, constraint and the parameters hold the answers.
  // Otherwise scale is 0 and the constraint ORIGINAL.
  bool execute(int& scale, ScaleConstraint& constraint, ExportFormatParameters& parameters);

  // Test-only: the remembered answers start afresh.
  static void internal_reset();

  Gtk::ComboBoxText& format_combo() { return format_combo_; }
  Gtk::ComboBoxText& quality_combo() { return quality_combo_; }
  Gtk::ComboBoxText& constraint_combo() { return constraint_combo_; }
  Gtk::Entry& pixels_entry() { return pixels_entry_; }
  Gtk::CheckButton& export_metadata() { return export_metadata_; }
  Gtk::Button& ok_button() { return *ok_button_; }

 private:
  void add_row(int row, const std::string& label, Gtk::Widget& control);
  bool is_original() const;
  void on_constraint_changed();
  void on_format_changed();
  void on_pixels_changed();
  void on_insert_text(const Glib::ustring& text, int* position);
  PhotoFileFormat specified_format_of_active() const;

  Gtk::Grid table_;
  Gtk::ComboBoxText quality_combo_;
  Gtk::ComboBoxText constraint_combo_;
  Gtk::ComboBoxText format_combo_;
  Gtk::CheckButton export_metadata_;
  std::vector<std::string> format_options_;
  Gtk::Entry pixels_entry_;
  Gtk::Button* ok_button_ = nullptr;
  bool in_insert_ = false;
};

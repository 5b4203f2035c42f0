#pragma once
// The "Image Settings" tab of the print dialog: the content layout, a standard or custom size (with
// its unit and the photo's aspect ratio kept when asked), the images-per-page grid, the pixels per
// inch and the titles, copied in from the job's settings and read out as new settings when the user
// prints. The width and height entries always show the tab's lengths in the chosen unit.
#include <gtkmm/builder.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/combobox.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/fixed.h>
#include <gtkmm/fontbutton.h>
#include <gtkmm/radiobutton.h>

#include <memory>
#include <string>

#include "photos/printing/print-job.h"

namespace Gtk {
class Box;
}

class CustomPrintTab : public Gtk::Fixed {
 public:
  explicit CustomPrintTab(PrintJob& source_job);

  PrintJob& get_source_job() const { return source_job_; }
  std::shared_ptr<PrintSettings> get_local_settings() const;

  // The widgets, for the dialog's user and for tests.
  Gtk::RadioButton& standard_size_radio() { return *standard_size_radio_; }
  Gtk::RadioButton& custom_size_radio() { return *custom_size_radio_; }
  Gtk::RadioButton& image_per_page_radio() { return *image_per_page_radio_; }
  Gtk::ComboBox& image_per_page_combo() { return *image_per_page_combo_; }
  Gtk::ComboBox& standard_sizes_combo() { return *standard_sizes_combo_; }
  Gtk::ComboBoxText& units_combo() { return *units_combo_; }
  Gtk::Entry& custom_width_entry() { return *custom_width_entry_; }
  Gtk::Entry& custom_height_entry() { return *custom_height_entry_; }
  Gtk::Entry& ppi_entry() { return *ppi_entry_; }
  Gtk::CheckButton& aspect_ratio_check() { return *aspect_ratio_check_; }
  Gtk::CheckButton& title_print_check() { return *title_print_check_; }
  Gtk::FontButton& title_font_button() { return *title_font_button_; }

 private:
  void on_radio_group_click(Gtk::RadioButton* button);
  void set_content_layout_control_state(ContentLayout layout);
  void on_entry_insert_text(Gtk::Entry& entry, const Glib::ustring& text, int* position);
  void on_ppi_entry_insert_text(const Glib::ustring& text, int* position);
  bool on_ppi_entry_focus_out(GdkEventFocus* event);
  void set_content_ppi(int ppi);
  void on_units_combo_changed();
  bool on_width_entry_focus_out(GdkEventFocus* event);
  bool on_height_entry_focus_out(GdkEventFocus* event);
  void on_dimension_edited(bool width);
  void on_aspect_ratio_check_clicked();
  std::string format_measurement(const Measurement& measurement) const;
  std::string format_measurement_as(const Measurement& measurement, MeasurementUnit unit) const;
  bool is_match_aspect_ratio_enabled() const;
  MeasurementUnit get_user_unit_choice() const;
  void set_user_unit_choice(MeasurementUnit unit);
  void set_content_dimension(bool width, const Measurement& length);
  void set_content_layout(ContentLayout layout);
  void refresh_dimension_entries();
  void sync_state_from_job();
  void insert_filtered(Gtk::Entry& entry, const std::string& filtered, int* position);

  Glib::RefPtr<Gtk::Builder> builder_;
  Gtk::Box* settings_pane_ = nullptr;
  Gtk::RadioButton* standard_size_radio_ = nullptr;
  Gtk::RadioButton* custom_size_radio_ = nullptr;
  Gtk::RadioButton* image_per_page_radio_ = nullptr;
  Gtk::ComboBox* image_per_page_combo_ = nullptr;
  Gtk::ComboBox* standard_sizes_combo_ = nullptr;
  Gtk::ComboBoxText* units_combo_ = nullptr;
  Gtk::Entry* custom_width_entry_ = nullptr;
  Gtk::Entry* custom_height_entry_ = nullptr;
  Gtk::Entry* ppi_entry_ = nullptr;
  Gtk::CheckButton* aspect_ratio_check_ = nullptr;
  Gtk::CheckButton* title_print_check_ = nullptr;
  Gtk::FontButton* title_font_button_ = nullptr;
  Measurement local_content_width_{5.0, MeasurementUnit::INCHES};
  Measurement local_content_height_{5.0, MeasurementUnit::INCHES};
  int local_content_ppi_ = 0;
  bool is_text_insertion_in_progress_ = false;
  PrintJob& source_job_;
  // The job stays alive as long as the tab.
  Glib::RefPtr<PrintJob> job_ref_;
};

#include "photos/printing/custom-print-tab.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/liststore.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>

#include "common/printf.h"
#include "photos/windows/app-window.h"

namespace {

std::string decimal_separator() {
  const char* point = std::localeconv()->decimal_point;
  return point && *point ? std::string(1, point[0]) : ".";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class W>
W* widget(const Glib::RefPtr<Gtk::Builder>& builder, const char* id) {
  W* w = nullptr;
  builder->get_widget(id, w);
  return w;
}

void fill_text_combo(Gtk::ComboBox& combo, const std::vector<std::string>& rows) {
  auto store = Glib::RefPtr<Gtk::ListStore>::cast_dynamic(combo.get_model());
  for (const auto& text : rows) {
    auto row = *store->append();
    row.set_value(0, Glib::ustring(text));
  }
}

}  // namespace

CustomPrintTab::CustomPrintTab(PrintJob& source_job) : source_job_(source_job) {
  source_job.reference();
  job_ref_ = Glib::RefPtr<PrintJob>(&source_job);

  builder_ = AppWindow::create_builder("lumbra.ui");
  settings_pane_ = widget<Gtk::Box>(builder_, "box_ImgSettingsPane");
  standard_size_radio_ = widget<Gtk::RadioButton>(builder_, "radio_UseStandardSize");
  custom_size_radio_ = widget<Gtk::RadioButton>(builder_, "radio_UseCustomSize");
  image_per_page_radio_ = widget<Gtk::RadioButton>(builder_, "radio_Autosize");
  image_per_page_combo_ = widget<Gtk::ComboBox>(builder_, "combo_Autosize");
  standard_sizes_combo_ = widget<Gtk::ComboBox>(builder_, "combo_StdSizes");
  units_combo_ = widget<Gtk::ComboBoxText>(builder_, "combo_Units");
  custom_width_entry_ = widget<Gtk::Entry>(builder_, "entry_CustomWidth");
  custom_height_entry_ = widget<Gtk::Entry>(builder_, "entry_CustomHeight");
  ppi_entry_ = widget<Gtk::Entry>(builder_, "entry_PixelsPerInch");
  aspect_ratio_check_ = widget<Gtk::CheckButton>(builder_, "check_MatchAspectRatio");
  title_print_check_ = widget<Gtk::CheckButton>(builder_, "check_PrintImageTitle");
  title_font_button_ = widget<Gtk::FontButton>(builder_, "fntbn_TitleFont");
  if (!settings_pane_ || !standard_size_radio_ || !custom_size_radio_ || !image_per_page_radio_ ||
      !image_per_page_combo_ || !standard_sizes_combo_ || !units_combo_ || !custom_width_entry_ ||
      !custom_height_entry_ || !ppi_entry_ || !aspect_ratio_check_ || !title_print_check_ || !title_font_button_)
    AppWindow::panic("lumbra.ui lacks the widgets of the image-settings tab");
  put(*settings_pane_, 0, 0);

  for (Gtk::RadioButton* radio : {standard_size_radio_, custom_size_radio_, image_per_page_radio_})
    radio->signal_clicked().connect([this, radio] { on_radio_group_click(radio); });

  std::vector<std::string> layouts;
  for (PrintLayout layout : print_layout_get_all()) layouts.push_back(print_layout_to_string(layout));
  fill_text_combo(*image_per_page_combo_, layouts);

  std::vector<std::string> sizes;
  for (const auto& size : get_standard_print_sizes()) sizes.push_back(size->name);
  fill_text_combo(*standard_sizes_combo_, sizes);
  standard_sizes_combo_->set_row_separator_func(
      [](const Glib::RefPtr<Gtk::TreeModel>& model, const Gtk::TreeModel::iterator& iter) {
        Glib::ustring text;
        iter->get_value(0, text);
        (void)model;
        return text == "-";
      });

  custom_width_entry_->signal_insert_text().connect(
      [this](const Glib::ustring& text, int* position) { on_entry_insert_text(*custom_width_entry_, text, position); },
      false);
  custom_height_entry_->signal_insert_text().connect(
      [this](const Glib::ustring& text, int* position) { on_entry_insert_text(*custom_height_entry_, text, position); },
      false);
  custom_width_entry_->signal_focus_out_event().connect(sigc::mem_fun(*this, &CustomPrintTab::on_width_entry_focus_out));
  custom_height_entry_->signal_focus_out_event().connect(
      sigc::mem_fun(*this, &CustomPrintTab::on_height_entry_focus_out));

  units_combo_->append(_("in."));
  units_combo_->append(_("cm"));
  units_combo_->set_active(0);
  units_combo_->signal_changed().connect(sigc::mem_fun(*this, &CustomPrintTab::on_units_combo_changed));

  ppi_entry_->signal_insert_text().connect(sigc::mem_fun(*this, &CustomPrintTab::on_ppi_entry_insert_text), false);
  ppi_entry_->signal_focus_out_event().connect(sigc::mem_fun(*this, &CustomPrintTab::on_ppi_entry_focus_out));

  sync_state_from_job();
  show_all();
  // Connected only now, so that copying the job's settings in does not run it.
  aspect_ratio_check_->signal_clicked().connect(sigc::mem_fun(*this, &CustomPrintTab::on_aspect_ratio_check_clicked));
}

void CustomPrintTab::on_radio_group_click(Gtk::RadioButton* button) {
  if (button == standard_size_radio_) {
    set_content_layout_control_state(ContentLayout::STANDARD_SIZE);
    standard_sizes_combo_->grab_focus();
  } else if (button == custom_size_radio_) {
    set_content_layout_control_state(ContentLayout::CUSTOM_SIZE);
    custom_height_entry_->grab_focus();
  } else {
    set_content_layout_control_state(ContentLayout::IMAGE_PER_PAGE);
  }
}

void CustomPrintTab::set_content_layout_control_state(ContentLayout layout) {
  const bool standard = layout == ContentLayout::STANDARD_SIZE;
  const bool custom = layout == ContentLayout::CUSTOM_SIZE;
  standard_sizes_combo_->set_sensitive(standard);
  units_combo_->set_sensitive(custom);
  custom_width_entry_->set_sensitive(custom);
  custom_height_entry_->set_sensitive(custom);
  aspect_ratio_check_->set_sensitive(custom);
  image_per_page_combo_->set_sensitive(layout == ContentLayout::IMAGE_PER_PAGE);
}

void CustomPrintTab::insert_filtered(Gtk::Entry& entry, const std::string& filtered, int* position) {
  if (!filtered.empty()) {
    is_text_insertion_in_progress_ = true;
    entry.insert_text(filtered, static_cast<int>(filtered.size()), *position);
    is_text_insertion_in_progress_ = false;
  }
  g_signal_stop_emission_by_name(entry.gobj(), "insert-text");
}

void CustomPrintTab::on_entry_insert_text(Gtk::Entry& entry, const Glib::ustring& text, int* position) {
  if (is_text_insertion_in_progress_) return;
  const std::string separator = decimal_separator();
  const bool has_separator = entry.get_text().raw().find(separator[0]) != std::string::npos;
  std::string filtered;
  for (char c : text.raw())
    if (is_digit(c) || (c == separator[0] && !has_separator)) filtered += c;
  insert_filtered(entry, filtered, position);
}

void CustomPrintTab::on_ppi_entry_insert_text(const Glib::ustring& text, int* position) {
  if (is_text_insertion_in_progress_) return;
  std::string filtered;
  for (char c : text.raw())
    if (is_digit(c)) filtered += c;
  insert_filtered(*ppi_entry_, filtered, position);
}

bool CustomPrintTab::on_ppi_entry_focus_out(GdkEventFocus*) {
  set_content_ppi(std::atoi(ppi_entry_->get_text().c_str()));
  return false;
}

void CustomPrintTab::set_content_ppi(int ppi) {
  local_content_ppi_ = std::clamp(ppi, PrintSettings::MIN_CONTENT_PPI, PrintSettings::MAX_CONTENT_PPI);
  ppi_entry_->set_text(Halcyra::format("%d", local_content_ppi_));
}

MeasurementUnit CustomPrintTab::get_user_unit_choice() const {
  return units_combo_->get_active_row_number() == 1 ? MeasurementUnit::CENTIMETERS : MeasurementUnit::INCHES;
}

void CustomPrintTab::set_user_unit_choice(MeasurementUnit unit) {
  units_combo_->set_active(unit == MeasurementUnit::CENTIMETERS ? 1 : 0);
}

std::string CustomPrintTab::format_measurement(const Measurement& measurement) const {
  return Halcyra::format("%.2f", measurement.value);
}

std::string CustomPrintTab::format_measurement_as(const Measurement& measurement, MeasurementUnit unit) const {
  return format_measurement(measurement.convert_to(unit));
}

void CustomPrintTab::refresh_dimension_entries() {
  custom_width_entry_->set_text(format_measurement_as(local_content_width_, get_user_unit_choice()));
  custom_height_entry_->set_text(format_measurement_as(local_content_height_, get_user_unit_choice()));
}

void CustomPrintTab::on_units_combo_changed() { refresh_dimension_entries(); }

bool CustomPrintTab::on_width_entry_focus_out(GdkEventFocus*) {
  on_dimension_edited(true);
  return false;
}

bool CustomPrintTab::on_height_entry_focus_out(GdkEventFocus*) {
  on_dimension_edited(false);
  return false;
}

void CustomPrintTab::on_dimension_edited(bool width) {
  Gtk::Entry& entry = width ? *custom_width_entry_ : *custom_height_entry_;
  Measurement& edited = width ? local_content_width_ : local_content_height_;
  Measurement& other = width ? local_content_height_ : local_content_width_;
  Gtk::Entry& other_entry = width ? *custom_height_entry_ : *custom_width_entry_;
  const MeasurementUnit unit = get_user_unit_choice();
  const std::string text = entry.get_text();
  if (text == format_measurement_as(edited, unit)) return;

  const Measurement value(std::strtod(text.c_str(), nullptr), unit);
  if (value.is_less_than(PrintSettings::get_minimum_content_dimension()) ||
      value.is_greater_than(PrintSettings::get_maximum_content_dimension())) {
    entry.set_text(format_measurement_as(edited, unit));
    return;
  }
  if (is_match_aspect_ratio_enabled()) {
    const double ratio = source_job_.get_source_aspect_ratio();
    other = Measurement(width ? value.value / ratio : value.value * ratio, unit);
    other_entry.set_text(format_measurement_as(other, unit));
  } else if (other.unit != unit) {
    other = other.convert_to(unit);
  }
  edited = value;
  entry.set_text(format_measurement_as(edited, unit));
}

bool CustomPrintTab::is_match_aspect_ratio_enabled() const { return aspect_ratio_check_->get_active(); }

void CustomPrintTab::on_aspect_ratio_check_clicked() {
  if (!aspect_ratio_check_->get_active()) return;
  local_content_width_ = Measurement(local_content_height_.value * source_job_.get_source_aspect_ratio(),
                                     local_content_height_.unit);
  custom_width_entry_->set_text(format_measurement_as(local_content_width_, get_user_unit_choice()));
}

void CustomPrintTab::set_content_dimension(bool width, const Measurement& length) {
  Measurement& set = width ? local_content_width_ : local_content_height_;
  Measurement& other = width ? local_content_height_ : local_content_width_;
  Gtk::Entry& set_entry = width ? *custom_width_entry_ : *custom_height_entry_;
  Gtk::Entry& other_entry = width ? *custom_height_entry_ : *custom_width_entry_;
  // Both lengths keep one unit, the one the units combo shows.
  if (length.unit != other.unit) {
    set_user_unit_choice(length.unit);
    other = other.convert_to(length.unit);
    other_entry.set_text(format_measurement_as(other, get_user_unit_choice()));
  }
  set = length;
  set_entry.set_text(format_measurement_as(set, get_user_unit_choice()));
}

void CustomPrintTab::set_content_layout(ContentLayout layout) {
  set_content_layout_control_state(layout);
  switch (layout) {
    case ContentLayout::STANDARD_SIZE: standard_size_radio_->set_active(true); break;
    case ContentLayout::CUSTOM_SIZE: custom_size_radio_->set_active(true); break;
    case ContentLayout::IMAGE_PER_PAGE: image_per_page_radio_->set_active(true); break;
  }
}

void CustomPrintTab::sync_state_from_job() {
  auto settings = source_job_.get_local_settings();
  Measurement width = settings->get_content_width();
  const Measurement height = settings->get_content_height();
  if (settings->is_match_aspect_ratio_enabled())
    width = Measurement(height.value * source_job_.get_source_aspect_ratio(), height.unit);
  set_content_dimension(true, width);
  set_content_dimension(false, height);
  set_content_layout(settings->get_content_layout());
  set_content_ppi(settings->get_content_ppi());
  image_per_page_combo_->set_active(static_cast<int>(settings->get_image_per_page_selection()));
  standard_sizes_combo_->set_active(settings->get_size_selection());
  aspect_ratio_check_->set_active(settings->is_match_aspect_ratio_enabled());
  title_print_check_->set_active(settings->is_print_titles_enabled());
  title_font_button_->set_font_name(settings->get_print_titles_font());
}

std::shared_ptr<PrintSettings> CustomPrintTab::get_local_settings() const {
  auto settings = PrintSettings::create_default();
  settings->set_content_width(local_content_width_);
  settings->set_content_height(local_content_height_);
  if (custom_size_radio_->get_active())
    settings->set_content_layout(ContentLayout::CUSTOM_SIZE);
  else if (image_per_page_radio_->get_active())
    settings->set_content_layout(ContentLayout::IMAGE_PER_PAGE);
  else
    settings->set_content_layout(ContentLayout::STANDARD_SIZE);
  settings->set_content_ppi(local_content_ppi_);
  const int per_page = image_per_page_combo_->get_active_row_number();
  if (per_page >= 0) settings->set_image_per_page_selection(static_cast<PrintLayout>(per_page));
  settings->set_size_selection(standard_sizes_combo_->get_active_row_number());
  settings->set_match_aspect_ratio_enabled(aspect_ratio_check_->get_active());
  settings->set_print_titles_enabled(title_print_check_->get_active());
  settings->set_print_titles_font(title_font_button_->get_font_name());
  return settings;
}

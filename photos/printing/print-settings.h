#pragma once
// The settings photos are printed with: the content layout, the custom size, the resolution photos
// are rendered at, the grid, the standard size and the titles. Loaded from and saved to the program's
// printing settings; changes stay in memory until saved.
#include <memory>
#include <string>

#include "photos/printing/print-layout.h"

class PrintSettings {
 public:
  // Loaded from the settings store; a stored value out of range reads as the value of an unreadable
  // key.
  static std::shared_ptr<PrintSettings> create();
  // The values of an unreadable store, without reading it.
  static std::shared_ptr<PrintSettings> create_default();

  // Writes all ten values.
  void save() const;

  ContentLayout get_content_layout() const { return content_layout_; }
  void set_content_layout(ContentLayout layout) { content_layout_ = layout; }
  // The standard size's for the standard-size and the images-per-page layouts, else the custom one.
  Measurement get_content_width() const;
  Measurement get_content_height() const;
  void set_content_width(const Measurement& width) { content_width_ = width; }
  void set_content_height(const Measurement& height) { content_height_ = height; }
  int get_content_ppi() const { return content_ppi_; }
  void set_content_ppi(int ppi) { content_ppi_ = ppi; }
  PrintLayout get_image_per_page_selection() const { return image_per_page_selection_; }
  void set_image_per_page_selection(PrintLayout layout) { image_per_page_selection_ = layout; }
  int get_size_selection() const { return size_selection_; }
  // An index of the standard sizes; one outside the table (or the separator row) is ignored.
  void set_size_selection(int index);
  bool is_match_aspect_ratio_enabled() const { return match_aspect_ratio_; }
  void set_match_aspect_ratio_enabled(bool enabled) { match_aspect_ratio_ = enabled; }
  bool is_print_titles_enabled() const { return print_titles_; }
  void set_print_titles_enabled(bool enabled) { print_titles_ = enabled; }
  const std::string& get_print_titles_font() const { return print_titles_font_; }
  void set_print_titles_font(const std::string& font) { print_titles_font_ = font; }

  static constexpr int MIN_CONTENT_PPI = 72;
  static constexpr int MAX_CONTENT_PPI = 1200;
  static Measurement get_minimum_content_dimension() { return {0.5, MeasurementUnit::INCHES}; }
  static Measurement get_maximum_content_dimension() { return {30, MeasurementUnit::INCHES}; }

 private:
  ContentLayout content_layout_ = ContentLayout::STANDARD_SIZE;
  Measurement content_width_{7.0, MeasurementUnit::INCHES};
  Measurement content_height_{5.0, MeasurementUnit::INCHES};
  int content_ppi_ = 600;
  PrintLayout image_per_page_selection_ = PrintLayout::ENTIRE_PAGE;
  int size_selection_ = 0;
  bool match_aspect_ratio_ = true;
  bool print_titles_ = false;
  std::string print_titles_font_ = "Sans Bold 12";
};

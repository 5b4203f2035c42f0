/*
 * Moves print settings between memory and the configuration store, and answers the content size
 * the current layout implies. Loading starts from the defaults and overwrites them field by field;
 * an enumeration or index out of range leaves its default standing. Saving writes the same keys
 * back with the same offset, so the two methods must change together.
 */
#include "photos/printing/print-settings.h"

#include <algorithm>

#include "photos/config/config-facade.h"

namespace {

// The store keeps the enumerations and the size index one higher than memory does.
constexpr int STORE_OFFSET = 1;

// The separator row is a valid position in the list but has no area, so it can't be chosen.
bool is_size_index(int index) {
  return index >= 0 && index < STANDARD_PRINT_SIZE_COUNT && index != STANDARD_PRINT_SIZE_SEPARATOR;
}

}  // namespace

std::shared_ptr<PrintSettings> PrintSettings::create_default() { return std::make_shared<PrintSettings>(); }

std::shared_ptr<PrintSettings> PrintSettings::create() {
  auto settings = create_default();
  auto config = ConfigFacade::get_instance();
  const int unit = config->get_printing_content_units() - STORE_OFFSET;
  // A stored 2 becomes 1 and means centimetres; every other value falls back to inches.
  const auto content_unit = unit == 1 ? MeasurementUnit::CENTIMETERS : MeasurementUnit::INCHES;
  settings->content_width_ = {config->get_printing_content_width(), content_unit};
  settings->content_height_ = {config->get_printing_content_height(), content_unit};
  settings->set_size_selection(config->get_printing_size_selection() - STORE_OFFSET);
  // A stored 3 becomes 2, IMAGE_PER_PAGE, while a stored 0 becomes -1 and is ignored.
  const int layout = config->get_printing_content_layout() - STORE_OFFSET;
  if (layout >= 0 && layout <= static_cast<int>(ContentLayout::IMAGE_PER_PAGE))
    settings->content_layout_ = static_cast<ContentLayout>(layout);
  settings->match_aspect_ratio_ = config->get_printing_match_aspect_ratio();
  settings->print_titles_ = config->get_printing_print_titles();
  const std::string font = config->get_printing_titles_font();
  if (!font.empty()) settings->print_titles_font_ = font;
  const int per_page = config->get_printing_images_per_page() - STORE_OFFSET;
  if (per_page >= 0 && per_page <= static_cast<int>(PrintLayout::THIRTY_TWO_PER_PAGE))
    settings->image_per_page_selection_ = static_cast<PrintLayout>(per_page);
  // Pages are drawn at 1 / ppi: a stored resolution outside what the tab offers is brought into range.
  settings->content_ppi_ = std::clamp(config->get_printing_content_ppi(), MIN_CONTENT_PPI, MAX_CONTENT_PPI);
  return settings;
}

void PrintSettings::save() const {
  auto config = ConfigFacade::get_instance();
  // One unit is stored for both sides, taken from the width, and loading applies it to both. Width
  // and height must therefore carry the same unit.
  config->set_printing_content_units(static_cast<int>(content_width_.unit) + STORE_OFFSET);
  config->set_printing_content_width(content_width_.value);
  config->set_printing_content_height(content_height_.value);
  config->set_printing_size_selection(size_selection_ + STORE_OFFSET);
  config->set_printing_content_layout(static_cast<int>(content_layout_) + STORE_OFFSET);
  config->set_printing_match_aspect_ratio(match_aspect_ratio_);
  config->set_printing_print_titles(print_titles_);
  config->set_printing_titles_font(print_titles_font_);
  config->set_printing_images_per_page(static_cast<int>(image_per_page_selection_) + STORE_OFFSET);
  config->set_printing_content_ppi(content_ppi_);
}

// An unusable index is ignored and the previous choice stays, which keeps the unchecked list
// lookups below in range.
void PrintSettings::set_size_selection(int index) {
  if (is_size_index(index)) size_selection_ = index;
}

// Any layout other than the custom size answers from the standard list, the grid layout included.
// The measurement is returned by value because the list is a temporary.
Measurement PrintSettings::get_content_width() const {
  if (content_layout_ == ContentLayout::CUSTOM_SIZE) return content_width_;
  return get_standard_print_sizes()[size_selection_]->width;
}

Measurement PrintSettings::get_content_height() const {
  if (content_layout_ == ContentLayout::CUSTOM_SIZE) return content_height_;
  return get_standard_print_sizes()[size_selection_]->height;
}

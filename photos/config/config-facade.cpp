/*
 * Holds the one shared configuration facade and works out the grid's colours when they are first
 * asked for. A getter that finds its colour text empty calls compute_colors, which checks the
 * stored background name and passes its red level to derive_colors; later calls reuse the texts.
 * set_bg_color fills the same texts directly from a new colour and stores the name.
 */
#include "config-facade.h"

#include "common/printf.h"
#include "photos/config/gsettings-configuration-engine.h"
#include "photos/imaging/image-utilities.h"

namespace {
std::shared_ptr<ConfigFacade>& instance() {
  static std::shared_ptr<ConfigFacade> facade;
  return facade;
}

constexpr const char* DEFAULT_BG_COLOR = "#444";
// A background whose red level is above this is light.
constexpr double LIGHT_THRESHOLD = 0.61;
}  // namespace

std::shared_ptr<ConfigFacade> ConfigFacade::get_instance() {
  if (!instance())
    instance() = std::make_shared<ConfigFacade>(std::make_shared<GSettingsConfigurationEngine>());
  return instance();
}

void ConfigFacade::internal_reset() { instance().reset(); }

ConfigFacade::ConfigFacade(std::shared_ptr<ConfigurationEngine> engine)
    : ConfigurationFacade(std::move(engine)) {
  bg_connection_ = signal_bg_color_name_changed().connect([this] { colors_changed_.emit(); });
}

void ConfigFacade::derive_colors(double red) {
  const bool light = red > LIGHT_THRESHOLD;
  selected_color_ = "#08c";
  unselected_color_ = light ? "#000" : "#FFF";
  unfocused_selected_color_ = "#888";
  border_color_ = light ? "#999" : "#AAA";
}

void ConfigFacade::compute_colors() {
  std::optional<std::string> name = get_bg_color_name();
  // A missing or unreadable name falls back to the default, so the parse below always gets usable
  // text. "#444" has a red level of about 0.27, under the threshold, and so gives white unselected
  // text.
  bg_color_ = name && is_color_parsable(*name) ? *name : DEFAULT_BG_COLOR;
  derive_colors(parse_color(bg_color_).red);
}

GdkRGBA ConfigFacade::get_bg_color() {
  if (bg_color_.empty()) compute_colors();
  return parse_color(bg_color_);
}

GdkRGBA ConfigFacade::get_selected_color(bool focus) {
  std::string& text = focus ? selected_color_ : unfocused_selected_color_;
  if (text.empty()) compute_colors();
  return parse_color(text);
}

GdkRGBA ConfigFacade::get_unselected_color() {
  if (unselected_color_.empty()) compute_colors();
  return parse_color(unselected_color_);
}

GdkRGBA ConfigFacade::get_border_color() {
  if (border_color_.empty()) compute_colors();
  return parse_color(border_color_);
}

void ConfigFacade::set_bg_color(const GdkRGBA& color) {
  // Only red counts, and the fraction is cut off: 0.5 * 255 is 127.5, which becomes 127 and the
  // name "#7F7F7F".
  const unsigned level = static_cast<unsigned>(static_cast<int>(color.red * 255.0)) & 0xFF;
  bg_color_ = Halcyra::format("#%02X%02X%02X", level, level, level);
  set_bg_color_name(bg_color_);
  derive_colors(color.red);
}

void ConfigFacade::commit_bg_color() { set_bg_color_name(bg_color_); }

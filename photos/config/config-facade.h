#pragma once
// The program-wide configuration facade over GSettings, with the colours of the photo grid derived
// from the background colour. Created at first use (on the main loop, before any worker reads a
// setting) and kept to the end of the process.
#include <memory>
#include <string>

#include "photos/config/configuration-facade.h"
#include "photos/imaging/gdk-types.h"

class ConfigFacade : public ConfigurationFacade {
 public:
  static std::shared_ptr<ConfigFacade> get_instance();
  // Test-only: the next get_instance makes a fresh facade and engine.
  static void internal_reset();

  explicit ConfigFacade(std::shared_ptr<ConfigurationEngine> engine);

  GdkRGBA get_bg_color();
  // The selection colour while the window has the focus, or the unfocused one.
  GdkRGBA get_selected_color(bool focus = true);
  GdkRGBA get_unselected_color();
  GdkRGBA get_border_color();
  // Takes a grey of the colour's red level as the background and stores its name.
  void set_bg_color(const GdkRGBA& color);
  void commit_bg_color();

  sigc::signal<void()>& signal_colors_changed() { return colors_changed_; }

 private:
  void compute_colors();
  void derive_colors(double red);

  std::string bg_color_, selected_color_, unselected_color_, unfocused_selected_color_, border_color_;
  Halcyra::ScopedConnection bg_connection_;
  sigc::signal<void()> colors_changed_;
};

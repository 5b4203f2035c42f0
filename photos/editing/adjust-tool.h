#pragma once
// The colour and tone tool: six sliders and the histogram's two nubs over a live preview computed
// from a floating-point copy of the shown picture. Every change is an undoable command that touches
// only the tool's working set; Apply hands the page one command that sets the photo's adjustments.
// Closing the tool empties the undo history its commands were on. Main loop only.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <array>
#include <memory>
#include <vector>

#include "common/connections.h"
#include "photos/core/data-collection.h"
#include "photos/editing/editing-tool.h"
#include "photos/editing/rgb-histogram-manipulator.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/imaging/pixel-transformer.h"

class Clock;
class OneShotScheduler;

namespace EditingTools {

class AdjustTool : public EditingTool, public std::enable_shared_from_this<AdjustTool> {
 public:
  // The six sliders, in the rows of the window.
  enum class Slider { EXPOSURE = 0, SATURATION, TINT, TEMPERATURE, SHADOWS, HIGHLIGHTS };
  static constexpr int SLIDER_COUNT = 6;
  static constexpr unsigned SLIDER_DELAY_MSEC = 100;
  // Above this many pixels the histogram is taken from a half-size copy.
  static constexpr int HISTOGRAM_FULL_SIZE_PIXELS = 8192;

  class AdjustToolWindow : public EditingToolWindow {
   public:
    explicit AdjustToolWindow(Gtk::Window& container);

    std::array<Gtk::Scale, SLIDER_COUNT> sliders;
    std::array<Gtk::Label, SLIDER_COUNT> labels;
    Gtk::Button ok_button, reset_button, cancel_button;
    RGBHistogramManipulator histogram_manipulator;

   private:
    Gtk::Box layout_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Grid grid_;
    Gtk::Box button_row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  };

  class AdjustToolCommand;
  class SliderAdjustmentCommand;
  class AdjustResetCommand;
  class AdjustEnhanceCommand;

  static std::shared_ptr<AdjustTool> factory();
  static bool is_available(Photo& photo, const Scaling& scaling);
  // The delayed slider commands run on this clock (the main loop's by default).
  static void set_clock(std::shared_ptr<Clock> clock);

  ~AdjustTool() override;

  void activate(std::shared_ptr<PhotoCanvas> canvas) override;
  void deactivate() override;
  EditingToolWindow* get_tool_window() override { return window_.get(); }
  AdjustToolWindow* get_adjust_window() { return window_.get(); }
  PixbufPtr get_display_pixbuf(const Scaling& scaling, const std::shared_ptr<Photo>& photo,
                               Dimensions& max_dim) override;
  bool on_keypress(GdkEventKey* event) override;
  void paint(const Cairo::RefPtr<Cairo::Context>& ctx) override;

  // The page's Enhance while the tool is open: an undoable enhance of the working set.
  bool enhance();

  // The working set and the preview, as the tool's commands change them.
  const PixelTransformationBundle& get_current_adjustments() const { return *current_adjustments_; }
  PixbufPtr get_draw_pixbuf() const { return draw_pixbuf_; }
  PixbufPtr get_histogram_pixbuf() const { return histogram_pixbuf_; }
  void update_transformation(const std::shared_ptr<PixelTransformation>& transformation);
  // The control of the transformation's type follows it without making a command.
  void update_slider(const PixelTransformation& transformation);
  void set_adjustments(const PixelTransformationBundle& bundle);
  void bind_window_handlers();
  void unbind_window_handlers();
  void repaint();

 private:
  AdjustTool();

  void on_slider_changed(Slider slider);
  void on_delayed_slider(Slider slider);
  void on_histogram_changed();
  void slider_updated(const std::shared_ptr<PixelTransformation>& transformation, const std::string& name);
  bool on_slider_pressed(GdkEventButton* event, Slider slider);
  void on_reset();
  void on_apply();
  void on_photo_altered(const AlterationMap& map);
  void on_canvas_resized(const PixbufPtr& scaled);
  void fill_fp_pixel_cache(GdkPixbuf* source);
  void transform_preview();
  Gtk::Scale& slider(Slider which) { return window_->sliders[int(which)]; }

  std::unique_ptr<AdjustToolWindow> window_;
  bool suppress_redraw_ = false;
  PixbufPtr draw_pixbuf_;
  PixbufPtr histogram_pixbuf_;
  PixbufPtr histogram_source_;
  std::shared_ptr<PixelTransformer> transformer_;
  std::shared_ptr<PixelTransformer> histogram_transformer_;
  std::shared_ptr<PixelTransformationBundle> current_adjustments_;
  std::vector<float> fp_pixel_cache_;
  bool disable_histogram_refresh_ = false;
  std::array<std::unique_ptr<OneShotScheduler>, SLIDER_COUNT> slider_schedulers_;
  Halcyra::Connections window_handlers_;
  Halcyra::Connections canvas_handlers_;
};

}  // namespace EditingTools

/*
 * Runs a window of sliders, a histogram and buttons, and previews color changes on a scaled copy
 * of the photo. A control change becomes a new transformation, which slider_updated() wraps in an
 * undo step; that step calls back into update_transformation() and repaint(), and paint()
 * recomputes the preview from cached source pixels. The working set current_adjustments_ and the
 * two transformers describe the same settings and have to change together. When stored settings
 * are loaded into the controls, the window handlers are unbound or not yet bound, so loading
 * creates no undo step. The result leaves the tool through the command that on_apply() emits.
 */
#include "photos/editing/adjust-tool.h"

#include <glibmm/i18n-lib.h>
#include <gtkmm/adjustment.h>

#include <algorithm>
#include <functional>
#include <span>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/photo-transformation-commands.h"
#include "photos/editing/adjust-tool-commands.h"
#include "photos/editing/key-modifiers.h"
#include "photos/editing/tool-window-release.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/highlight-detail-transformation.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"
#include "photos/imaging/tint-transformation.h"
#include "photos/photo/photo.h"
#include "photos/threads/one-shot-scheduler.h"
#include "photos/windows/app-window.h"

namespace EditingTools {

namespace {

// Everything that differs between sliders. The label and command name are stored untranslated and
// go through _() at the point of use, since the table is built as static data.
struct SliderRow {
  const char* label;
  double min, max;
  PixelTransformationType type;
  const char* command_name;
  const char* scheduler_name;
  std::shared_ptr<PixelTransformation> (*make)(float value);
};

// Gives each transformation class a plain function with the same signature, so a table row can
// hold it as a pointer.
template <class T>
std::shared_ptr<PixelTransformation> make(float value) {
  return std::make_shared<T>(value);
}

// The index ties things together: row i describes sliders[i], labels[i] and slider_schedulers_[i],
// and is also cast to and from Slider. Reordering the rows therefore means reordering the enum as
// well. Zero lies within every range, which the initial value and the Ctrl-click reset rely on.
const SliderRow kRows[AdjustTool::SLIDER_COUNT] = {
    {N_("Exposure:"), -16, 16, PixelTransformationType::EXPOSURE, N_("Exposure"), "exposure",
     make<ExposureTransformation>},
    {N_("Saturation:"), -16, 16, PixelTransformationType::SATURATION, N_("Saturation"), "saturation",
     make<SaturationTransformation>},
    {N_("Tint:"), -16, 16, PixelTransformationType::TINT, N_("Tint"), "tint", make<TintTransformation>},
    {N_("Temperature:"), -16, 16, PixelTransformationType::TEMPERATURE, N_("Temperature"), "temperature",
     make<TemperatureTransformation>},
    {N_("Shadows:"), 0, 32, PixelTransformationType::SHADOWS, N_("Shadows"), "shadows",
     make<ShadowDetailTransformation>},
    {N_("Highlights:"), -32, 0, PixelTransformationType::HIGHLIGHTS, N_("Highlights"), "highlights",
     make<HighlightDetailTransformation>},
};

// One clock shared by all adjust tools, null until set_clock() is called. A scheduler receives it
// when it is created, so a later change does not reach schedulers that already exist.
std::shared_ptr<Clock>& tool_clock() {
  static std::shared_ptr<Clock> clock;
  return clock;
}

// The casts are unchecked and rely on the type tag matching the concrete class. Tone expansion has
// two points instead of one parameter, so it yields 0.
float parameter_of(const PixelTransformation& t) {
  switch (t.get_transformation_type()) {
    case PixelTransformationType::EXPOSURE:
      return static_cast<const ExposureTransformation&>(t).get_parameter();
    case PixelTransformationType::SATURATION:
      return static_cast<const SaturationTransformation&>(t).get_parameter();
    case PixelTransformationType::TINT:
      return static_cast<const TintTransformation&>(t).get_parameter();
    case PixelTransformationType::TEMPERATURE:
      return static_cast<const TemperatureTransformation&>(t).get_parameter();
    case PixelTransformationType::SHADOWS:
      return static_cast<const ShadowDetailTransformation&>(t).get_parameter();
    case PixelTransformationType::HIGHLIGHTS:
      return static_cast<const HighlightDetailTransformation&>(t).get_parameter();
    case PixelTransformationType::TONE_EXPANSION:
      break;
  }
  return 0.0f;
}

// Returns -1 for a type without a slider, such as tone expansion; callers must rule that out
// before indexing.
int slider_of(PixelTransformationType type) {
  for (int i = 0; i < AdjustTool::SLIDER_COUNT; ++i)
    if (kRows[i].type == type) return i;
  return -1;
}

PixbufPtr rows_of(GdkPixbuf* pixbuf, int first, int rows) { return PixbufPtr::adopt(pixbuf_rows(pixbuf, first, rows)); }

// Compares key names so that the keypad key counts too. GDK returns null for a key value it has no
// name for.
bool is_enter(GdkEventKey* event) {
  const char* name = gdk_keyval_name(event->keyval);
  if (!name) return false;
  const std::string key(name);
  return key == "KP_Enter" || key == "Enter" || key == "Return";
}

}  // namespace

AdjustTool::AdjustToolWindow::AdjustToolWindow(Gtk::Window& container)
    : EditingToolWindow(container),
      ok_button(_("_Apply"), true),
      reset_button(_("_Reset"), true),
      cancel_button(_("_Cancel"), true) {
  set_title(_("Adjust"));
  layout_.set_margin_start(12);
  layout_.set_margin_end(12);
  layout_.set_margin_top(12);
  layout_.set_margin_bottom(12);
  layout_.pack_start(histogram_manipulator, true, true, 0);

  grid_.set_column_homogeneous(false);
  grid_.set_column_spacing(12);
  grid_.set_row_spacing(12);
  grid_.set_margin_bottom(12);
  for (int row = 0; row < SLIDER_COUNT; ++row) {
    Gtk::Scale& scale = sliders[row];
    // The last argument, the page size, is 0 because GTK stops the value at upper minus page size;
    // anything larger would put the top of the range out of reach.
    scale.set_adjustment(Gtk::Adjustment::create(0, kRows[row].min, kRows[row].max, 1, 1, 0));
    scale.set_draw_value(false);
    labels[row].set_text_with_mnemonic(_(kRows[row].label));
    labels[row].set_mnemonic_widget(scale);
    // A screen reader names the slider by its row's word, without the label's colon.
    scale.get_accessible()->set_name(_(kRows[row].command_name));
    labels[row].set_halign(Gtk::ALIGN_END);
    grid_.attach(labels[row], 0, row, 1, 1);
    grid_.attach(scale, 1, row, 1, 1);
  }
  sliders[int(Slider::EXPOSURE)].set_hexpand(true);
  layout_.pack_start(grid_, false, false, 0);

  button_row_.set_homogeneous(true);
  for (Gtk::Button* button : {&cancel_button, &reset_button, &ok_button})
    button_row_.pack_start(*button, true, true, 1);
  layout_.pack_start(button_row_, false, false, 0);
  add(layout_);
}

// The tool has to be owned by a shared_ptr from the start, because its commands are built with
// shared_from_this().
std::shared_ptr<AdjustTool> AdjustTool::factory() { return std::shared_ptr<AdjustTool>(new AdjustTool()); }

AdjustTool::AdjustTool() : EditingTool("AdjustTool") {}

// Covers a tool destroyed with its window still open; after deactivate() window_ is already null.
AdjustTool::~AdjustTool() { release_tool_window_later(std::move(window_)); }

bool AdjustTool::is_available(Photo&, const Scaling&) { return true; }

void AdjustTool::set_clock(std::shared_ptr<Clock> clock) { tool_clock() = std::move(clock); }

// Loads the photo's adjustments into the working set, transformers and controls, then prepares the
// preview buffers. The order matters: the controls get their values before the handlers are bound,
// and the buffers are filled before the base class takes over the canvas.
void AdjustTool::activate(std::shared_ptr<PhotoCanvas> new_canvas) {
  if (!new_canvas) {
    HLOG_CRITICAL("editing_tools_adjust_tool_real_activate: assertion 'canvas != NULL' failed");
    return;
  }
  std::shared_ptr<Photo> photo = new_canvas->get_photo();
  window_ = std::make_unique<AdjustToolWindow>(new_canvas->get_container());

  current_adjustments_ = photo->get_color_adjustments();
  transformer_ = current_adjustments_->generate_transformer();
  // Starts empty and receives the slider transformations below but not tone expansion. The
  // histogram thus shows the tones before expansion, the scale on which the two nubs are placed.
  histogram_transformer_ = PixelTransformer::create();

  if (auto expansion = std::dynamic_pointer_cast<ExpansionTransformation>(
          current_adjustments_->get_transformation(PixelTransformationType::TONE_EXPANSION))) {
    window_->histogram_manipulator.set_left_nub_position(expansion->get_black_point());
    window_->histogram_manipulator.set_right_nub_position(expansion->get_white_point());
  }
  for (PixelTransformationType type :
       {PixelTransformationType::SHADOWS, PixelTransformationType::HIGHLIGHTS,
        PixelTransformationType::TEMPERATURE, PixelTransformationType::TINT,
        PixelTransformationType::SATURATION, PixelTransformationType::EXPOSURE}) {
    auto t = current_adjustments_->get_transformation(type);
    if (!t) continue;
    histogram_transformer_->attach_transformation(t);
    window_->sliders[slider_of(type)].set_value(parameter_of(*t));
  }

  // Kept apart from window_handlers_, so that unbinding the controls for a moment does not cut the
  // canvas and photo signals.
  canvas_handlers_ += new_canvas->signal_resized_scaled_pixbuf().connect(
      [this](const Dimensions&, const PixbufPtr& scaled, const GdkRectangle&) { on_canvas_resized(scaled); });
  // After the sliders are set, so that opening the tool makes no command.
  bind_window_handlers();

  PixbufPtr scaled = new_canvas->get_scaled_pixbuf();
  // A private copy, because transform_preview() writes its result into draw_pixbuf_ and must not
  // alter the canvas's own pixels.
  draw_pixbuf_ = PixbufPtr::adopt(gdk_pixbuf_copy(scaled.get()));
  fill_fp_pixel_cache(scaled.get());
  const int width = gdk_pixbuf_get_width(draw_pixbuf_.get()),
            height = gdk_pixbuf_get_height(draw_pixbuf_.get());
  // A 1 by 1 preview switches the histogram off. Otherwise, an image above the pixel limit has
  // both sides halved: 1000 by 800 would become 500 by 400, a quarter of the work. A side of 1 is
  // excluded because halving it would give 0.
  disable_histogram_refresh_ = width == 1 && height == 1;
  if (width * height > HISTOGRAM_FULL_SIZE_PIXELS && width > 1 && height > 1)
    histogram_pixbuf_ = PixbufPtr::adopt(
        gdk_pixbuf_scale_simple(draw_pixbuf_.get(), width / 2, height / 2, GDK_INTERP_HYPER));
  else
    histogram_pixbuf_ = PixbufPtr::adopt(gdk_pixbuf_copy(draw_pixbuf_.get()));
  // The untouched input for the histogram. Each refresh reads from here and writes to
  // histogram_pixbuf_, so adjustments do not pile up.
  histogram_source_ = PixbufPtr::adopt(gdk_pixbuf_copy(histogram_pixbuf_.get()));

  if (DataCollection* collection = photo->get_membership())
    canvas_handlers_ += collection->signal_items_altered().connect(
        [this](const AlterationMap& map) { on_photo_altered(map); });

  // Comes last because it moves new_canvas away, and the steps above still use it.
  EditingTool::activate(std::move(new_canvas));
}

// Cuts the signals and drops the slider timers before the buffers and window they work on are
// given up. A slider change still waiting out its delay is discarded, not applied.
void AdjustTool::deactivate() {
  canvas_handlers_.clear();
  for (auto& scheduler : slider_schedulers_) scheduler.reset();
  if (window_) unbind_window_handlers();
  draw_pixbuf_ = {};
  fp_pixel_cache_ = {};
  EditingTool::deactivate();
  // Leaves window_ null, the state that update_slider(), on_delayed_slider() and
  // bind_window_handlers() test for.
  release_tool_window_later(std::move(window_));
}

void AdjustTool::bind_window_handlers() {
  if (!window_) return;
  window_handlers_ += window_->ok_button.signal_clicked().connect([this] { on_apply(); });
  window_handlers_ += window_->reset_button.signal_clicked().connect([this] { on_reset(); });
  window_handlers_ += window_->cancel_button.signal_clicked().connect([this] { notify_cancel(); });
  for (int i = 0; i < SLIDER_COUNT; ++i) {
    const auto which = Slider(i);
    window_handlers_ +=
        window_->sliders[i].signal_value_changed().connect([this, which] { on_slider_changed(which); });
    // Connected with false to run ahead of GTK's own handler, so that returning true keeps a
    // Ctrl-click from also starting a drag.
    window_handlers_ += window_->sliders[i].signal_button_press_event().connect(
        [this, which](GdkEventButton* event) { return on_slider_pressed(event, which); }, false);
  }
  window_handlers_ += window_->histogram_manipulator.signal_nub_position_changed().connect(
      [this] { on_histogram_changed(); });
}

void AdjustTool::unbind_window_handlers() { window_handlers_.clear(); }

void AdjustTool::repaint() {
  if (canvas) canvas->repaint();
}

// The preview applies the color adjustments itself through transformer_. For a photo that already
// has some, the pixels are requested without them, or they would show twice.
PixbufPtr AdjustTool::get_display_pixbuf(const Scaling& scaling, const std::shared_ptr<Photo>& photo,
                                         Dimensions& max_dim) {
  if (!photo->has_color_adjustments()) return EditingTool::get_display_pixbuf(scaling, photo, max_dim);
  max_dim = photo->get_dimensions();
  return photo->get_pixbuf_with_options(scaling, PHOTO_EXCEPTION_ADJUST, BackingFetchMode::BASELINE);
}

bool AdjustTool::on_keypress(GdkEventKey* event) {
  if (is_enter(event)) {
    on_apply();
    return true;
  }
  return EditingTool::on_keypress(event);
}

// Stores the source as three floats per pixel, row after row without padding, so a 4 by 2 image
// takes 24 floats. Row starts are computed from the stride because pixbuf rows may be padded, and
// stepping by the channel count skips any alpha.
void AdjustTool::fill_fp_pixel_cache(GdkPixbuf* source) {
  const int width = gdk_pixbuf_get_width(source), height = gdk_pixbuf_get_height(source);
  const int channels = gdk_pixbuf_get_n_channels(source), stride = gdk_pixbuf_get_rowstride(source);
  const guchar* pixels = gdk_pixbuf_read_pixels(source);
  // Widening to size_t first keeps the product from overflowing int on large images.
  fp_pixel_cache_.assign(size_t(width) * height * 3, 0.0f);
  // Maps bytes to the range 0 to 1: 51 becomes about 0.2 and 255 about 1.
  constexpr float kInv255 = 0.003921569f;
  float* out = fp_pixel_cache_.data();
  for (int y = 0; y < height; ++y) {
    const guchar* in = pixels + size_t(y) * stride;
    for (int x = 0; x < width; ++x, in += channels) {
      *out++ = in[0] * kInv255;
      *out++ = in[1] * kInv255;
      *out++ = in[2] * kInv255;
    }
  }
}

// Recomputes both images from their unmodified sources, so repeated calls give the same result
// however many changes came before. The cache must match draw_pixbuf_ in size, which is why the
// two are always refilled together.
void AdjustTool::transform_preview() {
  GdkPixbuf* draw = draw_pixbuf_.get();
  // Floats in one row, used to find a band in the cache: at width 100 a row holds 300, so a band
  // starting at row 10 begins at float 3000.
  const size_t row_floats = size_t(gdk_pixbuf_get_width(draw)) * 3;
  transform_in_bands(
      *transformer_, gdk_pixbuf_get_height(draw), [&](PixelTransformer& t, int first, int rows) {
        t.transform_from_fp(
            std::span<const float>(fp_pixel_cache_).subspan(first * row_floats, rows * row_floats),
            rows_of(draw, first, rows).get());
      });
  GdkPixbuf* source = histogram_source_.get();
  GdkPixbuf* dest = histogram_pixbuf_.get();
  transform_in_bands(
      *histogram_transformer_, gdk_pixbuf_get_height(dest), [&](PixelTransformer& t, int first, int rows) {
        t.transform_to_other_pixbuf(rows_of(source, first, rows).get(), rows_of(dest, first, rows).get());
      });
}

// Once on_apply() has set suppress_redraw_, the last computed pixels are painted again without a
// new transform.
void AdjustTool::paint(const Cairo::RefPtr<Cairo::Context>&) {
  if (!canvas || !draw_pixbuf_) return;
  if (!suppress_redraw_) {
    transform_preview();
    if (!disable_histogram_refresh_ && window_)
      window_->histogram_manipulator.update_histogram(histogram_pixbuf_.get());
  }
  canvas->paint_pixbuf(draw_pixbuf_.get());
}

// Puts one transformation into the working set and both transformers. The old one is looked up
// first, because replacing needs it and set() then overwrites it. Tone expansion stays out of the
// histogram's transformer, as in activate().
void AdjustTool::update_transformation(const std::shared_ptr<PixelTransformation>& transformation) {
  auto old = current_adjustments_->get_transformation(transformation->get_transformation_type());
  if (old) {
    transformer_->replace_transformation(old, transformation);
    if (transformation->get_transformation_type() != PixelTransformationType::TONE_EXPANSION)
      histogram_transformer_->replace_transformation(old, transformation);
  }
  current_adjustments_->set(transformation);
}

// Moves the control that belongs to a transformation. This fires change signals, so callers unbind
// the window handlers first.
void AdjustTool::update_slider(const PixelTransformation& transformation) {
  if (!window_) return;
  const PixelTransformationType type = transformation.get_transformation_type();
  if (type == PixelTransformationType::TONE_EXPANSION) {
    if (disable_histogram_refresh_) return;
    const auto& expansion = static_cast<const ExpansionTransformation&>(transformation);
    window_->histogram_manipulator.set_left_nub_position(expansion.get_black_point());
    window_->histogram_manipulator.set_right_nub_position(expansion.get_white_point());
    return;
  }
  const int row = slider_of(type);
  if (row < 0) HLOG_FATAL("Unknown adjustment: %d", int(type));
  window_->sliders[row].set_value(parameter_of(transformation));
}

// Loads a whole bundle, for reset, enhance, their undo, and outside changes to the photo. The
// handlers stay unbound throughout, so the moving sliders schedule nothing, and a single repaint
// covers all the changes.
void AdjustTool::set_adjustments(const PixelTransformationBundle& bundle) {
  unbind_window_handlers();
  const auto transformations = bundle.get_transformations();
  for (const auto& t : transformations) update_transformation(t);
  for (const auto& t : transformations) update_slider(*t);
  bind_window_handlers();
  repaint();
}

// Delays the work so that a drag need not create a step for each value it passes. Every slider has
// its own timer, made on first use, so moving one leaves another's pending change in place.
void AdjustTool::on_slider_changed(Slider which) {
  auto& scheduler = slider_schedulers_[int(which)];
  if (!scheduler)
    scheduler = std::make_unique<OneShotScheduler>(
        kRows[int(which)].scheduler_name, [this, which] { on_delayed_slider(which); }, tool_clock());
  scheduler->after_timeout(SLIDER_DELAY_MSEC, true);
}

// Reads the slider when the timer fires, not when it was moved, so the step carries the value
// shown at that moment.
void AdjustTool::on_delayed_slider(Slider which) {
  if (!window_) return;
  const SliderRow& row = kRows[int(which)];
  slider_updated(row.make(float(slider(which).get_value())), _(row.command_name));
}

// Acts at once, without the sliders' delay; a run of nub moves can still fold in compress(), since
// all of them share the tone expansion type.
void AdjustTool::on_histogram_changed() {
  const auto& manipulator = window_->histogram_manipulator;
  slider_updated(ExpansionTransformation::create_from_extrema(manipulator.get_left_nub_position(),
                                                              manipulator.get_right_nub_position()),
                 _("Contrast Expansion"));
}

// Records the value now in the working set as the one undo returns to. If the set holds no
// transformation of this type, the change is dropped.
void AdjustTool::slider_updated(const std::shared_ptr<PixelTransformation>& transformation,
                                const std::string& name) {
  auto old = current_adjustments_->get_transformation(transformation->get_transformation_type());
  if (!old) return;
  AppWindow::get_command_manager()->execute(
      std::make_shared<SliderAdjustmentCommand>(shared_from_this(), old, transformation, name));
}

// Ctrl with the primary button returns a slider to 0. The handlers stay bound here on purpose: the
// value change goes through the usual delay and becomes an undoable step.
bool AdjustTool::on_slider_pressed(GdkEventButton* event, Slider which) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
  if (!has_only_key_modifier(event->state, GDK_CONTROL_MASK)) return false;
  slider(which).set_value(0);
  return true;
}

void AdjustTool::on_reset() {
  AppWindow::get_command_manager()->execute(
      std::make_shared<AdjustResetCommand>(shared_from_this(), *current_adjustments_));
}

// Reports true even without a canvas, when nothing is done.
bool AdjustTool::enhance() {
  if (!canvas) return true;
  AppWindow::get_command_manager()->execute(
      std::make_shared<AdjustEnhanceCommand>(shared_from_this(), canvas->get_photo()));
  return true;
}

void AdjustTool::on_apply() {
  if (!canvas) return;
  // A slider still inside its delay shows a value the working set does not hold yet: what is applied
  // is what the sliders show.
  for (int i = 0; i < SLIDER_COUNT; ++i)
    if (slider_schedulers_[i] && slider_schedulers_[i]->is_scheduled()) {
      // The timer is cancelled before its work is done by hand, or the same change would be
      // delivered a second time later.
      slider_schedulers_[i]->cancel();
      on_delayed_slider(Slider(i));
    }
  // Set only after the pending sliders are flushed. The command below is then built from the
  // completed working set, and later paints leave draw_pixbuf_, which is handed out with it,
  // unchanged.
  suppress_redraw_ = true;
  std::shared_ptr<Photo> photo = canvas->get_photo();
  auto command = std::make_shared<AdjustColorsSingleCommand>(photo, *current_adjustments_, _("Adjust"),
                                                             _("Adjust the photo's color and tone"));
  applied_.emit(command, draw_pixbuf_, photo->get_dimensions(), false);
}

// Reloads the controls and working set when this photo is among the altered items, for example
// after an undo outside the tool; changes to other photos are ignored.
void AdjustTool::on_photo_altered(const AlterationMap& map) {
  if (!canvas) return;
  std::shared_ptr<Photo> photo = canvas->get_photo();
  if (map.find(std::static_pointer_cast<DataObject>(photo)) == map.end()) return;
  set_adjustments(*photo->get_color_adjustments());
}

// Replaces the preview and its float cache together, since they must agree in size. The histogram
// buffers keep the size chosen in activate().
void AdjustTool::on_canvas_resized(const PixbufPtr& scaled) {
  draw_pixbuf_ = PixbufPtr::adopt(gdk_pixbuf_copy(scaled.get()));
  fill_fp_pixel_cache(scaled.get());
}

}  // namespace EditingTools

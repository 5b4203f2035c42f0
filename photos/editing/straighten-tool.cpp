/*
 * Straightening works on one number, the angle: the slider holds it, and a drawn guide or the
 * reset button only sets the slider. A change of the slider runs adjust_for_rotation(), which
 * finds how far the crop must shrink and move, then update_rotated_surface(), which draws the
 * turned crop off screen for paint() to copy to the canvas. prepare_image() has to come first,
 * since it makes the surfaces and the preview scale that the drawing uses. Crop and centre are
 * kept in pixels of the uncropped, unturned photo, and on_apply() converts them for the command.
 */
#include "photos/editing/straighten-tool.h"

#include <gdkmm/general.h>
#include <glibmm/i18n-lib.h>
#include <gtkmm/adjustment.h>

#include <cmath>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/photo-transformation-commands.h"
#include "photos/editing/tool-window-release.h"
#include "photos/imaging/image-utilities.h"
#include "photos/photo/photo.h"
#include "photos/threads/one-shot-scheduler.h"

namespace EditingTools {

namespace {
// Compared with dx² + dy², which spares a square root: a line of 6 by 2 pixels gives 40 and
// counts, one of 6 by 1 gives 37 and does not.
constexpr double kMinGuideLengthSquared = 40.0;
constexpr double kOutOfRangeOpacity = 0.35;

// One clock for all the tools, null until set_clock() is called. A tool reads it when its slider
// first moves, so a clock set after that does not reach the scheduler it already has.
std::shared_ptr<Clock>& tool_clock() {
  static std::shared_ptr<Clock> clock;
  return clock;
}

double to_degrees(double radians) { return radians * 180.0 / M_PI; }

std::string angle_text(double angle) { return Halcyra::format("%2.1f°", angle); }
}  // namespace

// Both ends start at the click, so there is no angle until the pointer has moved. The angle is
// kept because the line is drawn over a picture already turned by that much, and get_angle()
// corrects from there.
void StraightenTool::StraightenGuide::reset(int x, int y, double angle) {
  x1_ = x2_ = x;
  y1_ = y2_ = y;
  starting_angle_ = angle;
  is_active_ = true;
}

void StraightenTool::StraightenGuide::update(int x, int y) {
  if (!is_active_) return;
  x2_ = x;
  y2_ = y;
}

std::optional<double> StraightenTool::StraightenGuide::get_angle() const {
  const double dx = x2_ - x1_, dy = y2_ - y1_;
  if (dx * dx + dy * dy < kMinGuideLengthSquared) return std::nullopt;
  // A mostly vertical line should be upright, a mostly horizontal one level.
  if (std::abs(dy) > std::abs(dx)) return starting_angle_ + to_degrees(std::atan(dx / dy));
  return starting_angle_ - to_degrees(std::atan(dy / dx));
}

// A line too short for an angle counts as 0 here and is not drawn.
void StraightenTool::StraightenGuide::draw(const Cairo::RefPtr<Cairo::Context>& ctx) const {
  if (!is_active_) return;
  const double angle = get_angle().value_or(0.0);
  if (angle == 0.0) return;
  // Faded when the slider can't hold the angle: a start of 10 degrees and a line that adds 8 make
  // 18, beyond 15.
  const double alpha = angle < MIN_ANGLE || angle > MAX_ANGLE ? kOutOfRangeOpacity : 1.0;
  ctx->save();
  ctx->move_to(x1_ + 0.5, y1_ + 0.5);
  ctx->line_to(x2_ + 0.5, y2_ + 0.5);
  // The two offsets differ by 10, half of the 20 pixel pattern, so the white dashes fall into the
  // gaps of the black ones and the line shows on light and dark pictures. The first stroke must
  // keep the path for the second.
  ctx->set_dash(std::vector<double>{10.0, 10.0}, 5.0);
  ctx->set_source_rgba(0, 0, 0, alpha);
  ctx->stroke_preserve();
  ctx->set_dash(std::vector<double>{10.0, 10.0}, -5.0);
  ctx->set_source_rgba(1, 1, 1, alpha);
  ctx->stroke();
  ctx->restore();
}

StraightenTool::StraightenToolWindow::StraightenToolWindow(Gtk::Window& container)
    : EditingToolWindow(container),
      angle_slider(Gtk::Adjustment::create(0, MIN_ANGLE, MAX_ANGLE, 0.1, 0.1, 0)),
      ok_button(_("_Straighten"), true),
      cancel_button(_("_Cancel"), true),
      reset_button(_("_Reset"), true),
      description_label_(_("Angle:")) {
  set_title(_("Straighten"));
  angle_slider.set_digits(1);
  // The toolkit's slider has no length of its own to set any more: the size request gives the room.
  angle_slider.set_size_request(160, -1);
  description_label_.set_mnemonic_widget(angle_slider);
  angle_slider.get_accessible()->set_name(_("Angle"));
  angle_slider.set_value(0);
  // The value is shown by angle_label instead, which on_slider_changed() keeps up to date.
  angle_slider.set_draw_value(false);
  description_label_.set_padding(8, 0);
  angle_label.set_padding(0, 0);
  angle_label.set_size_request(100, -1);

  slider_layout_.pack_start(angle_slider, true, true, 0);
  for (Gtk::Button* button : {&cancel_button, &reset_button, &ok_button}) {
    button->set_size_request(84, -1);
    button_layout_.pack_start(*button, true, true, 0);
  }
  main_layout_.set_margin_start(12);
  main_layout_.set_margin_end(12);
  main_layout_.set_margin_top(12);
  main_layout_.set_margin_bottom(12);
  main_layout_.pack_start(description_label_, true, true, 0);
  main_layout_.pack_start(slider_layout_, true, true, 0);
  main_layout_.pack_start(angle_label, true, true, 0);
  main_layout_.pack_start(button_layout_, true, true, 0);
  add(main_layout_);
  set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
}

// The constructor is private, so std::make_shared could not call it.
std::shared_ptr<StraightenTool> StraightenTool::factory() {
  return std::shared_ptr<StraightenTool>(new StraightenTool());
}

StraightenTool::StraightenTool() : EditingTool("StraightenTool") {}

// Covers a tool destroyed without deactivate(), which otherwise has already moved the window out.
StraightenTool::~StraightenTool() { release_tool_window_later(std::move(window_)); }

bool StraightenTool::is_available(Photo&, const Scaling&) { return true; }

void StraightenTool::set_clock(std::shared_ptr<Clock> clock) { tool_clock() = std::move(clock); }

void StraightenTool::activate(std::shared_ptr<PhotoCanvas> new_canvas) {
  if (!new_canvas) {
    HLOG_CRITICAL("editing_tools_straighten_tool_real_activate: assertion 'canvas != NULL' failed");
    return;
  }
  // The base class comes first: the lines below use the canvas member, as the argument has been
  // moved from.
  EditingTool::activate(std::move(new_canvas));
  canvas_handlers_ += canvas->signal_resized_scaled_pixbuf().connect(
      [this](const Dimensions&, const PixbufPtr&, const GdkRectangle&) { on_canvas_resize(); });

  std::shared_ptr<Photo> photo = canvas->get_photo();
  const Dimensions dim = photo->get_dimensions(PHOTO_EXCEPTION_CROP | PHOTO_EXCEPTION_STRAIGHTEN);
  photo_width_ = dim.width;
  photo_height_ = dim.height;
  // Without a crop the whole picture counts as one. The corners are inclusive, hence the - 1: 4000
  // by 3000 pixels end at (3999, 2999).
  const Box crop = photo->get_crop().value_or(Box(0, 0, photo_width_ - 1, photo_height_ - 1));
  const double starting_angle = photo->get_straighten().value_or(0.0);
  // The stored crop lies in the turned picture. Its centre is taken back to the unturned one, so
  // that it stays a fixed point while the angle changes; on_apply() goes the other way with the
  // new angle.
  crop_center_ = derotate_point_arb(crop.get_center(), photo_width_, photo_height_, starting_angle);
  crop_width_ = crop.get_width();
  crop_height_ = crop.get_height();

  // Needed although the slider is set below: a starting angle of 0 is the value the slider already
  // has, so no change would be signalled and the scale and centre would stay unset.
  adjust_for_rotation();
  prepare_image();
  if (auto window = canvas->get_drawing_window())
    window->set_cursor(Gdk::Cursor::create(window->get_display(), Gdk::CROSSHAIR));

  window_ = std::make_unique<StraightenToolWindow>(canvas->get_container());
  // Connected to run before the window's default handler, so Return and Escape reach the tool
  // before a focused button can take them.
  window_handlers_ += window_->signal_key_press_event().connect(
      [this](GdkEventKey* event) { return on_keypress(event); }, false);
  window_handlers_ += window_->ok_button.signal_clicked().connect([this] { on_apply(); });
  window_handlers_ += window_->cancel_button.signal_clicked().connect([this] { notify_cancel(); });
  window_handlers_ +=
      window_->reset_button.signal_clicked().connect([this] { window_->angle_slider.set_value(0); });
  window_handlers_ += window_->angle_slider.signal_value_changed().connect([this] { on_slider_changed(); });

  window_->angle_slider.set_value(starting_angle);
  photo_angle_ = starting_angle;
  window_->angle_label.set_text(angle_text(starting_angle));
  // Setting the slider may have switched to the fast filter; this brings the first picture back to
  // the best one.
  high_qual_repaint();
  window_->show_all();
}

void StraightenTool::deactivate() {
  window_handlers_.clear();
  if (canvas) {
    canvas_handlers_.clear();
    if (auto window = canvas->get_drawing_window()) window->set_cursor();
  }
  // No repaint may reach a tool that is gone.
  if (slider_sched_) slider_sched_->cancel();
  EditingTool::deactivate();
  release_tool_window_later(std::move(window_));
}

void StraightenTool::on_left_click(int x, int y) { guide_.reset(x, y, photo_angle_); }

// Only the canvas is painted again. The turned surface stays as it is, since the guide is drawn on
// top of it.
void StraightenTool::on_motion(int x, int y, GdkModifierType) {
  if (!guide_.is_active()) return;
  guide_.update(x, y);
  if (canvas) canvas->repaint();
}

void StraightenTool::on_left_released(int x, int y) {
  guide_.update(x, y);
  std::optional<double> angle = guide_.get_angle();
  // Cleared before the repaints below, or the finished line would still be painted over the
  // result.
  guide_.clear();
  // A plain click ends here and leaves the angle alone.
  if (!angle) return;
  // The slider limits the value, so a guide asking for 18 degrees sets 15.
  if (window_) window_->angle_slider.set_value(*angle);
  high_qual_repaint();
}

bool StraightenTool::on_keypress(GdkEventKey* event) {
  const char* name = gdk_keyval_name(event->keyval);
  // The name is null for a key GDK doesn't know, and a std::string must not be built from null.
  const std::string key = name ? name : "";
  if (key == "KP_Enter" || key == "Enter" || key == "Return") {
    on_apply();
    return true;
  }
  if (key == "Escape") {
    notify_cancel();
    return true;
  }
  return EditingTool::on_keypress(event);
}

void StraightenTool::on_slider_changed() {
  photo_angle_ = window_->angle_slider.get_value();
  window_->angle_label.set_text(angle_text(photo_angle_));
  if (!slider_sched_)
    slider_sched_ = std::make_unique<OneShotScheduler>(
        "straighten", [this] { on_slider_stopped(); }, tool_clock());
  slider_sched_->after_timeout(SLIDER_STOPPED_MSEC, true);
  // Nearest-neighbour while the slider moves; the best filter once it rests.
  use_high_qual_ = false;
  adjust_for_rotation();
  update_rotated_surface();
  if (canvas) canvas->repaint();
}

void StraightenTool::on_slider_stopped() { high_qual_repaint(); }

// Uses the scale and centre of the last adjust_for_rotation(), so a changed angle has to go
// through that first.
void StraightenTool::high_qual_repaint() {
  use_high_qual_ = true;
  update_rotated_surface();
  if (canvas) canvas->repaint();
}

// Say the turned crop needs 5000 by 4000 in a photo of 4000 by 3000. The scale is the least of
// 0.8, 0.75 and 1, so 0.75, and the half sizes are 1875 and 1500. The centre may then lie between
// 1875 and 2125 across and only at 1500 down; a centre at x = 500 moves to 1875. The 1.0 keeps the
// crop from growing when there is room to spare.
void StraightenTool::adjust_for_rotation() {
  const auto [rotated_width, rotated_height] =
      compute_arb_rotated_size(crop_width_, crop_height_, photo_angle_);
  rotate_scale_ = std::min({photo_width_ / rotated_width, photo_height_ / rotated_height, 1.0});
  const int half_width = int(rotated_width * rotate_scale_ * 0.5);
  const int half_height = int(rotated_height * rotate_scale_ * 0.5);
  // The crop moves inside the photo as far as the turn needs.
  rotate_center_ = crop_center_;
  if (rotate_center_.x > photo_width_ - half_width)
    rotate_center_.x = photo_width_ - half_width;
  else if (rotate_center_.x < half_width)
    rotate_center_.x = half_width;
  if (rotate_center_.y > photo_height_ - half_height)
    rotate_center_.y = photo_height_ - half_height;
  else if (rotate_center_.y < half_height)
    rotate_center_.y = half_height;
}

// Fetches the photo once per canvas size and keeps it as a surface, so that a slider move only has
// to redraw that surface.
bool StraightenTool::prepare_image() {
  const Dimensions limits = canvas->get_surface_dim().with_max(MAX_PREVIEW_SIDE, MAX_PREVIEW_SIDE);
  if (limits == last_viewport_) return false;
  last_viewport_ = limits;
  ++prepare_count_;

  std::shared_ptr<Photo> photo = canvas->get_photo();
  PixbufPtr picture;
  try {
    picture = photo->get_pixbuf_with_options(Scaling::for_viewport(limits, false),
                                             PHOTO_EXCEPTION_CROP | PHOTO_EXCEPTION_STRAIGHTEN,
                                             BackingFetchMode::BASELINE);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("A pixbuf for %s couldn't be fetched.", photo->to_string().c_str());
  }
  // With no picture to show, a single black pixel takes its place, so the surfaces exist and the
  // tool still runs.
  if (!picture) {
    picture = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 1, 1));
    gdk_pixbuf_fill(picture.get(), 0);
  }
  // From photo to preview pixels: a 4000 pixel wide photo fetched at 768 gives 0.192, and a crop
  // of 2000 by 1500 is then shown at 384 by 288.
  preview_scale_ = photo_width_ > 0 ? double(gdk_pixbuf_get_width(picture.get())) / photo_width_ : 1.0;

  photo_surf_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, gdk_pixbuf_get_width(picture.get()),
                                            gdk_pixbuf_get_height(picture.get()));
  auto ctx = Cairo::Context::create(photo_surf_);
  // The true takes a reference of its own for the wrapper; picture keeps and later drops its own.
  Gdk::Cairo::set_source_pixbuf(ctx, Glib::wrap(picture.get(), true), 0, 0);
  ctx->paint();

  // A thin crop could round down to nothing: 3 pixels at 0.192 are 0.576, which becomes 0. At
  // least one pixel is kept.
  view_width_ = std::max(1, int(crop_width_ * preview_scale_));
  view_height_ = std::max(1, int(crop_height_ * preview_scale_));
  rotate_surf_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, view_width_, view_height_);
  rotate_ctx_ = Cairo::Context::create(rotate_surf_);
  return true;
}

void StraightenTool::update_rotated_surface() {
  if (!rotate_ctx_ || !canvas) return;
  auto& ctx = rotate_ctx_;
  // The context lives on between calls, so without this the last turn would be added to the new
  // one.
  ctx->set_identity_matrix();
  ctx->set_source_rgba(0, 0, 0, 1);
  ctx->rectangle(0, 0, view_width_, view_height_);
  ctx->fill();

  ctx->set_identity_matrix();
  // These act on the picture in reverse order: the crop's centre goes to the origin, the picture
  // turns about it, grows, and moves to the middle of the view. Dividing by the scale makes the
  // shrunken crop fill the view: at 0.75 it is enlarged by 1.33, and the view keeps its size.
  ctx->translate(view_width_ / 2, view_height_ / 2);
  ctx->scale(1.0 / rotate_scale_, 1.0 / rotate_scale_);
  ctx->rotate(photo_angle_ * M_PI / 180.0);
  ctx->translate(-rotate_center_.x * preview_scale_, -rotate_center_.y * preview_scale_);
  ctx->set_source(photo_surf_, 0, 0);
  // The filter belongs to the source pattern, so it has to be set after set_source(), which
  // installs a new one.
  cairo_pattern_set_filter(cairo_get_source(ctx->cobj()),
                           use_high_qual_ ? CAIRO_FILTER_BEST : CAIRO_FILTER_NEAREST);
  ctx->paint();

  ctx->set_identity_matrix();
  ctx->set_line_width(1);
  const int w = view_width_, h = view_height_;
  // Solid lines at the edges and the middle, faint ones at the quarters: for a width of 400 at 0,
  // 200 and 399, then at 100 and 300.
  ctx->set_source_rgba(1, 1, 1, 1);
  for (int y : {0, h / 2, h - 1}) canvas->draw_horizontal_line(ctx, 0, y, w, false);
  for (int x : {0, w / 2, w - 1}) canvas->draw_vertical_line(ctx, x, 0, h + 1, false);
  ctx->set_source_rgba(1, 1, 1, 0.33);
  for (int y : {h / 4, h / 2 + h / 4}) canvas->draw_horizontal_line(ctx, 0, y, w, false);
  for (int x : {w / 4, w / 2 + w / 4}) canvas->draw_vertical_line(ctx, x, 0, h, false);
}

void StraightenTool::paint(const Cairo::RefPtr<Cairo::Context>&) {
  if (!canvas || !rotate_surf_) return;
  // Draws on the canvas's own context, not on the one passed in.
  auto ctx = canvas->get_default_ctx();
  ctx->save();
  ctx->set_identity_matrix();
  auto drawing = canvas->get_drawing_window();
  const int window_width = drawing ? drawing->get_width() : canvas->get_surface_dim().width;
  const int window_height = drawing ? drawing->get_height() : canvas->get_surface_dim().height;
  paint_page_background(ctx, canvas->get_style_context(), 0, 0, window_width, window_height);
  ctx->translate((window_width - view_width_) * 0.5, (window_height - view_height_) * 0.5);
  ctx->set_source(rotate_surf_, 0, 0);
  ctx->rectangle(0, 0, view_width_, view_height_);
  ctx->fill();
  // The guide holds surface coordinates, so the shift that centred the view must be undone before
  // it is drawn.
  ctx->set_identity_matrix();
  guide_.draw(ctx);
  ctx->restore();
}

// The photo is not changed here; the command goes out with the signal. The crop takes the scale of
// the preview, so 2000 by 1000 at 0.75 becomes 1500 by 750, rounded down. Its centre is turned by
// the same angle, because the stored crop lies in the turned picture.
void StraightenTool::on_apply() {
  if (!canvas) return;
  std::shared_ptr<Photo> photo = canvas->get_photo();
  const double angle = window_ ? window_->angle_slider.get_value() : photo_angle_;
  const GdkPoint center = rotate_point_arb(rotate_center_, photo_width_, photo_height_, angle);
  const Box crop =
      Box::from_center(center, int(rotate_scale_ * crop_width_), int(crop_height_ * rotate_scale_));
  auto command =
      std::make_shared<StraightenCommand>(photo, angle, crop, _("Straighten"), _("Straighten the photo"));
  applied_.emit(command, canvas->get_scaled_pixbuf(), Dimensions(photo_width_, photo_height_), true);
}

void StraightenTool::on_canvas_resize() {
  // Scale and centre are in photo pixels and don't depend on the canvas size, so a new size needs
  // only new surfaces and a redraw.
  if (!prepare_image()) return;
  high_qual_repaint();
}

}  // namespace EditingTools

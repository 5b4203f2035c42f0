// The crop tool's life, pointer handling, painting and result; the aspect-ratio rules are in
// crop-constraints.cpp.
#include "photos/editing/crop-tool.h"

#include <gdkmm/cursor.h>
#include <glibmm/i18n-lib.h>

#include <cmath>

#include "common/printf.h"
#include "photos/commands/photo-transformation-commands.h"
#include "photos/config/config-facade.h"
#include "photos/editing/crop-tool-window.h"
#include "photos/editing/tool-window-release.h"
#include "photos/imaging/image-utilities.h"
#include "photos/photo/photo.h"

namespace EditingTools {

namespace {
// In shown pixels, not the photo's: the size a picture must exceed for the tool to be offered, and
// the least a free drag may leave.
constexpr int MIN_SIZE = 8;
// A constrained drag never leaves a side this short or shorter (right - left, bottom - top).
constexpr int CONSTRAINED_MIN_SPAN = 6;
// The darkness of the mask outside the crop; inside it the alpha is 0.
constexpr double MASK_ALPHA = 0.5;

GdkCursorType cursor_for(BoxLocation location) {
  switch (location) {
    case BoxLocation::INSIDE:
      return GDK_FLEUR;
    case BoxLocation::TOP_SIDE:
      return GDK_TOP_SIDE;
    case BoxLocation::LEFT_SIDE:
      return GDK_LEFT_SIDE;
    case BoxLocation::RIGHT_SIDE:
      return GDK_RIGHT_SIDE;
    case BoxLocation::BOTTOM_SIDE:
      return GDK_BOTTOM_SIDE;
    case BoxLocation::TOP_LEFT:
      return GDK_TOP_LEFT_CORNER;
    case BoxLocation::BOTTOM_LEFT:
      return GDK_BOTTOM_LEFT_CORNER;
    case BoxLocation::TOP_RIGHT:
      return GDK_TOP_RIGHT_CORNER;
    case BoxLocation::BOTTOM_RIGHT:
      return GDK_BOTTOM_RIGHT_CORNER;
    case BoxLocation::OUTSIDE:
      break;
  }
  return GDK_LEFT_PTR;
}

Dimensions shown_size(const GdkRectangle& position) { return Dimensions(position.width, position.height); }
}  // namespace

std::shared_ptr<EditingTool> CropTool::factory() { return std::shared_ptr<EditingTool>(new CropTool()); }

// Both sides must be greater than MIN_SIZE once scaled, so a picture shown 8 pixels wide is
// refused and one 9 by 9 is accepted.
bool CropTool::is_available(Photo& photo, const Scaling& scaling) {
  Dimensions dim = scaling.get_scaled_dimensions(photo.get_original_dimensions());
  return dim.width > MIN_SIZE && dim.height > MIN_SIZE;
}

CropTool::CropTool() : EditingTool("CropTool") { build_constraints(); }

// The handlers point at this object and at the window's widgets, so they are cut before the window
// is given up.
CropTool::~CropTool() {
  canvas_connections_.clear();
  window_connections_.clear();
  release_tool_window_later(std::move(crop_tool_window_));
}

EditingToolWindow* CropTool::get_tool_window() { return crop_tool_window_.get(); }

Dimensions CropTool::uncropped_dimensions() const {
  return canvas->get_photo()->get_dimensions(PHOTO_EXCEPTION_CROP);
}

// The picture is asked for without its crop, so that an existing crop can be widened again;
// max_dim is that picture's full size before scaling.
PixbufPtr CropTool::get_display_pixbuf(const Scaling& scaling, const std::shared_ptr<Photo>& photo,
                                       Dimensions& max_dim) {
  max_dim = photo->get_dimensions(PHOTO_EXCEPTION_CROP);
  return photo->get_pixbuf_with_options(scaling, PHOTO_EXCEPTION_CROP, BackingFetchMode::BASELINE);
}

// The order here matters. The handlers on the list come after its row is set, the base class gets
// the canvas before anything that uses the canvas member, and the first refit comes last.
void CropTool::activate(std::shared_ptr<PhotoCanvas> new_canvas) {
  if (!new_canvas) {
    g_critical("editing_tools_crop_tool_real_activate: assertion 'canvas != NULL' failed");
    return;
  }
  PhotoCanvas& c = *new_canvas;
  std::shared_ptr<Photo> photo = c.get_photo();
  canvas_connections_ += c.signal_new_surface().connect(sigc::mem_fun(*this, &CropTool::prepare_ctx));
  canvas_connections_ +=
      c.signal_resized_scaled_pixbuf().connect(sigc::mem_fun(*this, &CropTool::on_resized_pixbuf));
  // The signal reports surfaces made from now on, so the contexts for the present one are made by
  // hand.
  prepare_ctx(c.get_default_ctx(), c.get_surface_dim());
  const GdkRectangle position = c.get_scaled_pixbuf_position();
  replace_crop_surface(position.width, position.height);

  crop_tool_window_ = std::make_unique<CropToolWindow>(c.get_container());
  CropToolWindow& window = *crop_tool_window_;
  window.constraint_combo.set_model(constraint_model_);
  const bool uncropped = !photo->has_crop();
  // A photo that already has a crop does not get the last choice: row 0, Unconstrained, applies
  // and the closing refit leaves its crop as it is.
  if (uncropped) {
    int index = 0;
    const ConstraintDescription* last = get_last_constraint(index);
    if (last && last->aspect_ratio != ConstraintDescription::SEPARATOR)
      window.constraint_combo.set_active(index);
  }
  // The list's row is fixed before anything follows its changes.
  update_pivot_button_state();
  reticle_orientation_ = ReticleOrientation::LANDSCAPE;

  window_connections_ += window.ok_button.signal_clicked().connect([this] { on_crop_apply(); });
  window_connections_ += window.cancel_button.signal_clicked().connect([this] { notify_cancel(); });
  window_connections_ +=
      window.constraint_combo.signal_changed().connect([this] { on_constraint_changed(); });
  window_connections_ +=
      window.pivot_reticle_button.signal_clicked().connect([this] { on_pivot_button_clicked(); });
  for (Gtk::Entry* entry : {&window.custom_width_entry, &window.custom_height_entry}) {
    // The false runs the filter ahead of the entry's own handler, which is what allows it to stop
    // the raw text from being inserted.
    window_connections_ += entry->signal_insert_text().connect(
        [this, entry](const Glib::ustring& text, int* pos) { on_entry_insert_text(*entry, text, pos); },
        false);
  }
  window_connections_ += window.custom_width_entry.signal_focus_out_event().connect(
      sigc::mem_fun(*this, &CropTool::on_width_entry_focus_out), false);
  window_connections_ += window.custom_height_entry.signal_focus_out_event().connect(
      sigc::mem_fun(*this, &CropTool::on_height_entry_focus_out), false);

  const Dimensions uncropped_dim = photo->get_dimensions(PHOTO_EXCEPTION_CROP);
  Box crop;
  if (std::optional<Box> existing = photo->get_crop()) {
    crop = *existing;
  } else {
    // Without a crop the box starts 15% in from the edges: a 1000 x 600 photo gives left 150, top
    // 90, right 850, bottom 510.
    const int xofs = int(uncropped_dim.width * 0.15), yofs = int(uncropped_dim.height * 0.15);
    crop = Box(xofs, yofs, uncropped_dim.width - xofs, uncropped_dim.height - yofs);
  }
  // The photo's crop is in photo pixels, while scaled_crop_ is in pixels of the shown picture. The
  // pointer handling and painting work in the latter.
  scaled_crop_ = crop.get_scaled_similar(uncropped_dim, shown_size(position));

  auto config = ConfigFacade::get_instance();
  // Two pairs start out equal: custom_width_ and custom_height_ are the confirmed size that Apply
  // saves, while the init pair fills the entries when Custom opens and follows free drags.
  custom_width_ = custom_init_width_ = config->get_last_crop_width();
  custom_height_ = custom_init_height_ = config->get_last_crop_height();
  custom_mode_shown_ = false;
  pre_aspect_ratio_ = float(custom_width_) / float(custom_height_);

  EditingTool::activate(std::move(new_canvas));

  // Realized at its natural size; the page places and shows it.
  window.show_all();
  window.hide();

  // The row was selected before its change handler was connected, so the entries for Custom have
  // to be opened here. This follows the show and hide above, as it measures the window and leaves
  // it shown.
  if (uncropped) {
    int index = 0;
    const ConstraintDescription* last = get_last_constraint(index);
    if (last && last->aspect_ratio == ConstraintDescription::CUSTOM) set_custom_constraint_mode();
  }
  refit_to_constraint();
}

// crop_resized needs the old box still in scaled_crop_ to find what changed, so the new one is
// stored afterwards. The ratio is recorded last, for on_constraint_changed to compare with.
void CropTool::refit_to_constraint() {
  Box fitted = constrain_crop(scaled_crop_);
  crop_resized(fitted);
  scaled_crop_ = fitted;
  canvas->invalidate_area(fitted);
  canvas->repaint();
  pre_aspect_ratio_ = get_constraint_aspect_ratio();
}

// The handlers go before the window does, and the cursor is put back while the canvas is still at
// hand; the base class is called last for that reason.
void CropTool::deactivate() {
  if (canvas) canvas_connections_.clear();
  if (crop_tool_window_) {
    window_connections_.clear();
    release_tool_window_later(std::move(crop_tool_window_));
  }
  if (canvas && canvas->get_drawing_window()) {
    auto window = canvas->get_drawing_window();
    window->set_cursor(Gdk::Cursor::create(window->get_display(), Gdk::LEFT_PTR));
    current_cursor_type_ = GDK_LEFT_PTR;
  }
  // paint returns early once this surface is gone.
  crop_surface_.clear();
  EditingTool::deactivate();
}

// A Cairo context is bound to its target, so a new canvas surface needs new contexts. Separate
// ones for frame, guides and text keep their colour and line width between paintings.
void CropTool::prepare_ctx(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions&) {
  auto target = ctx->get_target();
  frame_black_ctx_ = Cairo::Context::create(target);
  set_source_color_from_string(frame_black_ctx_->cobj(), "#000");
  frame_black_ctx_->set_line_width(1);
  frame_white_ctx_ = Cairo::Context::create(target);
  set_source_color_from_string(frame_white_ctx_->cobj(), "#FFF");
  frame_white_ctx_->set_line_width(1);
  guide_ctx_ = Cairo::Context::create(target);
  set_source_color_from_string(guide_ctx_->cobj(), "#FFF");
  guide_ctx_->set_line_width(0.5);
  text_ctx_ = Cairo::Context::create(target);
  text_ctx_->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_NORMAL);
}

// A side of 0 is raised to 1. The format has an alpha channel, which the mask needs; the opaque
// black laid down here is replaced by the next paint.
void CropTool::replace_crop_surface(int width, int height) {
  crop_surface_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
  auto ctx = Cairo::Context::create(crop_surface_);
  ctx->set_source_rgba(0, 0, 0, 1);
  ctx->paint();
}

// The box goes from the old shown size to photo pixels and from there to the new shown size, so it
// still covers the same part of the photo. The mask is remade because it must match the shown
// picture's size.
void CropTool::on_resized_pixbuf(const Dimensions& old_dim, const PixbufPtr& scaled, const GdkRectangle&) {
  const Dimensions uncropped = uncropped_dimensions();
  const Dimensions new_dim = Dimensions::for_pixbuf(scaled.get());
  scaled_crop_ = scaled_crop_.get_scaled_similar(old_dim, uncropped).get_scaled_similar(uncropped, new_dim);
  replace_crop_surface(new_dim.width, new_dim.height);
}

// Limits a box to the picture, allowing for its straightening angle. With shift_only the box is to
// be moved and not resized, as for a drag from inside it.
Box CropTool::keep_inside(const Box& box, bool shift_only) const {
  const Dimensions uncropped = uncropped_dimensions();
  const Dimensions surface = canvas->get_surface_dim();
  // The scale at which the uncropped photo fits the surface, capped at 1 so that a small photo is
  // not enlarged: 4000 x 3000 on 1000 x 900 gives 0.25.
  const double f =
      std::min({double(surface.width) / uncropped.width, double(surface.height) / uncropped.height, 1.0});
  // The size before straightening is used because the angle is passed separately; a photo without
  // one counts as 0.
  const Dimensions unstraightened =
      canvas->get_photo()->get_dimensions(PHOTO_EXCEPTION_CROP | PHOTO_EXCEPTION_STRAIGHTEN);
  const int width = int(unstraightened.width * f), height = int(f * unstraightened.height);
  const double angle = canvas->get_photo()->get_straighten().value_or(0.0);
  Box kept = clamp_inside_rotated_image(box, width, height, angle, shift_only);
  // The helper lets an edge reach one past the last pixel; the box's edges are inclusive.
  if (!shift_only) {
    kept.right = std::min(kept.right, width - 1);
    kept.bottom = std::min(kept.bottom, height - 1);
  }
  return kept;
}

// Reshapes the box to the ratio while keeping its area, then fits it to the picture. A 400 x 400
// box at ratio 4 has area 160000, so it becomes 800 x 200.
Box CropTool::constrain_crop(const Box& crop) {
  const float ratio = get_constraint_aspect_ratio();
  if (ratio == ConstraintDescription::ANY) return crop;
  Box result = crop;
  const float area = float(crop.get_width() * crop.get_height());
  result.adjust_height(int(std::sqrt(area / ratio)));
  result.adjust_width(int(std::sqrt(area * ratio)));
  result = keep_inside(result, false);
  // keep_inside may have cut one side and so broken the ratio. The side that is now too long is
  // shortened, which cannot push the box out again: 800 x 200 cut to 600 x 200 at ratio 4 becomes
  // 600 x 150.
  if (float(result.get_width()) >= float(result.get_height()) * ratio)
    result.adjust_width(int(float(result.get_height()) * ratio));
  else
    result.adjust_height(int(float(result.get_width()) / ratio));
  return result;
}

// The box is relative to the picture and the pointer to the canvas, so the box is offset first. An
// unchanged cursor is not set again, as this runs on each motion event.
void CropTool::update_cursor(int x, int y) {
  const GdkRectangle p = canvas->get_scaled_pixbuf_position();
  const GdkCursorType type = cursor_for(scaled_crop_.get_offset(p.x, p.y).approx_location(x, y));
  if (type == current_cursor_type_) return;
  if (auto window = canvas->get_drawing_window())
    window->set_cursor(Gdk::Cursor::create(window->get_display(), Gdk::CursorType(type)));
  current_cursor_type_ = type;
}

// The part of the box under the pointer decides what the whole drag does until the release. The
// grab point is kept relative to the picture, as on_canvas_manipulation uses it.
void CropTool::on_left_click(int x, int y) {
  if (!canvas) return;
  const GdkRectangle p = canvas->get_scaled_pixbuf_position();
  in_manipulation_ = scaled_crop_.get_offset(p.x, p.y).approx_location(x, y);
  last_grab_x_ = x - p.x;
  last_grab_y_ = y - p.y;
  canvas->repaint();
}

// OUTSIDE doubles as the state of no drag. It is set before the repaint so that the guides and the
// size label disappear.
void CropTool::on_left_released(int x, int y) {
  if (!canvas || in_manipulation_ == BoxLocation::OUTSIDE) return;
  in_manipulation_ = BoxLocation::OUTSIDE;
  last_grab_x_ = last_grab_y_ = -1;
  update_cursor(x, y);
  canvas->repaint();
}

void CropTool::on_motion(int x, int y, GdkModifierType) {
  if (!canvas) return;
  // The box moves first, so the cursor is chosen from its new place.
  if (in_manipulation_ != BoxLocation::OUTSIDE) on_canvas_manipulation(x, y);
  update_cursor(x, y);
  canvas->repaint();
}

// Works out the box the pointer asks for, applies the ratio or the least size, limits it to the
// picture and repaints what changed. The edges are inclusive pixel positions relative to the shown
// picture.
bool CropTool::on_canvas_manipulation(int x, int y) {
  const GdkRectangle p = canvas->get_scaled_pixbuf_position();
  // Positions off the picture count as its nearest pixel. The inner max keeps the upper bound from
  // falling below 0 for an empty picture, which std::clamp does not allow.
  x = std::clamp(x - p.x, 0, std::max(p.width - 1, 0));
  y = std::clamp(y - p.y, 0, std::max(p.height - 1, 0));
  int left = scaled_crop_.left, top = scaled_crop_.top, right = scaled_crop_.right,
      bottom = scaled_crop_.bottom;
  const int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
  const float r = get_constraint_aspect_ratio();
  const bool constrained = r != ConstraintDescription::ANY;
  // The line through the box's centre and one of its corners, at x.
  auto diagonal = [&](int cx, int cy) {
    const double slope = double(cy - mid_y) / double(cx - mid_x);
    return int(slope * x + (cy - cx * slope));
  };
  // These turn a height into the width that goes with it and back, dropping fractions: at ratio
  // 1.5 a height of 100 gives 150, and a width of 150 gives 100.
  auto by_height = [&](int span) { return int(r * float(span)); };
  auto by_width = [&](int span) { return int(float(span) / r); };

  switch (in_manipulation_) {
    // With a ratio, dragging the top or bottom also moves the right edge while the left stays;
    // dragging the left or right also moves the bottom while the top stays.
    case BoxLocation::TOP_SIDE:
      top = y;
      if (constrained) right = left + by_height(bottom - y);
      break;
    case BoxLocation::BOTTOM_SIDE:
      bottom = y;
      if (constrained) right = left + by_height(y - top);
      break;
    case BoxLocation::LEFT_SIDE:
      left = x;
      if (constrained) bottom = top + by_width(right - x);
      break;
    case BoxLocation::RIGHT_SIDE:
      right = x;
      if (constrained) bottom = top + by_width(x - left);
      break;
    // With a ratio, the side of the diagonal the pointer is on decides whether x or y leads, which
    // gives the larger of the two possible boxes. For left 100, top 100, right 300, bottom 200 at
    // ratio 2, the pointer at (150, 140) is below the line's 125, so left becomes 150 and top 200
    // - 75 = 125.
    case BoxLocation::TOP_LEFT:
      if (!constrained) {
        left = x;
        top = y;
      } else if (y >= diagonal(left, top)) {
        left = x;
        top = bottom - by_width(right - x);
      } else {
        top = y;
        left = right - by_height(bottom - y);
      }
      break;
    case BoxLocation::TOP_RIGHT:
      if (!constrained) {
        right = x;
        top = y;
      } else if (y < diagonal(right, top)) {
        top = y;
        right = left + by_height(bottom - y);
      } else {
        right = x;
        top = bottom - by_width(x - left);
      }
      break;
    // For the bottom corners the test is turned round: here y leads on or below the line, since
    // moving down enlarges the box.
    case BoxLocation::BOTTOM_LEFT:
      if (!constrained) {
        left = x;
        bottom = y;
      } else if (y < diagonal(left, bottom)) {
        left = x;
        bottom = top + by_width(right - x);
      } else {
        bottom = y;
        left = right - by_height(y - top);
      }
      break;
    case BoxLocation::BOTTOM_RIGHT:
      if (!constrained) {
        right = x;
        bottom = y;
      } else if (y < diagonal(right, bottom)) {
        right = x;
        bottom = top + by_width(x - left);
      } else {
        bottom = y;
        right = left + by_height(y - top);
      }
      break;
    case BoxLocation::INSIDE: {
      // The grab point follows the pointer even while the box is held at an edge, so turning back
      // moves the box at once.
      const int dx = x - last_grab_x_, dy = y - last_grab_y_;
      last_grab_x_ = x;
      last_grab_y_ = y;
      // The size is noted before the edges are limited. In a picture 800 wide, a box from 600 to
      // 749 moved by 100 is cut to 700 to 799; as its width was 150, left goes back to 650.
      const int width = right - left + 1, height = bottom - top + 1;
      left = std::max(left + dx, 0);
      top = std::max(top + dy, 0);
      right = std::min(right + dx, p.width - 1);
      bottom = std::min(bottom + dy, p.height - 1);
      // The cut edge stays; the other comes back so that the size does not change.
      if (right - left + 1 != width) {
        if (dx < 0)
          right = left + width - 1;
        else
          left = right - width + 1;
      }
      if (bottom - top + 1 != height) {
        if (dy < 0)
          bottom = top + height - 1;
        else
          top = bottom - height + 1;
      }
      break;
    }
    case BoxLocation::OUTSIDE:
      return false;
  }

  // Only a free drag is corrected here, by moving the dragged side away from the fixed one: left
  // 10 and right 16 make 7 pixels, so right becomes 18. A side dragged past its opposite gives a
  // negative size and is caught too.
  if (!constrained) {
    auto is_one_of = [&](std::initializer_list<BoxLocation> locations) {
      return std::find(locations.begin(), locations.end(), in_manipulation_) != locations.end();
    };
    if (right - left + 1 < MIN_SIZE) {
      if (is_one_of({BoxLocation::RIGHT_SIDE, BoxLocation::TOP_RIGHT, BoxLocation::BOTTOM_RIGHT}))
        right = left + MIN_SIZE;
      else if (is_one_of({BoxLocation::LEFT_SIDE, BoxLocation::TOP_LEFT, BoxLocation::BOTTOM_LEFT}))
        left = right - MIN_SIZE;
    }
    if (bottom - top + 1 < MIN_SIZE) {
      if (is_one_of({BoxLocation::BOTTOM_SIDE, BoxLocation::BOTTOM_LEFT, BoxLocation::BOTTOM_RIGHT}))
        bottom = top + MIN_SIZE;
      else if (is_one_of({BoxLocation::TOP_SIDE, BoxLocation::TOP_LEFT, BoxLocation::TOP_RIGHT}))
        top = bottom - MIN_SIZE;
    }
  }

  const Box wanted(left, top, right, bottom);
  Box new_crop = keep_inside(wanted, in_manipulation_ == BoxLocation::INSIDE);
  // With a ratio, a box that keep_inside had to alter could lose its proportions, so the whole
  // step is dropped and the old box stays. The same goes for a box that has become too short or
  // turned inside out. A free drag accepts the limited box.
  if (constrained && (!new_crop.equals(wanted) || new_crop.right - new_crop.left <= CONSTRAINED_MIN_SPAN ||
                      new_crop.bottom - new_crop.top <= CONSTRAINED_MIN_SPAN))
    new_crop = scaled_crop_;

  // A moved box may change on every side, so its old area is masked whole and the new one cleared.
  // The two can overlap, and in the other order the shared part would end up dark.
  if (in_manipulation_ == BoxLocation::INSIDE) {
    if (!new_crop.equals(scaled_crop_)) {
      canvas->invalidate_area(scaled_crop_);
      set_area_alpha(scaled_crop_, MASK_ALPHA);
      set_area_alpha(new_crop, 0.0);
      paint_crop_tool(new_crop);
      canvas->invalidate_area(new_crop);
    }
  } else {
    crop_resized(new_crop);
  }
  // Stored after the painting, which compares against the old box.
  scaled_crop_ = new_crop;
  if (!constrained) {
    // Custom mode opens later with the size the user dragged.
    custom_init_width_ = new_crop.get_width();
    custom_init_height_ = new_crop.get_height();
    custom_aspect_ratio_ = float(custom_init_width_) / float(custom_init_height_);
  }
  return false;
}

// Updates just the strips between the old box and the new: a strip gained is cleared and a strip
// lost is masked. scaled_crop_ must still be the old box, so callers assign it after this returns.
void CropTool::crop_resized(const Box& new_crop) {
  if (scaled_crop_.equals(new_crop)) return;
  canvas->invalidate_area(scaled_crop_);
  Box horizontal, vertical;
  bool horizontal_enlarged = false, vertical_enlarged = false;
  const BoxComplements complements = scaled_crop_.resized_complements(
      new_crop, &horizontal, &horizontal_enlarged, &vertical, &vertical_enlarged);
  if (complements == BoxComplements::HORIZONTAL || complements == BoxComplements::BOTH)
    set_area_alpha(horizontal, horizontal_enlarged ? 0.0 : MASK_ALPHA);
  if (complements == BoxComplements::VERTICAL || complements == BoxComplements::BOTH)
    set_area_alpha(vertical, vertical_enlarged ? 0.0 : MASK_ALPHA);
  paint_crop_tool(new_crop);
  canvas->invalidate_area(new_crop);
}

// The SOURCE operator replaces what is in the mask. With ordinary blending, alpha 0 would clear
// nothing and masking an area twice would make it darker.
void CropTool::set_area_alpha(const Box& area, double alpha) {
  auto ctx = Cairo::Context::create(crop_surface_);
  ctx->set_operator(Cairo::OPERATOR_SOURCE);
  ctx->set_source_rgba(0, 0, 0, alpha);
  ctx->rectangle(area.left, area.top, area.get_width(), area.get_height());
  ctx->fill();
  canvas->paint_surface_area(crop_surface_, area, true);
}

// Redraws everything from scratch: the background, a mask over the whole picture with a clear hole
// for the crop, then the frame. The mask is rebuilt here, so it does not depend on the strips
// changed during a drag.
void CropTool::paint(const Cairo::RefPtr<Cairo::Context>& ctx) {
  if (!canvas || !crop_surface_) return;
  if (auto window = canvas->get_drawing_window())
    paint_page_background(ctx, canvas->get_style_context(), 0, 0, window->get_width(), window->get_height());
  auto mask = Cairo::Context::create(crop_surface_);
  mask->set_operator(Cairo::OPERATOR_SOURCE);
  mask->set_source_rgba(0, 0, 0, MASK_ALPHA);
  mask->paint();
  mask->set_source_rgba(0, 0, 0, 0);
  mask->rectangle(scaled_crop_.left, scaled_crop_.top, scaled_crop_.get_width(), scaled_crop_.get_height());
  mask->fill();
  canvas->paint_surface(crop_surface_, true);
  paint_crop_tool(scaled_crop_);
}

// Takes the box as an argument because drags paint the new one before it is stored. The guides and
// the size label appear during a drag alone.
void CropTool::paint_crop_tool(const Box& crop) {
  if (in_manipulation_ != BoxLocation::OUTSIDE) {
    const int width = crop.get_width(), height = crop.get_height();
    // The guides use whole pixels, so a height of 100 puts them at 33 and 66.
    canvas->draw_horizontal_line(guide_ctx_, crop.left, crop.top + height / 3, width);
    canvas->draw_horizontal_line(guide_ctx_, crop.left, crop.top + (height / 3) * 2, width);
    canvas->draw_vertical_line(guide_ctx_, crop.left + width / 3, crop.top, height);
    canvas->draw_vertical_line(guide_ctx_, crop.left + (width / 3) * 2, crop.top, height);
    // The size the crop gives in the photo's own pixels.
    const Box photo_crop =
        crop.get_scaled_similar(shown_size(canvas->get_scaled_pixbuf_position()), uncropped_dimensions());
    const std::string label = Halcyra::format("%ix%i", photo_crop.get_width(), photo_crop.get_height());
    canvas->draw_text(text_ctx_, label, crop.left + width / 2, crop.top + height / 2);
  }
  // One black line on the edge with two white ones inside it keeps the frame visible on both light
  // and dark pictures.
  canvas->draw_box(frame_black_ctx_, crop);
  canvas->draw_box(frame_white_ctx_, crop.get_reduced(1));
  canvas->draw_box(frame_white_ctx_, crop.get_reduced(2));
}

bool CropTool::on_keypress(GdkEventKey* event) {
  // GDK gives null for a key without a name, and a std::string must not be built from null, hence
  // the empty name.
  const char* key = gdk_keyval_name(event->keyval);
  const std::string name_of_key = key ? key : "";
  if (name_of_key == "KP_Enter" || name_of_key == "Enter" || name_of_key == "Return") {
    on_crop_apply();
    return true;
  }
  return EditingTool::on_keypress(event);
}

// Saves the row and the confirmed custom size for the next crop, then hands over the result. The
// saved row is the index that get_last_constraint reads back.
void CropTool::on_crop_apply() {
  if (!canvas || !crop_tool_window_) return;
  auto config = ConfigFacade::get_instance();
  config->set_last_crop_menu_choice(crop_tool_window_->constraint_combo.get_active_row_number());
  config->set_last_crop_width(custom_width_);
  config->set_last_crop_height(custom_height_);

  const GdkRectangle position = canvas->get_scaled_pixbuf_position();
  // The box is turned back from shown pixels into photo pixels for the command, while the preview
  // below is cut with the shown ones.
  const Box crop = scaled_crop_.get_scaled_similar(shown_size(position), uncropped_dimensions());
  // The subpixbuf shares the shown picture's pixels and keeps that picture alive, so nothing is
  // copied. The box has to lie wholly within the picture.
  PixbufPtr preview = PixbufPtr::adopt(
      gdk_pixbuf_new_subpixbuf(canvas->get_scaled_pixbuf().get(), scaled_crop_.left, scaled_crop_.top,
                               scaled_crop_.get_width(), scaled_crop_.get_height()));
  // The command is given the photo and the box but nothing of the tool.
  auto command =
      std::make_shared<CropCommand>(canvas->get_photo(), crop, _("Crop"), _("Crop the photo's size"));
  // The page ends the tool from here; nothing of it is touched afterwards.
  applied_.emit(command, preview, crop.get_dimensions(), true);
}

}  // namespace EditingTools

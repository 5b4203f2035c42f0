/*
 * Lets the user place a circle on the shown photo and turns it into a red-eye command in raw image
 * coordinates. The circle lives in user coordinates, the same as the pointer's, and is converted
 * only for painting and on Apply. Apply leaves the tool open: the command alters the photo, the
 * photo's collection reports it, and on_photo_altered fetches the new picture for the next paint.
 * activate connects the canvas, window and collection handlers, which capture this, and deactivate
 * drops them before the window is given up.
 */
#include "photos/editing/redeye-tool.h"

#include <glibmm/i18n-lib.h>
#include <gtkmm/adjustment.h>

#include <cmath>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/photo-transformation-commands.h"
#include "photos/editing/tool-window-release.h"
#include "photos/imaging/image-utilities.h"
#include "photos/photo/photo.h"
#include "photos/windows/app-window.h"

namespace EditingTools {

namespace {
bool is_enter(GdkEventKey* event) {
  // GDK has no name for some key values and then returns null, which must not reach the string
  // constructor.
  const char* name = gdk_keyval_name(event->keyval);
  if (!name) return false;
  const std::string key(name);
  return key == "KP_Enter" || key == "Enter" || key == "Return";
}

// The centre keeps one pixel between the circle and the picture's edges; when the picture is too
// narrow for that the upper bound wins over the lower.
int clamp_center(int wanted, int start, int length, int radius) {
  // For a picture from 100 with length 200 and radius 10 the centre may lie from 111 to 289.
  const int upper = start + length - radius - 1, lower = start + radius + 1;
  if (wanted > upper) return upper;
  if (wanted <= lower) return lower;
  return wanted;
}
}  // namespace

GdkRectangle RedeyeInstance::to_bounds_rect(const RedeyeInstance& instance) {
  return {instance.center.x - instance.radius, instance.center.y - instance.radius, instance.radius * 2,
          instance.radius * 2};
}

RedeyeInstance RedeyeInstance::from_bounds_rect(const GdkRectangle& rect) {
  RedeyeInstance instance;
  // Width and height are each twice the radius, so a quarter of their sum averages the two when
  // conversion has made them unequal: 40 x 44 gives 21. The centre is then measured from the
  // top-left corner by that radius, not taken as the rectangle's middle.
  instance.radius = (rect.width + rect.height) / 4;
  instance.center = {rect.x + instance.radius, rect.y + instance.radius};
  return instance;
}

RedeyeTool::RedeyeToolWindow::RedeyeToolWindow(Gtk::Window& container)
    : EditingToolWindow(container),
      apply_button(_("_Apply"), true),
      close_button(_("_Close"), true),
      slider(Gtk::Adjustment::create(RedeyeInstance::DEFAULT_RADIUS, RedeyeInstance::MIN_RADIUS,
                                     RedeyeInstance::MAX_RADIUS, 1, 1, 0)),
      slider_label_(_("Size:"), true) {
  set_title(_("Red-eye"));
  slider_label_.set_mnemonic_widget(slider);
  slider.get_accessible()->set_name(_("Size"));
  slider.set_size_request(80, -1);
  slider.set_draw_value(false);
  close_button.set_tooltip_text(_("Close the red-eye tool"));
  apply_button.set_tooltip_text(_("Remove any red-eye effects in the selected region"));
  layout_.set_margin_start(12);
  layout_.set_margin_end(12);
  layout_.set_margin_top(12);
  layout_.set_margin_bottom(12);
  layout_.add(slider_label_);
  layout_.add(slider);
  layout_.add(close_button);
  layout_.add(apply_button);
  add(layout_);
}

// The constructor is private, which std::make_shared could not call, hence the plain new.
std::shared_ptr<RedeyeTool> RedeyeTool::factory() { return std::shared_ptr<RedeyeTool>(new RedeyeTool()); }

RedeyeTool::RedeyeTool() : EditingTool("RedeyeTool") {}

// Covers a tool destroyed while its window is still held, without a deactivate before.
RedeyeTool::~RedeyeTool() { release_tool_window_later(std::move(window_)); }

bool RedeyeTool::is_available(Photo& photo, const Scaling& scaling) {
  // Measures the photo as shown, not its own pixels: a 4000 x 100 photo shown at 1000 x 25 is
  // refused.
  Dimensions dim = scaling.get_scaled_dimensions(photo.get_dimensions());
  return dim.width >= 64 && dim.height >= 64;
}

// Both pens are separate contexts on the same target, so their colour and width never disturb the
// canvas's default context. They stay bound to that target and must be made anew when the canvas
// gets another surface, or the circle would be drawn on the old one.
void RedeyeTool::prepare_ctx(const Cairo::RefPtr<Cairo::Context>& ctx) {
  wider_gray_ctx_ = Cairo::Context::create(ctx->get_target());
  set_source_color_from_string(wider_gray_ctx_->cobj(), "#111");
  wider_gray_ctx_->set_line_width(3);
  thin_white_ctx_ = Cairo::Context::create(ctx->get_target());
  set_source_color_from_string(thin_white_ctx_->cobj(), "#FFF");
  thin_white_ctx_->set_line_width(1);
}

void RedeyeTool::activate(std::shared_ptr<PhotoCanvas> new_canvas) {
  if (!new_canvas) {
    HLOG_CRITICAL("editing_tools_redeye_tool_real_activate: assertion 'canvas != NULL' failed");
    return;
  }
  const GdkRectangle p = new_canvas->get_scaled_pixbuf_position();
  user_interaction_instance_ = RedeyeInstance();
  // The middle of the photo in user coordinates: a photo at (50, 20) of 800 x 600 puts the circle
  // at (450, 320).
  user_interaction_instance_.center = {p.x + p.width / 2, p.y + p.height / 2};
  prepare_ctx(new_canvas->get_default_ctx());

  canvas_handlers_ += new_canvas->signal_new_surface().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions&) { prepare_ctx(ctx); });
  canvas_handlers_ += new_canvas->signal_resized_scaled_pixbuf().connect(
      [this](const Dimensions&, const PixbufPtr&, const GdkRectangle& position) {
        on_canvas_resize(position);
      });
  // Kept because the resize signal passes the old dimensions but not the old position, which
  // on_canvas_resize needs.
  old_scaled_pixbuf_position_ = p;
  current_pixbuf_ = new_canvas->get_scaled_pixbuf();

  window_ = std::make_unique<RedeyeToolWindow>(new_canvas->get_container());
  window_->slider.set_value(user_interaction_instance_.radius);
  window_handlers_ += window_->apply_button.signal_clicked().connect([this] { on_apply(); });
  window_handlers_ += window_->close_button.signal_clicked().connect([this] { on_close(); });
  // With false the handler runs before GTK's own, which then moves the slider. The signal comes
  // from user scrolling, so the set_value above does not trigger it.
  window_handlers_ += window_->slider.signal_change_value().connect(
      [this](Gtk::ScrollType scroll, double value) { return on_size_slider_changed(scroll, value); }, false);

  auto display = new_canvas->get_container().get_display();
  cached_arrow_cursor_ = Gdk::Cursor::create(display, Gdk::LEFT_PTR);
  cached_grab_cursor_ = Gdk::Cursor::create(display, Gdk::FLEUR);

  // A photo that belongs to no collection has nothing to listen to.
  if (DataCollection* collection = new_canvas->get_photo()->get_membership())
    canvas_handlers_ += collection->signal_items_altered().connect(
        [this](const AlterationMap& map) { on_photo_altered(map); });

  // Last, because the move empties new_canvas, which everything above still uses.
  EditingTool::activate(std::move(new_canvas));
}

void RedeyeTool::deactivate() {
  canvas_handlers_.clear();
  window_handlers_.clear();
  EditingTool::deactivate();
  release_tool_window_later(std::move(window_));
}

void RedeyeTool::paint(const Cairo::RefPtr<Cairo::Context>&) {
  if (!canvas) return;
  // After a resize current_pixbuf_ is empty and the canvas's own picture, already at the new size,
  // stands in.
  PixbufPtr shown = current_pixbuf_ ? current_pixbuf_ : canvas->get_scaled_pixbuf();
  if (shown) canvas->paint_pixbuf(shown.get());
  GdkPoint center = canvas->user_to_active_point(user_interaction_instance_.center);
  // The picture comes first, since paint_pixbuf wipes the surface. The white line of 1 then lies
  // on the dark one of 3, leaving a dark rim on both sides that keeps the circle visible on light
  // and dark pictures.
  canvas->draw_circle(wider_gray_ctx_, center.x, center.y, user_interaction_instance_.radius);
  canvas->draw_circle(thin_white_ctx_, center.x, center.y, user_interaction_instance_.radius);
}

void RedeyeTool::on_left_click(int x, int y) {
  // The circle is only ever dragged, never placed by a click.
  if (!coord_in_rectangle(x, y, RedeyeInstance::to_bounds_rect(user_interaction_instance_))) return;
  is_reticle_move_in_progress_ = true;
  reticle_move_mouse_start_point_ = {x, y};
  reticle_move_anchor_ = user_interaction_instance_.center;
}

void RedeyeTool::on_left_released(int, int) { is_reticle_move_in_progress_ = false; }

void RedeyeTool::on_motion(int x, int y, GdkModifierType) {
  if (!canvas) return;
  if (is_reticle_move_in_progress_) {
    const GdkRectangle p = canvas->get_scaled_pixbuf_position();
    const int r = user_interaction_instance_.radius;
    user_interaction_instance_.center.x =
        clamp_center(reticle_move_anchor_.x + (x - reticle_move_mouse_start_point_.x), p.x, p.width, r);
    user_interaction_instance_.center.y =
        clamp_center(reticle_move_anchor_.y + (y - reticle_move_mouse_start_point_.y), p.y, p.height, r);
    canvas->repaint();
    return;
  }
  if (auto window = canvas->get_drawing_window())
    window->set_cursor(coord_in_rectangle(x, y, RedeyeInstance::to_bounds_rect(user_interaction_instance_))
                           ? cached_grab_cursor_
                           : cached_arrow_cursor_);
}

bool RedeyeTool::on_size_slider_changed(Gtk::ScrollType, double value) {
  user_interaction_instance_.radius = int(value);
  if (canvas) canvas->repaint();
  // False lets GTK's default handler go on and store the value; true would leave the slider where
  // it was.
  return false;
}

bool RedeyeTool::on_keypress(GdkEventKey* event) {
  // Enter closes the tool and does not apply the circle.
  if (is_enter(event)) {
    on_close();
    return true;
  }
  return EditingTool::on_keypress(event);
}

// Carries the circle's bounding square through active, unscaled and raw coordinates, one space at
// a time, and makes a circle of the result. Where the photo is 4 times its shown size, radius 10
// becomes a square of 80 in photo pixels, thus radius 40.
void RedeyeTool::on_apply() {
  if (!canvas) return;
  GdkRectangle bounds = RedeyeInstance::to_bounds_rect(user_interaction_instance_);
  bounds = canvas->user_to_active_rect(bounds);
  bounds = canvas->active_to_unscaled_rect(bounds);
  bounds = canvas->unscaled_to_raw_rect(bounds);
  RedeyeInstance instance = RedeyeInstance::from_bounds_rect(bounds);

  std::shared_ptr<Photo> photo = canvas->get_photo();
  // The centre still has to be turned back by the straightening angle, within the photo's
  // dimensions taken with crop and straighten excepted. A photo without an angle uses 0.
  const Dimensions unstraightened = photo->get_dimensions(PHOTO_EXCEPTION_CROP | PHOTO_EXCEPTION_STRAIGHTEN);
  const double angle = photo->get_straighten().value_or(0.0);
  instance.center = derotate_point_arb(instance.center, unstraightened.width, unstraightened.height, angle);

  ::RedeyeInstance stored;
  // The command takes the global RedeyeInstance, a different type from the tool's own of the same
  // name, so the fields are copied over.
  stored.center = {instance.center.x, instance.center.y};
  stored.radius = instance.radius;
  AppWindow::get_command_manager()->execute(std::make_shared<RedeyeCommand>(
      photo, stored, _("Red-eye"), _("Reduce or eliminate any red-eye effects in the photo")));
}

void RedeyeTool::on_close() {
  if (!canvas) return;
  // The null pointer stands where a command would go: each Apply has already executed its own.
  applied_.emit(nullptr, current_pixbuf_, canvas->get_photo()->get_dimensions(), false);
}

void RedeyeTool::on_photo_altered(const AlterationMap& map) {
  if (!canvas) return;
  std::shared_ptr<Photo> photo = canvas->get_photo();
  // The signal covers the whole collection, so alterations of other photos are passed over.
  if (map.find(std::static_pointer_cast<DataObject>(photo)) == map.end()) return;
  try {
    current_pixbuf_ = photo->get_pixbuf(canvas->get_scaling());
  } catch (const Glib::Error& e) {
    HLOG_WARNING("%s", e.what().c_str());
    // If the picture cannot be produced the session is given up, and current_pixbuf_ keeps its
    // former value.
    aborted_.emit();
    return;
  }
  canvas->repaint();
}

// Keeps the circle over the same spot of the photo. With the photo moved from x 100, width 400 to
// x 50, width 800, a centre at 200 goes to 50 + 100 * 2 = 250. The width ratio serves both axes,
// and the radius stays as it is on screen.
void RedeyeTool::on_canvas_resize(const GdkRectangle& n) {
  const GdkRectangle& o = old_scaled_pixbuf_position_;
  if (o.width > 0) {
    const double scale = double(n.width) / o.width;
    auto& c = user_interaction_instance_.center;
    c.x = n.x + int(std::trunc((c.x - o.x) * scale + 0.5));
    c.y = n.y + int(std::trunc((c.y - o.y) * scale + 0.5));
  }
  // `o` refers to this field, so it may change only after the centre is computed.
  old_scaled_pixbuf_position_ = n;
  // The held picture has the old size; dropping it makes paint take the canvas's new one.
  current_pixbuf_ = {};
}

}  // namespace EditingTools

// Zoom, panning, keys, the unedited-original view and the one-click photo commands of the photo page.
#include <glibmm/i18n-lib.h>

#include <cmath>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/imaging/image-utilities.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/pages/photo/editing-host-page.h"
#include "photos/pages/photo/photo-page-commands.h"
#include "photos/pages/photo/zoom-buffer.h"
#include "photos/photo/photo.h"
#include "photos/windows/fullscreen-window.h"

namespace {
// Turns slider moves, wheel, keys and mouse drags into zoom states, and runs the one-click photo
// commands. The slider holds the interpolation factor, from 0 for the least zoom to 1 for the
// most, and zoom_state() holds the matching scale and viewport centre; each path must leave the
// two in agreement. A change made through the slider is turned into a state by
// on_zoom_slider_value_changed, while code that works out the state itself sets the slider
// quietly. Input goes to an active tool before it can zoom or pan. Photo commands come from
// PhotoPageCommands and run through the command manager, and hooks that are not set are skipped.
std::string key_name(GdkEventKey* event) {
  const char* name = gdk_keyval_name(event->keyval);
  return name ? name : "";
}
}  // namespace

// Values within one step of either end snap to it, so no sliver of zoom is left over: 0.05 less
// 0.03 gives 0.02 and becomes 0.0, and 0.95 plus 0.03 gives 0.98 and becomes 1.0. The tests are
// strict, so a first step up from 0.0 stays at 0.03 and does not fall back.
double EditingHostPage::adjusted_interpolation_factor(double delta) const {
  const double f = zoom_state().get_interpolation_factor() + delta;
  if (f < ZOOM_STEP) return 0.0;
  if (f > 1.0 - ZOOM_STEP) return 1.0;
  return f;
}

void EditingHostPage::on_increase_size() {
  zoom_slider_.set_value(adjusted_interpolation_factor(ZOOM_STEP));
  update_zoom_menu_items();
}

void EditingHostPage::on_decrease_size() {
  zoom_slider_.set_value(adjusted_interpolation_factor(-ZOOM_STEP));
  update_zoom_menu_items();
}

void EditingHostPage::update_zoom_menu_items() {
  const bool missing = get_photo_missing();
  const ZoomState state = get_zoom_state();
  set_action_sensitive("IncreaseSize", !state.is_max() && !missing);
  set_action_sensitive("DecreaseSize", !state.is_default() && !missing);
}

void EditingHostPage::snap_zoom_to_min() { zoom_slider_.set_value(0.0); }
void EditingHostPage::snap_zoom_to_max() { zoom_slider_.set_value(1.0); }
void EditingHostPage::snap_zoom_to_isomorphic() {
  zoom_slider_.set_value(ZoomState::init_rescale_to_isomorphic(zoom_state()).get_interpolation_factor());
}

void EditingHostPage::cancel_zoom() {
  SinglePhotoPage::cancel_zoom();
  // Set quietly because on_zoom_slider_value_changed itself calls cancel_zoom for a default state.
  set_slider_quietly(0.0);
  // The state is rebuilt from the current photo and surface, so it also fits after either has
  // changed.
  if (std::shared_ptr<Photo> photo = get_photo())
    set_zoom_state_internal(ZoomState(photo->get_dimensions(), get_surface_dim(), 0.0));
  if (canvas.get_window()) set_page_cursor(Gdk::LEFT_PTR);
  repaint();
}

// There is one saved slider value, so a second save overwrites the first. Each restore_zoom_state
// must follow the save it belongs to.
void EditingHostPage::save_zoom_state() {
  SinglePhotoPage::save_zoom_state();
  saved_slider_value_ = zoom_slider_.get_value();
}

void EditingHostPage::restore_zoom_state() {
  SinglePhotoPage::restore_zoom_state();
  set_slider_quietly(saved_slider_value_);
}

void EditingHostPage::on_zoom_slider_value_changed() {
  ZoomState new_state = ZoomState::init_rescale(zoom_state(), zoom_slider_.get_value());
  // During a drag the zoom is shown interactively and, except at the default, not stored;
  // on_zoom_slider_drag_end stores it when the button is let go.
  if (slider_dragged_) {
    on_interactive_zoom(new_state);
    if (new_state.is_default()) set_zoom_state(new_state);
  } else {
    if (new_state.is_default())
      cancel_zoom();
    else
      set_zoom_state(new_state);
    repaint();
  }
  update_cursor_for_zoom_context();
}

bool EditingHostPage::on_zoom_slider_drag_begin(GdkEventButton*) {
  slider_dragged_ = true;
  if (auto* fullscreen = dynamic_cast<FullscreenWindow*>(get_container())) fullscreen->disable_toolbar_dismissal();
  // Returning false lets the slider handle the press itself.
  return false;
}

bool EditingHostPage::on_zoom_slider_drag_end(GdkEventButton*) {
  // Cleared before the final state is set, so later slider changes take the ordinary path again.
  slider_dragged_ = false;
  if (auto* fullscreen = dynamic_cast<FullscreenWindow*>(get_container())) fullscreen->update_toolbar_dismissal();
  set_zoom_state(ZoomState::init_rescale(zoom_state(), zoom_slider_.get_value()));
  repaint();
  return false;
}

// Keeps the point of the photo under the cursor in place while the scale changes. Take a viewport
// centre of (1000, 800), a factor of 0.5 and a cursor offset c of (100, -50): p is (2200, 1500) in
// photo pixels. At a factor of 0.6 that point lies at (1320, 900), and taking c away gives the new
// centre (1220, 950).
void EditingHostPage::zoom_about_event_cursor_point(GdkEventScroll* event, double delta) {
  if (photo_missing_) return;
  const ZoomState current = zoom_state();
  GdkRectangle v = current.get_viewing_rectangle_wrt_screen();
  const int ex = int(event->x), ey = int(event->y);
  // The cursor's offset from the middle of the viewing rectangle. A cursor beyond the picture
  // counts as being on its nearest edge.
  GdkPoint c{std::clamp(ex - v.x, 0, v.width) - v.width / 2, std::clamp(ey - v.y, 0, v.height) - v.height / 2};
  const double inverse = 1.0 / current.get_zoom_factor();
  GdkPoint p = add_points(scale_point(current.get_viewport_center(), inverse), scale_point(c, inverse));
  const double i = adjusted_interpolation_factor(delta);
  // Quiet, because the slider's handler would rescale without regard to the cursor and the pan
  // below would start from that result.
  set_slider_quietly(i);
  ZoomState z = ZoomState::init_rescale(current, i);
  // At the least zoom there is nothing to pan, so the whole state is reset.
  if (z.is_min()) {
    cancel_zoom();
    update_cursor_for_zoom_context();
    repaint();
    return;
  }
  GdkPoint center = subtract_points(scale_point(p, z.get_zoom_factor()), c);
  set_zoom_state(ZoomState::init_pan(z, center));
  repaint();
  update_cursor_for_zoom_context();
}

bool EditingHostPage::on_mousewheel_up(GdkEventScroll* event) {
  // The slider is insensitive while a tool is active, so this check keeps the wheel from zooming
  // under the tool.
  if (get_ctrl_pressed() && !zoom_state().is_max() && zoom_slider_.get_sensitive())
    zoom_about_event_cursor_point(event, ZOOM_STEP);
  return false;
}

bool EditingHostPage::on_mousewheel_down(GdkEventScroll* event) {
  if (get_ctrl_pressed() && !zoom_state().is_min() && zoom_slider_.get_sensitive())
    zoom_about_event_cursor_point(event, -ZOOM_STEP);
  return false;
}

void EditingHostPage::update_cursor_for_zoom_context() {
  const Dimensions surface = get_surface_dim();
  const ZoomState& z = zoom_state();
  const bool larger = z.get_zoomed_width() > surface.width || z.get_zoomed_height() > surface.height;
  set_page_cursor(larger ? Gdk::FLEUR : Gdk::LEFT_PTR);
}

// One side larger than the surface is enough: a picture zoomed to 1200 by 700 on a surface of 1000
// by 800 can be panned.
bool EditingHostPage::is_panning_possible() {
  const Dimensions surface = get_surface_dim();
  const ZoomState& z = zoom_state();
  return z.get_zoomed_width() > surface.width || z.get_zoomed_height() > surface.height;
}

// The centre moves against the mouse, so the picture follows it: a drag 30 pixels to the right
// takes 30 from center.x. The distance is counted from the start of the pan, so the stored centre
// must stay as it was until the release.
GdkPoint EditingHostPage::pan_center(int x, int y) {
  GdkPoint center = zoom_state().get_viewport_center();
  return {center.x + pan_start_x_ - x, center.y + pan_start_y_ - y};
}

void EditingHostPage::end_pan() {
  // Returning early here matches each restore to the one suspend made when the pan began.
  if (!pan_in_progress_) return;
  pan_in_progress_ = false;
  restore_cursor_hiding();
}

bool EditingHostPage::on_left_click(GdkEventButton* event) {
  if (current_tool_) {
    if (event->type == GDK_2BUTTON_PRESS) return false;
    // Presses outside the picture are not passed to the tool, but they are still consumed so that
    // no pan starts.
    if (is_inside_pixbuf(int(event->x), int(event->y))) current_tool_->on_left_click(int(event->x), int(event->y));
    return true;
  }
  if (event->type == GDK_2BUTTON_PRESS) return on_double_click(event);
  // A slider at 0 means the picture is not zoomed, so a press there does not begin a pan.
  if (zoom_slider_.get_value() != 0.0) {
    pan_start_x_ = int(event->x);
    pan_start_y_ = int(event->y);
    pan_in_progress_ = true;
    suspend_cursor_hiding();
    return true;
  }
  return false;
}

bool EditingHostPage::on_left_released(GdkEventButton* event) {
  if (current_tool_) {
    // Releases are passed on wherever they happen, so a drag that leaves the picture can still
    // end.
    current_tool_->on_left_released(int(event->x), int(event->y));
    // current_tool_ is checked again because handling the release may have ended the tool.
    if (auto* window = current_tool_ ? current_tool_->get_tool_window() : nullptr) window->present();
    return false;
  }
  if (pan_in_progress_) {
    ZoomState panned = ZoomState::init_pan(zoom_state(), pan_center(int(event->x), int(event->y)));
    set_zoom_state(panned);
    if (zoom_buffer_) zoom_buffer_->flush_demand_cache(panned);
    end_pan();
  }
  return false;
}

bool EditingHostPage::on_right_click(GdkEventButton* event) { return on_context_buttonpress(event); }

bool EditingHostPage::on_motion(GdkEventMotion* event, int x, int y, Gdk::ModifierType mask) {
  if (current_tool_) {
    current_tool_->on_motion(x, y, GdkModifierType(mask));
    // Asks GDK for the next motion event, which is needed where motion arrives as hints.
    gdk_event_request_motions(event);
    return true;
  }
  update_cursor_for_zoom_context();
  if (!pan_in_progress_) return SinglePhotoPage::on_motion(event, x, y, mask);
  on_interactive_pan(ZoomState::init_pan(zoom_state(), pan_center(x, y)));
  return true;
}

// Moves the viewport and not the picture: Left takes 64 from the centre's x and shows what lies
// further left. The keypad is matched by both its arrow and its digit names, since Num Lock
// decides which one arrives.
bool EditingHostPage::on_keyboard_pan(GdkEventKey* event) {
  const std::string name = key_name(event);
  GdkPoint c = zoom_state().get_viewport_center();
  if (name == "Left" || name == "KP_Left" || name == "KP_4")
    c.x -= PAN_STEP;
  else if (name == "Right" || name == "KP_Right" || name == "KP_6")
    c.x += PAN_STEP;
  else if (name == "Down" || name == "KP_Down" || name == "KP_2")
    c.y += PAN_STEP;
  else if (name == "Up" || name == "KP_Up" || name == "KP_8")
    c.y -= PAN_STEP;
  else
    return false;
  set_zoom_state(ZoomState::init_pan(zoom_state(), c));
  repaint();
  return true;
}

bool EditingHostPage::on_zoom_slider_key_press(GdkEventKey* event) {
  const std::string name = key_name(event);
  if (name == "equal" || name == "plus" || name == "KP_Add")
    activate_action("IncreaseSize");
  else if (name == "minus" || name == "underscore" || name == "KP_Subtract")
    activate_action("DecreaseSize");
  else if (name == "KP_Divide")
    activate_action("Zoom100");
  else if (name == "KP_Multiply")
    activate_action("ZoomFit");
  else
    return false;
  return true;
}

bool EditingHostPage::on_key_press_event(GdkEventKey* event) {
  // The order matters: the tool has first claim on a key, then panning when the picture overflows
  // the surface, then zooming. Arrow keys that cannot pan go on to the base page, except Down,
  // which is swallowed below.
  if (current_tool_ && current_tool_->on_keypress(event)) return true;
  if (is_panning_possible() && on_keyboard_pan(event)) return true;
  if (on_zoom_slider_key_press(event)) return true;
  const std::string name = key_name(event);
  if (name == "Down" || name == "KP_Down") return true;
  if (name == "equal" || name == "plus" || name == "KP_Add") {
    activate_action("IncreaseSize");
    return true;
  }
  if (name == "minus" || name == "underscore" || name == "KP_Subtract") {
    activate_action("DecreaseSize");
    return true;
  }
  return SinglePhotoPage::on_key_press_event(event);
}

// Ctrl turns rotate into rotate left and flip into flip vertically.
void EditingHostPage::set_ctrl_faces(bool ctrl) {
  ctrl_faces_ = ctrl;
  rotate_button.set_icon_name(ctrl ? "object-rotate-left" : "object-rotate-right");
  rotate_button.set_tooltip_text(ctrl ? _("Rotate the photos left") : _("Rotate the photos right (press Ctrl to rotate left)"));
  flip_button_.set_icon_name(ctrl ? "object-flip-vertical" : "object-flip-horizontal");
  flip_button_.set_label(ctrl ? _("Flip Vertically") : _("Flip Horizontally"));
  flip_button_.set_tooltip_text(ctrl ? _("Flip the image vertically")
                                     : _("Flip the image horizontally (press Ctrl to flip vertically)"));
}

bool EditingHostPage::on_ctrl_pressed(GdkEventKey* event) {
  set_ctrl_faces(true);
  // The original is shown for Shift held alone. Pressing Ctrl or Alt takes it away, and releasing
  // that key brings it back if Shift is still down and the other is not.
  if (!current_tool_) swap_out_original();
  return SinglePhotoPage::on_ctrl_pressed(event);
}

bool EditingHostPage::on_ctrl_released(GdkEventKey* event) {
  set_ctrl_faces(false);
  if (!current_tool_ && get_shift_pressed() && !get_alt_pressed()) swap_in_original();
  return SinglePhotoPage::on_ctrl_released(event);
}

bool EditingHostPage::on_shift_pressed(GdkEventKey* event) {
  if (!current_tool_ && !get_ctrl_pressed() && !get_alt_pressed()) swap_in_original();
  return SinglePhotoPage::on_shift_pressed(event);
}

bool EditingHostPage::on_shift_released(GdkEventKey* event) {
  if (!current_tool_) swap_out_original();
  return SinglePhotoPage::on_shift_released(event);
}

bool EditingHostPage::on_alt_pressed(GdkEventKey* event) {
  if (!current_tool_) swap_out_original();
  return SinglePhotoPage::on_alt_pressed(event);
}

bool EditingHostPage::on_alt_released(GdkEventKey* event) {
  if (!current_tool_ && get_shift_pressed() && !get_ctrl_pressed()) swap_in_original();
  return SinglePhotoPage::on_alt_released(event);
}

void EditingHostPage::swap_in_original() {
  std::shared_ptr<Photo> photo = get_photo();
  // Without a prefetched copy the key does nothing, as there is no original at hand to show.
  if (!photo || !photo->has_prefetched()) return;
  PixbufPtr copy = photo->get_prefetched_copy();
  if (!copy) return;
  // The copy is turned to the photo's original orientation, so the user's own rotations are left
  // out of this view as well.
  PixbufPtr original = orientation_rotate_pixbuf(photo->get_original_orientation(), copy.get());
  // Taken before set_pixbuf replaces it. A non-empty swapped_ is also what tells swap_out_original
  // that there is something to undo.
  swapped_ = get_unscaled_pixbuf();
  if (zoom_slider_.get_value() != 0.0) {
    save_zoom_state();
    cancel_zoom();
  }
  set_pixbuf(original, photo->get_master_dimensions());
}

void EditingHostPage::swap_out_original() {
  // The key handlers call this without knowing whether the original is showing, so nothing swapped
  // means nothing to do.
  if (!swapped_) return;
  std::shared_ptr<Photo> photo = get_photo();
  set_pixbuf(swapped_, photo ? photo->get_dimensions() : Dimensions::for_pixbuf(swapped_.get()));
  restore_zoom_state();
  update_cursor_for_zoom_context();
  swapped_ = {};
}

void EditingHostPage::rotate(Rotation rotation, const std::string& name, const std::string& description) {
  // The zoom and the tool end before the hook is checked, so both are gone even when no rotate
  // command is installed.
  cancel_zoom();
  deactivate_tool();
  std::shared_ptr<Photo> photo = get_photo();
  auto& commands = PhotoPageCommands::get();
  if (!photo || !commands.rotate) return;
  get_command_manager()->execute(commands.rotate(photo, rotation, name, description));
}

void EditingHostPage::on_rotate_clockwise() {
  rotate(Rotation::CLOCKWISE, _("Rotate Right"), _("Rotate the photos right (press Ctrl to rotate left)"));
}
void EditingHostPage::on_rotate_counterclockwise() {
  rotate(Rotation::COUNTERCLOCKWISE, _("Rotate Left"), _("Rotate the photos left"));
}
void EditingHostPage::on_flip_horizontally() { rotate(Rotation::MIRROR, _("Flip Horizontally"), ""); }
void EditingHostPage::on_flip_vertically() { rotate(Rotation::UPSIDE_DOWN, _("Flip Vertically"), ""); }

void EditingHostPage::on_revert() {
  if (photo_missing_) return;
  // The tool ends before the question is asked, so its unapplied work is dropped even if the user
  // declines.
  deactivate_tool();
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo) return;
  auto& commands = PhotoPageCommands::get();
  if (photo->has_editable()) {
    // Without a way to ask, the editable is kept and nothing is reverted.
    if (!commands.confirm_revert_editable || !commands.confirm_revert_editable(photo)) return;
    photo->revert_to_master();
  }
  cancel_zoom();
  set_photo_missing(false);
  if (commands.revert) get_command_manager()->execute(commands.revert(photo));
}

void EditingHostPage::on_adjust_date_time() {
  std::shared_ptr<Photo> photo = get_photo();
  auto& commands = PhotoPageCommands::get();
  if (!photo || !commands.ask_date_time || !commands.adjust_date_time) return;
  // An empty answer means no shift was chosen, and no command is run. The second argument is false
  // on the direct-edit page, which hides the dialog's options.
  if (auto shift = commands.ask_date_time(photo, !is_direct_edit_page()))
    get_command_manager()->execute(commands.adjust_date_time(photo, *shift));
}

void EditingHostPage::on_enhance() {
  // With the adjust tool open, enhancing moves that tool's sliders and leaves zoom, photo and undo
  // history to it. Otherwise the button switches the photo's enhancement on or off as a command.
  const bool adjusting = current_tool_ && current_editing_toggle_ == &adjust_button_;
  if (!adjusting) {
    deactivate_tool();
    cancel_zoom();
  }
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo) return;
  if (adjusting) {
    if (const auto& enhance = tool_entries_of(Tool::ADJUST).enhance) enhance(*current_tool_);
    set_enhance_quietly(false);
    return;
  }
  auto& commands = PhotoPageCommands::get();
  auto manager = get_command_manager();
  // If the last command is the exact opposite for this photo, it is undone and no new one is
  // added. Enhancing and pressing again undoes the enhance; with a rotation in between, the top no
  // longer matches and an unenhance command is run.
  auto top = manager->get_undo_description();
  if (!photo->is_enhanced()) {
    if (top && commands.is_unenhance_of && commands.is_unenhance_of(*top, *photo))
      manager->undo();
    else if (commands.enhance)
      manager->execute(commands.enhance(photo));
    photo->set_enhanced(true);
  } else {
    if (top && commands.is_enhance_of && commands.is_enhance_of(*top, *photo))
      manager->undo();
    else if (commands.unenhance)
      manager->execute(commands.unenhance(photo));
    photo->set_enhanced(false);
  }
  update_enhance_action();
}

void EditingHostPage::update_enhance_action() {
  std::shared_ptr<Photo> photo = get_photo();
  auto action = get_action("Enhance");
  if (!photo) {
    if (action) action->set_sensitive(false);
    return;
  }
  // The action may be absent while no photo is shown, but with a photo it is required and the
  // program stops without it.
  if (!action) g_error("assertion 'action != null' failed");
  action->set_label(photo->is_enhanced() ? _("Revert _Enhancement") : _("_Enhance"));
  action->set_sensitive(true);
  // Set quietly so that bringing the button into line with the photo is not taken for a click on
  // it.
  set_enhance_quietly(photo->is_enhanced());
}

void EditingHostPage::on_copy_adjustments() {
  std::shared_ptr<Photo> photo = get_photo();
  if (!photo) return;
  auto adjustments = photo->get_color_adjustments();
  // A copy is stored, so later changes to the photo's own adjustments do not alter what will be
  // pasted. A photo without adjustments stores null, and on_paste_adjustments then does nothing.
  PixelTransformationBundle::set_copied_color_adjustments(adjustments ? adjustments->copy() : nullptr);
  set_action_sensitive("PasteColorAdjustments", true);
}

void EditingHostPage::on_paste_adjustments() {
  std::shared_ptr<Photo> photo = get_photo();
  auto copied = PixelTransformationBundle::get_copied_color_adjustments();
  auto& commands = PhotoPageCommands::get();
  if (!photo || !copied || !commands.adjust_colors) return;
  get_command_manager()->execute(commands.adjust_colors(photo, copied, _("Paste Color Adjustments"),
                                                        _("Apply copied color adjustments to the selected photos")));
}

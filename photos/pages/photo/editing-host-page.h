#pragma once
// The single-photo page on which photos are edited: one photo of a list at a time, with previous and
// next, the photo and its neighbours read ahead into two pixbuf caches, a dimmed picture and a message
// while the photo's file is missing, and the editing tools, the zoom controls and the photo commands.
// The library's photo page and the direct-edit page derive from it.
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/scale.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toggletoolbutton.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitem.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/connections.h"
#include "photos/editing/editing-tool.h"
#include "photos/imaging/orientation.h"
#include "photos/pages/photo/pixbuf-cache.h"
#include "photos/pages/photo/single-photo-page.h"

class Photo;
class ViewCollection;
class ZoomBuffer;

class EditingHostPage : public SinglePhotoPage {
 public:
  using ToolFactory = std::function<std::shared_ptr<EditingTools::EditingTool>()>;
  // Whether a tool can work on the photo shown at the scaling.
  using ToolAvailability = std::function<bool(Photo&, const Scaling&)>;
  struct ToolEntry {
    ToolFactory factory;
    ToolAvailability is_available;
    // The adjust tool's own enhance of its sliders.
    std::function<void(EditingTools::EditingTool&)> enhance;
  };
  enum class Tool { CROP, STRAIGHTEN, REDEYE, ADJUST };

  static constexpr double ZOOM_STEP = 0.03;
  static constexpr int PAN_STEP = 64;
  static constexpr int CACHE_SIZE = 5;
  static constexpr int TRINKET_SIZE = 24;

  ~EditingHostPage() override;

  // At the program's end, before what reads use goes: ends the reads of the caches and zoom buffers.
  static void terminate();

  // The four tools' factories and checks; the concrete tools install theirs.
  static void set_tool(Tool tool, ToolEntry entry);
  // How long a page mapped without a picture waits for the first read of its photo to end (20 ms).
  static void set_first_picture_wait(std::chrono::milliseconds wait);

  std::shared_ptr<Photo> get_photo() const;
  bool has_photo() const { return get_photo() != nullptr; }
  void display_copy_of(const std::shared_ptr<ViewCollection>& controller, const std::shared_ptr<Photo>& starting_photo);
  void display_mirror_of(const std::shared_ptr<ViewCollection>& controller, const std::shared_ptr<Photo>& starting_photo);
  std::shared_ptr<ViewCollection> get_parent_view() const { return parent_view_; }
  void unset_view_collection() { parent_view_.reset(); }
  bool get_photo_missing() const { return photo_missing_; }
  void set_photo_missing(bool missing);
  // What the page says over a photo it cannot show (its file missing or damaged), or "".
  std::string canvas_message() const;
  bool has_current_tool() const { return current_tool_ != nullptr; }
  std::shared_ptr<EditingTools::EditingTool> get_current_tool() const { return current_tool_; }
  void enable_rotate(bool enable) { rotate_button.set_sensitive(enable); }

  // Tools.
  void toggle_crop() { toggle(crop_button_); }
  void toggle_straighten() { toggle(straighten_button_); }
  void toggle_redeye() { toggle(redeye_button_); }
  void toggle_adjust() { toggle(adjust_button_); }
  void on_tool_button_toggled(Gtk::ToggleToolButton& toggle, Tool tool);

  // Zoom.
  void snap_zoom_to_min();
  void snap_zoom_to_max();
  void snap_zoom_to_isomorphic();
  double get_zoom_slider_value() const { return zoom_slider_.get_value(); }
  Gtk::Scale& get_zoom_slider() { return zoom_slider_; }

  // Photo commands.
  virtual bool is_rotate_available(Photo&) { return !photo_missing_; }
  virtual bool is_enhance_available(Photo&) { return !photo_missing_; }
  void on_rotate_clockwise();
  void on_rotate_counterclockwise();
  void on_flip_horizontally();
  void on_flip_vertically();
  void on_revert();
  void on_adjust_date_time();
  void on_enhance();
  void update_enhance_action();
  void on_copy_adjustments();
  void on_paste_adjustments();

  virtual bool on_zoom_slider_key_press(GdkEventKey* event);
  virtual void on_increase_size();
  virtual void on_decrease_size();
  // The zoom-in and zoom-out actions follow the zoom state.
  void update_zoom_menu_items();

  // The caches (for the slideshow-like readers of the page and for tests).
  std::shared_ptr<PixbufCache> get_cache() const { return cache_; }
  std::shared_ptr<PixbufCache> get_master_cache() const { return master_cache_; }
  std::shared_ptr<ZoomBuffer> get_zoom_buffer() override { return zoom_buffer_; }
  PixbufPtr get_swapped_pixbuf() const { return swapped_; }

  Gtk::ToolButton rotate_button;
  Gtk::ToggleToolButton enhance_button;

  Gtk::ToolButton& get_flip_button() { return flip_button_; }
  Gtk::ToggleToolButton& get_tool_button(Tool tool);
  Gtk::ToolButton& get_prev_button() { return prev_button_; }
  Gtk::ToolButton& get_next_button() { return next_button_; }
  Gtk::EventBox& get_zoom_in_box() { return zoom_in_box_; }
  Gtk::EventBox& get_zoom_out_box() { return zoom_out_box_; }
  Gtk::EventBox& get_zoom_original_box() { return zoom_original_box_; }

  bool is_zoom_supported() override { return true; }
  void cancel_zoom() override;
  void save_zoom_state() override;
  void restore_zoom_state() override;
  void on_previous_photo() override;
  void on_next_photo() override;

  void set_container(PageWindow& container) override;
  void switching_from() override;
  void switched_to() override;
  void switching_to_fullscreen(FullscreenWindow& fullscreen) override;
  void returning_from_fullscreen(FullscreenWindow& fullscreen) override;

 protected:
  EditingHostPage(std::shared_ptr<DataCollection> sources, const std::string& name);

  virtual void photo_changing(const std::shared_ptr<Photo>& new_photo);
  void replace_photo(const std::shared_ptr<Photo>& new_photo);
  virtual std::shared_ptr<DataView> create_photo_view(const std::shared_ptr<DataSource>& source);
  virtual void update_ui(bool missing);
  virtual void notify_photo_backing_missing(const std::shared_ptr<Photo>&, bool) {}
  virtual bool confirm_replace_photo(const std::shared_ptr<Photo>&, const std::shared_ptr<Photo>&) { return true; }
  virtual bool on_double_click(GdkEventButton*) { return false; }
  virtual PixbufPtr get_bottom_left_trinket(int) { return {}; }
  virtual PixbufPtr get_top_left_trinket(int) { return {}; }
  virtual PixbufPtr get_top_right_trinket(int) { return {}; }
  // While held, the page reads no photo but the one shown: the neighbours' reads under way stop, and
  // a refresh starts none. Released, they are read once the photo's next picture is drawn (or at
  // once when it is at hand).
  void hold_neighbour_reads();
  void release_neighbour_reads();
  virtual PixbufPtr get_bottom_right_trinket(int) { return {}; }
  // The direct-edit page centres its tool windows and hides the date dialog's options.
  virtual bool is_direct_edit_page() const { return false; }

  void on_realize() override;
  void on_map() override;
  bool on_key_press_event(GdkEventKey* event) override;
  void update_actions(int selected_count, int count) override;
  bool on_left_click(GdkEventButton* event) override;
  bool on_right_click(GdkEventButton* event) override;
  bool on_left_released(GdkEventButton* event) override;
  bool on_ctrl_pressed(GdkEventKey* event) override;
  bool on_ctrl_released(GdkEventKey* event) override;
  bool on_alt_pressed(GdkEventKey* event) override;
  bool on_alt_released(GdkEventKey* event) override;
  bool on_shift_pressed(GdkEventKey* event) override;
  bool on_shift_released(GdkEventKey* event) override;
  void on_move(const Gdk::Rectangle& rect) override;
  void on_move_finished(const Gdk::Rectangle& rect) override;
  void on_resize(const Gdk::Rectangle& rect) override;
  void on_resize_finished(const Gdk::Rectangle& rect) override;
  bool on_motion(GdkEventMotion* event, int x, int y, Gdk::ModifierType mask) override;
  bool on_leave_notify_event() override;
  bool on_mousewheel_up(GdkEventScroll* event) override;
  bool on_mousewheel_down(GdkEventScroll* event) override;
  void new_surface(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& dim) override;
  void updated_pixbuf(const PixbufPtr& pixbuf, UpdateReason reason, const Dimensions& old_dim) override;
  void paint(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& ctx_dim) override;
  bool paints_without_picture() const override { return photo_missing_ && get_photo(); }

  std::shared_ptr<DataCollection> get_sources() const { return sources_; }

 private:
  class HostCanvas;

  static const ToolEntry& tool_entries_of(Tool tool);

  void build_toolbar();
  void display(const std::shared_ptr<ViewCollection>& controller, const std::shared_ptr<Photo>& starting_photo,
               bool mirror);
  void rebuild_caches(const std::string& caller);
  void refresh_caches(const std::string& caller);
  // Once the first picture of the photo shown is on screen.
  void read_neighbours_after_draw();
  void new_zoom_buffer(const std::shared_ptr<Photo>& photo);
  void on_pixbuf_fetched(const std::shared_ptr<Photo>& photo, const PixbufPtr& pixbuf, const std::exception_ptr& error);
  void update_pixbuf();
  void schedule_pixbuf_update();
  void on_photos_altered(const AlterationMap& map);
  void on_viewport_resized();
  void walk(bool forward);
  void set_slider_quietly(double value);
  void set_enhance_quietly(bool active);
  // With `quick_only`, none for a photo whose preview would be decoded from the photo itself: the
  // main loop leaves that to the cache's reader, whose picture comes soon after.
  PixbufPtr preview_of(Photo& photo, bool quick_only = true);
  void show_dimmed_preview();
  void update_canvas_message();
  // After a failed read of the photo shown: says why over it and turns the tools off.
  void show_unreadable(const std::shared_ptr<Photo>& photo, const Glib::Error& error);

  // Tools.
  void toggle(Gtk::ToggleToolButton& button) { button.set_active(!button.get_active()); }
  void activate_tool(const std::shared_ptr<EditingTools::EditingTool>& tool);
  void deactivate_tool(std::shared_ptr<Command> command = nullptr, PixbufPtr new_pixbuf = {},
                       Dimensions new_max_dim = Dimensions(), bool needs_improvement = false);
  void place_tool_window();
  void on_tool_activated();
  void on_tool_deactivated();

  // Zoom and keys.
  double adjusted_interpolation_factor(double delta) const;
  void on_zoom_slider_value_changed();
  bool on_zoom_slider_drag_begin(GdkEventButton* event);
  bool on_zoom_slider_drag_end(GdkEventButton* event);
  void zoom_about_event_cursor_point(GdkEventScroll* event, double delta);
  void update_cursor_for_zoom_context();
  bool is_panning_possible();
  bool on_keyboard_pan(GdkEventKey* event);
  GdkPoint pan_center(int x, int y);
  void end_pan();
  void set_ctrl_faces(bool ctrl);
  void swap_in_original();
  void swap_out_original();
  void rotate(Rotation rotation, const std::string& name, const std::string& description);

  std::shared_ptr<DataCollection> sources_;
  std::shared_ptr<ViewCollection> parent_view_;
  PixbufPtr swapped_;
  bool pixbuf_dirty_ = true;
  Gtk::ToolButton flip_button_;
  Gtk::ToggleToolButton crop_button_, straighten_button_, redeye_button_, adjust_button_;
  Gtk::SeparatorToolItem separator_;
  Gtk::ToolItem zoom_group_;
  Gtk::Box zoom_box_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::EventBox zoom_original_box_, zoom_out_box_, zoom_in_box_;
  Gtk::Image zoom_original_image_, zoom_out_image_, zoom_in_image_;
  Gtk::Scale zoom_slider_;
  Gtk::ToolButton prev_button_, next_button_;
  std::shared_ptr<EditingTools::EditingTool> current_tool_;
  Gtk::ToggleToolButton* current_editing_toggle_ = nullptr;
  PixbufPtr cancel_editing_pixbuf_;
  bool photo_missing_ = false;
  // What is said of a photo whose file, though there, cannot be shown; empty for any other.
  std::string photo_damage_;
  std::shared_ptr<PixbufCache> cache_;
  std::shared_ptr<PixbufCache> master_cache_;
  bool slider_dragged_ = false;
  int pan_start_x_ = 0, pan_start_y_ = 0;
  bool pan_in_progress_ = false;
  double saved_slider_value_ = 0.0;
  std::shared_ptr<ZoomBuffer> zoom_buffer_;
  std::map<std::string, int> tool_window_locations_;
  bool ctrl_faces_ = false;

  Halcyra::Connections connections_;
  Halcyra::Connections tool_connections_;
  sigc::connection fetched_connection_;
  sigc::connection slider_changed_connection_;
  sigc::connection enhance_clicked_connection_;
  sigc::connection fullscreen_selection_connection_;
  Halcyra::ScopedConnection pixbuf_update_idle_;
  Halcyra::ScopedConnection master_fetch_idle_;
  // The photo whose first picture the page waits for before its neighbours are read.
  std::weak_ptr<Photo> awaiting_first_picture_;
  Halcyra::ScopedConnection neighbours_idle_;
  bool neighbour_reads_held_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

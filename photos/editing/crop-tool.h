#pragma once
// The tool that chooses the part of a photo to keep. While it runs the page shows the whole photo
// without its crop; everything outside the crop rectangle is darkened, the rectangle is moved and its
// edges and corners dragged, kept to the aspect ratio chosen in the tool's window and inside the
// (possibly straightened) photo. Confirming emits "applied" with a crop command. Main loop only.
#include <gtkmm/liststore.h>
#include <gtkmm/treemodelcolumn.h>

#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/editing/editing-tool.h"
#include "photos/imaging/box.h"

namespace Gtk {
class Entry;
}

namespace EditingTools {

class CropTool : public EditingTool {
 public:
  // One row of the aspect-ratio list.
  struct ConstraintDescription {
    // Codes that stand for a ratio found at the time of use, or for no ratio.
    static constexpr float ANY = -1.0f;
    static constexpr float SCREEN = -2.0f;
    static constexpr float ORIGINAL = -3.0f;
    static constexpr float CUSTOM = -4.0f;
    static constexpr float COMPUTE_FROM_BASIS = -5.0f;
    static constexpr float SEPARATOR = -6.0f;

    ConstraintDescription(std::string name, int basis_width, int basis_height, bool pivotable, float aspect_ratio);

    std::string name;
    int basis_width;
    int basis_height;
    bool is_pivotable;
    float aspect_ratio;
  };
  enum class ReticleOrientation { LANDSCAPE = 0, PORTRAIT = 1 };
  class CropToolWindow;

  static constexpr int CUSTOM_ROW = 28;

  static std::shared_ptr<EditingTool> factory();
  // Cropping makes sense when the photo's original size, scaled, is more than 8 pixels each way.
  static bool is_available(Photo& photo, const Scaling& scaling);

  ~CropTool() override;

  void activate(std::shared_ptr<PhotoCanvas> canvas) override;
  void deactivate() override;
  EditingToolWindow* get_tool_window() override;
  PixbufPtr get_display_pixbuf(const Scaling& scaling, const std::shared_ptr<Photo>& photo, Dimensions& max_dim) override;
  void on_left_click(int x, int y) override;
  void on_left_released(int x, int y) override;
  void on_motion(int x, int y, GdkModifierType mask) override;
  // Return and Enter apply.
  bool on_keypress(GdkEventKey* event) override;
  void paint(const Cairo::RefPtr<Cairo::Context>& ctx) override;

  // The crop rectangle in the shown photo's pixels.
  const Box& get_scaled_crop() const { return scaled_crop_; }
  CropToolWindow* get_crop_tool_window() const { return crop_tool_window_.get(); }
  const std::vector<ConstraintDescription>& get_constraints() const { return constraints_; }
  ReticleOrientation get_reticle_orientation() const { return reticle_orientation_; }
  bool is_custom_mode_shown() const { return custom_mode_shown_; }
  float get_custom_aspect_ratio() const { return custom_aspect_ratio_; }
  // The ratio the crop is kept to now; -1 for none.
  float get_constraint_aspect_ratio();

 private:
  CropTool();

  // The aspect-ratio choices, their model and the rules that follow a choice.
  void build_constraints();
  ConstraintDescription& get_selected_constraint();
  const ConstraintDescription* get_last_constraint(int& index) const;
  void update_pivot_button_state();
  void on_constraint_changed();
  void on_pivot_button_clicked();
  void set_custom_constraint_mode();
  void set_normal_constraint_mode();
  void on_entry_insert_text(Gtk::Entry& entry, const Glib::ustring& text, int* position);
  bool on_width_entry_focus_out(GdkEventFocus* event);
  bool on_height_entry_focus_out(GdkEventFocus* event);
  void on_custom_size_confirmed(Gtk::Entry* edited);
  // Fits, repaints and stores the crop after a change of ratio.
  void refit_to_constraint();

  // Geometry and painting.
  Dimensions uncropped_dimensions() const;
  Box keep_inside(const Box& box, bool shift_only) const;
  Box constrain_crop(const Box& crop);
  void prepare_ctx(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& dim);
  void on_resized_pixbuf(const Dimensions& old_dim, const PixbufPtr& scaled, const GdkRectangle& position);
  void replace_crop_surface(int width, int height);
  void update_cursor(int x, int y);
  bool on_canvas_manipulation(int x, int y);
  void crop_resized(const Box& new_crop);
  void set_area_alpha(const Box& area, double alpha);
  void paint_crop_tool(const Box& crop);
  void on_crop_apply();

  std::unique_ptr<CropToolWindow> crop_tool_window_;
  GdkCursorType current_cursor_type_ = GDK_LEFT_PTR;
  BoxLocation in_manipulation_ = BoxLocation::OUTSIDE;
  Cairo::RefPtr<Cairo::Context> frame_black_ctx_, frame_white_ctx_, guide_ctx_, text_ctx_;
  Cairo::RefPtr<Cairo::ImageSurface> crop_surface_;
  Box scaled_crop_;
  int last_grab_x_ = -1, last_grab_y_ = -1;

  std::vector<ConstraintDescription> constraints_;
  struct ConstraintColumns : Gtk::TreeModelColumnRecord {
    ConstraintColumns() { add(name); }
    Gtk::TreeModelColumn<Glib::ustring> name;
  } constraint_columns_;
  Glib::RefPtr<Gtk::ListStore> constraint_model_;
  ReticleOrientation reticle_orientation_ = ReticleOrientation::LANDSCAPE;
  bool custom_mode_shown_ = false;
  bool entry_insert_in_progress_ = false;
  float custom_aspect_ratio_ = 1.0f;
  int custom_width_ = -1, custom_height_ = -1;
  int custom_init_width_ = -1, custom_init_height_ = -1;
  float pre_aspect_ratio_ = -1.0f;

  Halcyra::Connections canvas_connections_;
  Halcyra::Connections window_connections_;
};

}  // namespace EditingTools

#pragma once
// One tile of the thumbnail grid: a thumbnail view of one source with an image, up to three lines of
// text under it (title, comment, subtitle), four optional corner badges, a selection mark and a
// brightened look while the pointer is over it. The tile measures itself; the layout places it
// (allocation, grid coordinates), tells it when it comes into and leaves view and has it paint itself.
#include <cairo.h>
#include <gtkmm/tooltip.h>
#include <pango/pango.h>

#include <memory>
#include <optional>
#include <string>

#include "photos/core/thumbnail-view.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"

// One line of tile text and its text layout, made when first needed and dropped off screen.
class CheckerboardItemText {
 public:
  CheckerboardItemText(std::string text, PangoAlignment alignment, bool marked_up);
  ~CheckerboardItemText();
  CheckerboardItemText(const CheckerboardItemText&) = delete;
  CheckerboardItemText& operator=(const CheckerboardItemText&) = delete;

  const std::string& get_text() const { return text_; }
  bool is_marked_up() const { return marked_up_; }
  bool is_set_to(const std::string& text, bool marked_up, PangoAlignment alignment) const {
    return marked_up_ == marked_up && alignment_ == alignment && text_ == text;
  }
  int get_height();
  // Owned by the text; a max_width above 0 sets the layout's width.
  PangoLayout* get_pango_layout(int max_width = 0);
  // The measured height stays.
  void clear_pango_layout();

  // Where the tile last painted the line, for tooltips.
  GdkRectangle allocation{0, 0, 0, 0};

  // The height every single-line text takes, measured once per process.
  static int get_one_line_height();
  // Test-only: the process-wide height of a single-line text, as in a fresh process.
  static void reset_one_line_height_for_tests();

 private:
  void create_pango_layout();

  std::string text_;
  bool marked_up_;
  PangoAlignment alignment_;
  PangoLayout* layout_ = nullptr;
  bool single_line_;
  int height_ = 0;
};

class CheckerboardItem : public ThumbnailView {
 public:
  static constexpr int FRAME_WIDTH = 8;
  static constexpr int LABEL_PADDING = 4;
  static constexpr int BORDER_WIDTH = 1;
  static constexpr int SELECTION_ICON_SIZE = 24;
  static constexpr int TRINKET_SIZE = 16;
  static constexpr int TRINKET_PADDING = 1;

  ~CheckerboardItem() override;

  // The size the tile asks for ((0, 0) until first measured) and the place the layout gave it.
  Dimensions requisition;
  GdkRectangle allocation{0, 0, 0, 0};

  std::string get_name() const override;

  std::string get_title() const;
  std::string get_comment() const;
  std::string get_subtitle() const;
  void set_title(const std::string& text, bool marked_up = false, PangoAlignment alignment = PANGO_ALIGN_LEFT);
  void clear_title();
  void set_comment(const std::string& text, bool marked_up = false, PangoAlignment alignment = PANGO_ALIGN_LEFT);
  void clear_comment();
  void set_subtitle(const std::string& text, bool marked_up = false, PangoAlignment alignment = PANGO_ALIGN_LEFT);
  void clear_subtitle();

  bool has_image() const { return static_cast<bool>(pixbuf_); }
  PixbufPtr get_image() const { return pixbuf_; }
  void set_image(const PixbufPtr& pixbuf);
  void clear_image(const Dimensions& dim);
  void brighten();
  void unbrighten();
  bool is_brightened() const { return static_cast<bool>(brightened_); }
  const Dimensions& get_pixbuf_dimensions() const { return pixbuf_dim_; }

  static int get_max_width(int scale) { return scale + FRAME_WIDTH * 2; }
  static Dimensions get_border_dimensions(const Dimensions& object_dim, int border_width);
  static GdkPoint get_border_origin(GdkPoint object_origin, int border_width);
  // From the tile's top to the bottom of its image: rows line up on it.
  int get_alignment_point() const { return pixbuf_dim_.height + FRAME_WIDTH; }
  GdkRectangle get_selection_button_area() const {
    return {allocation.x, allocation.y, SELECTION_ICON_SIZE, SELECTION_ICON_SIZE};
  }
  void set_grid_coordinates(int col, int row) {
    col_ = col;
    row_ = row;
  }
  int get_column() const { return col_; }
  int get_row() const { return row_; }
  void set_horizontal_trinket_offset(int offset);
  int get_horizontal_trinket_offset() const { return horizontal_trinket_offset_; }

  virtual void exposed() { exposure_ = true; }
  // Drops the text layouts.
  virtual void unexposed();
  virtual bool is_exposed() const { return exposure_; }

  void paint(cairo_t* ctx, const GdkRGBA& selected_color, const GdkRGBA& text_color,
             const GdkRGBA* border_color, int scale_factor);
  bool query_tooltip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip);

  // What a screen reader says for the tile.
  virtual std::string get_accessible_name() const;

  void notify_membership_changed(DataCollection* collection) override;
  // A hidden tile loses its brightening.
  void notify_visibility_changed(bool visible) override;
  void notify_collection_property_set(const std::string& name, const std::any& old_value,
                                      const std::any& new_value) override;

 protected:
  // Without a title the tile has no title line.
  CheckerboardItem(std::shared_ptr<DataSource> source, const Dimensions& initial_pixbuf_dim,
                   const std::optional<std::string>& title, const std::optional<std::string>& comment,
                   bool marked_up = false, PangoAlignment alignment = PANGO_ALIGN_LEFT);

  // A reserved line takes the room of one line of text but holds no words until a set_ gives it
  // some: a tile off screen needs only its height, and a page holds many thousand such tiles. Its
  // text reads as empty.
  void reserve_title() { drop_text(title_, title_reserved_, title_visible_, true, "reserve_title"); }
  void reserve_comment() {
    drop_text(comment_, comment_reserved_, comment_visible_, true, "reserve_comment");
  }
  void reserve_subtitle() {
    drop_text(subtitle_, subtitle_reserved_, subtitle_visible_, true, "reserve_subtitle");
  }

  virtual void paint_shadow(cairo_t* ctx, const Dimensions& dimensions, GdkPoint origin, int radius,
                            double alpha);
  virtual void paint_border(cairo_t* ctx, const Dimensions& object_dimensions, GdkPoint object_origin,
                            int border_width);
  virtual void paint_image(cairo_t* ctx, GdkPixbuf* pixbuf, GdkPoint origin);
  virtual PixbufPtr get_top_left_trinket(int /*scale*/) { return {}; }
  virtual PixbufPtr get_top_right_trinket(int /*scale*/) { return {}; }
  virtual PixbufPtr get_bottom_left_trinket(int /*scale*/) { return {}; }
  virtual PixbufPtr get_bottom_right_trinket(int /*scale*/) { return {}; }

  static void paint_shadow_in_corner(cairo_t* ctx, int x, int y, double shade, int radius, double alpha,
                                     double start_angle, double end_angle);

 private:
  // Reports a new size to the collection unless told not to.
  void recalc_size(const char* reason, bool notify = true);
  void replace_text(std::unique_ptr<CheckerboardItemText>& line, bool& reserved, bool visible,
                    const std::string& text, bool marked_up, PangoAlignment alignment, const char* reason);
  // Leaves the line without words: reserved, or gone when `reserve` is false.
  void drop_text(std::unique_ptr<CheckerboardItemText>& line, bool& reserved, bool visible, bool reserve,
                 const char* reason);
  void set_display_pixbuf(const PixbufPtr& pixbuf);

  std::unique_ptr<CheckerboardItemText> title_;
  std::unique_ptr<CheckerboardItemText> comment_;
  std::unique_ptr<CheckerboardItemText> subtitle_;
  PixbufPtr pixbuf_;
  PixbufPtr display_pixbuf_;
  PixbufPtr brightened_;
  cairo_surface_t* display_surface_ = nullptr;
  Dimensions pixbuf_dim_;
  int col_ = -1;
  int row_ = -1;
  int horizontal_trinket_offset_ = 0;
  // The flags sit together: a page holds a tile per photo.
  bool exposure_ = false;
  bool title_visible_ = true;
  bool comment_visible_ = true;
  bool subtitle_visible_ = false;
  bool title_reserved_ = false;
  bool comment_reserved_ = false;
  bool subtitle_reserved_ = false;
};

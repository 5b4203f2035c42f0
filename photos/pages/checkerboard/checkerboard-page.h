#pragma once
// The page that shows its view as a grid of tiles: a checkerboard layout in a viewport in the page's
// scrolled window. It adds the grid's selection (anchor and cursor, modifier clicks, a rubber band
// that scrolls the page when dragged past its edge, keyboard navigation), activation of a tile by a
// click or Return, the tile and page context menus, the empty-view and no-match messages, the hover
// highlight and pointer shapes, and the hook for the page's search filter.
#include <gtkmm/viewport.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/core/core-tracker.h"
#include "photos/pages/checkerboard/checkerboard-layout.h"
#include "photos/pages/checkerboard/search-view-filter.h"
#include "photos/pages/page.h"

class CheckerboardPage : public Page {
 public:
  enum class Activator { KEYBOARD = 0, MOUSE = 1 };
  struct KeyboardModifiers {
    bool ctrl_pressed = false;
    bool alt_pressed = false;
    bool shift_pressed = false;
    bool super_pressed = false;
    explicit KeyboardModifiers(const Page& page)
        : ctrl_pressed(page.get_ctrl_pressed()),
          alt_pressed(page.get_alt_pressed()),
          shift_pressed(page.get_shift_pressed()),
          super_pressed(page.get_super_pressed()) {}
  };

  ~CheckerboardPage() override;

  bool is_item_grid() const override { return true; }

  // The fixed end of a range selection and the keyboard cursor.
  std::shared_ptr<CheckerboardItem> anchor;
  std::shared_ptr<CheckerboardItem> cursor;

  CheckerboardLayout& get_checkerboard_layout() { return layout_; }
  std::shared_ptr<CheckerboardItem> get_item_at_pixel(double x, double y) const {
    return layout_.get_item_at_pixel(x, y);
  }
  // The item menu with a selection, else the page menu.
  Gtk::Menu* get_context_menu();
  void set_page_message(const std::string& message);
  void unset_page_message();

  // The tile must be one of the view's.
  void cursor_to_item(const std::shared_ptr<CheckerboardItem>& item);
  void move_cursor(CompassPoint point);
  void set_cursor(const std::shared_ptr<CheckerboardItem>& item);
  void select_between_items(const std::shared_ptr<CheckerboardItem>& start, const std::shared_ptr<CheckerboardItem>& end);
  void select_anchor_to_cursor(unsigned state);

  void set_page_name(const std::string& name) override;
  Gtk::Menu* get_page_context_menu() override;
  Gtk::Menu* get_page_sidebar_menu() override;
  void switched_to() override;
  void switching_from() override;

  virtual std::string get_back_name() { return get_page_name(); }
  virtual Gtk::Menu* get_item_context_menu();
  virtual std::string get_view_empty_message();
  virtual std::string get_filter_no_match_message();
  virtual void on_item_activated(CheckerboardItem&, Activator, const KeyboardModifiers&) {}
  virtual std::shared_ptr<SearchViewFilter> get_search_view_filter() = 0;
  virtual Core::ViewTracker* get_view_tracker() { return nullptr; }
  virtual bool is_point_on_item_selection_button(CheckerboardItem& item, double x, double y);
  virtual bool on_mouse_over(const std::shared_ptr<CheckerboardItem>& item, int x, int y, Gdk::ModifierType mask);
  virtual void set_display_titles(bool display);
  virtual void set_display_comments(bool display);

 protected:
  explicit CheckerboardPage(const std::string& page_name);

  void init_item_context_menu(const std::string& path) { item_context_menu_path_ = path; }
  void init_page_context_menu(const std::string& path) { page_context_menu_path_ = path; }
  void init_page_sidebar_menu(const std::string& path) { page_sidebar_menu_path_ = path; }

  bool on_left_click(GdkEventButton* event) override;
  bool on_left_released(GdkEventButton* event) override;
  bool on_right_click(GdkEventButton* event) override;
  bool on_motion(GdkEventMotion* event, int x, int y, Gdk::ModifierType mask) override;
  bool on_context_keypress() override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void update_page_message();
  void on_items_hidden(const DataViewList& views);
  void scroll_to_item(const CheckerboardItem& item);
  void updated_selection_band();
  bool on_autoscroll();
  void unselect_all() { get_view()->unselect_all(); }

  CheckerboardLayout layout_;
  std::optional<std::string> item_context_menu_path_;
  std::optional<std::string> page_context_menu_path_;
  std::optional<std::string> page_sidebar_menu_path_;
  Gtk::Viewport viewport_;
  std::shared_ptr<CheckerboardItem> current_hovered_item_;
  bool autoscroll_scheduled_ = false;
  bool selection_button_clicked_ = false;
  std::shared_ptr<CheckerboardItem> activated_item_;
  std::optional<std::vector<std::shared_ptr<CheckerboardItem>>> previously_selected_;

  Halcyra::Connections view_connections_;
  Halcyra::ScopedConnection filter_refresh_;
  Halcyra::ScopedConnection autoscroll_timer_;
};

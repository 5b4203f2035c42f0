#pragma once
// The library window's single-photo page: a photo of a collection page shown large, with previous
// and next over that page's view, the editing tools, and the library's menus and keys (export, print,
// publish, trash, removal, rating, flag, the RAW developer, outside editors, the slideshow). The back
// button, Escape, Return or a double click go back to the collection page. Trashed photos are never
// shown.
#include <gtkmm/button.h>

#include <memory>

#include "common/connections.h"
#include "photos/core/view-filter.h"
#include "photos/formats/raw-support.h"
#include "photos/model/rating.h"
#include "photos/pages/photo/editing-host-page.h"

class CheckerboardPage;

class LibraryPhotoPage : public EditingHostPage {
 public:
  LibraryPhotoPage();
  ~LibraryPhotoPage() override;

  // Shows the photo over `view`, or over the return page's own view when none is given; the return
  // page is where the page goes back to.
  void display_for_collection(CheckerboardPage& return_page, const std::shared_ptr<Photo>& photo,
                              const std::shared_ptr<ViewCollection>& view = nullptr);
  CheckerboardPage* get_controller_page() const { return return_page_; }
  // Forgets the return page and the view it lent.
  void on_page_destroyed();
  void return_to_collection();

  static bool not_trashed_view_filter(DataView& view);

  virtual void developer_changed(RawDeveloper developer);
  virtual void on_rate_rejected() { on_set_rating(Rating::REJECTED); }
  void on_set_rating(Rating rating);
  void on_increase_rating() { on_change_rating(true); }
  void on_decrease_rating() { on_change_rating(false); }
  void on_flag_unflag();
  void on_display_ratings(bool display);
  void on_export();
  void on_print();
  void on_publish();
  void on_slideshow();
  void on_remove_from_library();
  void on_move_to_trash();

  Gtk::Toolbar* get_toolbar() override;
  void switched_to() override;
  Gtk::Widget* get_header_buttons() override;
  Gtk::Button* get_back_button() const { return back_button_.get(); }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) override;
  void init_collect_injection_groups(InjectionGroups& groups) override;
  void update_actions(int selected_count, int count) override;
  bool on_left_released(GdkEventButton* event) override;
  bool on_context_keypress() override;
  bool on_context_buttonpress(GdkEventButton* event) override;
  bool on_zoom_slider_key_press(GdkEventKey* event) override;
  void update_ui(bool missing) override;
  void notify_photo_backing_missing(const std::shared_ptr<Photo>& photo, bool missing) override;
  bool on_double_click(GdkEventButton* event) override;

 private:
  class NotTrashedFilter : public ViewFilter {
   public:
    NotTrashedFilter() = default;
    bool predicate(DataView& view) override { return not_trashed_view_filter(view); }
  };

  bool in_fullscreen() const;
  void on_change_rating(bool up);
  void update_rating_items();
  void update_flag_action();
  void update_developer_items();
  bool can_revert();
  void on_view_altered();
  void on_photo_destroyed(const std::shared_ptr<DataSource>& source);
  void on_photos_altered(const AlterationMap& map);
  Gtk::Menu* get_context_menu();
  void disconnect_return_page();

  CheckerboardPage* return_page_ = nullptr;
  bool return_on_release_ = false;
  std::shared_ptr<NotTrashedFilter> view_filter_ = std::make_shared<NotTrashedFilter>();
  std::unique_ptr<Gtk::ToolButton> slideshow_button_;
  std::unique_ptr<Gtk::Button> back_button_;
  bool toolbar_built_ = false;
  Halcyra::Connections connections_;
  gulong return_page_destroyed_ = 0;
};

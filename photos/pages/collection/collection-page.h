#pragma once
// The thumbnail page of a collection of photos and videos on which the user acts on the selection:
// rotate, flip, enhance, revert, copy and paste colour adjustments, duplicate, adjust the date and
// time, open in an outside editor, export, print, publish and play a slideshow. Every change is an
// undoable command of the window's command manager. The library's pages derive from it.
#include <gtkmm/toggletoolbutton.h>

#include <memory>

#include "common/connections.h"
#include "photos/pages/checkerboard/thumbnail.h"
#include "photos/pages/media/media-page.h"

class CollectionPage;
class ExporterUI;

// Makes a thumbnail of every source of the page's collections.
class CollectionViewManager : public ThumbnailViewManager {
 public:
  explicit CollectionViewManager(CollectionPage& page) : page_(&page) {}
  std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& source) override;

 private:
  CollectionPage* page_;
};

class CollectionPageCollectionSearchViewFilter : public DefaultSearchViewFilter {
 public:
  int get_criteria() override {
    return SEARCH_FILTER_CRITERIA_TEXT | SEARCH_FILTER_CRITERIA_FLAG | SEARCH_FILTER_CRITERIA_MEDIA |
           SEARCH_FILTER_CRITERIA_RATING;
  }
};

class CollectionPage : public MediaPage {
 public:
  ~CollectionPage() override;

  Gtk::Toolbar* get_toolbar() override;
  Gtk::Menu* get_item_context_menu() override;
  std::string get_view_empty_message() override;
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }
  void on_export() override;
  void on_item_activated(CheckerboardItem& item, Activator activator, const KeyboardModifiers& modifiers) override;
  void switched_to() override;
  void ready() override;

  void on_copy_adjustments();
  void on_paste_adjustments();
  void on_rotate_clockwise();
  void on_rotate_counterclockwise();
  void on_flip_horizontally();
  void on_flip_vertically();
  void on_enhance();
  void on_revert();
  void on_duplicate_photo();
  void on_adjust_date_time();
  void on_print();
  void on_publish();
  void on_slideshow();
  void on_open_with(const std::string& command_line);
  void on_open_with_raw(const std::string& command_line);

  bool is_exporting() const { return exporter_ != nullptr; }
  Gtk::ToggleToolButton* get_enhance_button() const { return enhance_button_.get(); }

 protected:
  explicit CollectionPage(const std::string& page_name);

  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void init_collect_injection_groups(InjectionGroups& groups) override;
  void init_actions(int selected_count, int count) override;
  void update_actions(int selected_count, int count) override;
  bool on_ctrl_pressed(GdkEventKey* event) override;
  bool on_ctrl_released(GdkEventKey* event) override;
  bool on_app_key_pressed(GdkEventKey* event) override;

 private:
  bool selection_has_video();
  bool page_has_photo();
  bool can_revert_selected();
  void update_enhance_toggled();
  void on_photos_altered(const AlterationMap& altered);
  void on_show_sidebar();
  // The welcome page an empty view put up goes once the view has media.
  void hide_welcome_when_filled();
  void bind_toolbar_item(const std::string& path, const std::string& action);
  void populate_external_app_menu(Gtk::MenuItem& item, Gtk::Menu& menu, bool raw);
  void rotate(Rotation rotation, const std::string& name, const std::string& explanation,
              const std::string& progress, const std::string& undo_progress);

  std::shared_ptr<ExporterUI> exporter_;
  std::shared_ptr<CollectionPageCollectionSearchViewFilter> search_filter_ =
      std::make_shared<CollectionPageCollectionSearchViewFilter>();
  std::unique_ptr<Gtk::ToggleToolButton> enhance_button_;
  std::unique_ptr<Gtk::ToolButton> slideshow_button_;
  std::unique_ptr<Gtk::ToolButton> sidebar_button_;
  std::unique_ptr<MediaPageZoomSliderAssembly> zoom_slider_;
  std::vector<std::unique_ptr<Gtk::ToolItem>> toolbar_items_;
  sigc::connection enhance_clicked_;
  Halcyra::Connections connections_;
};

#pragma once
// The thumbnail page of photos and videos that the collection, event, tag and search pages derive
// from: sorting by title, exposure date or rating, zoom by menu, keys, Ctrl + wheel and a slider in
// the toolbar, the display toggles remembered in the configuration, rating, flagging, trashing,
// removing from the library, RAW developers and video playback. Every change to the media is a
// command of the window's command manager.
#include <gtkmm/adjustment.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/radioaction.h>
#include <gtkmm/scale.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitem.h>

#include <memory>

#include "common/connections.h"
#include "photos/formats/raw-support.h"
#include "photos/model/rating.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/checkerboard/media-view-tracker.h"
#include "photos/pages/checkerboard/thumbnail.h"

class DragAndDropHandler;
class MediaSource;
class Video;

enum class MediaPageSortBy { MIN = 1, TITLE = 1, EXPOSURE_DATE = 2, RATING = 3, MAX = 3 };

// The zoom slider of the toolbar: slider value = (scale - 92) / 4 over scales 92 to 360.
class MediaPageZoomSliderAssembly : public Gtk::ToolItem {
 public:
  MediaPageZoomSliderAssembly();

  static double scale_to_slider(int scale);
  static int slider_to_scale(double value);
  int get_scale() const;
  void set_scale(int scale);
  void increase_step();
  void decrease_step();
  void snap_to_min();
  void snap_to_max();

  Gtk::Scale& get_slider() { return slider_; }
  sigc::signal<void()>& signal_zoom_changed() { return zoom_changed_; }

 private:
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  Gtk::Scale slider_;
  Gtk::EventBox zoom_out_box_, zoom_in_box_;
  Gtk::Image zoom_out_, zoom_in_;
  sigc::signal<void()> zoom_changed_;
};

class MediaPage : public CheckerboardPage {
 public:
  static constexpr int MANUAL_STEPPING = 16;
  static constexpr int SLIDER_STEPPING = 4;

  ~MediaPage() override;

  int get_thumb_size();
  void set_thumb_size(int thumb_size);
  void increase_zoom_level();
  void decrease_zoom_level();
  static std::unique_ptr<MediaPageZoomSliderAssembly> create_zoom_slider_assembly();
  void connect_slider(MediaPageZoomSliderAssembly& slider);
  void disconnect_slider();
  static Gtk::ToolButton* create_sidebar_button();
  std::shared_ptr<Thumbnail> create_thumbnail(const std::shared_ptr<MediaSource>& source) {
    return create_thumbnail_for(source);
  }

  void update_rating_sensitivities();
  void set_display_ratings(bool display);
  void set_display_tags(bool display);
  // The one selected video, if that is what is selected.
  void on_play_video();
  void play_video(const Video& video);

  MediaPageSortBy get_menu_sort_by();
  void set_menu_sort_by(MediaPageSortBy sort_by);
  bool get_menu_sort_order();
  void set_menu_sort_order(bool ascending);
  static std::string get_sortby_path(int sort_by);
  void sync_sort();

  Core::ViewTracker* get_view_tracker() override { return &tracker_; }
  void set_display_titles(bool display) override;
  void set_display_comments(bool display) override;
  void switched_to() override;
  void switching_from() override;

  virtual void on_zoom_changed();
  virtual void on_export() = 0;
  virtual void on_increase_size() { increase_zoom_level(); }
  virtual void on_decrease_size() { decrease_zoom_level(); }
  virtual void on_increase_rating();
  virtual void on_decrease_rating();
  virtual void on_set_rating(Rating rating);
  virtual void on_rate_rejected() { on_set_rating(Rating::REJECTED); }
  virtual void on_move_to_trash();
  virtual void on_display_titles(bool active);
  virtual void on_display_comments(bool active);
  virtual void on_display_ratings(bool active);
  virtual void on_display_tags(bool active);
  virtual void get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) = 0;
  virtual void set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) = 0;
  virtual void on_sort_changed();
  virtual void developer_changed(RawDeveloper developer);
  virtual std::shared_ptr<Thumbnail> create_thumbnail_for(const std::shared_ptr<MediaSource>& source);

  void on_new_event();
  void on_flag_unflag();
  void on_remove_from_library();

 protected:
  explicit MediaPage(const std::string& page_name);

  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) override;
  void register_radio_actions(Gtk::ActionGroup& group) override;
  void update_actions(int selected_count, int count) override;
  bool on_mousewheel_up(GdkEventScroll* event) override;
  bool on_mousewheel_down(GdkEventScroll* event) override;
  bool on_app_key_pressed(GdkEventKey* event) override;

 private:
  void update_flag_action(int selected_count);
  void update_development_menu_item_sensitivity();
  void install_comparator(MediaPageSortBy sort_by, bool ascending);
  void set_view_display_from_config();
  bool toggle_active(const std::string& name);
  void set_toggle(const std::string& name, bool active);

  MediaPageZoomSliderAssembly* connected_slider_ = nullptr;
  Halcyra::ScopedConnection slider_connection_;
  std::shared_ptr<DragAndDropHandler> dnd_handler_;
  MediaViewTracker tracker_;
  Glib::RefPtr<Gtk::RadioAction> sort_by_title_, sort_ascending_;
  Halcyra::Connections connections_;
  // Set while the page moves its own toggles, so that their handlers do not store the value again.
  bool syncing_toggles_ = false;
};

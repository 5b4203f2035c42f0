#pragma once
// The library's photos one at a time in the fullscreen window: the next photo after the configured
// delay with the configured transition, the next images read ahead, each photo's title drawn over it
// when asked, and Back, Play/Pause, Next and Settings buttons. While it plays the session is kept
// from going idle or suspending. A page is shown once; each slideshow makes a new one.
#include <gtkmm/toolbutton.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

#include "photos/pages/slideshow/screensaver.h"
#include "photos/pages/slideshow/slideshow-images.h"
#include "photos/pages/photo/single-photo-page.h"
#include "photos/threads/clock.h"

class Photo;
class SourceCollection;
class ViewCollection;

class SlideshowPage : public SinglePhotoPage {
 public:
  static constexpr unsigned TICK_MSEC = 250;
  static constexpr int CACHE_SIZE = 5;

  // `controller` fixes the order of the show; the photos' images come from `sources`.
  SlideshowPage(std::shared_ptr<SourceCollection> sources, std::shared_ptr<ViewCollection> controller,
                std::shared_ptr<Photo> start, Screensaver::Inhibitor inhibitor = Screensaver::application_inhibitor(),
                std::shared_ptr<Clock> clock = Clock::main_loop());
  ~SlideshowPage() override;

  void switched_to() override;
  void switching_from() override;

  std::shared_ptr<Photo> get_current() const { return current_; }
  bool is_playing() const { return playing_; }
  Gtk::ToolButton& get_play_pause_button() { return play_pause_button_; }
  Gtk::ToolButton& get_settings_button() { return settings_button_; }
  const Screensaver& get_screensaver() const { return screensaver_; }

  // Emitted to hide the fullscreen window's toolbar.
  sigc::signal<void()>& signal_hide_toolbar() { return hide_toolbar_; }

  // Where the title of a w x h text layout goes on a width x height picture.
  static GdkPoint get_title_position(int width, int height, int w, int h);

  void on_play_pause();
  void on_change_settings();

 protected:
  void paint(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& dim) override;
  void on_next_photo() override;
  void on_previous_photo() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  // Ends the fullscreen window the show runs in, through the application window that owns it.
  virtual void end_fullscreen();

 private:
  bool auto_advance();
  // Answers the first photo from `start` on (in the direction) whose image can be read; none, with
  // the show ended, when no photo can be.
  std::shared_ptr<Photo> get_next_photo(const std::shared_ptr<Photo>& start, Direction direction,
                                        PixbufPtr& image);
  void advance(const std::shared_ptr<Photo>& photo, Direction direction);
  std::shared_ptr<Photo> walk(bool forward);
  void update_transition_effect();
  void restart_timer();
  double elapsed_seconds() const;
  void stop_ticking();

  std::shared_ptr<SourceCollection> sources_;
  std::shared_ptr<ViewCollection> controller_;
  std::shared_ptr<Photo> current_;
  Gtk::ToolButton back_button_;
  Gtk::ToolButton play_pause_button_;
  Gtk::ToolButton next_button_;
  Gtk::ToolButton settings_button_;
  std::unique_ptr<SlideshowImages> cache_;
  std::shared_ptr<Clock> clock_;
  uint64_t timer_start_ms_ = 0;
  unsigned tick_id_ = 0;
  bool playing_ = true;
  bool exiting_ = false;
  std::vector<std::string> transitions_;
  Screensaver screensaver_;
  sigc::signal<void()> hide_toolbar_;
};

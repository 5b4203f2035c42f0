/*
 * Drives the show from a periodic tick: auto_advance() compares the time since the last change
 * with the configured delay and steps on when it is due. Ticks and buttons alike go through
 * walk(), which picks the neighbouring photo in the controller's order, and advance(), which loads
 * it with get_next_photo(), shows it and restarts the timer. switched_to() has to run before any
 * step because it creates the image cache. switching_from() sets exiting_, after which the next
 * tick removes its own timeout.
 */
#include "photos/pages/slideshow/slideshow-page.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>
#include <pango/pangocairo.h>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/core/view-collection.h"
#include "photos/main/app-window-seam.h"
#include "photos/pages/slideshow/slideshow-settings-dialog.h"
#include "photos/photo/photo.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/windows/app-window.h"
#include "photos/windows/fullscreen-window.h"
#include "photos/windows/page-window.h"

namespace {

void set_button(Gtk::ToolButton& button, const std::string& icon, const std::string& label,
                const std::string& tooltip) {
  button.set_icon_name(icon);
  button.set_label(label);
  button.set_tooltip_text(tooltip);
}

// The image is managed, so the button that takes it also deletes it.
Gtk::Image* large_icon(const char* name) {
  return Gtk::manage(new Gtk::Image(name, Gtk::ICON_SIZE_LARGE_TOOLBAR));
}

// The setting is in seconds and the transition wants whole milliseconds: 0.5 gives 500.
int transition_msec() {
  return static_cast<int>(ConfigFacade::get_instance()->get_slideshow_transition_delay() * 1000);
}

}  // namespace

SlideshowPage::SlideshowPage(std::shared_ptr<SourceCollection> sources, std::shared_ptr<ViewCollection> controller,
                             std::shared_ptr<Photo> start, Screensaver::Inhibitor inhibitor,
                             std::shared_ptr<Clock> clock)
    : SinglePhotoPage(_("Slideshow"), true),
      sources_(std::move(sources)),
      controller_(std::move(controller)),
      current_(std::move(start)),
      clock_(std::move(clock)),
      screensaver_(std::move(inhibitor)) {
  // The pool for random picks leaves out the null effect and the random entry itself, so a draw
  // lands on a real effect.
  for (const std::string& id : TransitionEffectsManager::get_instance()->get_effect_ids())
    if (id != TransitionEffectsManager::NULL_EFFECT_ID && id != TransitionEffectsManager::RANDOM_EFFECT_ID)
      transitions_.push_back(id);
  update_transition_effect();

  Gtk::Toolbar* toolbar = get_toolbar();
  back_button_.set_icon_widget(*large_icon("go-previous-symbolic"));
  back_button_.set_label(_("Back"));
  back_button_.set_tooltip_text(_("Go to the previous photo"));
  back_button_.signal_clicked().connect([this] { on_previous_photo(); });
  toolbar->append(back_button_);

  set_button(play_pause_button_, "media-playback-pause-symbolic", _("Pause"), _("Pause the slideshow"));
  play_pause_button_.signal_clicked().connect(sigc::mem_fun(*this, &SlideshowPage::on_play_pause));
  toolbar->append(play_pause_button_);

  next_button_.set_icon_widget(*large_icon("go-next-symbolic"));
  next_button_.set_label(_("Next"));
  next_button_.set_tooltip_text(_("Go to the next photo"));
  next_button_.signal_clicked().connect([this] { on_next_photo(); });
  toolbar->append(next_button_);

  settings_button_.set_icon_widget(*large_icon("open-menu"));
  settings_button_.set_label(_("Settings"));
  settings_button_.set_tooltip_text(_("Change slideshow settings"));
  settings_button_.set_is_important(true);
  settings_button_.signal_clicked().connect(sigc::mem_fun(*this, &SlideshowPage::on_change_settings));
  toolbar->append(settings_button_);
  toolbar->show_all();
}

// The timeout's callback captures this, so it must not outlive the page.
SlideshowPage::~SlideshowPage() { stop_ticking(); }

void SlideshowPage::stop_ticking() {
  if (tick_id_) clock_->remove(tick_id_);
  tick_id_ = 0;
}

void SlideshowPage::switched_to() {
  SinglePhotoPage::switched_to();
  // The scaling is taken once, here, and applies to every image the cache reads for this show.
  cache_ = SlideshowImages::create(sources_, get_canvas_scaling(), CACHE_SIZE);
  PixbufPtr image;
  // The photo shown first may be a later one than the requested start, when that one cannot be
  // read.
  if (auto photo = get_next_photo(current_, Direction::FORWARD, image)) {
    current_ = photo;
    set_pixbuf(image, photo->get_dimensions(), Direction::FORWARD);
  }
  // Every photo failing ended the fullscreen window, which left the page.
  if (exiting_) return;
  tick_id_ = clock_->add_timeout(G_PRIORITY_DEFAULT, TICK_MSEC, [this] { return auto_advance(); });
  // Counted from after the first image has loaded, so a slow read does not shorten its time on
  // screen.
  restart_timer();
  screensaver_.inhibit("Playing slideshow");
}

void SlideshowPage::switching_from() {
  SinglePhotoPage::switching_from();
  screensaver_.uninhibit();
  exiting_ = true;
}

void SlideshowPage::restart_timer() { timer_start_ms_ = clock_->now_ms(); }

double SlideshowPage::elapsed_seconds() const { return (clock_->now_ms() - timer_start_ms_) / 1000.0; }

bool SlideshowPage::auto_advance() {
  if (exiting_) {
    // Returning false removes the timeout, so the id is cleared first; otherwise stop_ticking()
    // would remove a source that is already gone.
    tick_id_ = 0;
    return false;
  }
  // The delay is read on each tick, so a changed setting counts at once. A photo changes on the
  // first tick at or after the delay, which can be up to about one TICK_MSEC late.
  if (playing_ && elapsed_seconds() >= ConfigFacade::get_instance()->get_slideshow_delay()) on_next_photo();
  return true;
}

// Tries candidates one after another until a fetch succeeds, then queues reading ahead around the
// photo found. Both callers pass the photo that current_ already holds as the start. The image is
// filled on success and emptied when null is returned.
std::shared_ptr<Photo> SlideshowPage::get_next_photo(const std::shared_ptr<Photo>& start,
                                                     Direction direction, PixbufPtr& image) {
  std::shared_ptr<Photo> candidate = start;
  for (;;) {
    try {
      // A failed read throws here, before anything is read ahead for a photo that will not be
      // shown.
      image = cache_->fetch(candidate);
      std::shared_ptr<DataSource> next, previous;
      controller_->get_immediate_neighbors(*candidate, next, previous, Photo::TYPENAME);
      auto next_photo = std::dynamic_pointer_cast<Photo>(next);
      auto previous_photo = std::dynamic_pointer_cast<Photo>(previous);
      // The next photo is wanted soonest, the previous one only if the user goes back, and the
      // wider neighbourhood last.
      if (next_photo) cache_->prefetch(next_photo, SlideshowImages::Priority::HIGHEST, false);
      if (previous_photo) cache_->prefetch(previous_photo, SlideshowImages::Priority::NORMAL, false);
      std::vector<std::shared_ptr<Photo>> extended;
      // The immediate neighbours are left out because they were just queued at higher priorities.
      for (const auto& source : controller_->get_extended_neighbors(*candidate, Photo::TYPENAME))
        if (source != next && source != previous)
          if (auto photo = std::dynamic_pointer_cast<Photo>(source)) extended.push_back(photo);
      cache_->prefetch_many(extended, SlideshowImages::Priority::LOWEST, false);
      return candidate;
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to fetch pixbuf for %s: %s", candidate->to_string().c_str(), error.what().c_str());
    }
    std::shared_ptr<DataView> view = controller_->get_view_for_source(*candidate);
    std::shared_ptr<DataView> other;
    if (view)
      other = direction == Direction::FORWARD ? controller_->get_next(*view)
                                                              : controller_->get_previous(*view);
    auto photo = other ? std::dynamic_pointer_cast<Photo>(other->get_source()) : nullptr;
    // Coming round to the start ends the search, which would otherwise loop forever: with A, B and
    // C all unreadable and A following C, the three fail in turn and the fourth candidate is A
    // again.
    if (!photo || photo == start || photo == current_) {
      // The message comes first because it is given the container, which end_fullscreen() may take
      // away.
      AppWindow::error_message(_("All photo source files are missing."), get_container());
      end_fullscreen();
      image = {};
      return nullptr;
    }
    candidate = photo;
  }
}

void SlideshowPage::advance(const std::shared_ptr<Photo>& photo, Direction direction) {
  // Set before loading because get_next_photo() compares candidates with current_; it is set again
  // below if a later photo is shown in its place.
  current_ = photo;
  PixbufPtr image;
  auto shown = get_next_photo(photo, direction, image);
  if (shown) {
    current_ = shown;
    set_pixbuf(image, shown->get_dimensions(), direction);
  }
  // Manual steps restart the timer too, so a photo reached with Next or Back gets its full delay.
  restart_timer();
}

// Steps over views whose source is not a photo. The walk ends where the controller has no further
// view or when it returns to the first view it tried. Null means that no photo was found, and the
// callers then leave the current one on screen.
std::shared_ptr<Photo> SlideshowPage::walk(bool forward) {
  // A current photo outside the controller starts the walk at its first view.
  std::shared_ptr<DataView> view = current_ ? controller_->get_view_for_source(*current_) : nullptr;
  std::shared_ptr<DataView> first = !view    ? controller_->get_first()
                                    : forward ? controller_->get_next(*view)
                                              : controller_->get_previous(*view);
  for (std::shared_ptr<DataView> at = first; at;) {
    if (auto photo = std::dynamic_pointer_cast<Photo>(at->get_source())) return photo;
    at = forward ? controller_->get_next(*at) : controller_->get_previous(*at);
    if (at == first) break;
  }
  HLOG_WARNING(forward ? "on_next( ): can't advance to next photo: collection has only videos"
                       : "on_previous( ): can't advance to previous photo: collection has only videos");
  return nullptr;
}

void SlideshowPage::on_next_photo() {
  auto photo = walk(true);
  if (!photo) return;
  auto config = ConfigFacade::get_instance();
  // With the random setting a new effect is drawn for each forward step. It must be set before
  // advance(), which hands over the new image with its direction.
  if (config->get_slideshow_transition_effect_id() == TransitionEffectsManager::RANDOM_EFFECT_ID) {
    // The upper bound of g_random_int_range() is exclusive: four effects give indexes 0 to 3. An
    // empty pool has no valid range, so it gets the null effect.
    const std::string id = transitions_.empty()
                               ? std::string(TransitionEffectsManager::NULL_EFFECT_ID)
                               : transitions_[g_random_int_range(0, static_cast<int>(transitions_.size()))];
    set_transition(id, transition_msec());
  }
  advance(photo, Direction::FORWARD);
}

// Draws no new random effect; the one set last stays in use.
void SlideshowPage::on_previous_photo() {
  auto photo = walk(false);
  if (!photo) return;
  advance(photo, Direction::BACKWARD);
}

// Runs at construction and after settings are saved. With the random setting, on_next_photo()
// replaces this choice at each forward step.
void SlideshowPage::update_transition_effect() {
  set_transition(ConfigFacade::get_instance()->get_slideshow_transition_effect_id(), transition_msec());
}

void SlideshowPage::on_play_pause() {
  // The button shows what the next click will do, so the old value of playing_ selects the new
  // look.
  if (playing_)
    set_button(play_pause_button_, "media-playback-start-symbolic", _("Play"), _("Continue the slideshow"));
  else
    set_button(play_pause_button_, "media-playback-pause-symbolic", _("Pause"), _("Pause the slideshow"));
  playing_ = !playing_;
  // Time keeps running while paused; without the restart, resuming after a long pause would change
  // the photo on the next tick.
  restart_timer();
}

bool SlideshowPage::on_key_press_event(GdkEventKey* event) {
  // Taken before the base class sees the key, so space toggles playing here.
  if (event->keyval == GDK_KEY_space) {
    on_play_pause();
    return true;
  }
  return SinglePhotoPage::on_key_press_event(event);
}

bool SlideshowPage::on_button_press_event(GdkEventButton* event) {
  // GTK reports a double click as its own event type, after the ordinary presses.
  if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
    hide_toolbar_.emit();
    end_fullscreen();
    // Releases the inhibition and sets exiting_, so ticking stops. If ending the fullscreen window
    // has already led here, the second uninhibit() finds no cookie and does nothing.
    switching_from();
  }
  return false;
}

void SlideshowPage::end_fullscreen() {
  // The application window owns its fullscreen window and takes it down; a page shown elsewhere
  // closes its own window.
  auto* app = AppWindow::get_instance();
  if (app && app->get_fullscreen() && get_container() == app->get_fullscreen())
    app->end_fullscreen();
  else if (PageWindow* window = get_container())
    window->close();
}

// Aims for 20% from the left and 90% down, keeping the text within 95% of each side. On 1920 x
// 1080, a 300 x 60 title would reach 1032, past the limit of 1026, so y becomes 966, while x stays
// at 384. A title 1500 wide would reach 1884, past 1824, so it is centred at x = 210.
GdkPoint SlideshowPage::get_title_position(int width, int height, int w, int h) {
  int y = static_cast<int>(0.9 * height);
  if (0.9 * height + h >= 0.95 * height) y = static_cast<int>(0.95 * height - h);
  int x = static_cast<int>(0.2 * width);
  if (w + 0.2 * width >= 0.95 * width) x = width / 2 - w / 2;
  return {x, y};
}

void SlideshowPage::paint(const Cairo::RefPtr<Cairo::Context>& context, const Dimensions& dim) {
  SinglePhotoPage::paint(context, dim);
  cairo_t* ctx = context->cobj();
  // No title is drawn during a transition, when the picture on screen is not yet the current photo
  // alone.
  if (!ConfigFacade::get_instance()->get_slideshow_show_title() || is_transition_in_progress() || !current_) return;
  const std::optional<std::string> title = current_->get_title();
  if (!title || title->empty()) return;

  PangoLayout* layout = pango_cairo_create_layout(ctx);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_scale_new(3.0));
  pango_layout_set_attributes(layout, attrs);
  // The layout holds its own reference to the attributes, so this one can go.
  pango_attr_list_unref(attrs);
  pango_layout_set_text(layout, title->c_str(), -1);
  // Long titles wrap at 90% of the picture's width. This has to precede the measuring, so that w
  // and h are those of the wrapped text.
  pango_layout_set_width(layout, static_cast<int>(0.9 * dim.width * PANGO_SCALE));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  const GdkPoint at = get_title_position(dim.width, dim.height, w, h);
  cairo_save(ctx);
  cairo_move_to(ctx, at.x, at.y);
  pango_cairo_layout_path(ctx, layout);
  cairo_set_source_rgb(ctx, 1, 1, 1);
  // Keeps the glyph path for the stroke below. White letters with a black edge stay readable on
  // both light and dark photos.
  cairo_fill_preserve(ctx);
  cairo_set_source_rgb(ctx, 0, 0, 0);
  cairo_set_line_width(ctx, 1.5);
  cairo_stroke(ctx);
  cairo_restore(ctx);
  g_object_unref(layout);
}

void SlideshowPage::on_change_settings() {
  SlideshowPageSettingsDialog dialog;
  if (PageWindow* window = get_container()) dialog.set_transient_for(*window);
  const bool was_playing = playing_;
  // Ticks arriving while the dialog is up then find the show paused. The button keeps its look,
  // since the former state is put back afterwards.
  playing_ = false;
  hide_toolbar_.emit();
  if (AppWindowSeam::run_dialog(dialog) == Gtk::RESPONSE_OK) {
    dialog.save_settings();
    update_transition_effect();
  }
  dialog.hide();
  playing_ = was_playing;
  // The photo gets a whole delay after the dialog, by the new setting if one was saved.
  restart_timer();
}

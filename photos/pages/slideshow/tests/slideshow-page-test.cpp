// A slideshow over photos of real files in a window, its time moved by hand: the photo changes at
// the first tick after the delay, space pauses, missing files are skipped in the direction of
// travel, the random effect picks real effects, titles are placed on the picture, the settings
// dialog writes only what is saved, and the session's idle inhibition follows the show.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <fstream>

#include "photos/config/config-facade.h"
#include "photos/core/source-collection.h"
#include "photos/core/tests/test-objects.h"
#include "photos/core/view-collection.h"
#include "photos/main/app-dirs.h"
#include "photos/pages/slideshow/slideshow-page.h"
#include "photos/pages/slideshow/slideshow-settings-dialog.h"
#include "photos/photo/tests/test-photo.h"
#include "photos/plugins/plugins.h"
#include "photos/plugins/tests/module-link.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::LogCapture;

// The id of the effect that the linked test module brings. SetUp enables it, and the settings test
// expects it in the configuration once "Steady Good" has been chosen in the dialog.
const char* const STEADY = "org.test.transitions.steadyGood";

// Takes any source, so that real photos and the bare clips of the videos-only test can be put in
// one collection.
class Sources : public SourceCollection {
 public:
  Sources() : SourceCollection("ShowSources") {}
  bool holds_type_of_source(const DataSource&) const override { return true; }
};

// The page with the fullscreen window's end counted instead of done.
class Show : public SlideshowPage {
 public:
  using SlideshowPage::SlideshowPage;
  // Because the override only counts, the page outlives the end of its show. A test can then check
  // what the page itself stopped, and calls switching_from() by hand where leaving matters.
  int fullscreen_ends = 0;

 protected:
  void end_fullscreen() override { ++fullscreen_ends; }
};

class Slideshows : public PhotoTest::PhotoRecord {
 protected:
  // The order matters: the program directory is set before the plugin directory is asked for, and
  // the module is in place before the plugins are initialised. The effects manager gets the same
  // manual clock as the page, so one advance() moves both the show and its transitions. The delay
  // of 3 seconds is what the 2750 + 250 ms steps in the tests are measured against.
  void SetUp() override {
    PhotoRecord::SetUp();
    LogCapture::install(true);
    Halcyra::Test::init_gtk();
    const std::string root = Halcyra::Test::make_temp_subdir("program");
    AppDirs::init(root + "/bin/halcyra-photos");
    const std::string plugins = AppDirs::get_user_plugins_dir()->get_path();
    g_mkdir_with_parents(plugins.c_str(), 0700);
    PluginsTest::link_module(TRANSITION_MODULE, plugins + "/good.so");
    Plugins::init();
    Slideshow::init();
    Plugins::set_pluggable_enabled(STEADY, true);
    TransitionEffectsManager::get_instance()->set_clock(clock);
    config()->set_slideshow_delay(3.0);
  }
  // The window goes before the page it contains, and both go before the slideshow and plugin
  // systems are terminated, since a page may still be using an effect that comes from the plugin
  // module.
  void TearDown() override {
    window.reset();
    page.reset();
    Slideshow::terminate();
    Plugins::terminate();
    ConfigFacade::internal_reset();
    PhotoRecord::TearDown();
  }

  static std::shared_ptr<ConfigFacade> config() { return ConfigFacade::get_instance(); }

  // Makes both halves of a photo, a 120 × 80 JPEG on disk and its table row, and then loads it.
  // The title is stored before the load so that the loaded photo has it. The photo is also
  // appended to `shown`, whose order becomes the order of the show.
  std::shared_ptr<Photo> add_photo(const std::string& name, guint32 color,
                                   const std::optional<std::string>& title = std::nullopt) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 120, 80);
    gdk_pixbuf_fill(pixbuf, color);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);
    PhotoID id = file_row(name, Dimensions(120, 80), Orientation::TOP_LEFT);
    if (title) PhotoTable::get_instance()->set_title(id, title);
    std::shared_ptr<Photo> photo = load(id);
    shown.push_back(photo);
    return photo;
  }
  // The colour is RGBA with red in the top byte, so each photo is one step redder than the last:
  // 0x204060ff, 0x214060ff, 0x224060ff and so on.
  void add_photos(int n) {
    for (int i = 0; i < n; ++i) add_photo("p" + std::to_string(i) + ".jpg", 0x204060ff + (i << 24));
  }

  // The show over everything added so far (in that order), from `start`, in a window.
  Show& start(const std::shared_ptr<Photo>& from, DataObjectList extra = {}) {
    DataObjectList all(shown.begin(), shown.end());
    all.insert(all.end(), extra.begin(), extra.end());
    sources->add_many(all);
    DataObjectList views;
    for (const auto& object : all) views.push_back(DataView::create(std::static_pointer_cast<DataSource>(object)));
    controller->add_many(views);
    // Stands in for the session's inhibitor. It hands out cookie 7, so a correct release shows up
    // in the list as "uninhibit 7".
    Screensaver::Inhibitor inhibitor{[this](const std::string& reason) {
                                       inhibitions.push_back("inhibit " + reason);
                                       return uint32_t(7);
                                     },
                                     [this](uint32_t cookie) {
                                       inhibitions.push_back("uninhibit " + std::to_string(cookie));
                                     }};
    page = std::make_unique<Show>(sources, controller, from, inhibitor, clock);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(400, 300);
    window->add(*page);
    window->show_all();
    // A widget that has no allocation yet reports a width of 1. The page takes its picture size
    // from the canvas, so it is entered only after the layout is done.
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return page->viewport.get_allocated_width() > 1; }, 10000));
    page->switched_to();
    // The window passes a key press on to its focused widget, from which it travels up to the
    // page's handler.
    page->canvas.grab_focus();
    return *page;
  }

  // Gives -1 when the current photo is not in `shown`, which makes a wrong photo fail the
  // comparison instead of matching some index.
  int index_of_current() const {
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i] == page->get_current()) return static_cast<int>(i);
    return -1;
  }

  // GTK puts a tool item's tooltip on the child inside it, so the text is read there and not from
  // the button itself. The returned string is a copy that has to be freed; no tooltip reads as an
  // empty string.
  static std::string tooltip(Gtk::ToolButton& button) {
    gchar* text = gtk_widget_get_tooltip_text(gtk_bin_get_child(GTK_BIN(button.gobj())));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }

  // The event is handed straight to the window, without passing through the main loop, so its
  // effect can be checked on the next line. Event times are in milliseconds: the first press is at
  // 1000, the second at 2000.
  void key(guint keyval) {
    GdkEvent* event = Halcyra::Test::new_key_event(*window, GDK_KEY_PRESS, keyval);
    event->key.time = ++key_time * 1000;  // far enough apart not to count as a repeat
    gtk_widget_event(GTK_WIDGET(window->gobj()), event);
    gdk_event_free(event);
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<Sources> sources = std::make_shared<Sources>();
  std::shared_ptr<ViewCollection> controller = std::make_shared<ViewCollection>("show order");
  std::vector<std::shared_ptr<Photo>> shown;
  std::vector<std::string> inhibitions;
  std::unique_ptr<Show> page;
  std::unique_ptr<Gtk::Window> window;
  uint32_t key_time = 0;
};

// The first change comes at 3000 ms and the key is pressed at 4000. Had the key not restarted the
// delay, the next change would fall at 6000, and the check at 6750 would already find photo 3.
// With the restart it comes at 7000.
TEST_F(Slideshows, PhotoChangesAtTheFirstTickAfterTheDelayAndNextRestartsIt) {
  add_photos(4);
  start(shown[0]);
  EXPECT_EQ(index_of_current(), 0);
  clock->advance(2750);
  EXPECT_EQ(index_of_current(), 0);
  clock->advance(250);
  EXPECT_EQ(index_of_current(), 1);
  clock->advance(1000);
  key(GDK_KEY_Right);
  EXPECT_EQ(index_of_current(), 2);
  clock->advance(2750);
  EXPECT_EQ(index_of_current(), 2);
  clock->advance(250);
  EXPECT_EQ(index_of_current(), 3);
  clock->advance(3000);
  EXPECT_EQ(index_of_current(), 0);  // the order wraps around
}

// The show is paused 2000 ms into its delay. If that time still counted after resuming, the photo
// would change 1000 ms later and the check at 2750 would fail. The button names what a press will
// do, so it reads "Play" while the show is paused.
TEST_F(Slideshows, SpacePausesAndResumingWaitsTheWholeDelay) {
  add_photos(3);
  auto& show = start(shown[0]);
  clock->advance(2000);
  key(GDK_KEY_space);
  EXPECT_FALSE(show.is_playing());
  EXPECT_EQ(show.get_play_pause_button().get_label(), "Play");
  EXPECT_EQ(show.get_play_pause_button().get_icon_name(), "media-playback-start-symbolic");
  clock->advance(10000);
  EXPECT_EQ(index_of_current(), 0);
  key(GDK_KEY_space);
  EXPECT_TRUE(show.is_playing());
  EXPECT_EQ(tooltip(show.get_play_pause_button()), "Pause the slideshow");
  clock->advance(2750);
  EXPECT_EQ(index_of_current(), 0);
  clock->advance(250);
  EXPECT_EQ(index_of_current(), 1);
}

// Only the file is removed; the photo stays in the show. Right from 1 passes over 2 to 3, and Left
// from 3 passes over 2 to 1. If a missing file were always skipped forwards, Left would end on 3
// again.
TEST_F(Slideshows, MissingFileIsSkippedInTheDirectionOfTravel) {
  add_photos(4);
  g_unlink((dir + "/p2.jpg").c_str());
  start(shown[1]);
  key(GDK_KEY_Right);
  EXPECT_EQ(index_of_current(), 3);
  key(GDK_KEY_Left);
  EXPECT_EQ(index_of_current(), 1);
  EXPECT_TRUE(LogCapture::contains("Unable to fetch pixbuf for", G_LOG_LEVEL_WARNING));
}

// The variable names a file in which the text of the dialog is looked up afterwards. The pictures
// are deleted before start(), because entering the page already fetches the first one. Two files
// are missing, yet the show must end exactly once.
TEST_F(Slideshows, NoReadablePhotoEndsTheShow) {
  add_photos(2);
  const std::string dialogs = dir + "/dialogs.txt";
  g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", dialogs.c_str(), TRUE);
  g_unlink((dir + "/p0.jpg").c_str());
  g_unlink((dir + "/p1.jpg").c_str());
  auto& show = start(shown[0]);
  EXPECT_EQ(show.fullscreen_ends, 1);
  std::ifstream in(dialogs);
  std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("All photo source files are missing."), std::string::npos) << said;
  // Ending the fullscreen window left the page: nothing ticks and nothing is inhibited.
  show.switching_from();
  // Passes if nothing was ever inhibited or if the last entry is a release. rfind with position 0
  // tests for a prefix, and the check for an empty list comes first because back() needs an
  // element.
  EXPECT_TRUE(inhibitions.empty() || inhibitions.back().rfind("uninhibit", 0) == 0);
}

// A cache that renders at once and records what it is asked to read ahead.
class RecordingImages : public SlideshowImages {
 public:
  explicit RecordingImages(std::vector<std::string>& log) : log_(log) {}
  // Reads the picture at its original size whatever scaling the page asked for, so the page gets
  // its picture within the call.
  PixbufPtr fetch(const std::shared_ptr<Photo>& photo) override {
    log_.push_back("fetch " + photo->get_basename());
    return photo->get_pixbuf(Scaling::for_original());
  }
  // Only writes the request down; nothing is read. The suffix for a forced request would make the
  // expected list differ, so the test also shows that these requests are not forced.
  void prefetch(const std::shared_ptr<Photo>& photo, Priority priority, bool force) override {
    log_.push_back("prefetch " + photo->get_basename() + " " + std::to_string(static_cast<int>(priority)) +
                   (force ? " forced" : ""));
  }
  // A whole batch becomes one entry, such as "prefetch p4.jpg p0.jpg 0", which lets the test tell
  // one call for two photos from two calls.
  void prefetch_many(const std::vector<std::shared_ptr<Photo>>& photos, Priority priority, bool) override {
    std::string names;
    for (const auto& photo : photos) names += " " + photo->get_basename();
    log_.push_back("prefetch" + names + " " + std::to_string(static_cast<int>(priority)));
  }

 private:
  std::vector<std::string>& log_;
};

// From photo 2 of six, the neighbours are 3 and 1, and those two steps away are 4 and 0. Photo 5
// is three steps away in either direction, so it must not appear in the log.
TEST_F(Slideshows, NeighboursAreReadAheadByPriority) {
  add_photos(6);
  std::vector<std::string> log;
  Scaling asked;
  int max_count = 0;
  SlideshowImages::set_factory([&](const std::shared_ptr<SourceCollection>&, const Scaling& scaling, int count) {
    asked = scaling;
    max_count = count;
    return std::make_unique<RecordingImages>(log);
  });
  start(shown[2]);
  // The factory is set for the class and captures locals of this test by reference, so it is taken
  // out once the page has made its cache.
  SlideshowImages::set_factory(nullptr);
  EXPECT_EQ(max_count, SlideshowPage::CACHE_SIZE);
  EXPECT_EQ(asked.viewport, Dimensions(page->viewport.get_allocated_width(), page->viewport.get_allocated_height()));
  // The next photo first, then the previous one, then the others within two of it.
  EXPECT_EQ(log, (std::vector<std::string>{"fetch p2.jpg", "prefetch p3.jpg 100", "prefetch p1.jpg 50",
                                           "prefetch p4.jpg p0.jpg 0"}));
}

// The views hold no photo to move to, so both keys must leave the current photo in place and log
// why.
TEST_F(Slideshows, CollectionOfVideosOnlyDoesNotMove) {
  add_photos(1);
  auto start_photo = shown[0];
  shown.clear();  // the controller holds only the clips
  auto clip1 = std::make_shared<CoreTest::Source>("clip1", 901, nullptr, "video");
  auto clip2 = std::make_shared<CoreTest::Source>("clip2", 902, nullptr, "video");
  // start() adds only what is in `shown` and `extra` to the sources. The photo was just taken out
  // of `shown`, so it is added here.
  sources->add_many({start_photo});
  auto& show = start(start_photo, {clip1, clip2});
  EXPECT_EQ(show.get_current(), start_photo);
  key(GDK_KEY_Right);
  key(GDK_KEY_Left);
  EXPECT_EQ(show.get_current(), start_photo);
  EXPECT_TRUE(LogCapture::contains("on_next( ): can't advance to next photo: collection has only videos"));
  EXPECT_TRUE(LogCapture::contains("on_previous( ): can't advance to previous photo: collection has only videos"));
}

// The module's effect is the one real effect enabled, which makes a random pick predictable.
// Advancing 1000 ms is enough to end the transition but stays short of the 3 second delay, which
// each Right restarts, so the show never moves by itself inside the loop.
TEST_F(Slideshows, RandomEffectPicksRealEffectsAndBackKeepsTheLastOne) {
  add_photos(3);
  config()->set_slideshow_transition_effect_id(TransitionEffectsManager::RANDOM_EFFECT_ID);
  auto& show = start(shown[0]);
  // The only real effect runs on every Next; neither none nor random is ever picked.
  for (int i = 0; i < 3; ++i) {
    key(GDK_KEY_Right);
    EXPECT_TRUE(show.is_transition_in_progress()) << i;
    clock->advance(1000);
    EXPECT_FALSE(show.is_transition_in_progress());
  }
  key(GDK_KEY_Left);
  EXPECT_TRUE(show.is_transition_in_progress());
}

// On a 1000 × 1000 picture the title starts at (200, 900). At 40 high it ends at 940, within the
// limit of 950. At 120 high it would end at 1020, so it moves up to 950 - 120 = 830. At 850 wide
// it would reach 1050, so it is centred at (1000 - 850) / 2 = 75.
TEST_F(Slideshows, TitleSitsLowOnThePictureAndStaysInside) {
  struct Case {
    const char* what;
    int w, h;
    GdkPoint at;
  } cases[] = {
      {"short", 100, 40, {200, 900}},          // 20 % in, 90 % down
      {"tall", 100, 120, {200, 830}},          // bottom kept at 95 %
      {"wide", 850, 40, {75, 900}},            // too wide to start at 20 %: centred
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GdkPoint at = SlideshowPage::get_title_position(1000, 1000, c.w, c.h);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
  }
}

TEST_F(Slideshows, TitleIsDrawnOnlyWhenAsked) {
  add_photo("t.jpg", 0x000000ff, "Harbour at dawn, long enough to be seen");
  // White title pixels over a black picture.
  auto white_pixels = [&] {
    cairo_surface_t* surface = page->get_surface()->cobj();
    // Pending drawing has to be flushed before the pixels are read directly. Rows are found by the
    // stride, which may be larger than the width times four. Only pure opaque white is counted,
    // not the grey edges of smoothed letters.
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
        if (reinterpret_cast<const uint32_t*>(data + y * stride)[x] == 0xffffffff) ++n;
    return n;
  };
  start(shown[0]);
  ASSERT_TRUE(page->get_surface());
  EXPECT_EQ(white_pixels(), 0);
  config()->set_slideshow_show_title(true);
  // Entering the page again draws the picture anew, now with the title setting on. The count is
  // only compared with a low bound, since the exact number of pixels depends on the font.
  page->switched_to();
  EXPECT_GT(white_pixels(), 50);
}

// Answers the settings dialog once it is on screen.
struct DialogAnswer {
  std::function<void(SlideshowPageSettingsDialog&)> step;
  // Runs from a timeout because the test itself is held inside on_change_settings() while the
  // dialog is open. It keeps returning G_SOURCE_CONTINUE so that the same source can answer a
  // second dialog.
  static gboolean run(gpointer self) {
    auto* answer = static_cast<DialogAnswer*>(self);
    for (GtkWindow* window : Halcyra::Test::Toplevels()) {
      auto* dialog = dynamic_cast<SlideshowPageSettingsDialog*>(Glib::wrap(window));
      if (dialog && dialog->get_mapped() && answer->step) {
        // The step is taken out before it is called, so it runs once even if the timeout fires
        // again meanwhile. A moved-from function has no guaranteed state, hence the explicit
        // nullptr.
        auto step = std::move(answer->step);
        answer->step = nullptr;
        step(*dialog);
      }
    }
    return G_SOURCE_CONTINUE;
  }
};

TEST_F(Slideshows, SettingsDialogWritesOnlyWhatIsSavedAndResumesThePlayState) {
  add_photos(2);
  auto& show = start(shown[0]);
  int hidden = 0;
  show.signal_hide_toolbar().connect([&] { ++hidden; });
  DialogAnswer answer;
  // This runs on the main loop's real time, not on the manual clock, which stands still while the
  // dialog is open.
  const unsigned id = g_timeout_add(20, &DialogAnswer::run, &answer);

  answer.step = [&](SlideshowPageSettingsDialog& dialog) {
    EXPECT_FALSE(show.is_playing());
    // "None" is selected: its duration cannot be set.
    EXPECT_EQ(dialog.transition_effect_selector().get_active_text(), "None");
    EXPECT_FALSE(dialog.transition_effect_entry().get_sensitive());
    EXPECT_FALSE(dialog.transition_effect_hscale().get_sensitive());
    dialog.transition_effect_selector().set_active_text("Steady Good");
    EXPECT_TRUE(dialog.transition_effect_entry().get_sensitive());
    dialog.delay_entry().set_value(7.5);
    // Cancelling after both the effect and the delay were changed proves that edits in the dialog
    // do not reach the configuration by themselves.
    dialog.response(Gtk::RESPONSE_CANCEL);
  };
  show.on_change_settings();
  EXPECT_EQ(hidden, 1);
  EXPECT_TRUE(show.is_playing());
  EXPECT_DOUBLE_EQ(config()->get_slideshow_delay(), 3.0);
  EXPECT_EQ(config()->get_slideshow_transition_effect_id(), TransitionEffectsManager::NULL_EFFECT_ID);

  // Pauses the show, so that the second round can tell restoring the earlier state from simply
  // starting to play.
  show.on_play_pause();
  answer.step = [&](SlideshowPageSettingsDialog& dialog) {
    dialog.transition_effect_selector().set_active_text("Steady Good");
    dialog.delay_entry().set_value(7.5);
    dialog.transition_effect_entry().set_value(0.5);
    dialog.show_title_button().set_active(true);
    dialog.response(Gtk::RESPONSE_OK);
  };
  show.on_change_settings();
  // The source holds a pointer to the local `answer`, so it must be removed before the test
  // returns.
  g_source_remove(id);
  EXPECT_FALSE(show.is_playing());  // paused before, paused after
  EXPECT_DOUBLE_EQ(config()->get_slideshow_delay(), 7.5);
  EXPECT_DOUBLE_EQ(config()->get_slideshow_transition_delay(), 0.5);
  EXPECT_EQ(config()->get_slideshow_transition_effect_id(), STEADY);
  EXPECT_TRUE(config()->get_slideshow_show_title());
  // The saved effect is the page's from now on.
  show.on_play_pause();
  key(GDK_KEY_Right);
  EXPECT_TRUE(show.is_transition_in_progress());
}

// Leaving the page twice must release the inhibition only once. The tick is not cancelled at once:
// it ends when it next runs, so the clock is advanced before the timers are counted.
TEST_F(Slideshows, SessionStaysAwakeWhileTheShowPlays) {
  add_photos(2);
  auto& show = start(shown[0]);
  EXPECT_EQ(inhibitions, (std::vector<std::string>{"inhibit Slideshow"}));
  EXPECT_TRUE(show.get_screensaver().is_inhibited());
  show.switching_from();
  show.switching_from();
  EXPECT_EQ(inhibitions, (std::vector<std::string>{"inhibit Slideshow", "uninhibit 7"}));
  // Left: the tick ends at its next run and nothing moves any more.
  clock->advance(10000);
  EXPECT_EQ(index_of_current(), 0);
  EXPECT_EQ(clock->get_timer_count(), 0);

  Screensaver screensaver(Screensaver::Inhibitor{[this](const std::string&) {
                                                   inhibitions.push_back("again");
                                                   return uint32_t(9);
                                                 },
                                                 [this](uint32_t) { inhibitions.push_back("released"); }});
  // Two requests and two releases reach the inhibitor as one of each. The list does not tell which
  // of the two releases was the one passed on.
  screensaver.inhibit("one");
  screensaver.inhibit("two");
  screensaver.uninhibit();
  screensaver.uninhibit();
  EXPECT_EQ(inhibitions, (std::vector<std::string>{"inhibit Slideshow", "uninhibit 7", "again", "released"}));
}

TEST_F(Slideshows, DoubleClickLeavesTheShow) {
  add_photos(2);
  auto& show = start(shown[0]);
  int hidden = 0;
  show.signal_hide_toolbar().connect([&] { ++hidden; });
  GdkEvent* event = gdk_event_new(GDK_2BUTTON_PRESS);
  // gdk_event_free() drops a reference on the event's window, so the event needs one of its own.
  event->button.window = GDK_WINDOW(g_object_ref(show.canvas.get_window()->gobj()));
  event->button.button = 1;
  event->button.x = 10;
  event->button.y = 10;
  // GTK looks up the device of a pointer event while dispatching it, and an event made by hand has
  // none until it is set.
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  event->button.time = GDK_CURRENT_TIME;
  gtk_main_do_event(event);
  gdk_event_free(event);
  // The overridden end_fullscreen() only counts, so the released inhibition and the photo that
  // stays put after 5000 ms, well past the delay, are the page's own doing.
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(show.fullscreen_ends, 1);
  EXPECT_FALSE(show.get_screensaver().is_inhibited());
  clock->advance(5000);
  EXPECT_EQ(index_of_current(), 0);
}

}  // namespace

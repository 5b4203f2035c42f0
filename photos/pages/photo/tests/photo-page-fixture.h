/*
 * Builds five plain-coloured photos, a controller over them, a page and its window for each test,
 * and offers ways to show a photo, press keys at chosen times and read back drawn pixels. Tools
 * and commands are swapped in through settings the whole process shares: a tool that is made is
 * kept in tools, and a command that runs logs its kind and the picture then on screen, so tests
 * can check order as well as outcome. SetUp ends once the canvas has a window and a real size;
 * TearDown drops the window before the page it hosts.
 */
#pragma once
// The photo page in a real main window under the X server, over a library of real JPEG files, with
// the test tool standing in for the four editing tools and recording stand-ins for the photo commands.
#include <gtest/gtest.h>
#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "photos/commands/command-manager.h"
#include "photos/core/view-collection.h"
#include "photos/editing/tests/test-tool.h"
#include "photos/media/photo-view.h"
#include "photos/pages/photo/editing-host-page.h"
#include "photos/pages/photo/photo-page-commands.h"
#include "photos/pages/photo/tests/photo-library.h"
#include "photos/pages/photo/tests/photo-page-window.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/windows/app-window.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace PhotoPageTest {

// A command that records what the page showed when it ran.
class RecordingCommand : public Command {
 public:
  RecordingCommand(std::string name, std::function<void()> on_execute)
      : Command(name, name), on_execute_(std::move(on_execute)) {}
  void execute() override {
    ++executed;
    if (on_execute_) on_execute_();
  }
  // Leaves the photo and the executed log alone, so the log lists runs and not undos.
  void undo() override { ++undone; }
  int executed = 0, undone = 0;
  std::shared_ptr<Photo> photo;
  std::string kind;

 private:
  std::function<void()> on_execute_;
};

// Real key presses from the X server (modifier state included), as a person's keyboard gives them.
void x_key(guint keyval, bool down);

class PhotoPageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Slideshow::init();
    // i is the colour index as well, so photo i is filled with COLORS[i] and colour(i) is what a
    // test expects to see.
    for (int i = 0; i < 5; ++i) photos.push_back(library.add("photo" + std::to_string(i) + ".jpg", 1600, 1200, i));
    controller = std::make_shared<ViewCollection>("controller");
    for (auto& photo : photos) controller->add(std::make_shared<PhotoView>(photo));
    for (auto tool : {EditingHostPage::Tool::CROP, EditingHostPage::Tool::STRAIGHTEN, EditingHostPage::Tool::REDEYE,
                      EditingHostPage::Tool::ADJUST}) {
      static const char* names[] = {"CropTool", "StraightenTool", "RedeyeTool", "AdjustTool"};
      // The enum's value is the index, so names has to keep to the order of Tool.
      std::string name = names[int(tool)];
      // Runs when a tool is started, not here, so it picks up the next_display values a test has
      // set by then.
      EditingHostPage::set_tool(tool, {[this, name] {
                                         auto tool = std::make_shared<EditingToolsTest::TestTool>(name);
                                         tool->display = next_display;
                                         tool->display_dim = next_display_dim;
                                         tool->display_error = next_display_error;
                                         tools.push_back(tool);
                                         return tool;
                                       },
                                       [](Photo&, const Scaling&) { return true; }, {}});
    }
    auto& commands = PhotoPageCommands::get();
    // The commands are shared by the process, and those left by the test before capture a fixture
    // that is gone.
    commands = PhotoPageCommands();
    commands.rotate = [this](const std::shared_ptr<Photo>& photo, Rotation rotation, const std::string& name,
                             const std::string&) { return record(photo, "rotate " + std::to_string(int(rotation)) + " " + name); };
    commands.enhance = [this](const std::shared_ptr<Photo>& photo) { return record(photo, "enhance"); };
    commands.unenhance = [this](const std::shared_ptr<Photo>& photo) { return record(photo, "unenhance"); };
    auto is_kind = [](const char* kind) {
      return [kind](const CommandDescription& d, const Photo& photo) {
        // A command counts only if it is a RecordingCommand of this kind for this very photo;
        // another type fails the cast and gives false.
        auto* c = dynamic_cast<const RecordingCommand*>(&d);
        return c && c->kind == kind && c->photo.get() == &photo;
      };
    };
    commands.is_enhance_of = is_kind("enhance");
    commands.is_unenhance_of = is_kind("unenhance");

    page = std::make_unique<ViewPage>(library.sources);
    window = std::make_unique<HostWindow>(*page);
    window->show_all();
    window->set_current_page(*page);
    page->switched_to();
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return page->canvas.get_window() && viewport_ready(); }));
  }

  void TearDown() override {
    window.reset();
    page.reset();
    // No read of the shared pool outlives the library it reads from.
    EditingHostPage::terminate();
    Halcyra::Test::drain_main_loop();
    Slideshow::terminate();
  }

  // GTK gives a widget not yet laid out a size of 1 x 1, so more than 100 means the window's
  // layout has arrived.
  bool viewport_ready() { return page->viewport.get_allocated_width() > 100 && page->viewport.get_allocated_height() > 100; }

  std::shared_ptr<Command> record(const std::shared_ptr<Photo>& photo, const std::string& kind) {
    auto command = std::make_shared<RecordingCommand>(kind, [this, kind] {
      executed.push_back(kind);
      shown_at_execute.push_back(page->get_unscaled_pixbuf().get());
    });
    command->photo = photo;
    // "rotate 1 Rotate Left" gives rotate; "enhance" has no space, so find returns npos and the
    // whole string is taken.
    command->kind = kind.substr(0, kind.find(' '));
    return command;
  }

  // Shows photo i and waits for its full image.
  void show(int i) {
    page->display_copy_of(controller, photos[i]);
    wait_full(i);
  }
  void wait_full(int i) {
    // A timeout here fails the test but returns only from this helper, so the caller goes on.
    ASSERT_TRUE(Halcyra::Test::run_until([&] {
      auto ready = page->get_cache()->get_ready_pixbuf(*photos[i]);
      return ready && page->get_unscaled_pixbuf().get() == ready.get();
    }));
  }

  // The colour drawn at (x, y) of the page's surface, as 0xRRGGBB.
  uint32_t drawn(int x, int y) {
    auto surface = page->get_surface();
    // Cairo may hold drawing back, so it is flushed before the bytes are read.
    surface->flush();
    const unsigned char* p = surface->get_data() + y * surface->get_stride() + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  uint32_t drawn_centre() { return drawn(page->get_surface_dim().width / 2, page->get_surface_dim().height / 2); }
  static bool near(uint32_t a, uint32_t b, int tolerance = 8) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
    return true;
  }
  // gdk_pixbuf_fill takes RGBA; dropping the alpha turns 0xc03020ff into 0xc03020.
  static uint32_t colour(int i) { return Library::COLORS[i] >> 8; }

  // A navigation or zoom key from the window, at a given event time.
  void key_at(guint keyval, guint32 time) {
    page->grab_focus();
    GdkEvent* event = Halcyra::Test::new_key_event(*window, GDK_KEY_PRESS, keyval);
    event->key.time = time;
    gtk_main_do_event(event);
    event->type = GDK_KEY_RELEASE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  // The first press is at 11000 and each one 1000 ms after the last, so none is taken for a
  // repeat.
  void key(guint keyval) { key_at(keyval, next_key_time += 1000); }

  int shown_index() {
    auto photo = page->get_photo();
    for (size_t i = 0; i < photos.size(); ++i)
      if (photos[i] == photo) return int(i);
    return -1;
  }

  // Members are built in order of declaration, so GTK is ready before the library and the page are
  // made.
  struct GtkReady {
    GtkReady() { Halcyra::Test::init_gtk(); }
  } gtk_ready;
  Library library{Halcyra::Test::make_temp_subdir("page")};
  std::vector<std::shared_ptr<LibraryPhoto>> photos;
  std::shared_ptr<ViewCollection> controller;
  std::unique_ptr<ViewPage> page;
  std::unique_ptr<HostWindow> window;
  std::vector<std::shared_ptr<EditingToolsTest::TestTool>> tools;
  PixbufPtr next_display;
  Dimensions next_display_dim;
  std::optional<std::string> next_display_error;
  std::vector<std::string> executed;
  std::vector<GdkPixbuf*> shown_at_execute;
  guint32 next_key_time = 10000;
};

}  // namespace PhotoPageTest

// The library's photo page in the built program as a user meets it: a damaged photo says so on the
// page, its menu offers the RAW editors only for RAW photos, and it shows what an outside editor saves.
#include <glib/gstdio.h>

#include <fstream>

#include "photos/pages/photo/tests/drawn-picture.h"
#include "photos/pages/photo/tests/edit-program-fixture.h"

namespace {

using namespace PhotosTest;
using namespace std::chrono_literals;

// The first 20,000 bytes of a JPEG of 1000 × 800 pixels.
class DamagedPhotoPage : public EditProgramFixture {
 protected:
  void make_picture(const std::string& path) override {
    const std::string whole = Halcyra::Test::make_temp_subdir("whole") + "/whole.jpg";
    Halcyra::Test::run_checked({"convert", "-size", "1000x800", "plasma:", "-quality", "95", whole});
    const std::string bytes = read_file(whole);
    ASSERT_GT(bytes.size(), 60000u);
    cut_ = bytes.substr(0, 20000);
    std::ofstream(path, std::ios::binary) << cut_;
  }
  std::string cut_;
};

TEST_F(DamagedPhotoPage, SaysSoOnThePageAndLeavesTheFile) {
  const std::string said = "drawing area|Photo file damaged: ";
  const auto lines = accessibles(program->pid(), said);
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(said, 0) == 0; });
  ASSERT_NE(line, lines.end()) << joined(lines);
  const std::string canvas = line->substr(13, line->rfind('|') - 13);
  Lettering seen;
  EXPECT_TRUE(paints_a_message(program->pid(), canvas, 200, &seen))
      << canvas << ": " << seen.width << "x" << seen.height << ", " << seen.pixels << " pixels";
  quit();
  EXPECT_TRUE(read_file(file_) == cut_) << "the file was written";
}

// A good photo shot before the damaged one: the page opens on the damaged one, whose tile comes first.
class DamagedAndGoodPhotoPage : public DamagedPhotoPage {
 protected:
  void make_picture(const std::string& path) override {
    DamagedPhotoPage::make_picture(path);
    const std::string good = Halcyra::Test::make_temp_subdir("good") + "/Meadow.jpg";
    Halcyra::Test::run_checked({"convert", "-size", "1000x800", "gradient:olive-white", good});
    GStatBuf st;
    ASSERT_EQ(g_stat(good.c_str(), &st), 0);
    execute(db_path(),
            "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
            "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, title) "
            "VALUES (2, '" + good + "', 1000, 800, " + std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) +
                ", 1500000000, 1, 1, 1, -1, 'md52', 1, 0, 0, 0, 'Meadow')");
  }
  // The canvas's name, by the role a screen reader gives it.
  std::string canvas_name() {
    for (const auto& line : accessibles(program->pid(), "drawing area|"))
      if (line.rfind("drawing area|", 0) == 0) return line.substr(13, line.rfind('|') - 13);
    return "(none)";
  }
};

TEST_F(DamagedAndGoodPhotoPage, TheCanvasIsNamedForThePhotoItShows) {
  EXPECT_TRUE(wait_for([&] { return canvas_name().rfind("Photo file damaged: ", 0) == 0; }, 30s)) << canvas_name();
  // The page's arrows, which do not depend on where the keyboard is.
  ASSERT_TRUE(act(program->pid(), "push button", "Next Photo", "click"));
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "Meadow"; }, 30s)) << display.title_of(window);
  EXPECT_TRUE(wait_for([&] { return canvas_name() == "Meadow"; }, 30s)) << canvas_name();
  ASSERT_TRUE(act(program->pid(), "push button", "Previous Photo", "click"));
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "Harbour"; }, 30s)) << display.title_of(window);
  EXPECT_TRUE(wait_for([&] { return canvas_name().rfind("Photo file damaged: ", 0) == 0; }, 30s)) << canvas_name();
}

class PhotoPageProgram : public EditProgramFixture {
 protected:
  // The page's context menu, from a right click on the photo, once it shows `item`.
  std::vector<std::string> context_menu(const std::string& item) {
    const auto box = extents_of(program->pid(), "drawing area", "Harbour");
    if (box.size() != 4) return {};
    Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(box[0] + box[2] / 2),
                                std::to_string(box[1] + box[3] / 2), "click", "3"});
    return accessibles(program->pid(), item);
  }
};

// The menus of a JPEG, on its page and on its tile, offer its editors but none for RAW photos.
TEST_F(PhotoPageProgram, TheRawEditorsAreOfferedOnlyForRawPhotos) {
  auto offers = [](const std::vector<std::string>& lines, const std::string& item) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("|" + item + "|") != std::string::npos && line.find("showing") != std::string::npos;
    });
  };
  auto lines = context_menu("|Open With...|");
  EXPECT_TRUE(offers(lines, "Open With...")) << joined(lines);
  EXPECT_FALSE(offers(lines, "Open With RAW Editor...")) << joined(lines);
  keys(window, "Escape");
  // The tile's menu, back on the grid.
  keys(window, "Escape");
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) != "Harbour"; }, 30s)) << display.title_of(window);
  keys(window, "shift+F10");
  lines = accessibles(program->pid(), "|Open With...|");
  EXPECT_TRUE(offers(lines, "Open With...")) << joined(lines);
  EXPECT_FALSE(offers(lines, "Open With RAW Editor...")) << joined(lines);
  keys(window, "Escape");
}

// An editor of the session, for JPEGs, that notes the size of the file it is given, paints it red and
// then leaves a mark.
class ExternalEditPage : public PhotoPageProgram {
 protected:
  void SetUp() override {
    const std::string apps = std::string(g_get_user_data_dir()) + "/applications";
    g_mkdir_with_parents(apps.c_str(), 0700);
    const std::string dir = Halcyra::Test::make_temp_subdir("editor");
    script_ = dir + "/paint-red";
    given_ = dir + "/given";
    written_ = dir + "/written";
    std::ofstream(script_) << "#!/bin/sh\nstat -c %s \"$1\" > '" << given_ << "'\nconvert -size 1000x800 xc:red \"$1\"\ntouch '"
                           << written_ << "'\n";
    g_chmod(script_.c_str(), 0755);
    std::ofstream(apps + "/paint-red.desktop") << "[Desktop Entry]\nType=Application\nName=Paint Red\nExec="
                                                << script_ << " %f\nMimeType=image/jpeg;\n";
    // GIO finds a type's applications of the user's folder through the user's associations.
    std::ofstream(std::string(g_get_user_config_dir()) + "/mimeapps.list")
        << "[Added Associations]\nimage/jpeg=paint-red.desktop;\n";
    PhotoPageProgram::SetUp();
  }
  std::string script_, given_, written_;
};

// The page shows the picture the editor wrote into the photo's editable copy, without being left.
TEST_F(ExternalEditPage, ShowsWhatTheEditorSaved) {
  auto centre = [&] {
    const auto box = extents_of(program->pid(), "drawing area", "Harbour");
    return box.size() == 4 ? screen_rgb({box[0] + box[2] / 2, box[1] + box[3] / 2, 1, 1}) : std::string();
  };
  auto red = [](const std::string& rgb) {
    return rgb.size() == 3 && static_cast<unsigned char>(rgb[0]) > 200 && static_cast<unsigned char>(rgb[1]) < 60 &&
           static_cast<unsigned char>(rgb[2]) < 60;
  };
  ASSERT_TRUE(settled_picture(program->pid(), "Harbour").one_picture);
  ASSERT_FALSE(red(centre()));
  // Through the pointer, as the submenu must be up for its item to be chosen: it opens as the pointer
  // rests on its item.
  auto lines = context_menu("|Open With...|");
  const auto [x, y] = center_of(program->pid(), "menu", "Open With...");
  ASSERT_NE(x, "not") << joined(lines);
  Halcyra::Test::run_checked({"xdotool", "mousemove", x, y});
  lines = accessibles(program->pid(), "menu item|Paint Red|sensitive,showing");
  ASSERT_TRUE(click(program->pid(), "menu item", "Paint Red")) << joined(lines);
  ASSERT_TRUE(wait_for([&] { return exists(written_); }, 60s)) << program->output();
  // The editor opens the photo, not an empty file.
  EXPECT_GT(std::atol(read_file(given_).c_str()), 10000);
  const auto written = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_for([&] { return red(centre()); }, 20s)) << program->output();
  const auto shown = std::chrono::steady_clock::now() - written;
  EXPECT_LT(shown, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count() << " ms";
  EXPECT_EQ(display.title_of(window), "Harbour");
  EXPECT_TRUE(exists(file_.substr(0, file_.size() - 4) + "_modified.jpg"));
}

}  // namespace

// The icon and name renderers drawing into pictures for a real tree view under Xvfb, with a test icon
// theme of plain coloured squares so that each part drawn can be told by its colour. Every picture is
// kept in test-output.
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/iconview.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <fstream>
#include <functional>

#include "files/src/views/icon-renderer.h"
#include "files/src/views/text-renderer.h"
#include "files/src/views/text-sizes.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

using Vindle::IconRenderer;
using Vindle::TextRenderer;

namespace {

struct Rgb {
  int r, g, b;
};
// Apart from kPale, which is within 5 of white, the colours differ from one another and from white
// by far more than the tolerance of near() in at least one channel. A new one has to keep that
// distance, or two parts could be taken for each other.
constexpr Rgb kThumb{220, 0, 0}, kChecked{0, 200, 0}, kAdd{0, 0, 200}, kRemove{200, 0, 200},
    kDragAccept{0, 200, 200}, kFolderOpen{200, 200, 0}, kLinkEmblem{250, 120, 0}, kReadonlyEmblem{120, 60, 0},
    kGeneric{90, 90, 200}, kPale{250, 250, 250};

// Returns a new pixbuf that the caller owns, mostly to hand it straight to save(). With
// `hole_in_border` the top left pixel becomes fully transparent, which is enough to make the
// border no longer opaque.
GdkPixbuf* square(int size, Rgb c, bool hole_in_border = false) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  // The fill colour is packed as red, green, blue, alpha from the top byte down: kThumb gives
  // 0xdc0000ff. The cast comes before the shift because 220 << 24 does not fit a signed int.
  gdk_pixbuf_fill(p, (guint32(c.r) << 24) | (guint32(c.g) << 16) | (guint32(c.b) << 8) | 0xff);
  // Byte 3 of the first pixel is its alpha.
  if (hole_in_border) gdk_pixbuf_get_pixels(p)[3] = 0;
  return p;
}

// Takes over the caller's reference, so save(square(...)) leaves nothing to free and `p` must not
// be used afterwards.
void save(GdkPixbuf* p, const std::string& path) {
  ASSERT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr)) << path;
  g_object_unref(p);
}

// The icon theme is set up once for the suite, while the window, the view and the folder are new
// for each test. The tests draw a renderer with draw() and read single pixels back with at().
class Renderers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    // gtk_init starts the C library alone; this registers the C++ wrappers, which the gtkmm
    // widgets and renderers below need.
    Gtk::Main::init_gtkmm_internals();
    // A theme of its own: coloured squares for every named icon the renderer draws.
    std::string icons = Halcyra::Test::make_temp_subdir("icons");
    std::string theme = Glib::build_filename(icons, "views-test");
    std::string sizes = Glib::build_filename(theme, "16x16");
    g_mkdir_with_parents(sizes.c_str(), 0755);
    // The stream is a temporary, so the index is closed and on disk at the end of the statement.
    // The one directory is scalable from 1 to 512 pixels, which lets the same 16-pixel squares
    // serve as helpers, as emblems and as 48-pixel icons.
    std::ofstream(Glib::build_filename(theme, "index.theme"))
        << "[Icon Theme]\nName=views-test\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Scalable\nMinSize=1\n"
           "MaxSize=512\n";
    // The name to colour table is what the pixel checks rest on. An icon missing here could not be
    // told by its colour.
    std::pair<const char*, Rgb> named[] = {{"selection-checked", kChecked},       {"selection-add", kAdd},
                                           {"selection-remove", kRemove},         {"folder-drag-accept", kDragAccept},
                                           {"folder-open", kFolderOpen},          {"emblem-symbolic-link", kLinkEmblem},
                                           {"emblem-readonly", kReadonlyEmblem},  {"text-x-generic", kGeneric},
                                           {"folder", kPale}};
    for (auto& [name, colour] : named) save(square(16, colour), Glib::build_filename(sizes, std::string(name) + ".png"));
    // The search path comes first, so that the theme can be found at the moment its name is set.
    gtk_icon_theme_prepend_search_path(gtk_icon_theme_get_default(), icons.c_str());
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", "views-test", nullptr);
  }

  void SetUp() override {
    dir_ = Halcyra::Test::make_temp_subdir("files");
    window_.add(view_);
    window_.set_size_request(400, 200);
    window_.show_all();
    // Drawing takes style and size from the view as a widget, so the test starts once it is
    // realized.
    Halcyra::Test::run_until([&] { return view_.get_realized(); });
  }

  // A picture file whose cached thumbnail is a square of `size` pixels.
  Glib::RefPtr<GOF::File> picture(const std::string& name, int size, bool hole_in_border = false) {
    std::string path = Glib::build_filename(dir_, name);
    // The picture itself is nearly black, its thumbnail red. A test that finds red at the centre
    // has thus seen the cached thumbnail and not the picture.
    save(square(8, {10, 10, 10}), path);
    auto f = GOF::File::get(Gio::File::create_for_path(path));
    EXPECT_TRUE(f->ensure_query_info());
    // The cache path is derived from the file's URI, so the thumbnail has to be saved under the
    // name given here to be found.
    std::string thumb = GOF::File::thumbnail_cache_path(f->get_uri(), false);
    g_mkdir_with_parents(Glib::path_get_dirname(thumb).c_str(), 0700);
    save(square(size, kThumb, hole_in_border), thumb);
    // The thumbnail was put in place after the file's information was queried, so its state is
    // looked up again.
    f->query_thumbnail_update();
    // EXPECT and not ASSERT, as ASSERT can be used only in functions that return void.
    EXPECT_EQ(f->get_thumb_state(), GOF::ThumbState::READY);
    return f;
  }

  // Draws one cell of 100 × 100 at (10, 10) on white, keeps the picture as `name`.png and returns it.
  GdkPixbuf* draw(Gtk::CellRenderer& r, const std::string& name, GtkCellRendererState flags = GtkCellRendererState(0),
                  GdkRectangle background = {10, 10, 100, 100}) {
    // The surface has no alpha channel and starts white, so anything transparent shows up as a mix
    // with white. The 10 pixels around the cell leave room to see what is drawn past its edge.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 120);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The cell area stays the same whatever `background` is. A smaller background area therefore
    // tests clipping without moving the icon.
    GdkRectangle cell{10, 10, 100, 100};
    gtk_cell_renderer_render(r.gobj(), cr, GTK_WIDGET(view_.gobj()), &background, &cell, flags);
    cairo_destroy(cr);
    GdkPixbuf* p = gdk_pixbuf_get_from_surface(surface, 0, 0, 120, 120);
    cairo_surface_destroy(surface);
    std::string out = Glib::build_filename(FILES_VIEWS_TEST_OUTPUT, name + ".png");
    gdk_pixbuf_save(p, out.c_str(), "png", nullptr, nullptr);
    // The fixture keeps the reference and TearDown releases it; callers must not unref what draw()
    // returns.
    pictures_.push_back(p);
    return p;
  }
  void TearDown() override {
    for (auto* p : pictures_) g_object_unref(p);
  }

  std::string dir_;
  Gtk::OffscreenWindow window_;
  Gtk::TreeView view_;
  std::vector<GdkPixbuf*> pictures_;
};

// Rows may be padded, so the offset is y × rowstride + x × channels and not a product of the
// width. There is no range check: for a picture from draw() both coordinates must lie within
// 0..119.
Rgb at(GdkPixbuf* p, int x, int y) {
  const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
  return {px[0], px[1], px[2]};
}
// Compares channel by channel: {220, 0, 0} and {210, 8, 0} are near, with differences of 10 and 8,
// while {200, 0, 200} is not, as its blue is 200 away.
bool near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string str(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }
constexpr Rgb kWhite{255, 255, 255};

// A centred 48-pixel icon in the 100-pixel cell at (10, 10) covers 36..83 in both directions.
constexpr int kIconLeft = 36, kIconRight = 83;

// The padding is set to 0 so that the icon's place follows from centring alone: for 48 pixels, 10
// + (100 - 48) / 2 = 36.
std::unique_ptr<IconRenderer> icon_renderer(int size, int zoom) {
  auto r = std::make_unique<IconRenderer>();
  r->property_size() = size;
  r->property_zoom_level() = zoom;
  r->property_xpad() = 0;
  r->property_ypad() = 0;
  return r;
}

TEST_F(Renderers, AnOpaqueThumbnailIsFramedWithAShadowAndOthersWithoutOne) {
  // The rows differ from the first in one thing each: one pixel less in size, or one transparent
  // pixel in the border. Either is enough to lose the shadow.
  struct Case {
    const char* name;
    int size;
    bool hole;
    bool shadow;
  } cases[] = {{"icon-thumbnail-48", 48, false, true},
               {"icon-thumbnail-47", 47, false, false},
               {"icon-thumbnail-transparent-border", 48, true, false}};
  for (const auto& c : cases) {
    auto f = picture(std::string(c.name) + ".png", c.size, c.hole);
    auto r = icon_renderer(c.size, 3);
    r->property_file() = f;
    GdkPixbuf* p = draw(*r, c.name);
    // For 48 pixels this gives 36 and 83, for 47 it gives 36 and 82, as 53 / 2 is rounded down.
    // The same values serve for top and bottom because the icon is square and centred both ways.
    int left = 10 + (100 - c.size) / 2, right = left + c.size - 1;
    EXPECT_TRUE(near(at(p, left + c.size / 2, left + c.size / 2), kThumb)) << c.name;
    // The shadow falls below the right half of the icon.
    Rgb below = at(p, right - 4, right + 4);
    // The pixel read is four below the icon's bottom edge, (79, 87) for 48 pixels. White is 255,
    // so even a faint shadow falls below 250.
    EXPECT_EQ(below.r < 250, c.shadow) << c.name << " " << str(below);
  }
}

TEST_F(Renderers, CutFilesAreHalfTransparentAndDimmedOnesAtThreeQuarters) {
  auto cut = picture("cut.png", 48), dimmed = picture("dimmed.png", 48), both = picture("both.png", 48);
  dimmed->set_dimmed(true);
  both->set_dimmed(true);
  auto clipboard = Vindle::ClipboardManager::get_for_display(gdk_display_get_default());
  clipboard->cut_files({cut, both});
  struct Case {
    Glib::RefPtr<GOF::File> file;
    const char* name;
    // The file that is both cut and dimmed is expected at 50, not at the 37 that the two
    // multiplied would give: being cut takes the place of being dimmed.
    int opacity;
  } cases[] = {{cut, "icon-cut", 50}, {dimmed, "icon-dimmed", 75}, {both, "icon-cut-and-dimmed", 50}};
  for (const auto& c : cases) {
    auto r = icon_renderer(48, 3);
    r->property_file() = c.file;
    Rgb centre = at(draw(*r, c.name), 60, 60);
    // Red over white at the opacity: green and blue show how much white comes through.
    int expected = 255 - 255 * c.opacity / 100;
    EXPECT_NEAR(centre.g, expected, 6) << c.name << " " << str(centre);
    EXPECT_NEAR(centre.r, 255 - (255 - 220) * c.opacity / 100, 6) << c.name;
  }
}

TEST_F(Renderers, TheSelectionHelperFollowsTheCellState) {
  auto f = picture("helper.png", 48);
  auto other = picture("other.png", 48);
  // `flags` is an int because two enum values joined with | give an int, which is cast back for
  // draw(). An empty `helper` means that the icon itself is expected in the corner.
  struct Case {
    const char* name;
    int flags;
    bool drop;
    std::optional<Rgb> helper;
    Rgb icon;
  } cases[] = {
      {"icon-helper-selected-prelit", GTK_CELL_RENDERER_SELECTED | GTK_CELL_RENDERER_PRELIT, false, kRemove, kThumb},
      {"icon-helper-selected", GTK_CELL_RENDERER_SELECTED, false, kChecked, kThumb},
      {"icon-helper-prelit", GTK_CELL_RENDERER_PRELIT, false, kAdd, kThumb},
      {"icon-helper-none", 0, false, std::nullopt, kThumb},
      {"icon-drop-target", 0, true, std::nullopt, kDragAccept},
  };
  for (const auto& c : cases) {
    auto r = icon_renderer(48, 3);
    r->property_selection_helpers() = true;
    r->property_file() = f;
    // A drop file is set in the other rows too, but a different one, so the open-hand icon's
    // colour must depend on the drop file being the file drawn and not on one being set.
    r->property_drop_file() = c.drop ? f : other;
    GdkPixbuf* p = draw(*r, c.name, GtkCellRendererState(c.flags));
    // The corner pixel is (40, 40), four inside the icon. The second one, (66, 66), is 30 inside
    // and so beyond a helper of 16.
    Rgb corner = at(p, kIconLeft + 4, kIconLeft + 4);
    EXPECT_TRUE(near(corner, c.helper.value_or(c.icon))) << c.name << " " << str(corner);
    // The helper covers only the 16-pixel corner.
    EXPECT_TRUE(near(at(p, kIconLeft + 30, kIconLeft + 30), c.icon)) << c.name;
  }
  auto r = icon_renderer(48, 3);
  EXPECT_EQ(r->get_helper_size(), 16);
}

TEST_F(Renderers, EmblemsClimbFromTheBottomRightCornerUpToTheZoomLevel) {
  auto f = picture("emblems.png", 48);
  // A link the user cannot write: two emblems, in this order.
  auto info = f->get_info()->dup();
  info->set_attribute_boolean(G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK, true);
  info->set_attribute_boolean(G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, false);
  f->update(info);
  f->query_thumbnail_update();
  // The rows below depend on this order: the first emblem is looked for at the bottom, the second
  // above it.
  ASSERT_EQ(f->get_emblems(), (std::vector<std::string>{"emblem-symbolic-link", "emblem-readonly"}));
  // Left edge: icon right edge + 1 - min(zoom + 8, 48 / 4 = 12); first emblem's top 16 above the bottom.
  struct Case {
    const char* name;
    int zoom;
    GdkRectangle background;
    int drawn;
  } cases[] = {{"icon-emblems-zoom-0", 0, {10, 10, 100, 100}, 0},
               {"icon-emblems-zoom-1", 1, {10, 10, 100, 100}, 1},
               {"icon-emblems-zoom-2", 2, {10, 10, 100, 100}, 2},
               // The second emblem's top (84 - 32 = 52) would lie above this background area.
               {"icon-emblems-clipped", 4, {10, 60, 100, 50}, 1}};
  for (const auto& c : cases) {
    auto r = icon_renderer(48, c.zoom);
    r->property_file() = f;
    GdkPixbuf* p = draw(*r, c.name, GtkCellRendererState(0), c.background);
    // The left edge moves with the zoom: 84 - 8 = 76 at 0, 84 - 10 = 74 at 2, and 84 - 12 = 72 at
    // 4, where the limit of 12 has taken hold.
    int left = kIconRight + 1 - std::min(c.zoom + 8, 12);
    // The rows read are y = 81, inside the first emblem (68 to 83), and y = 65, inside the second
    // (52 to 67).
    Rgb first = at(p, left + 2, kIconRight - 2), second = at(p, left + 2, kIconRight - 18);
    // Comparing the two booleans checks absence as well as presence: where no emblem is due, the
    // pixel must not have its colour.
    EXPECT_EQ(near(first, kLinkEmblem), c.drawn >= 1) << c.name << " " << str(first);
    EXPECT_EQ(near(second, kReadonlyEmblem), c.drawn >= 2) << c.name << " " << str(second);
  }
}

TEST_F(Renderers, AnExpandedFolderShowsTheOpenFolder) {
  std::string path = Glib::build_filename(dir_, "folder");
  g_mkdir(path.c_str(), 0755);
  auto f = GOF::File::get(Gio::File::create_for_path(path));
  ASSERT_TRUE(f->ensure_query_info());
  // The theme's plain folder is pale and its open folder yellow, so the colour at the centre tells
  // which of the two icons was drawn.
  f->set_expanded(true);
  auto r = icon_renderer(48, 3);
  r->property_file() = f;
  EXPECT_TRUE(near(at(draw(*r, "icon-expanded-folder"), 60, 60), kFolderOpen));
}

// In a view as the program has it (the grid in a scrolled window) under the installed theme, whose
// selected background there is transparent: a selected picture's thumbnail and a selected folder's
// icon take the theme's selection colour, never black.
TEST_F(Renderers, ASelectedIconIsTintedWithTheThemesSelectionColour) {
  // The fixture's tree view is not used here, since the colours come from the widget passed to the
  // renderer and its parents.
  Gtk::OffscreenWindow window;
  Gtk::ScrolledWindow scrolled;
  Gtk::IconView grid;
  scrolled.add(grid);
  window.add(scrolled);
  window.show_all();
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return grid.get_realized(); }));
  GdkRGBA selection{};
  ASSERT_TRUE(gtk_style_context_lookup_color(scrolled.get_style_context()->gobj(), "theme_selected_bg_color", &selection));
  // The theme gives channels from 0 to 1; they are scaled to 0..255 with the fraction cut off.
  const Rgb expected{int(selection.red * 255), int(selection.green * 255), int(selection.blue * 255)};

  std::string thumb_path = Glib::build_filename(dir_, "white.png");
  save(square(8, {10, 10, 10}), thumb_path);
  auto picture_file = GOF::File::get(Gio::File::create_for_path(thumb_path));
  ASSERT_TRUE(picture_file->ensure_query_info());
  std::string thumb = GOF::File::thumbnail_cache_path(picture_file->get_uri(), false);
  g_mkdir_with_parents(Glib::path_get_dirname(thumb).c_str(), 0700);
  // A nearly white thumbnail lets the tint come out almost pure, so the result can be compared
  // with the selection colour itself. On the red one used elsewhere the two colours would mix.
  save(square(48, kPale), thumb);
  picture_file->query_thumbnail_update();
  std::string folder_path = Glib::build_filename(dir_, "folder");
  g_mkdir(folder_path.c_str(), 0755);
  auto folder_file = GOF::File::get(Gio::File::create_for_path(folder_path));
  ASSERT_TRUE(folder_file->ensure_query_info());

  // The first element names std::pair so that the list has a type; the second is converted to it.
  for (const auto& [name, file] : {std::pair{"selected-thumbnail", picture_file}, {"selected-folder", folder_file}}) {
    auto r = icon_renderer(48, 3);
    // Without following the state, the selected flag passed below would not be expected to tint
    // the icon.
    r->property_follow_state() = true;
    r->property_file() = file;
    // The same steps as in draw(), written out because that method passes the fixture's view as
    // the widget and this test needs the grid.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 120);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    GdkRectangle cell{10, 10, 100, 100};
    gtk_cell_renderer_render(r->gobj(), cr, GTK_WIDGET(grid.gobj()), &cell, &cell, GTK_CELL_RENDERER_SELECTED);
    cairo_destroy(cr);
    GdkPixbuf* p = gdk_pixbuf_get_from_surface(surface, 0, 0, 120, 120);
    cairo_surface_destroy(surface);
    gdk_pixbuf_save(p, Glib::build_filename(FILES_VIEWS_TEST_OUTPUT, std::string(name) + ".png").c_str(), "png",
                    nullptr, nullptr);
    // Handed to the fixture, which releases it in TearDown.
    pictures_.push_back(p);
    const Rgb drawn = at(p, 60, 60);
    // The wide tolerance of 40 makes very dark greys count as black too. This check comes apart
    // from the next one so that a failure says which of the two went wrong.
    EXPECT_FALSE(near(drawn, {0, 0, 0}, 40)) << name << " is drawn black";
    EXPECT_TRUE(near(drawn, expected, 16)) << name << " " << str(drawn) << ", the selection colour " << str(expected);
  }
}

TEST_F(Renderers, IconSizesAndHelperSizes) {
  // Picture size, renderer size, padding, cell width and x alignment -> offsets and size.
  struct Case {
    // The offsets are counted from the cell area's corner. With a padding of 2 the size is 48 + 2
    // × 2 = 52 and the offset (100 - 52) / 2 = 24; aligned right, the 48-pixel icon starts at 100
    // - 48 = 52.
    int picture, size, pad;
    float xalign;
    int x, y, w, h;
  } cases[] = {
      {48, 48, 0, 0.5f, 26, 26, 48, 48},   // centred in 100
      {48, 48, 2, 0.5f, 24, 24, 52, 52},   // padding on both sides
      {48, 32, 0, 0.5f, 26, 26, 32, 32},   // scaled down to the size
      {48, 48, 0, 0.0f, 0, 26, 48, 48},    // aligned left
      {48, 48, 0, 1.0f, 52, 26, 48, 48},   // aligned right
  };
  for (const auto& c : cases) {
    auto f = picture("size-" + std::to_string(c.picture) + ".png", c.picture);
    auto r = icon_renderer(c.picture, 3);
    r->property_file() = f;
    // The size is set after the file, so the renderer has to take up a new size for a file it
    // already has.
    r->property_size() = c.size;
    r->property_xpad() = c.pad;
    r->property_ypad() = c.pad;
    r->property_xalign() = c.xalign;
    Gdk::Rectangle area(0, 0, 100, 100);
    // The -1 values show up in the comparison should an output be left unwritten.
    int x = -1, y = -1, w = -1, h = -1;
    r->get_size(view_, &area, &x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.x, c.y, c.w, c.h}))
        << c.picture << " " << c.size << " " << c.pad << " " << c.xalign;
  }
  // A renderer with no file answers -1 for both sizes and 0 for the helper. The area and the
  // offsets are passed as null, which get_size has to accept.
  auto r = std::make_unique<IconRenderer>();
  int w = 0, h = 0;
  r->get_size(view_, nullptr, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(r->get_helper_size(), 0);
  // Still without a file, the helper size follows the zoom level: 16 pixels from 0 to 3 and 24
  // from 4 to 8.
  int expected[] = {16, 16, 16, 16, 24, 24, 24, 24, 24};
  for (int zoom = 0; zoom <= 8; ++zoom) {
    r->property_zoom_level() = zoom;
    EXPECT_EQ(r->get_helper_size(), expected[zoom]) << zoom;
  }
}

// The tests pass mode 0 for the grid and mode 1 for the lists. A wrap width of -1 means no
// wrapping. WRAP_WORD_CHAR may also break inside a word, which file names without spaces need in
// order to fit a narrow item.
std::unique_ptr<TextRenderer> text_renderer(int mode, int wrap_width, int zoom, float xalign) {
  auto r = std::make_unique<TextRenderer>(mode);
  r->property_wrap_width() = wrap_width;
  r->property_wrap_mode() = Pango::WRAP_WORD_CHAR;
  r->property_xalign() = xalign;
  r->set_zoom_level(zoom);
  return r;
}

TEST_F(Renderers, NamesWrapToFiveLinesInTheGridAndOneInTheLists) {
  const std::string long_name = "a-long-file-name-that-takes-many-lines-when-it-is-wrapped-into-a-narrow-grid-item.txt";
  auto grid = text_renderer(0, 60, 3, 0.5f);
  grid->property_text() = long_name;
  draw(*grid, "text-grid-five-lines", GTK_CELL_RENDERER_SELECTED);
  auto once = text_renderer(0, 60, 3, 0.5f);
  once->property_text() = "x";
  draw(*once, "text-grid-one-line");
  // The height of a one-letter name at the same zoom level is the unit for the checks below, so no
  // font size has to be written into the test.
  int line = once->text_height;
  ASSERT_GT(line, 0);
  // Laid out again with the full cell width of 100. The width must still keep to the wrap width of
  // 60, and the height must stop at exactly five lines although the name would need more.
  grid->set_up_layout(long_name, 100);
  EXPECT_EQ(grid->text_height, 5 * line);
  EXPECT_LE(grid->text_width, 60);

  // Without a wrap width the name stays on one line, and the cell's width of 100 is what limits
  // it.
  auto list = text_renderer(1, -1, 3, 0.0f);
  list->property_text() = long_name;
  draw(*list, "text-list-one-line");
  EXPECT_EQ(list->text_height, line);
  EXPECT_LE(list->text_width, 100);
  // No text still takes a line.
  list->set_up_layout("", 100);
  EXPECT_EQ(list->text_height, line);
  // Small text up to zoom level 2.
  auto small = text_renderer(1, -1, 2, 0.0f);
  small->property_text() = "x";
  draw(*small, "text-small");
  EXPECT_LT(small->text_height, line);
}

TEST_F(Renderers, SelectedNamesAndColourTagsGetAHighlight) {
  // Both colours are read from the style in use, since the theme decides them; the pictures are
  // then compared with these values.
  GdkRGBA selected_bg, normal_bg;
  {
    // The renderers take their colours from the style of the view's parent.
    auto ctx = window_.get_style_context();
    // Saved and restored around the reading, so that the window's style is the same afterwards.
    ctx->context_save();
    GdkRGBA* c = nullptr;
    // GTK returns a newly allocated colour for this property, hence the copy and the gdk_rgba_free
    // after each reading.
    gtk_style_context_get(ctx->gobj(), GTK_STATE_FLAG_SELECTED, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &c, nullptr);
    selected_bg = *c;
    gdk_rgba_free(c);
    gtk_style_context_get(ctx->gobj(), GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &c, nullptr);
    normal_bg = *c;
    gdk_rgba_free(c);
    ctx->context_restore();
  }
  // Installed before the drawing, because the row with the bad colour logs a critical message that
  // is looked for at the end.
  Halcyra::Test::LogCapture::install(true);
  // A set `highlight` is the colour expected. Where it is empty the expected colour follows from
  // the row: the selected background if selected, the normal background if there is a tag, and
  // white if there is neither.
  struct Case {
    const char* name;
    int flags;
    bool follow;
    const char* background;
    std::optional<Rgb> highlight;
  } cases[] = {{"text-tag-unselected", 0, true, "#00c800", Rgb{0, 200, 0}},
               {"text-tag-selected", GTK_CELL_RENDERER_SELECTED, true, "#00c800", std::nullopt},
               {"text-plain", 0, true, nullptr, std::nullopt},
               {"text-bad-colour", 0, true, "no-such-colour", std::nullopt}};
  for (const auto& c : cases) {
    auto r = text_renderer(1, -1, 3, 0.0f);
    r->property_text() = "name";
    r->set_follow_state(c.follow);
    if (c.background) r->set_background(c.background);
    GdkPixbuf* p = draw(*r, c.name, GtkCellRendererState(c.flags));
    // Just inside the highlight's left end, in its middle row (the name is centred in the cell's height).
    Rgb inside = at(p, 10 + 5, 60);
    if (c.highlight) {
      EXPECT_TRUE(near(inside, *c.highlight)) << c.name << " " << str(inside);
    } else if (c.flags & GTK_CELL_RENDERER_SELECTED) {
      // Selected and following the state: the selected background, whatever the colour tag.
      Rgb sel{int(selected_bg.red * 255), int(selected_bg.green * 255), int(selected_bg.blue * 255)};
      EXPECT_TRUE(near(inside, sel, 2)) << c.name << " " << str(inside) << " want " << str(sel);
    } else if (c.background) {
      // A tag that is no colour falls back to the style's own background.
      Rgb bg{int(normal_bg.red * 255), int(normal_bg.green * 255), int(normal_bg.blue * 255)};
      EXPECT_TRUE(near(inside, bg, 2)) << c.name << " " << str(inside) << " want " << str(bg);
    } else {
      EXPECT_TRUE(near(inside, kWhite, 2)) << c.name << " " << str(inside);
    }
  }
  // The unusable tag must be reported as well as replaced by the style's background.
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Can't parse this color value: no-such-colour", G_LOG_LEVEL_CRITICAL));
}

TEST_F(Renderers, AnEditEndsOnceOnFocusOutConfirmedOrCancelled) {
  // The two rounds differ in the cancelled flag alone. Both go through the same two endings, and
  // the counts must show one result.
  for (bool cancel : {false, true}) {
    auto r = text_renderer(1, -1, 3, 0.0f);
    r->property_text() = "old name";
    std::vector<std::string> edited;
    // A counter and a list, not flags, so that a signal sent twice is noticed.
    int cancelled = 0;
    r->signal_edited().connect([&](const Glib::ustring& path, const Glib::ustring& text) {
      edited.push_back(path + ":" + text);
    });
    r->signal_editing_canceled().connect([&] { ++cancelled; });
    GdkRectangle area{0, 0, 200, 30};
    // There is no event behind the start, so null is passed. "4" is the tree path of the row,
    // which the renderer must hand back with the edited signal.
    GtkCellEditable* editable =
        gtk_cell_renderer_start_editing(GTK_CELL_RENDERER(r->gobj()), nullptr, GTK_WIDGET(view_.gobj()), "4", &area, &area,
                                        GtkCellRendererState(0));
    // Handed over floating, for the view to take; here the test is the view.
    ASSERT_TRUE(editable && g_object_is_floating(editable));
    // Sinking the floating reference makes the test the owner, which it gives up with the unref at
    // the end, after the widget is destroyed.
    g_object_ref_sink(editable);
    Vindle::AbstractEditableLabel* editor = r->get_editor();
    // The renderer must report the same object as its editor. The null check keeps a missing
    // editor from being dereferenced, so the comparison fails instead.
    ASSERT_EQ(editable, GTK_CELL_EDITABLE(editor ? static_cast<Gtk::Widget&>(*editor).gobj() : nullptr));
    EXPECT_EQ(editor->get_text(), "old name");
    editor->set_text("new name");
    // Set before the editing is reported done, as the flag decides which of the two signals
    // follows.
    editor->set_editing_canceled(cancel);
    // The view's cell area reports the end, then the editor's inner widget loses the focus.
    gtk_cell_editable_editing_done(editable);
    // With `in` set to FALSE this is a loss of focus. It arrives after the edit has already ended,
    // so it must not send edited or editing_canceled again.
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.in = FALSE;
    gtk_widget_send_focus_change(editor->get_real_editable().gobj(), focus);
    gdk_event_free(focus);
    // Once the edit has ended the renderer has let go of its editor, while the widget itself lives
    // on through the test's reference.
    EXPECT_EQ(r->get_editor(), nullptr);
    gtk_widget_destroy(GTK_WIDGET(editable));
    g_object_unref(editable);
    if (cancel) {
      EXPECT_TRUE(edited.empty());
      EXPECT_EQ(cancelled, 1);
    } else {
      // One entry, joined from the path and the new text.
      EXPECT_EQ(edited, std::vector<std::string>{"4:new name"});
      EXPECT_EQ(cancelled, 0);
    }
  }
}

}  // namespace

// One renderer goes through all the steps with the same file object, so an icon or size it kept
// from an earlier step would show as a wrong colour or width.
TEST_F(Renderers, AFileIsDrawnWithItsIconOfTheMomentWhenItsThumbnailOrSizeChanges) {
  // A text file: the test theme has its icon.
  std::string path = Glib::build_filename(dir_, "changing.txt");
  // The temporary stream closes the file at the end of the statement, before its information is
  // queried.
  std::ofstream(path) << "text";
  auto f = GOF::File::get(Gio::File::create_for_path(path));
  ASSERT_TRUE(f->ensure_query_info());
  auto r = icon_renderer(48, 3);
  const std::string thumb = GOF::File::thumbnail_cache_path(f->get_uri(), false);
  g_mkdir_with_parents(Glib::path_get_dirname(thumb).c_str(), 0700);
  // Each step sets the file on the renderer again, as a view does for every item it lays out.
  struct Step {
    const char* what;
    std::function<void()> change;
    int size;
    Rgb centre;
  } steps[] = {
      {"no thumbnail yet", [] {}, 48, kGeneric},
      {"the same again", [] {}, 48, kGeneric},
      {"its thumbnail made", [&] { save(square(48, kThumb), thumb); f->query_thumbnail_update(); }, 48, kThumb},
      {"its thumbnail gone", [&] { g_unlink(thumb.c_str()); f->query_thumbnail_update(); }, 48, kGeneric},
      {"a smaller zoom", [&] { r->property_size() = 24; }, 24, kGeneric},
  };
  for (const auto& step : steps) {
    step.change();
    // The pointer is the same as before; setting it must still make the renderer look at the
    // file's present state.
    r->property_file() = f;
    Gdk::Rectangle area(0, 0, 100, 100);
    int w = -1, h = -1;
    r->get_size(view_, &area, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, step.size) << step.what;
    // (60, 60) is the middle of the cell and lies inside the icon at both sizes: 36 to 83 for 48
    // pixels, 48 to 71 for 24.
    EXPECT_TRUE(near(at(draw(*r, std::string("icon-") + step.what), 60, 60), step.centre)) << step.what;
  }
}

// What the toolkit's own renderer answers, set up the same way, on the same widget.
struct Measure {
  // The two heights for a width are taken at 30, below the wrap width of 60, and at 500, above the
  // widest wrap of 200. Together with the plain height they show wrapping that is kept under the
  // wrong width.
  int min_width, nat_width, height_narrow, height_wide, height;
  bool operator==(const Measure&) const = default;
};
// Asks through the public GTK functions, so the renderers under test answer from their own
// overrides. Natural heights are not wanted, hence the null.
Measure measure(Gtk::CellRendererText& r, Gtk::Widget& w) {
  Measure m{};
  GtkCellRenderer* c = GTK_CELL_RENDERER(r.gobj());
  gtk_cell_renderer_get_preferred_width(c, w.gobj(), &m.min_width, &m.nat_width);
  gtk_cell_renderer_get_preferred_height_for_width(c, w.gobj(), 30, &m.height_narrow, nullptr);
  gtk_cell_renderer_get_preferred_height_for_width(c, w.gobj(), 500, &m.height_wide, nullptr);
  gtk_cell_renderer_get_preferred_height(c, w.gobj(), &m.height, nullptr);
  return m;
}
// Minimum and natural width, then the heights at 30, at 500 and without a width, in the order of
// the fields.
std::string str(const Measure& m) {
  return std::to_string(m.min_width) + "/" + std::to_string(m.nat_width) + " " + std::to_string(m.height_narrow) +
         " " + std::to_string(m.height_wide) + " " + std::to_string(m.height);
}

TEST_F(Renderers, KeptTextSizesFollowTheTextTheWrappingAndTheFont) {
  const std::string long_name = "a-long-file-name that wraps in a narrow grid item.txt";
  // The two renderers that keep sizes are compared with `fresh`, the toolkit's own, which gets the
  // same changes. Its answers are the expected values, so no size is written down that would
  // depend on the installed font.
  auto grid = text_renderer(0, 60, 3, 0.5f);
  Vindle::SizedTextRenderer column;
  Gtk::CellRendererText fresh;
  // Each step changes the renderers, then both answer as a renderer that never measured before.
  const auto font = Gtk::CssProvider::create();
  // A step takes the base class, so one function changes the three renderers alike. Changes add
  // up: "back to the short name" still has the bold weight and the scale of 1.5, so the size kept
  // from the first step would be wrong there.
  struct Step {
    const char* what;
    std::function<void(Gtk::CellRendererText&)> change;
  } steps[] = {
      {"a short name", [](Gtk::CellRendererText& r) { r.property_text() = "a.txt"; }},
      {"the same again", [](Gtk::CellRendererText&) {}},
      {"a long name", [&](Gtk::CellRendererText& r) { r.property_text() = long_name; }},
      {"a wider wrap", [](Gtk::CellRendererText& r) { r.property_wrap_width() = 200; }},
      {"padding", [](Gtk::CellRendererText& r) { r.set_padding(5, 3); }},
      {"ellipsized", [](Gtk::CellRendererText& r) { r.property_ellipsize() = Pango::ELLIPSIZE_END; }},
      {"a limit in characters", [](Gtk::CellRendererText& r) { r.property_max_width_chars() = 4; }},
      {"in bold", [](Gtk::CellRendererText& r) { r.property_weight() = PANGO_WEIGHT_BOLD; }},
      {"no limit but a width in characters",
       [](Gtk::CellRendererText& r) {
         // -1 lifts the limit set two steps before, leaving the width in characters to act alone.
         r.property_max_width_chars() = -1;
         r.property_width_chars() = 12;
       }},
      {"scaled up", [](Gtk::CellRendererText& r) { r.property_scale() = 1.5; }},
      {"two lines",
       [](Gtk::CellRendererText& r) { r.property_text() = "first line\nand a second, longer one"; }},
      {"as one paragraph", [](Gtk::CellRendererText& r) { r.property_single_paragraph_mode() = true; }},
      {"right to left",
       [](Gtk::CellRendererText& r) {
         r.property_text() = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd.txt";
       }},
      {"no text", [](Gtk::CellRendererText& r) { r.property_text() = ""; }},
      {"unwrapped and not ellipsized",
       [&](Gtk::CellRendererText& r) {
         r.property_text() = long_name;
         r.property_wrap_width() = -1;
         r.property_ellipsize() = Pango::ELLIPSIZE_NONE;
         r.property_width_chars() = -1;
       }},
      {"back to the short name", [](Gtk::CellRendererText& r) { r.property_text() = "a.txt"; }},
  };
  // Gives the three the same start; `column` and `fresh` have no wrapping of their own yet. The
  // casts give the list a single element type.
  for (Gtk::CellRendererText* r : {static_cast<Gtk::CellRendererText*>(grid.get()),
                                   static_cast<Gtk::CellRendererText*>(&column), &fresh}) {
    r->property_wrap_width() = 60;
    r->property_wrap_mode() = Pango::WRAP_WORD_CHAR;
  }
  for (const auto& step : steps) {
    for (Gtk::CellRendererText* r : {static_cast<Gtk::CellRendererText*>(grid.get()),
                                     static_cast<Gtk::CellRendererText*>(&column), &fresh})
      step.change(*r);
    // Measured after the change on all three renderers, so that the comparison is between equal
    // settings.
    const Measure expected = measure(fresh, view_);
    EXPECT_EQ(measure(*grid, view_), expected) << step.what << ": " << str(measure(*grid, view_)) << " against "
                                               << str(expected);
    EXPECT_EQ(measure(column, view_), expected) << step.what;
  }
  // A larger font for the widget: the kept sizes are measured again (wrapped, as in the grid: the
  // lists' name cell keeps its rows at the height of a line).
  for (Gtk::CellRendererText* r : {static_cast<Gtk::CellRendererText*>(grid.get()),
                                   static_cast<Gtk::CellRendererText*>(&column), &fresh})
    r->property_wrap_width() = 60;
  // Taken after the wrap width is back at 60, so that the font is the one difference between this
  // and the later measure.
  const Measure before = measure(fresh, view_);
  font->load_from_data("* { font-size: 30px; }");
  // Added to the view alone. No property of the renderers changes, so the kept sizes have to
  // notice the widget's new font by themselves.
  view_.get_style_context()->add_provider(font, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The new style may take some turns of the main loop to arrive. `fresh` tells when it has, and
  // the assertion below fails if it has not.
  Halcyra::Test::run_until([&] { return !(measure(fresh, view_) == before); });
  const Measure bigger = measure(fresh, view_);
  ASSERT_GT(bigger.height_wide, before.height_wide);
  EXPECT_EQ(measure(*grid, view_), bigger) << str(measure(*grid, view_)) << " against " << str(bigger);
  EXPECT_EQ(measure(column, view_), bigger);
}

// A view sets each item's colours on the renderer before measuring it: they take no room, and
// dropping the kept sizes for them would measure every name again on every layout.
TEST_F(Renderers, KeptTextSizesStayWhileAViewSetsEachItemsColours) {
  // Tested directly, without a renderer of the views, because size() tells how many measured texts
  // are kept.
  Vindle::TextSizes sizes;
  Gtk::CellRendererText r;
  const auto width_of = [&](const char* text) {
    r.property_text() = text;
    int minimum = 0, natural = 0;
    // The last argument does the measuring in place of the toolkit and answers 1 for both widths;
    // the test looks at the number of kept entries and not at the sizes.
    sizes.width(r, view_, minimum, natural, [](int& min, int& nat) { min = nat = 1; });
  };
  // Two names, so that there is an entry besides the one asked for again below.
  width_of("a.txt");
  width_of("b.txt");
  struct {
    const char* what;
    std::function<void()> set;
  } per_item[] = {
      {"background", [&] { r.property_background() = "#ff0000"; }},
      {"foreground", [&] { r.property_foreground() = "blue"; }},
      {"cell background", [&] { r.property_cell_background() = "green"; }},
      {"no background", [&] { r.property_background_set() = false; }},
      {"editable", [&] { r.property_editable() = true; }},
  };
  for (const auto& item : per_item) {
    item.set();
    width_of("a.txt");
    // Had the colour dropped the kept sizes, asking for "a.txt" would have put back one entry and
    // the count would be 1.
    EXPECT_EQ(sizes.size(), 2u) << item.what;
  }
  // The counterpart: bold text is wider, so this change must drop both entries. Measuring "a.txt"
  // again then leaves one.
  r.property_weight() = PANGO_WEIGHT_BOLD;
  width_of("a.txt");
  EXPECT_EQ(sizes.size(), 1u);
}

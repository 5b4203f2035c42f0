// Albums: keys, membership, and the cover cache (saving from a file and from a picture, finding it
// again, loading the picture per scale).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sonque-core.h"
#include "test-library.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using SonqueTest::owned;

// A file that cannot be opened reads as an empty string instead of failing, so callers compare
// contents only after the save has been seen to finish.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// GLib's string hash with bytes read as signed, as the cover file names need it.
guint reference_key(const std::string& text) {
  guint32 h = 5381;
  // A byte of 0x80 or more counts as negative and wraps modulo 2^32. The bytes ff 80 take 5381 to
  // 5381 * 33 - 1 = 177572, then to 177572 * 33 - 128 = 5859748; unsigned bytes would add 255 and
  // 128 instead.
  for (char c : text) h = h * 33 + static_cast<guint32>(static_cast<gint32>(static_cast<signed char>(c)));
  return h;
}

// The file name is the key in decimal, with no extension. It follows the album's present name and
// artist, so a test that renames an album must take the path first.
std::string cover_path(SonqueAlbum* album) {
  return std::string(g_get_user_cache_dir()) + "/sonque/album-art/" +
         std::to_string(sonque_album_get_hashkey(album));
}

// The colour is read as 0xRRGGBBAA. The pixbuf has no alpha channel, so the last byte has no
// effect on the picture.
std::string write_png(const std::string& name, int size, guint32 colour) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size, size);
  gdk_pixbuf_fill(pixbuf, colour);
  std::string path = Halcyra::Test::temp_dir() + "/" + name;
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  return path;
}

// Handler for "notify::..." signals. The int behind the user data must outlive the connection, so
// the tests release the album before their counter goes out of scope.
void count(GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }

TEST(Album, KeysJoinNameAndArtist) {
  SonqueAlbum* ab_c = sonque_album_new("AB", "C");
  SonqueAlbum* a_bc = sonque_album_new("A", "BC");
  // The key hashes the name followed directly by the artist, with no separator: both albums hash
  // "ABC" and so share a key, and with it a cover path.
  EXPECT_EQ(sonque_album_get_hashkey(ab_c), sonque_album_get_hashkey(a_bc));
  // An empty name, multi-byte UTF-8 and bytes that are not valid UTF-8. Bytes above 0x7f are where
  // signed and unsigned hashing part ways.
  for (const char* name : {"", "Zürich – Ω", "\xff\x80"}) {
    SonqueAlbum* album = sonque_album_new(name, "Ärtist");
    EXPECT_EQ(sonque_album_get_hashkey(album), reference_key(std::string(name) + "Ärtist")) << name;
    g_object_unref(album);
  }

  SonqueMedia* m = SonqueTest::media("t");
  sonque_media_set_album(m, "Album");
  sonque_media_set_artist(m, "Solo");
  // An album artist of blanks counts as missing, so the album falls back to the track's artist,
  // "Solo".
  sonque_media_set_album_artist(m, "  ");
  sonque_media_set_year(m, 1999);
  SonqueAlbum* from_media = sonque_album_new_from_media(m);
  EXPECT_STREQ(sonque_album_get_artist(from_media), "Solo");
  EXPECT_EQ(sonque_album_get_year(from_media), 1999u);
  // The media computes its key on its own; both must agree, or a track and its album would look
  // for different covers.
  EXPECT_EQ(sonque_album_get_hashkey(from_media), sonque_media_get_album_hashkey(m));
  EXPECT_TRUE(sonque_album_is_compatible(from_media, m));
  EXPECT_FALSE(sonque_album_is_compatible(ab_c, m));

  SonqueAlbum* unnamed = sonque_album_new("", "");
  EXPECT_EQ(owned(sonque_album_get_display_name(unnamed)), sonque_media_UNKNOWN);
  EXPECT_EQ(owned(sonque_album_get_display_artist(from_media)), "Solo");
  for (auto* a : {ab_c, a_bc, from_media, unnamed}) g_object_unref(a);
  g_object_unref(m);
}

TEST(Album, MembershipAndDiscs) {
  SonqueAlbum* album = sonque_album_new("A", "B");
  EXPECT_TRUE(sonque_album_get_is_empty(album));
  int notes = 0;
  g_signal_connect(album, "notify::n-media", G_CALLBACK(count), &notes);
  SonqueMedia* one = SonqueTest::media("one");
  SonqueMedia* two = SonqueTest::media("two");
  // Membership works as a set: the second add of the same media changes neither the count nor
  // sends a notification, so three adds give two of each.
  sonque_album_add_media(album, one);
  sonque_album_add_media(album, one);
  sonque_album_add_media(album, two);
  EXPECT_EQ(sonque_album_get_n_media(album), 2u);
  EXPECT_EQ(notes, 2);
  EXPECT_EQ(sonque_media_get_album_info(one), album);
  EXPECT_TRUE(sonque_album_contains(album, two));

  Halcyra::Test::LogCapture::install(true);
  // Discs are numbered from 1. With two discs, 0 and 3 fall just outside the range, and each
  // returns null and logs the precondition it broke.
  sonque_album_set_n_discs(album, 2);
  EXPECT_EQ(sonque_album_get_media(album, 0), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("n_disc > 0", G_LOG_LEVEL_CRITICAL));
  EXPECT_EQ(sonque_album_get_media(album, 3), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("n_disc <= n_discs", G_LOG_LEVEL_CRITICAL));
  // No disc number is set on the media here, and both are listed under either disc. The returned
  // array belongs to the caller.
  for (guint disc : {1u, 2u}) {
    GPtrArray* all = sonque_album_get_media(album, disc);
    EXPECT_EQ(all->len, 2u);
    g_ptr_array_unref(all);
  }
  // Removal also clears the media's link back to the album. The other media stays a member, so
  // that the album's end can be checked on it below.
  sonque_album_remove_media(album, one);
  EXPECT_EQ(sonque_media_get_album_info(one), nullptr);
  EXPECT_FALSE(sonque_album_contains(album, one));
  // The record forgets an album that goes.
  g_object_unref(album);
  EXPECT_EQ(sonque_media_get_album_info(two), nullptr);
  g_object_unref(one);
  g_object_unref(two);
}

// Saving finishes in the main loop, and the icon appears once it is done. This works only for an
// album without an icon; with one already set, the condition holds from the start.
bool wait_for_icon(SonqueAlbum* album) {
  return SonqueTest::run_until([&] { return sonque_album_get_cover_icon(album) != nullptr; });
}

TEST(AlbumCover, SavedFileIsCachedUnderTheKeyAndFoundAgain) {
  SonqueAlbum* album = sonque_album_new("Name", "Artist");
  // A lookup that finds nothing returns null, and the cache folder is expected to exist
  // afterwards.
  EXPECT_EQ(sonque_album_get_cached_cover_file(album), nullptr);
  EXPECT_TRUE(
      g_file_test((std::string(g_get_user_cache_dir()) + "/sonque/album-art").c_str(), G_FILE_TEST_IS_DIR));

  std::string red = write_png("red.png", 8, 0xff0000ff);
  GFile* source = g_file_new_for_path(red.c_str());
  sonque_album_save_cover_file(album, source);
  // The key is taken when the save starts: a rename right after does not move the cover.
  const std::string expected = cover_path(album);
  sonque_album_set_name(album, "Renamed");
  ASSERT_TRUE(wait_for_icon(album));
  // The file is copied byte for byte, not encoded again, and the icon refers to the cached copy
  // rather than to the source.
  EXPECT_EQ(contents(expected), contents(red));
  GFile* icon_file = g_file_icon_get_file(G_FILE_ICON(sonque_album_get_cover_icon(album)));
  EXPECT_EQ(owned(g_file_get_path(icon_file)), expected);

  SonqueAlbum* again = sonque_album_new("Name", "Artist");
  // A new album with the same name and artist has the same key, so it finds the cover on the first
  // call, without running the main loop.
  ASSERT_NE(sonque_album_get_cover_icon(again), nullptr);
  GFile* found = sonque_album_get_cached_cover_file(again);
  EXPECT_EQ(owned(g_file_get_path(found)), expected);
  g_object_unref(found);

  // Saving a file replaces the cover.
  std::string blue = write_png("blue.png", 4, 0x0000ffff);
  GFile* blue_file = g_file_new_for_path(blue.c_str());
  int changes = 0;
  // The icon is already loaded here, so the counter sees only the replacement. Waiting for a
  // non-null icon would prove nothing.
  g_signal_connect(again, "notify::cover-icon", G_CALLBACK(count), &changes);
  sonque_album_save_cover_file(again, blue_file);
  ASSERT_TRUE(SonqueTest::run_until([&] { return changes > 0; }));
  EXPECT_EQ(contents(expected), contents(blue));
  for (GObject* o : {G_OBJECT(album), G_OBJECT(again), G_OBJECT(source), G_OBJECT(blue_file)})
    g_object_unref(o);
}

TEST(AlbumCover, PictureIsWrittenAsJpegAndNeverOverAnExistingCover) {
  SonqueAlbum* album = sonque_album_new("Pic", "Ture");
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
  gdk_pixbuf_fill(pixbuf, 0x00ff00ff);
  sonque_album_save_cover_pixbuf(album, pixbuf);
  ASSERT_TRUE(wait_for_icon(album));
  std::string jpeg = contents(cover_path(album));
  ASSERT_GE(jpeg.size(), 2u);
  // A JPEG stream begins with the bytes ff d8.
  EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");

  Halcyra::Test::LogCapture::install(true);
  GdkPixbuf* other = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 32);
  gdk_pixbuf_fill(other, 0xff00ffff);
  sonque_album_save_cover_pixbuf(album, other);
  // The refusal arrives through the main loop. Comparing the bytes before it is logged could pass
  // merely because the second save had not run yet.
  ASSERT_TRUE(SonqueTest::run_until(
      [] { return Halcyra::Test::LogCapture::contains("exists", G_LOG_LEVEL_CRITICAL); }));
  EXPECT_EQ(contents(cover_path(album)), jpeg);
  g_object_unref(other);
  g_object_unref(pixbuf);
  g_object_unref(album);
}

TEST(AlbumCover, PictureLoadsPerScaleAndDropsWithANewIcon) {
  SonqueAlbum* album = sonque_album_new("Scale", "Test");
  EXPECT_EQ(sonque_album_get_cached_cover_pixbuf(album, 1), nullptr);  // no cover at all
  // At 256 pixels the source must be shrunk to 128 for scale 1 and fits scale 2 exactly.
  std::string path = write_png("c.png", 256, 0x123456ff);
  GFile* file = g_file_new_for_path(path.c_str());
  GIcon* icon = g_file_icon_new(file);
  sonque_album_set_cover_icon(album, icon);
  int rendered = 0;
  // The swapped connection passes the counter as the first argument; the plus turns the lambda
  // into the plain function pointer that G_CALLBACK can cast.
  g_signal_connect_swapped(album, "cover-rendered", G_CALLBACK(+[](int* n) { ++*n; }), &rendered);

  // The first request returns null and starts the load; "cover-rendered" tells when to ask again.
  EXPECT_EQ(sonque_album_get_cached_cover_pixbuf(album, 1), nullptr);
  ASSERT_TRUE(SonqueTest::run_until([&] { return rendered == 1; }));
  GdkPixbuf* at1 = sonque_album_get_cached_cover_pixbuf(album, 1);
  ASSERT_NE(at1, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(at1), 128);

  // Another scale: the picture in memory at once, the new one later.
  GdkPixbuf* meanwhile = sonque_album_get_cached_cover_pixbuf(album, 2);
  EXPECT_EQ(meanwhile, at1);
  ASSERT_TRUE(SonqueTest::run_until([&] { return rendered == 2; }));
  GdkPixbuf* at2 = sonque_album_get_cached_cover_pixbuf(album, 2);
  EXPECT_EQ(gdk_pixbuf_get_width(at2), 256);
  GdkPixbuf* same = sonque_album_get_cached_cover_pixbuf(album, 2);
  EXPECT_EQ(same, at2);
  // Running the pending work shows that the repeated request at scale 2 started no further load.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(rendered, 2);

  // Setting an icon drops the loaded picture even when it is the same icon object, so the next
  // request starts over with null.
  sonque_album_set_cover_icon(album, icon);
  EXPECT_EQ(sonque_album_get_cached_cover_pixbuf(album, 2), nullptr);
  ASSERT_TRUE(SonqueTest::run_until([&] { return rendered == 3; }));
  // Each non-null result carries its own reference. at1 and meanwhile are one object held twice,
  // and so are at2 and same.
  for (GdkPixbuf* p : {at1, meanwhile, at2, same}) g_object_unref(p);
  g_object_unref(icon);
  g_object_unref(file);
  g_object_unref(album);
}

}  // namespace

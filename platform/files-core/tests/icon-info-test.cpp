// File icons at a size: the themed icon of a file, its thumbnail once one is ready, and the cache.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/gtk/icon-info.h"
#include "platform/files-core/tests/folder-fixture.h"

using FilesCoreTest::make_folder;
using FilesCoreTest::write_file;

TEST(IconInfo, FilesGetTheirThemedIconOrTheirThumbnailAtTheAskedSize) {
  gtk_init(nullptr, nullptr);
  std::string folder = make_folder("icons");
  g_mkdir((folder + "/sub").c_str(), 0755);
  write_file(folder + "/photo.jpg", "not a picture");
  // Dating the photo 100 seconds back leaves the thumbnail saved further down newer than the
  // picture it stands for.
  FilesCoreTest::set_mtime(folder + "/photo.jpg", time(nullptr) - 100);
  auto sub = GOF::File::get(Gio::File::create_for_path(folder + "/sub"));
  auto photo = GOF::File::get(Gio::File::create_for_path(folder + "/photo.jpg"));
  ASSERT_TRUE(sub->query_update() && photo->query_update());

  for (int size : {16, 48, 128}) {
    sub->update_icon(size);
    ASSERT_TRUE(sub->get_icon_pixbuf()) << size;
    EXPECT_EQ(gdk_pixbuf_get_width(sub->get_icon_pixbuf()), size);
    EXPECT_EQ(sub->get_pix_size(), size);
  }

  // A red thumbnail in the cache: once found, it is the picture the file shows.
  std::string thumb = GOF::File::thumbnail_cache_path(photo->get_uri(), false);
  char* dir = g_path_get_dirname(thumb.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  // 128 by 96 is 4:3, so fitting it to size 64 must give 64 by 48, which the width and height
  // checks below rely on.
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 128, 96);
  gdk_pixbuf_fill(red, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(red, thumb.c_str(), "png", nullptr, nullptr));
  g_object_unref(red);
  photo->update_icon(64);
  // Looks at the first pixel only, and fetches the pixbuf anew on each call, so the same lambda
  // serves before and after the thumbnail is found. The pixbuf must not be null, hence the
  // assertion ahead of each use.
  auto themed_red = [&] {
    const guint8* p = gdk_pixbuf_get_pixels(photo->get_icon_pixbuf());
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
  };
  ASSERT_TRUE(photo->get_icon_pixbuf());
  // The thumbnail is already on disk here, yet the icon is still the themed one: update_icon alone
  // does not pick it up, query_thumbnail_update has to come first.
  EXPECT_FALSE(themed_red());
  EXPECT_TRUE(photo->query_thumbnail_update());
  photo->update_icon(64);
  ASSERT_TRUE(photo->get_icon_pixbuf());
  EXPECT_TRUE(themed_red());
  EXPECT_EQ(gdk_pixbuf_get_width(photo->get_icon_pixbuf()), 64);
  EXPECT_EQ(gdk_pixbuf_get_height(photo->get_icon_pixbuf()), 48) << "the thumbnail keeps its shape";

  // The cache hands out the same picture until its entry is dropped.
  auto first = Vindle::IconInfo::lookup_from_path(thumb, 64);
  // Entries go by path and size. The file on disk stays the same through these calls, so a
  // different result after remove_cache can only come from the dropped entry.
  EXPECT_EQ(first, Vindle::IconInfo::lookup_from_path(thumb, 64));
  Vindle::IconInfo::remove_cache(thumb, 64);
  EXPECT_NE(first, Vindle::IconInfo::lookup_from_path(thumb, 64));
  EXPECT_FALSE(Vindle::IconInfo::lookup_from_path(folder + "/photo.jpg", 64)) << "not a picture";
  EXPECT_FALSE(Vindle::IconInfo::lookup_from_name("no-such-icon-anywhere", 48));
}

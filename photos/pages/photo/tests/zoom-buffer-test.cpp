#include "photos/pages/photo/zoom-buffer.h"

#include <gtest/gtest.h>

#include "photos/pages/photo/tests/photo-library.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_until;

class ZoomBufferTest : public ::testing::Test {
 protected:
  // A buffer lives while its jobs do; none may outlive the library.
  void TearDown() override {
    on_repaint = nullptr;  // it held the test's own locals
    EXPECT_TRUE(run_until([&] {
      return std::all_of(made.begin(), made.end(), [](const auto& weak) { return weak.expired(); });
    }));
  }

  std::shared_ptr<ZoomBuffer> make(const std::shared_ptr<PhotoPageTest::LibraryPhoto>& photo) {
    auto buffer = create(photo);
    made.push_back(buffer);
    return buffer;
  }
  std::shared_ptr<ZoomBuffer> create(const std::shared_ptr<PhotoPageTest::LibraryPhoto>& photo) {
    return ZoomBuffer::create([this] { ++repaints; if (on_repaint) on_repaint(); }, photo,
                              photo->get_preview_pixbuf(Scaling::for_viewport(Dimensions(400, 300), false)));
  }
  ZoomState zoomed(const Photo& photo, double factor, std::optional<GdkPoint> center = std::nullopt) {
    return ZoomState(photo.get_dimensions(), Dimensions(400, 300), factor, center);
  }

  PhotoPageTest::Library library{Halcyra::Test::make_temp_subdir("zoom")};
  int repaints = 0;
  std::function<void()> on_repaint;
  std::vector<std::weak_ptr<ZoomBuffer>> made;
};

TEST_F(ZoomBufferTest, TheFirstRequestStartsTheFullSizeFetchAndTheBufferSharpens) {
  auto photo = library.add("big.jpg", 2049, 1024, 0);
  auto buffer = make(photo);
  EXPECT_EQ(buffer->get_state(), ZoomBuffer::State::NOTHING_REQUESTED);
  // A fit-size request still starts the fetch, and answers from the preview at the view's size.
  PixbufPtr fit = buffer->get_zoomed_image(zoomed(*photo, 0.0));
  EXPECT_EQ(buffer->get_state(), ZoomBuffer::State::FETCH_QUEUED);
  GdkRectangle r = zoomed(*photo, 0.0).get_viewing_rectangle_wrt_content();
  EXPECT_EQ(gdk_pixbuf_get_width(fit.get()), r.width);
  EXPECT_EQ(gdk_pixbuf_get_height(fit.get()), r.height);
  ASSERT_TRUE(run_until([&] { return buffer->get_state() == ZoomBuffer::State::TRANSFORMED_READY; }));
  EXPECT_EQ(repaints, 1);
  ASSERT_TRUE(buffer->get_reduced_source());
  EXPECT_EQ(gdk_pixbuf_get_width(buffer->get_reduced_source()), 1024);
  EXPECT_EQ(gdk_pixbuf_get_height(buffer->get_reduced_source()), 512);
  // Without colour adjustments the adjusted image is the full-size one, not a second copy.
  EXPECT_EQ(buffer->get_reduced_transformed(), buffer->get_reduced_source());
  ZoomState full = zoomed(*photo, 1.0);
  PixbufPtr sharp = buffer->get_zoomed_image(full);
  GdkRectangle v = full.get_viewing_rectangle_wrt_content();
  EXPECT_EQ(gdk_pixbuf_get_width(sharp.get()), v.width);
  EXPECT_EQ(gdk_pixbuf_get_height(sharp.get()), v.height);
  EXPECT_EQ(buffer->get_demand_job(), nullptr);
}

TEST_F(ZoomBufferTest, AnImageOfExactlyTheThresholdHasNoHalfSizeCopy) {
  auto photo = library.add("edge.jpg", 2048, 1024, 1);
  auto buffer = make(photo);
  buffer->get_zoomed_image(zoomed(*photo, 0.0));
  ASSERT_TRUE(run_until([&] { return buffer->get_state() == ZoomBuffer::State::TRANSFORMED_READY; }));
  EXPECT_EQ(buffer->get_reduced_source(), nullptr);
}

TEST_F(ZoomBufferTest, AnInteractiveRequestHoldsBackTheRepaint) {
  auto photo = library.add("p.jpg", 800, 600, 2);
  auto buffer = make(photo);
  buffer->get_zoom_preview_image(zoomed(*photo, 0.5));
  ASSERT_TRUE(run_until([&] { return buffer->get_state() == ZoomBuffer::State::TRANSFORMED_READY; }));
  EXPECT_EQ(repaints, 0);
}

// While only the full-size source is ready (the moment it arrives, before its adjustment can), each
// zoomed view is adjusted on demand, one rendering at a time.
TEST_F(ZoomBufferTest, OneDemandRenderingPerViewWhileTheSourceIsUnadjusted) {
  auto photo = library.add("p.jpg", 1600, 1200, 3);
  auto buffer = make(photo);
  std::vector<const void*> jobs;
  on_repaint = [&] {
    if (buffer->get_state() != ZoomBuffer::State::SOURCE_READY || !jobs.empty()) return;
    ZoomState a = zoomed(*photo, 0.6), b = zoomed(*photo, 0.8);
    buffer->get_zoomed_image(a);
    jobs.push_back(buffer->get_demand_job());
    buffer->get_zoomed_image(a);
    jobs.push_back(buffer->get_demand_job());
    buffer->get_zoomed_image(b);
    jobs.push_back(buffer->get_demand_job());
  };
  buffer->get_zoomed_image(zoomed(*photo, 0.0));
  ASSERT_TRUE(run_until([&] { return !jobs.empty(); }));
  ASSERT_NE(jobs[0], nullptr);
  EXPECT_EQ(jobs[1], jobs[0]);
  EXPECT_NE(jobs[2], jobs[0]);
  EXPECT_NE(jobs[2], nullptr);
}

// The part of the last sharp view that a pan keeps on screen is copied to where it now shows.
TEST(ZoomBufferOverlap, APanCopiesOnlyTheOverlap) {
  struct Case {
    GdkRectangle old_view, new_view;
    int copied_x, copied_y;  // where the old view's top-left pixel lands, or -1 for nothing copied
  };
  const Case cases[] = {
      {{100, 100, 40, 30}, {110, 105, 40, 30}, -1, -1},  // top-left of the old view scrolled out
      {{100, 100, 40, 30}, {90, 95, 40, 30}, 10, 5},
      {{100, 100, 40, 30}, {140, 100, 40, 30}, -1, -1},  // a whole viewport: nothing overlaps
      {{100, 100, 40, 30}, {100, 100, 40, 30}, 0, 0},
  };
  for (const Case& c : cases) {
    GdkPixbuf* demand = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 40, 30);
    gdk_pixbuf_fill(demand, 0xff0000ff);
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 40, 30);
    gdk_pixbuf_fill(image, 0x0000ffff);
    ZoomBuffer::paste_overlap(demand, c.old_view, image, c.new_view);
    auto red = [&](int x, int y) {
      guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * 3;
      return p[0] == 0xff && p[2] == 0;
    };
    int red_count = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) red_count += red(x, y);
    GdkRectangle o = c.old_view, n = c.new_view, overlap;
    bool overlaps = gdk_rectangle_intersect(&o, &n, &overlap);
    EXPECT_EQ(red_count, overlaps ? overlap.width * overlap.height : 0) << n.x << "," << n.y;
    if (c.copied_x >= 0) {
      EXPECT_TRUE(red(c.copied_x, c.copied_y));
      if (c.copied_x > 0) {
        EXPECT_FALSE(red(c.copied_x - 1, c.copied_y));
      }
    }
    g_object_unref(demand);
    g_object_unref(image);
  }
}

}  // namespace

// Durations and timestamps, conversions, the small tests, and picture loading and saving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonque-core.h"
#include "test-library.h"
#include "tests/support/test-env.h"

namespace {

using SonqueTest::owned;

// Seconds are spoken only below one hour: 61 gives both units, but 3601 gives just "1 hour". A
// zero unit in the middle is left out, so 86460 reads "1 day and 1 minute".
TEST(TimeUtils, SpokenDurations) {
  const std::vector<std::pair<guint, const char*>> cases = {
      {0, "0 seconds"},
      {1, "1 second"},
      {59, "59 seconds"},
      {60, "1 minute"},
      {61, "1 minute and 1 second"},
      {125, "2 minutes and 5 seconds"},
      {3599, "59 minutes and 59 seconds"},
      {3600, "1 hour"},
      {3601, "1 hour"},
      {3660, "1 hour and 1 minute"},
      {7320, "2 hours and 2 minutes"},
      {86400, "1 day"},
      {86400 + 3600, "1 day and 1 hour"},
      {86400 + 60, "1 day and 1 minute"},
      {86400 + 3600 + 60 + 1, "1 day, 1 hour and 1 minute"},
      {2 * 86400 + 2 * 3600 + 2 * 60, "2 days, 2 hours and 2 minutes"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(owned(sonque_time_utils_time_string_from_seconds(seconds)), text) << seconds;
  // Fractions are cut off, not rounded: 61999 ms counts as 61 s.
  EXPECT_EQ(owned(sonque_time_utils_time_string_from_miliseconds(61999)), "1 minute and 1 second");
  // The ull suffix keeps the product in 64 bits; 3660 times a billion does not fit in 32.
  EXPECT_EQ(owned(sonque_time_utils_time_string_from_nanoseconds(3660ull * 1000000000 + 999)),
            "1 hour and 1 minute");
}

TEST(TimeUtils, ShortLengthsAndConversions) {
  // Hours appear only when there are some, and the leading unit is not padded: 36061 is 10 h, 1
  // min and 1 s.
  const std::vector<std::pair<guint, const char*>> cases = {
      {0, "0:00"}, {5, "0:05"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(owned(sonque_time_utils_pretty_length(seconds)), text);
  EXPECT_EQ(owned(sonque_time_utils_pretty_length_from_ms(3600999)), "1:00:00");
  EXPECT_EQ(owned(sonque_time_utils_pretty_length_from_ns(5000000001ull)), "0:05");
  EXPECT_EQ(sonque_time_utils_nanoseconds_to_miliseconds(1999999999ull), 1999u);
  // The largest guint times a million needs 64 bits, so a product worked out in 32 bits would fail
  // here.
  EXPECT_EQ(sonque_time_utils_miliseconds_to_nanoseconds(G_MAXUINT), G_MAXUINT * 1000000ull);

  // struct tm counts years from 1900 and months from zero, so month 2 is March. The expected text
  // pads the day and the 12-hour clock with a space: 15:04 becomes " 3:04 PM".
  struct tm dt = {};
  dt.tm_year = 2024 - 1900;
  dt.tm_mon = 2;
  dt.tm_mday = 7;
  dt.tm_hour = 15;
  dt.tm_min = 4;
  EXPECT_EQ(owned(sonque_time_utils_pretty_timestamp_from_time(&dt)), "03/ 7/2024  3:04 PM");
  // The text for this moment depends on the machine's time zone, so only its presence is checked.
  EXPECT_FALSE(owned(sonque_time_utils_pretty_timestamp_from_uint(0)).empty());
}

TEST(Utils, FlagsCancellationAndShell) {
  // 6 is binary 110: it contains 010, but not all of 011. Zero asks for no bits and is therefore
  // set in every value.
  EXPECT_TRUE(sonque_utils_flags_set(6, 2));
  EXPECT_FALSE(sonque_utils_flags_set(6, 3));
  EXPECT_TRUE(sonque_utils_flags_set(6, 0));
  EXPECT_FALSE(sonque_utils_is_cancelled(nullptr));
  GCancellable* c = g_cancellable_new();
  EXPECT_FALSE(sonque_utils_is_cancelled(c));
  g_cancellable_cancel(c);
  EXPECT_TRUE(sonque_utils_is_cancelled(c));
  g_object_unref(c);
  g_setenv("XDG_CURRENT_DESKTOP", "Halcyra", TRUE);
  EXPECT_EQ(owned(sonque_utils_get_desktop_shell()), "Halcyra");
  g_unsetenv("XDG_CURRENT_DESKTOP");
  // Compared as a raw pointer, because owned() would turn NULL into "" and hide the difference.
  EXPECT_EQ(sonque_utils_get_desktop_shell(), nullptr);
}

// Receives the outcome of an asynchronous call through the callback's user data. It must stay in
// place until `done` is true, and whoever holds it releases the pixbuf and the error.
struct Loaded {
  bool done = false;
  GdkPixbuf* pixbuf = nullptr;
  GError* error = nullptr;
  gboolean saved = FALSE;
};

TEST(PixbufUtils, SaveThenLoadAtScale) {
  // Twice as wide as high, so that the scaling checks can tell a kept aspect ratio from a
  // stretched one.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 20);
  gdk_pixbuf_fill(picture, 0x336699ff);
  GFile* file = g_file_new_for_path((Halcyra::Test::temp_dir() + "/p.png").c_str());
  Loaded save;
  sonque_pixbuf_utils_save_pixbuf_async(
      picture, file, "png", nullptr,
      [](GObject*, GAsyncResult* res, gpointer d) {
        auto* l = static_cast<Loaded*>(d);
        l->saved = sonque_pixbuf_utils_save_pixbuf_finish(res, &l->error);
        l->done = true;
      },
      &save);
  ASSERT_TRUE(SonqueTest::run_until([&] { return save.done; }));
  ASSERT_TRUE(save.saved) << (save.error ? save.error->message : "");

  // Captures `file` by reference, so the swap further down changes which file later calls load.
  auto load = [&](gint w, gint h, gboolean keep) {
    Loaded l;
    sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_async(
        file, w, h, keep, nullptr,
        [](GObject*, GAsyncResult* res, gpointer d) {
          auto* l = static_cast<Loaded*>(d);
          l->pixbuf = sonque_pixbuf_utils_get_pixbuf_from_file_at_scale_finish(res, &l->error);
          l->done = true;
        },
        &l);
    // The loop has to run here, while `l` is still the object whose address the callback holds.
    EXPECT_TRUE(SonqueTest::run_until([&] { return l.done; }));
    return l;
  };
  // A size of -1 in both directions keeps the picture's own 40 by 20.
  Loaded own = load(-1, -1, FALSE);
  ASSERT_NE(own.pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(own.pixbuf), 40);
  EXPECT_EQ(gdk_pixbuf_get_height(own.pixbuf), 20);
  // Fitting 40 by 20 into a 20 by 20 box with the ratio kept halves both sides, to 20 by 10.
  Loaded half = load(20, 20, TRUE);
  ASSERT_NE(half.pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(half.pixbuf), 20);
  EXPECT_EQ(gdk_pixbuf_get_height(half.pixbuf), 10);
  g_object_unref(own.pixbuf);
  g_object_unref(half.pixbuf);

  // Errors reach the caller: a missing file, and bytes that are no picture.
  GFile* missing = g_file_new_for_path((Halcyra::Test::temp_dir() + "/none.png").c_str());
  std::swap(file, missing);
  Loaded gone = load(-1, -1, FALSE);
  EXPECT_EQ(gone.pixbuf, nullptr);
  EXPECT_TRUE(g_error_matches(gone.error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
  g_clear_error(&gone.error);
  // The path that was missing now exists, so the next failure comes from decoding and not from
  // opening. The length -1 means the text ends at its NUL.
  g_file_set_contents((Halcyra::Test::temp_dir() + "/none.png").c_str(), "not a picture", -1, nullptr);
  Loaded junk = load(-1, -1, FALSE);
  EXPECT_EQ(junk.pixbuf, nullptr);
  EXPECT_NE(junk.error, nullptr);
  g_clear_error(&junk.error);
  g_object_unref(file);
  g_object_unref(missing);
  g_object_unref(picture);
}

}  // namespace

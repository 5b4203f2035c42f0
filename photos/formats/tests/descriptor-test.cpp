// Reading a picture closes each descriptor it opened once. A number closed twice takes, the second
// time, whatever another thread opened in between: a metadata read of the photo on the main loop,
// the database, the display's socket.
//
// The program itself stands in for that thread: its own close() (the libraries' calls to close()
// come here before the C library's) at once puts a descriptor of the case's on each number the read
// closes, and the case checks that every one is still open once the read is done.
#include <fcntl.h>
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

std::atomic<bool> standing_in{false};
std::mutex taken_lock;
std::vector<int> taken;

}  // namespace

extern "C" int close(int fd) {
  // The raw call: the sanitizer's own close() would be bypassed anyway by the C library's internal
  // one, which is the second close this case catches.
  if (syscall(SYS_close, fd) != 0) return -1;
  if (standing_in) {
    const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      syscall(SYS_close, held);
    }
    std::lock_guard lock(taken_lock);
    taken.push_back(fd);
  }
  return 0;
}

namespace {

TEST(Descriptors, AReadOfAPictureClosesWhatItOpenedOnce) {
  Gio::init();
  photos_init();
  struct Case {
    PhotoFileFormat format;
    const char* name;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {PhotoFileFormat::TIFF, "lzw.tif", {"-compress", "lzw"}},
      {PhotoFileFormat::TIFF, "plain.tif", {"-compress", "none"}},
      {PhotoFileFormat::JFIF, "a.jpg", {}},
      {PhotoFileFormat::PNG, "a.png", {}},
      {PhotoFileFormat::BMP, "a.bmp", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Halcyra::Test::temp_dir() + "/" + c.name;
    std::vector<std::string> convert = {"convert", "-size", "64x48", "gradient:teal-orange"};
    convert.insert(convert.end(), c.options.begin(), c.options.end());
    convert.push_back(path);
    Halcyra::Test::run_checked(convert);
    auto reader = photo_file_format_create_reader(c.format, path);
    ASSERT_TRUE(reader);

    standing_in = true;
    PixbufPtr full = reader->unscaled_read();
    PixbufPtr smaller = reader->scaled_read(Dimensions(64, 48), Dimensions(32, 24));
    standing_in = false;

    ASSERT_TRUE(full);
    EXPECT_EQ(gdk_pixbuf_get_width(full.get()), 64);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(gdk_pixbuf_get_width(smaller.get()), 32);
    std::lock_guard lock(taken_lock);
    for (int fd : taken) {
      EXPECT_NE(fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " was closed a second time";
      syscall(SYS_close, fd);
    }
    taken.clear();
  }
}

}  // namespace

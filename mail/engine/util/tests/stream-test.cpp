#include <giomm/error.h>
#include <giomm/init.h>
#include <giomm/memoryoutputstream.h>
#include <giomm/unixinputstream.h>
#include <giomm/unixoutputstream.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mail/engine/memory/growable-buffer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/util/util-stream.h"
#include "tests/support/main-loop.h"

using namespace Mirel;
using Halcyra::Test::run_task;

namespace {

// A buffer that lends nothing, so the writer takes its bytes object.
class PlainBuffer : public Memory::Buffer {
 public:
  explicit PlainBuffer(const std::string& s) : bytes_(Glib::Bytes::create(s.data(), s.size())) {}
  Glib::RefPtr<const Glib::Bytes> get_bytes() const override { return bytes_; }
  uint64_t get_size() const override { return bytes_->get_size(); }
  uint64_t get_allocated_size() const override { return get_size(); }

 private:
  Glib::RefPtr<const Glib::Bytes> bytes_;
};

std::string written(const Glib::RefPtr<Gio::MemoryOutputStream>& mouts) {
  return std::string(static_cast<const char*>(mouts->get_data()), mouts->get_data_size());
}

Halcyra::Task<std::string> read_all(Glib::RefPtr<Gio::InputStream> in) {
  std::string out;
  char chunk[8192];
  for (;;) {
    auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) { in->read_async(chunk, sizeof chunk, slot); });
    gssize n = in->read_finish(result);
    if (n <= 0) break;
    out.append(chunk, size_t(n));
  }
  co_return out;
}

Halcyra::Task<void> write_and_close(Glib::RefPtr<Gio::OutputStream> out, std::shared_ptr<const Memory::Buffer> buffer) {
  co_await Stream::write_all_async(out, buffer);
  out->close();
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { Gio::init(); }
};

}  // namespace

TEST_F(StreamTest, WritesEveryKindOfBuffer) {
  auto growable = Memory::GrowableBuffer::create();
  growable->append({reinterpret_cast<const uint8_t*>("grown"), 5});
  std::shared_ptr<const Memory::Buffer> buffers[] = {std::make_shared<PlainBuffer>("plain bytes"),
                                                     Memory::StringBuffer::create("a string"), growable};
  for (const auto& buffer : buffers) {
    auto mouts = Gio::MemoryOutputStream::create();
    run_task(Stream::write_all_async(mouts, buffer));
    EXPECT_EQ(written(mouts), buffer->to_string());
  }
  auto mouts = Gio::MemoryOutputStream::create();
  run_task(Stream::write_string_async(mouts, "line\r\n"));
  run_task(Stream::write_string_async(mouts, ""));
  EXPECT_EQ(written(mouts), "line\r\n");
}

TEST_F(StreamTest, KeepsWritingAfterShortWrites) {
  // A pipe holds far less than the payload, so each write takes only part of it.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(g_unix_set_fd_nonblocking(fds[0], true, nullptr));
  ASSERT_TRUE(g_unix_set_fd_nonblocking(fds[1], true, nullptr));
  auto in = Gio::UnixInputStream::create(fds[0], true);
  auto out = Gio::UnixOutputStream::create(fds[1], true);
  std::string payload;
  for (int i = 0; payload.size() < 1 << 20; i++) payload += std::to_string(i) + ",";
  auto [ignored, received] = run_task(Halcyra::when_all(write_and_close(out, Memory::StringBuffer::create(payload)), read_all(in)));
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
}

TEST_F(StreamTest, EmptyWritesStillCompleteFromTheMainLoop) {
  auto mouts = Gio::MemoryOutputStream::create();
  bool done = false;
  Halcyra::spawn([](Glib::RefPtr<Gio::OutputStream> out, bool& flag) -> Halcyra::Task<void> {
    std::string nothing;
    co_await Stream::write_string_async(out, nothing);
    flag = true;
  }(mouts, done));
  EXPECT_FALSE(done);
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return done; }));
  EXPECT_EQ(mouts->get_data_size(), 0u);
}

TEST_F(StreamTest, WriteErrorsReachTheCaller) {
  auto mouts = Gio::MemoryOutputStream::create();
  mouts->close();
  try {
    run_task(Stream::write_string_async(mouts, "late"));
    ADD_FAILURE() << "no error";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::CLOSED);
  }
}

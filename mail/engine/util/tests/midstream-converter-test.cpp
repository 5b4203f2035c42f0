#include <giomm/converterinputstream.h>
#include <giomm/converteroutputstream.h>
#include <giomm/error.h>
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <giomm/memoryoutputstream.h>
#include <giomm/zlibcompressor.h>
#include <giomm/zlibdecompressor.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "mail/engine/util/midstream-converter.h"
#include "tests/support/log-capture.h"

using namespace Mirel;
using Halcyra::Test::LogCapture;

namespace {

// Consumes all input and writes a quarter of it, for figures that are easy to check.
class Quarter : public Gio::Converter, public Glib::Object {
 public:
  static Glib::RefPtr<Quarter> create() { return Glib::RefPtr<Quarter>(new Quarter()); }

 protected:
  Quarter() : Glib::ObjectBase("HalcyraTestQuarterConverter"), Gio::Converter() {}
  Gio::ConverterResult convert_vfunc(const void*, gsize in_size, void* out, gsize, Gio::ConverterFlags,
                                     gsize& read, gsize& written) override {
    read = in_size;
    written = in_size / 4;
    std::memset(out, 'q', written);
    return Gio::CONVERTER_CONVERTED;
  }
  void reset_vfunc() override {}
};

std::string data_of(const Glib::RefPtr<Gio::MemoryOutputStream>& mouts) {
  return std::string(static_cast<const char*>(mouts->get_data()), mouts->get_data_size());
}

std::string random_text(size_t n) {
  std::mt19937 gen(42);
  const char words[][8] = {"mail ", "IMAP ", "folder ", "flag ", "\r\n", "seen ", "body "};
  std::string s;
  while (s.size() < n) s += words[gen() % 7];
  return s;
}

std::string read_through(const Glib::RefPtr<Gio::Converter>& converter, const std::string& input) {
  auto base = Gio::MemoryInputStream::create();
  base->add_data(input.data(), gssize(input.size()));
  auto stream = Gio::ConverterInputStream::create(base, converter);
  std::string out;
  char chunk[1000];
  for (gssize n; (n = stream->read(chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
  return out;
}

class MidstreamConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    LogCapture::install(true);
  }
};

}  // namespace

TEST_F(MidstreamConverterTest, PassThroughKeepsGoingUntilInputIsConsumed) {
  struct Case {
    Gio::ConverterFlags flags;
    Gio::ConverterResult at_end;
  } cases[] = {
      {Gio::CONVERTER_NO_FLAGS, Gio::CONVERTER_CONVERTED},
      {Gio::CONVERTER_INPUT_AT_END, Gio::CONVERTER_FINISHED},
      {Gio::CONVERTER_FLUSH, Gio::CONVERTER_FLUSHED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.flags));
    auto mid = Stream::MidstreamConverter::create("test");
    const char in[] = "0123456789";
    char out[16] = {};
    gsize read = 0, written = 0;
    // Ten bytes into room for four: the rest is still to come, whatever the flags say.
    EXPECT_EQ(mid->convert(in, 10, out, 4, c.flags, read, written), Gio::CONVERTER_CONVERTED);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(mid->convert(in + 4, 6, out + 4, 12, c.flags, read, written), c.at_end);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(std::string(out, 10), "0123456789");
    EXPECT_EQ(mid->get_total_bytes_read(), 10u);
    EXPECT_EQ(mid->get_total_bytes_written(), 10u);
    EXPECT_EQ(mid->get_converted_bytes_read(), 0u);
  }
}

TEST_F(MidstreamConverterTest, PassThroughStreams) {
  const std::string text = random_text(300000);
  EXPECT_TRUE(read_through(Stream::MidstreamConverter::create("in"), text) == text);

  auto mouts = Gio::MemoryOutputStream::create();
  auto mid = Stream::MidstreamConverter::create("out");
  auto out = Gio::ConverterOutputStream::create(mouts, mid);
  gsize n = 0;
  out->write_all(text.data(), text.size(), n);
  out->flush();
  out->close();
  EXPECT_TRUE(data_of(mouts) == text);
  EXPECT_EQ(mid->get_total_bytes_read(), text.size());
}

TEST_F(MidstreamConverterTest, DeflateInstalledMidstreamRoundTrips) {
  auto mouts = Gio::MemoryOutputStream::create();
  auto writer = Stream::MidstreamConverter::create("writer");
  auto out = Gio::ConverterOutputStream::create(mouts, writer);
  gsize n = 0;
  const std::string greeting = "a1 OK COMPRESS active\r\n";
  out->write_all(greeting.data(), greeting.size(), n);
  out->flush();

  EXPECT_TRUE(writer->install(Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, -1)));
  EXPECT_FALSE(writer->install(Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, 9)));
  const std::string payload = random_text(200000);
  out->write_all(payload.data(), payload.size(), n);
  // Each command is flushed on its own, as a connection does.
  out->flush();
  out->write_all("a2 NOOP\r\n", 9, n);
  out->flush();
  out->close();

  std::string wire = data_of(mouts);
  ASSERT_EQ(wire.compare(0, greeting.size(), greeting), 0);
  std::string compressed = wire.substr(greeting.size());
  EXPECT_LT(compressed.size(), payload.size() / 3);
  EXPECT_EQ(writer->get_converted_bytes_read(), payload.size() + 9);
  EXPECT_EQ(writer->get_converted_bytes_written(), compressed.size());
  EXPECT_EQ(writer->get_total_bytes_read(), greeting.size() + payload.size() + 9);
  EXPECT_EQ(writer->get_total_bytes_written(), wire.size());

  auto reader = Stream::MidstreamConverter::create("reader");
  reader->install(Gio::ZlibDecompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW));
  std::string inflated = read_through(reader, compressed);
  EXPECT_TRUE(inflated == payload + "a2 NOOP\r\n");
  EXPECT_EQ(reader->get_converted_bytes_written(), inflated.size());
}

TEST_F(MidstreamConverterTest, InstalledConverterErrorsPassUp) {
  auto reader = Stream::MidstreamConverter::create("reader");
  reader->install(Gio::ZlibDecompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW));
  try {
    read_through(reader, std::string("\xff\xff\xff\xff not deflate", 16));
    ADD_FAILURE() << "no error";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::INVALID_DATA);
  }
}

TEST_F(MidstreamConverterTest, LogsTheRatio) {
  auto mid = Stream::MidstreamConverter::create("ratio");
  mid->install(Quarter::create());
  std::string in(1000, 'x'), out(1000, '\0');
  gsize read, written;
  mid->convert(in.data(), in.size(), out.data(), out.size(), Gio::CONVERTER_NO_FLAGS, read, written);
  EXPECT_FALSE(LogCapture::contains("util-converter:46:"));
  mid->set_log_performance(true);
  mid->convert(in.data(), in.size(), out.data(), out.size(), Gio::CONVERTER_NO_FLAGS, read, written);
  EXPECT_TRUE(LogCapture::contains("util-converter:46: ratio read/written: 2000/500 (25%)", G_LOG_LEVEL_DEBUG));
}

// A converter installed while the reader already holds bytes read after the line that asked for it
// (COMPRESS's OK followed at once by compressed data) converts those bytes too.
#include <gio/gio.h>
#include <giomm/zlibcompressor.h>
#include <giomm/zlibdecompressor.h>
#include <gtest/gtest.h>

#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/transport/tests/transcript.h"

namespace Mirel::Imap {
namespace {

// Compresses the text in one call and returns just the bytes written. The 256 spare bytes leave
// room for deflate making short input longer. G_CONVERTER_FLUSH pushes out pending output without
// ending the deflate stream, as a server does that will send more later, so the decompressor must
// give the lines out without seeing an end marker.
std::string raw_deflate(const std::string& text) {
  auto compressor = Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, -1);
  std::string out(text.size() + 256, '\0');
  gsize read = 0, written = 0;
  GError* error = nullptr;
  auto result = g_converter_convert(G_CONVERTER(compressor->gobj()), text.data(), text.size(), out.data(),
                                    out.size(), G_CONVERTER_FLUSH, &read, &written, &error);
  EXPECT_NE(result, G_CONVERTER_ERROR);
  EXPECT_EQ(read, text.size());
  out.resize(written);
  return out;
}

TEST(DeserializerConverter, BytesReadAheadGoThroughTheNewConverter) {
  Gio::init();
  std::string wire = "a001 OK DEFLATE active\r\n" + raw_deflate("* 3 EXISTS\r\n* 1 RECENT\r\n");
  auto ins = Gio::MemoryInputStream::create();
  ins->add_bytes(Glib::Bytes::create(wire.data(), wire.size()));
  auto des = Deserializer::create("0001", ins);
  auto reading = Mirel::Imap::Test::attach(des);
  bool installed = false;
  des->signal_parameters_ready().connect([&](std::shared_ptr<RootParameters>) {
    // The handler runs again for the lines that come out of the decompressor. Without the flag a
    // second converter would be installed over the first.
    if (!installed)
      installed = des->install_converter(Gio::ZlibDecompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW));
  });
  Halcyra::Test::run_task(des->start_async());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return Mirel::Imap::Test::finished(*reading); }));
  EXPECT_TRUE(installed);
  // The plain OK line and the two decompressed ones. Had the bytes read ahead skipped the
  // converter, raw deflate data would have been parsed as a line.
  ASSERT_EQ(reading->lines.size(), 3u) << reading->text(1);
  EXPECT_EQ(reading->text(1), "* 3 EXISTS");
  EXPECT_EQ(reading->text(2), "* 1 RECENT");
  EXPECT_EQ(reading->deserialize_failures, 0);
}

}  // namespace
}  // namespace Mirel::Imap

#include <giomm/error.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <setjmp.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photos/formats/jpeg-scan.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/pixel-transformer.h"
#include "tests/support/test-env.h"

namespace {

std::string temp_path(const std::string& name) { return Halcyra::Test::temp_dir() + "/" + name; }

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Encoding {
  int width = 320, height = 700;
  int horizontal = 2, vertical = 2;  // of the luma, against the chroma's 1 x 1
  bool grey = false, optimized = false, progressive = false;
  int restart_rows = 0;
  unsigned seed = 1;
};

// A picture with a photo's spread of DC values and fine grain, so that every block has codes of its
// own, encoded by libjpeg as asked.
std::vector<uint8_t> encode(const Encoding& e) {
  jpeg_compress_struct writer{};
  jpeg_error_mgr errors{};
  writer.err = jpeg_std_error(&errors);
  jpeg_create_compress(&writer);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&writer, &out, &size);
  writer.image_width = JDIMENSION(e.width);
  writer.image_height = JDIMENSION(e.height);
  writer.input_components = e.grey ? 1 : 3;
  writer.in_color_space = e.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&writer);
  jpeg_set_quality(&writer, 90, TRUE);
  if (!e.grey) {
    writer.comp_info[0].h_samp_factor = e.horizontal;
    writer.comp_info[0].v_samp_factor = e.vertical;
  }
  writer.optimize_coding = e.optimized;
  writer.restart_in_rows = e.restart_rows;
  if (e.progressive) jpeg_simple_progression(&writer);
  jpeg_start_compress(&writer, TRUE);
  std::vector<JSAMPLE> row(size_t(e.width) * writer.input_components);
  unsigned noise = e.seed;
  for (int y = 0; y < e.height; ++y) {
    for (int x = 0; x < e.width; ++x)
      for (int c = 0; c < writer.input_components; ++c) {
        noise = noise * 1103515245u + 12345u;
        const int shade = (x * (c + 1) * 255 / e.width + y * 255 / e.height * (3 - c)) / 2;
        row[size_t(x * writer.input_components + c)] = JSAMPLE(std::clamp(shade + int(noise >> 28) - 8, 0, 255));
      }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&writer, &line, 1);
  }
  jpeg_finish_compress(&writer);
  jpeg_destroy_compress(&writer);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

struct Failure {
  jpeg_error_mgr manager;
  jmp_buf back;
};

// The RGB rows libjpeg decodes after skipping `skip`; none when it fails or warns.
std::optional<std::vector<uint8_t>> decode(std::span<const uint8_t> bytes, int skip) {
  jpeg_decompress_struct decoder{};
  Failure failure;
  decoder.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = [](j_common_ptr codec) { longjmp(reinterpret_cast<Failure*>(codec->err)->back, 1); };
  failure.manager.emit_message = [](j_common_ptr codec, int level) {
    if (level < 0) longjmp(reinterpret_cast<Failure*>(codec->err)->back, 1);
  };
  std::vector<uint8_t> rgb;
  if (setjmp(failure.back)) {
    jpeg_destroy_decompress(&decoder);
    return std::nullopt;
  }
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&decoder, TRUE);
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  if (skip > 0) jpeg_skip_scanlines(&decoder, JDIMENSION(skip));
  rgb.resize(size_t(decoder.output_width) * 3 * (decoder.output_height - JDIMENSION(skip)));
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW line = rgb.data() + size_t(decoder.output_scanline - JDIMENSION(skip)) * decoder.output_width * 3;
    jpeg_read_scanlines(&decoder, &line, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return rgb;
}

// The decoder given the stretch from any row of MCUs on, its made-up row and the real one above
// skipped, gives the rows below them as the whole picture's decoder does: the DC values carried
// over, the bit the row starts at, and the colours of its first rows drawn from the row above.
TEST(JpegScanReader, AStretchFromARowDecodesAsTheWholePictureDoes) {
  struct Case {
    const char* what;
    Encoding encoding;
    bool always;  // a stretch from every row; with the tables a picture optimised, a row may have none
  };
  const Case cases[] = {
      {"4:2:0", {.width = 333, .height = 700}, true},
      {"4:2:2", {.width = 480, .height = 515, .horizontal = 2, .vertical = 1}, true},
      {"4:4:4", {.width = 257, .height = 1031, .horizontal = 1, .vertical = 1}, true},
      {"optimised tables", {.width = 333, .height = 700, .optimized = true}, false},
  };
  for (const Case& c : cases) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      Encoding encoding = c.encoding;
      encoding.seed = seed;
      const std::vector<uint8_t> file = encode(encoding);
      const auto whole = decode(file, 0);
      ASSERT_TRUE(whole);
      auto scan = JpegScanReader::open(file);
      ASSERT_TRUE(scan);
      const int mcu = scan->mcu_height();
      EXPECT_EQ(mcu, 8 * encoding.vertical);
      EXPECT_EQ(scan->mcu_rows(), (encoding.height + mcu - 1) / mcu);
      const size_t row_bytes = size_t(encoding.width) * 3;
      int stretches = 0;
      for (int row = 0; row + 1 < scan->mcu_rows(); ++row) {
        SCOPED_TRACE(row);
        const auto start = scan->read_to(row);
        ASSERT_TRUE(start);
        const auto stretch = scan->stretch_from(*start, encoding.height - row * mcu);
        if (!c.always && !stretch) continue;
        ASSERT_TRUE(stretch);
        ++stretches;
        std::vector<uint8_t> bytes = stretch->head;
        bytes.insert(bytes.end(), stretch->tail.begin(), stretch->tail.end());
        const auto rows = decode(bytes, 2 * mcu);
        ASSERT_TRUE(rows);
        const size_t from = size_t(row + 1) * mcu * row_bytes;
        ASSERT_EQ(rows->size(), whole->size() - from);
        ASSERT_TRUE(std::equal(rows->begin(), rows->end(), whole->begin() + long(from)));
      }
      EXPECT_GT(stretches, 0);
    }
  }
}

// What the scan is not read for, the decoder's own skipping serves: no reader for those pictures,
// and none of a row past where the data is damaged.
TEST(JpegScanReader, PicturesItDoesNotReadAndDataCutShort) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const std::vector<uint8_t> baseline = encode({});
  std::vector<uint8_t> header_only(baseline.begin(), baseline.begin() + 300);
  const Case refused[] = {
      {"progressive", encode({.progressive = true})},
      {"grey", encode({.grey = true})},
      {"restart intervals", encode({.restart_rows = 1})},
      {"cut before its scan", header_only},
      {"not a JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"empty", {}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(JpegScanReader::open(c.file));
  }

  std::vector<uint8_t> cut(baseline.begin(), baseline.begin() + long(baseline.size() / 2));
  auto scan = JpegScanReader::open(cut);
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->read_to(2));
  EXPECT_FALSE(scan->read_to(scan->mcu_rows() - 1));
  // Nothing more is read once the data is found damaged.
  EXPECT_FALSE(scan->read_to(scan->mcu_rows() - 1));

  // Ones, which end in a code no table has: a table's all-ones code is never given out.
  std::vector<uint8_t> garbled = baseline;
  auto full = JpegScanReader::open(baseline);
  ASSERT_TRUE(full);
  const auto middle = full->read_to(full->mcu_rows() / 2);
  ASSERT_TRUE(middle);
  for (size_t at = middle->byte; at < middle->byte + 64; at += 2) {
    garbled[at] = 0xFF;
    garbled[at + 1] = 0x00;
  }
  auto damaged = JpegScanReader::open(garbled);
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(damaged->read_to(damaged->mcu_rows() - 1));
}

// A transform of a file read ahead writes what one without would, and a file replaced after it was
// read ahead is transformed from what it holds now.
TEST(JpegScanReader, ATransformOfAFileReadAheadIsWhatOneWithoutWrites) {
  PixelTransformer transformer;
  transformer.attach_transformation(ExpansionTransformation::create_from_extrema(20, 230));
  const std::string photo = temp_path("read-ahead.jpg"), other = temp_path("read-ahead-other.jpg");
  const std::vector<uint8_t> first = encode({.width = 600, .height = 1100, .seed = 5});
  const std::vector<uint8_t> second = encode({.width = 560, .height = 900, .seed = 6});
  auto transformed = [&](const std::string& path, bool ahead) {
    if (ahead) jpeg_read_ahead_for_transform(path);
    const std::string out = temp_path("read-ahead-out.jpg");
    EXPECT_TRUE(jpeg_transform_stream(path, out, JpegQuality::HIGH, transformer, 4));
    return read_bytes(out);
  };

  write_bytes(photo, first);
  const std::vector<uint8_t> without = transformed(photo, false);
  EXPECT_EQ(transformed(photo, true), without);

  jpeg_read_ahead_for_transform(photo);
  jpeg_wait_for_read_ahead();
  write_bytes(other, second);
  ASSERT_EQ(g_rename(other.c_str(), photo.c_str()), 0);
  const std::vector<uint8_t> replaced = transformed(photo, false);
  write_bytes(other, second);
  EXPECT_EQ(replaced, transformed(other, false));
  EXPECT_NE(replaced, without);

  // A file that cannot be read ahead is left to the transform, which says why.
  const std::string missing = temp_path("read-ahead-missing.jpg");
  jpeg_read_ahead_for_transform(missing);
  jpeg_wait_for_read_ahead();
  EXPECT_THROW(jpeg_transform_stream(missing, temp_path("read-ahead-out.jpg"), JpegQuality::HIGH, transformer, 4),
               Gio::Error);

  // A read ahead of a file not transformed is let go.
  jpeg_read_ahead_for_transform(other);
  jpeg_end_read_ahead();
  EXPECT_EQ(transformed(other, false), replaced);
}

}  // namespace

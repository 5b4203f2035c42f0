#include "photos/formats/jpeg-stream.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <giomm/error.h>
#include <jpeglib.h>
#include <setjmp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRowsPerBand = 64;

// libjpeg ends the process on an error unless its handler leaves by longjmp; each codec has its own,
// on the thread that runs it.
struct ErrorExit {
  jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX] = "";
};

void leave(j_common_ptr codec) {
  auto* exit = reinterpret_cast<ErrorExit*>(codec->err);
  codec->err->format_message(codec, exit->message);
  longjmp(exit->back, 1);
}

// A warning of the decoder is a damaged picture (data ending early, a corrupt segment), which the
// decoder would fill in without a word.
void warn(j_common_ptr codec, int level) {
  if (level < 0) leave(codec);
}

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// One band of rows on its way from the decoder through a transformer to the encoder.
struct Band {
  enum class State { FREE, DECODED, TRANSFORMING, READY } state = State::FREE;
  int index = -1;  // which band of the picture
  int rows = 0;
  std::vector<JSAMPLE> pixels;
};

// What the three stages share, under one lock.
struct Pipeline {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Band> ring;
  int bands = 0;  // of the whole picture
  bool decoded_all = false, failed = false;
  std::string failure;

  void fail(const std::string& why) {
    std::lock_guard lock(mutex);
    if (!failed) failure = why;
    failed = true;
    changed.notify_all();
  }
};

}  // namespace

std::optional<Dimensions> jpeg_transform_stream(const std::string& source, const std::string& target, JpegQuality quality,
                           const PixelTransformer& transformer) {
  FilePtr in(std::fopen(source.c_str(), "rb"));
  if (!in) throw Gio::Error(Gio::Error::FAILED, "Unable to open " + source);

  jpeg_decompress_struct decoder{};
  ErrorExit decode_error;
  decoder.err = jpeg_std_error(&decode_error.manager);
  decode_error.manager.error_exit = leave;
  decode_error.manager.emit_message = warn;
  if (setjmp(decode_error.back)) {
    jpeg_destroy_decompress(&decoder);
    throw Gio::Error(Gio::Error::FAILED, "Unable to read " + source + ": " + decode_error.message);
  }
  jpeg_create_decompress(&decoder);
  jpeg_stdio_src(&decoder, in.get());
  jpeg_read_header(&decoder, TRUE);
  if (decoder.num_components != 3 || (decoder.jpeg_color_space != JCS_YCbCr && decoder.jpeg_color_space != JCS_RGB)) {
    jpeg_destroy_decompress(&decoder);
    return std::nullopt;
  }
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  const int width = int(decoder.output_width), height = int(decoder.output_height);

  FilePtr out(std::fopen(target.c_str(), "wb"));
  if (!out) {
    jpeg_destroy_decompress(&decoder);
    throw Gio::Error(Gio::Error::FAILED, "Unable to create " + target);
  }

  Pipeline pipeline;
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const int transformers = std::clamp(cores - 2, 1, 6);
  pipeline.bands = (height + kRowsPerBand - 1) / kRowsPerBand;
  pipeline.ring.resize(size_t(2 * transformers + 2));
  for (Band& band : pipeline.ring) band.pixels.resize(size_t(width) * 3 * kRowsPerBand);

  // The encoder: writes the bands in their order as they become ready.
  std::thread encoder([&] {
    jpeg_compress_struct writer{};
    ErrorExit encode_error;
    writer.err = jpeg_std_error(&encode_error.manager);
    encode_error.manager.error_exit = leave;
    if (setjmp(encode_error.back)) {
      jpeg_destroy_compress(&writer);
      pipeline.fail("Unable to write " + target + ": " + encode_error.message);
      return;
    }
    jpeg_create_compress(&writer);
    jpeg_stdio_dest(&writer, out.get());
    writer.image_width = JDIMENSION(width);
    writer.image_height = JDIMENSION(height);
    writer.input_components = 3;
    writer.in_color_space = JCS_RGB;
    // As the image loader's JPEG saver writes: libjpeg's defaults at the quality asked for.
    jpeg_set_defaults(&writer);
    jpeg_set_quality(&writer, jpeg_quality_get_pct(quality), TRUE);
    jpeg_start_compress(&writer, TRUE);
    for (int next = 0; next < pipeline.bands; ++next) {
      Band* band = nullptr;
      {
        std::unique_lock lock(pipeline.mutex);
        Band& slot = pipeline.ring[size_t(next) % pipeline.ring.size()];
        pipeline.changed.wait(lock, [&] {
          return pipeline.failed || (slot.index == next && slot.state == Band::State::READY);
        });
        if (pipeline.failed) {
          jpeg_abort_compress(&writer);
          jpeg_destroy_compress(&writer);
          return;
        }
        band = &slot;
      }
      for (int row = 0; row < band->rows; ++row) {
        JSAMPROW line = band->pixels.data() + size_t(row) * width * 3;
        jpeg_write_scanlines(&writer, &line, 1);
      }
      std::lock_guard lock(pipeline.mutex);
      band->state = Band::State::FREE;
      pipeline.changed.notify_all();
    }
    jpeg_finish_compress(&writer);
    jpeg_destroy_compress(&writer);
  });

  // The transformers: each takes the earliest decoded band, with a transformer of its own.
  std::vector<std::thread> workers;
  for (int i = 0; i < transformers; ++i)
    workers.emplace_back([&, own = transformer.copy()] {
      for (;;) {
        Band* band = nullptr;
        {
          std::unique_lock lock(pipeline.mutex);
          auto earliest = [&]() -> Band* {
            Band* found = nullptr;
            for (Band& b : pipeline.ring)
              if (b.state == Band::State::DECODED && (!found || b.index < found->index)) found = &b;
            return found;
          };
          pipeline.changed.wait(lock, [&] { return pipeline.failed || pipeline.decoded_all || earliest(); });
          band = pipeline.failed ? nullptr : earliest();
          if (!band) return;
          band->state = Band::State::TRANSFORMING;
        }
        GdkPixbuf* pixels = gdk_pixbuf_new_from_data(band->pixels.data(), GDK_COLORSPACE_RGB, FALSE, 8, width,
                                                     band->rows, width * 3, nullptr, nullptr);
        own->transform_pixbuf(pixels);
        g_object_unref(pixels);
        std::lock_guard lock(pipeline.mutex);
        band->state = Band::State::READY;
        pipeline.changed.notify_all();
      }
    });

  // The decoder, on this thread: fills each free slot of the ring with the next band.
  auto finish = [&] {
    {
      std::lock_guard lock(pipeline.mutex);
      pipeline.decoded_all = true;
      pipeline.changed.notify_all();
    }
    for (auto& worker : workers) worker.join();
    encoder.join();
  };
  if (setjmp(decode_error.back)) {
    pipeline.fail("Unable to read " + source + ": " + decode_error.message);
    finish();
    jpeg_destroy_decompress(&decoder);
    throw Gio::Error(Gio::Error::FAILED, pipeline.failure);
  }
  for (int index = 0; index < pipeline.bands; ++index) {
    Band* band = nullptr;
    {
      std::unique_lock lock(pipeline.mutex);
      Band& slot = pipeline.ring[size_t(index) % pipeline.ring.size()];
      pipeline.changed.wait(lock, [&] { return pipeline.failed || slot.state == Band::State::FREE; });
      if (pipeline.failed) break;
      band = &slot;
    }
    band->rows = std::min(kRowsPerBand, height - index * kRowsPerBand);
    for (int row = 0; row < band->rows;) {
      JSAMPROW line = band->pixels.data() + size_t(row) * width * 3;
      row += int(jpeg_read_scanlines(&decoder, &line, 1));
    }
    std::lock_guard lock(pipeline.mutex);
    band->index = index;
    band->state = Band::State::DECODED;
    pipeline.changed.notify_all();
  }
  const bool failed = [&] {
    std::lock_guard lock(pipeline.mutex);
    return pipeline.failed;
  }();
  if (!failed) jpeg_finish_decompress(&decoder);
  finish();
  jpeg_destroy_decompress(&decoder);
  if (pipeline.failed) throw Gio::Error(Gio::Error::FAILED, pipeline.failure);
  if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
    throw Gio::Error(Gio::Error::FAILED, "Unable to write " + target);
  return Dimensions(width, height);
}

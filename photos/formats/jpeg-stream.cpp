#include "photos/formats/jpeg-stream.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/error.h>
#include <glibmm/fileutils.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <setjmp.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <system_error>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "photos/formats/jpeg-scan.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/imaging/banded-scale.h"
#include "photos/metadata/photo-metadata.h"

namespace {

constexpr int kRowsPerBand = 64;

// libjpeg ends the process on an error unless its handler leaves by longjmp; each codec has its own,
// on the thread that runs it.
struct ErrorExit {
  jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX] = "";
  bool ended = false;      // the data ended early
  bool in_writer = false;  // the encoder failed, not the decoder
  int system_error = 0;    // what the file's write said, when it failed
};

void leave(j_common_ptr codec) {
  auto* exit = reinterpret_cast<ErrorExit*>(codec->err);
  if (codec->err->msg_code == JERR_FILE_WRITE) exit->system_error = errno;
  codec->err->format_message(codec, exit->message);
  exit->in_writer = !codec->is_decompressor;
  longjmp(exit->back, 1);
}

// A warning of the decoder is a damaged picture (data ending early, a corrupt segment), which the
// decoder would fill in without a word.
void warn(j_common_ptr codec, int level) {
  if (level < 0) leave(codec);
}

// The write of `target` failed with `code` (the errno of the failed call, or 0).
[[noreturn]] void raise_write_failure(const std::string& target, int code) {
  if (code == 0) throw Gio::Error(Gio::Error::FAILED, "Unable to write " + target);
  throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(code)),
                        "Unable to write " + target + ": " + g_strerror(code));
}

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// As the image loader's JPEG saver writes: libjpeg's defaults at the quality asked for, from RGB rows.
void set_up_rgb_writer(jpeg_compress_struct& writer, int width, int height, JpegQuality quality) {
  writer.image_width = JDIMENSION(width);
  writer.image_height = JDIMENSION(height);
  writer.input_components = 3;
  writer.in_color_space = JCS_RGB;
  jpeg_set_defaults(&writer);
  jpeg_set_quality(&writer, jpeg_quality_get_pct(quality), TRUE);
}

// Packed RGB rows changed in place.
void transform_rows(PixelTransformer& transformer, JSAMPLE* pixels, int width, int rows) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, FALSE, 8, width, rows, width * 3, nullptr, nullptr);
  transformer.transform_pixbuf(pixbuf);
  g_object_unref(pixbuf);
}

// Each whole segment of `bytes` (marker, big-endian length, payload) in order; stops at the first
// byte that does not start one, or a length beyond the bytes.
template <class Segment>
size_t for_each_segment(std::span<const uint8_t> bytes, Segment segment) {
  size_t at = 0;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.size()) break;
    if (!segment(bytes[at + 1], bytes.data() + at + 4, length - 2)) break;
    at += 2 + length;
  }
  return at;
}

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

namespace {

// A decoder of a file, its errors leaving by the jump back its user sets up.
struct FileDecoder {
  FileDecoder(const std::string& path, void (*emit_message)(j_common_ptr, int)) : in(std::fopen(path.c_str(), "rb")) {
    if (!in) throw Gio::Error(Gio::Error::FAILED, "Unable to open " + path);
    set_up(emit_message);
  }
  // Of bytes already read, which outlive it.
  FileDecoder(std::span<const uint8_t> bytes, void (*emit_message)(j_common_ptr, int)) : bytes(bytes) {
    set_up(emit_message);
  }
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;
  void set_up(void (*emit_message)(j_common_ptr, int)) {
    decoder.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = leave;
    error.manager.emit_message = emit_message;
  }
  // Once the jump back is set up.
  void start() {
    jpeg_create_decompress(&decoder);
    if (in)
      jpeg_stdio_src(&decoder, in.get());
    else
      jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decoder, TRUE);
  }
  // The image loader's error for a damaged picture.
  [[noreturn]] void raise_damaged() const {
    throw Glib::Error(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                      "Error interpreting JPEG image file (" + std::string(error.message) + ")");
  }

  FilePtr in;
  std::span<const uint8_t> bytes;
  jpeg_decompress_struct decoder{};
  ErrorExit error;
};

}  // namespace

namespace {

// The file's end inside the header is a warning of the reader, which then makes up an end of image.
void note_end(j_common_ptr codec, int level) {
  if (level < 0 && codec->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorExit*>(codec->err)->ended = true;
}

std::optional<JpegHeader> read_header(FileDecoder& file) {
  jpeg_decompress_struct& decoder = file.decoder;
  if (setjmp(file.error.back)) {
    jpeg_destroy_decompress(&decoder);
    if (file.error.ended) return std::nullopt;
    file.raise_damaged();
  }
  file.start();
  JpegHeader header;
  header.size = Dimensions(int(decoder.image_width), int(decoder.image_height));
  header.components = decoder.num_components;
  header.cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
  if (decoder.saw_JFIF_marker) {
    header.density_unit = decoder.density_unit;
    header.x_density = decoder.X_density;
    header.y_density = decoder.Y_density;
  }
  jpeg_destroy_decompress(&decoder);
  return header;
}

}  // namespace

std::optional<JpegHeader> jpeg_read_header_of(const std::string& path) {
  FileDecoder file(path, note_end);
  return read_header(file);
}

std::optional<JpegHeader> jpeg_read_header_of(std::span<const uint8_t> bytes) {
  FileDecoder file(bytes, note_end);
  return read_header(file);
}

namespace {
std::atomic<bool> reads_abandoned{false};
}  // namespace

void jpeg_abandon_reads(bool abandon) { reads_abandoned = abandon; }

namespace {
thread_local Glib::RefPtr<Gio::Cancellable> read_cancellable;

bool read_stopped() { return reads_abandoned || (read_cancellable && read_cancellable->is_cancelled()); }
}  // namespace

JpegReadCancellable::JpegReadCancellable(const Glib::RefPtr<Gio::Cancellable>& cancellable)
    : previous_(std::exchange(read_cancellable, cancellable)) {}

JpegReadCancellable::~JpegReadCancellable() { read_cancellable = std::move(previous_); }

namespace {

// The decoder's reduction for a read at `size`: the largest of 1/2, 1/4 and 1/8 that still gives
// at least `size` each way, as it rounds (up), or none (1).
unsigned scale_denominator(const Dimensions& raw, const Dimensions& size) {
  unsigned denominator = 1;
  for (unsigned next = 2; next <= 8; next *= 2) {
    if (int((unsigned(raw.width) + next - 1) / next) < size.width ||
        int((unsigned(raw.height) + next - 1) / next) < size.height)
      break;
    denominator = next;
  }
  return denominator;
}

}  // namespace

std::optional<Dimensions> jpeg_reduced_size(const Dimensions& raw, const Dimensions& size) {
  const unsigned denominator = scale_denominator(raw, size);
  if (denominator == 1) return std::nullopt;
  return Dimensions(int((unsigned(raw.width) + denominator - 1) / denominator),
                    int((unsigned(raw.height) + denominator - 1) / denominator));
}

PixbufPtr jpeg_read_scaled(const std::string& path, const Dimensions& size) {
  // Warnings (data that ends early, a corrupt stretch) are passed over, as the loader passes them.
  FileDecoder file(path, [](j_common_ptr, int) {});
  jpeg_decompress_struct& decoder = file.decoder;
  // Made before the jump back can come, so that the jump leaves nothing of its own unfreed.
  GdkPixbuf* volatile picture = nullptr;
  if (setjmp(file.error.back)) {
    jpeg_destroy_decompress(&decoder);
    if (picture) g_object_unref(picture);
    file.raise_damaged();
  }
  file.start();
  if (decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&decoder);
    return {};
  }
  try {
    refuse_oversized_image(path, int(decoder.image_width), int(decoder.image_height));
  } catch (...) {
    jpeg_destroy_decompress(&decoder);
    throw;
  }
  decoder.out_color_space = JCS_RGB;
  decoder.scale_num = 1;
  decoder.scale_denom =
      scale_denominator(Dimensions(int(decoder.image_width), int(decoder.image_height)), size);
  jpeg_start_decompress(&decoder);
  const int width = int(decoder.output_width), height = int(decoder.output_height);
  picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!picture) {
    jpeg_destroy_decompress(&decoder);
    throw Glib::Error(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Not enough memory to load " + path);
  }
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  bool abandoned = false;
  while (int(decoder.output_scanline) < height) {
    if (read_stopped()) {
      abandoned = true;
      break;
    }
    JSAMPROW rows[16];
    const int first = int(decoder.output_scanline), count = std::min(16, height - first);
    for (int i = 0; i < count; ++i) rows[i] = pixels + size_t(first + i) * stride;
    jpeg_read_scanlines(&decoder, rows, JDIMENSION(count));
  }
  if (abandoned)
    jpeg_abort_decompress(&decoder);
  else
    jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  PixbufPtr decoded = PixbufPtr::adopt(picture);
  if (abandoned) throw Gio::Error(Gio::Error::CANCELLED, "Reading " + path + " was abandoned");
  if (width == size.width && height == size.height) return decoded;
  return scale_pixbuf_in_bands(decoded.get(), size.width, size.height, GDK_INTERP_BILINEAR);
}

namespace {

// Through one decoder, a few transformers and one encoder, overlapped: for a picture that cannot be
// read in strips (a progressive one is decoded whole before its first row comes).
std::optional<Dimensions> transform_through_pipeline(const std::string& source, const std::string& target,
                                                     JpegQuality quality, const PixelTransformer& transformer,
                                                     const std::vector<uint8_t>& segments) {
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
      // A full disk is said as the system says it, not as the codec guesses.
      pipeline.fail("Unable to write " + target + ": " +
                    (encode_error.system_error ? g_strerror(encode_error.system_error) : encode_error.message));
      return;
    }
    jpeg_create_compress(&writer);
    jpeg_stdio_dest(&writer, out.get());
    set_up_rgb_writer(writer, width, height, quality);
    jpeg_start_compress(&writer, TRUE);
    for_each_segment(segments, [&](uint8_t marker, const JOCTET* payload, size_t length) {
      jpeg_write_marker(&writer, marker, payload, unsigned(length));
      return true;
    });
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
        transform_rows(*own, band->pixels.data(), width, band->rows);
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
  if (std::fflush(out.get()) != 0 || std::ferror(out.get())) raise_write_failure(target, errno);
  return Dimensions(width, height);
}

// A picture of several pieces is one baseline JPEG with a restart marker after each row of MCUs of
// the encoder: each piece is then an independent stretch of the scan, which a decoder, a transformer
// and an encoder make alone, and the pieces joined are byte for byte what one encoder with those
// restarts writes. Each thread takes the pieces in order from where it starts, and one whose next is
// taken starts again halfway along the longest run left, so that they all end together however the
// processors are shared. A decoder starts where the scan has been read to (`JpegScanReader`), or,
// past what that reads, skips to its piece, which costs the entropy decoding of the rows above.
constexpr int kMcuRows = 16;  // of the encoder, whose defaults sample the chroma 2x2
// The restart markers of a stretch are numbered from 0 again; a piece that starts at a multiple of
// eight MCU rows numbers them as the whole picture would.
constexpr int kStripUnit = 8 * kMcuRows;
constexpr int kMaxStrips = 8;
constexpr int kBandRows = 4 * kMcuRows;

int pieces_of(int height) { return (height + kStripUnit - 1) / kStripUnit; }

struct Piece {
  int first = 0, rows = 0;
  std::vector<JOCTET> encoded;  // a whole JPEG of the piece alone
  bool done = false;
  // The picture from the piece's first row on, once the scan has been read to it.
  std::optional<JpegScanReader::Stretch> from;
};

// What the threads share. Pieces are taken, and the scan's reading settled, under the lock.
struct Work {
  Work(std::span<const uint8_t> file, const std::string& source, const std::string& target, JpegQuality quality,
       const PixelTransformer& transformer, Dimensions size, int mcu_height)
      : file(file), source(source), target(target), quality(quality), transformer(transformer), width(size.width),
        mcu_height(mcu_height), pieces(size_t(pieces_of(size.height))), taken(pieces.size()) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      pieces[i].first = int(i) * kStripUnit;
      pieces[i].rows = std::min(size.height - pieces[i].first, kStripUnit);
    }
  }

  std::span<const uint8_t> file;
  const std::string& source;
  const std::string& target;
  JpegQuality quality;
  const PixelTransformer& transformer;
  int width = 0;
  int mcu_height = 0;  // of the source, for the rows a stretch has before its piece
  std::vector<Piece> pieces;

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> taken;
  int settled = 1;  // pieces whose start the scan's reading has settled, a stretch or none
  bool failed = false;
  std::string failure;  // the first
  std::atomic<bool> stop{false};

  void settle(int count) {
    std::lock_guard lock(mutex);
    settled = count;
    changed.notify_all();
  }
  void fail(std::string why) {
    std::lock_guard lock(mutex);
    if (!std::exchange(failed, true)) failure = std::move(why);
    stop = true;
    changed.notify_all();
  }
  bool take(int piece) {
    std::lock_guard lock(mutex);
    if (failed || taken[size_t(piece)]) return false;
    taken[size_t(piece)] = true;
    return true;
  }
  // Waits until the piece's start is settled.
  void wait_for(int piece) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return failed || settled > piece; });
  }
  // Where a thread whose next piece is taken starts again: halfway along the longest run of pieces
  // no one has taken whose start is known, leaving the first half to the thread before it. None
  // when no run of two is left, or will be once the scan is read further.
  std::optional<int> next_start() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (failed) return std::nullopt;
      int best = -1, best_length = 1;
      bool more_to_come = false;
      for (int at = 0; at < int(pieces.size());) {
        if (taken[size_t(at)]) {
          ++at;
          continue;
        }
        int end = at;
        while (end < int(pieces.size()) && !taken[size_t(end)]) ++end;
        const int known_end = std::min(end, settled);
        const int middle = at + (known_end - at) / 2;
        if (known_end - at > best_length && pieces[size_t(middle)].from) {
          best = middle;
          best_length = known_end - at;
        }
        more_to_come = more_to_come || (end - at >= 2 && end > settled);
        at = end;
      }
      if (best >= 0) return best;
      if (!more_to_come || settled >= int(pieces.size())) return std::nullopt;
      changed.wait(lock);
    }
  }
};

// The encoder's output into a vector: libjpeg's own memory target loses track of the buffer it grew
// when the encoder fails after that.
struct VectorTarget {
  jpeg_destination_mgr manager{};
  std::vector<JOCTET>* bytes = nullptr;

  static void start(j_compress_ptr writer) {
    auto* target = reinterpret_cast<VectorTarget*>(writer->dest);
    target->bytes->resize(size_t(1) << 16);
    target->manager.next_output_byte = target->bytes->data();
    target->manager.free_in_buffer = target->bytes->size();
  }
  static boolean grow(j_compress_ptr writer) {
    auto* target = reinterpret_cast<VectorTarget*>(writer->dest);
    const size_t used = target->bytes->size();
    target->bytes->resize(2 * used);
    target->manager.next_output_byte = target->bytes->data() + used;
    target->manager.free_in_buffer = target->bytes->size() - used;
    return TRUE;
  }
  static void end(j_compress_ptr writer) {
    auto* target = reinterpret_cast<VectorTarget*>(writer->dest);
    target->bytes->resize(target->bytes->size() - target->manager.free_in_buffer);
  }
};

// The decoder's input from memory, in two stretches read one after the other.
class TwoPartSource {
 public:
  TwoPartSource() = default;
  TwoPartSource(std::span<const uint8_t> first, std::span<const uint8_t> second) : parts_{first, second} {}

  void attach(jpeg_decompress_struct& decoder) {
    manager_.init_source = [](j_decompress_ptr) {};
    manager_.fill_input_buffer = fill;
    manager_.skip_input_data = skip;
    manager_.resync_to_restart = jpeg_resync_to_restart;
    manager_.term_source = [](j_decompress_ptr) {};
    manager_.bytes_in_buffer = 0;
    manager_.next_input_byte = nullptr;
    decoder.src = &manager_;
  }

 private:
  static boolean fill(j_decompress_ptr decoder) {
    auto* self = reinterpret_cast<TwoPartSource*>(decoder->src);
    while (self->next_ < 2 && self->parts_[self->next_].empty()) ++self->next_;
    if (self->next_ < 2) {
      const std::span<const uint8_t> part = self->parts_[self->next_++];
      self->manager_.next_input_byte = part.data();
      self->manager_.bytes_in_buffer = part.size();
      return TRUE;
    }
    // As libjpeg's own sources do at the data's end: a warning, and an end marker in its place.
    static const JOCTET end[2] = {0xFF, JPEG_EOI};
    WARNMS(decoder, JWRN_JPEG_EOF);
    self->manager_.next_input_byte = end;
    self->manager_.bytes_in_buffer = 2;
    return TRUE;
  }
  static void skip(j_decompress_ptr decoder, long count) {
    jpeg_source_mgr* manager = decoder->src;
    while (count > long(manager->bytes_in_buffer)) {
      count -= long(manager->bytes_in_buffer);
      fill(decoder);
    }
    if (count <= 0) return;
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= size_t(count);
  }

  // First: libjpeg is handed the manager's address as the source's.
  jpeg_source_mgr manager_{};
  std::span<const uint8_t> parts_[2];
  int next_ = 0;
};
static_assert(std::is_standard_layout_v<TwoPartSource>);

// Out of line: the locals of the function that sets up a codec's jump back may be clobbered by it.
[[gnu::noinline]] void fail_work(Work& work, const char* what, const std::string& path, const char* why) {
  work.fail(std::string(what) + " " + path + (why ? std::string(": ") + why : std::string()));
}

// The band's rows, and the codecs, are the thread's own, made on it: filling every thread's band
// first held up all of them.
void encode_pieces(Work& work, int start, std::unique_ptr<JSAMPLE[]>& band) {
  try {
    band = std::make_unique_for_overwrite<JSAMPLE[]>(size_t(work.width) * 3 * kBandRows);
  } catch (const std::bad_alloc&) {
    fail_work(work, "Unable to read", work.source, "not enough memory");
    return;
  }
  const auto own = work.transformer.copy();
  const int last = int(work.pieces.size()) - 1;
  VectorTarget target_bytes;
  target_bytes.manager.init_destination = VectorTarget::start;
  target_bytes.manager.empty_output_buffer = VectorTarget::grow;
  target_bytes.manager.term_destination = VectorTarget::end;
  TwoPartSource input;
  jpeg_decompress_struct decoder{};
  jpeg_compress_struct writer{};
  ErrorExit error;
  decoder.err = jpeg_std_error(&error.manager);
  writer.err = &error.manager;
  error.manager.error_exit = leave;
  error.manager.emit_message = warn;
  if (setjmp(error.back)) {
    if (error.in_writer)
      fail_work(work, "Unable to write", work.target, error.message);
    else
      fail_work(work, "Unable to read", work.source, error.message);
    jpeg_destroy_compress(&writer);
    jpeg_destroy_decompress(&decoder);
    return;
  }
  jpeg_create_decompress(&decoder);
  jpeg_create_compress(&writer);
  writer.dest = &target_bytes.manager;
  for (std::optional<int> from = start; from; from = work.next_start()) {
    int piece = *from;
    work.wait_for(piece);
    const Piece& first = work.pieces[size_t(piece)];
    input = first.from ? TwoPartSource(first.from->head, first.from->tail) : TwoPartSource(work.file, {});
    input.attach(decoder);
    jpeg_read_header(&decoder, TRUE);
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    // The file changed since its header was read for the pieces.
    if (int(decoder.output_width) != work.width) {
      fail_work(work, "Unable to read", work.source, "the file changed while it was read");
      break;
    }
    // A stretch's made-up row of MCUs, and the real one above the piece.
    const int before = first.from ? 2 * work.mcu_height : first.first;
    if (before > 0) jpeg_skip_scanlines(&decoder, JDIMENSION(before));
    for (; piece <= last && work.take(piece); ++piece) {
      Piece& current = work.pieces[size_t(piece)];
      target_bytes.bytes = &current.encoded;
      set_up_rgb_writer(writer, work.width, current.rows, work.quality);
      writer.restart_in_rows = 1;
      jpeg_start_compress(&writer, TRUE);
      for (int done = 0; done < current.rows;) {
        if (work.stop) {
          jpeg_destroy_compress(&writer);
          jpeg_destroy_decompress(&decoder);
          return;
        }
        const int rows = std::min(kBandRows, current.rows - done);
        for (int row = 0; row < rows;) {
          JSAMPROW line = band.get() + size_t(row) * work.width * 3;
          row += int(jpeg_read_scanlines(&decoder, &line, 1));
        }
        transform_rows(*own, band.get(), work.width, rows);
        for (int row = 0; row < rows; ++row) {
          JSAMPROW line = band.get() + size_t(row) * work.width * 3;
          jpeg_write_scanlines(&writer, &line, 1);
        }
        done += rows;
      }
      jpeg_finish_compress(&writer);
      current.done = true;
    }
    // Only the decoder of the last piece reads on to the picture's end, where a damaged tail would show.
    if (piece > last)
      jpeg_finish_decompress(&decoder);
    else
      jpeg_abort_decompress(&decoder);
  }
  jpeg_destroy_compress(&writer);
  jpeg_destroy_decompress(&decoder);
}

// Where the piece's scan starts, just past its SOS segment; 0 when libjpeg's output is not the
// complete file it should be.
size_t scan_start(const Piece& piece) {
  const JOCTET* data = piece.encoded.data();
  const size_t size = piece.encoded.size();
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[size - 2] != 0xFF || data[size - 1] != 0xD9) return 0;
  for (size_t at = 2; at + 4 <= size && data[at] == 0xFF;) {
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (data[at + 1] == 0xDA) return at + 2 + length <= size - 2 ? at + 2 + length : 0;
    at += 2 + length;
  }
  return 0;
}

// What tells a file apart from what it was when it was read.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The whole file, which the pieces' decoders share.
std::vector<uint8_t> read_whole(const std::string& path, const std::atomic<bool>* stop = nullptr) {
  FilePtr in(std::fopen(path.c_str(), "rb"));
  if (!in) throw Gio::Error(Gio::Error::FAILED, "Unable to open " + path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (size_t got; !(stop && *stop) && (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(in.get()))
    throw Gio::Error(Gio::Error::FAILED, "Unable to read " + path + ": " + g_strerror(errno));
  return bytes;
}

// Where the stretch from a piece on starts: at the row of MCUs above the piece's, for the colours
// its first row is drawn from. Reads the scan on to it.
std::optional<JpegScanReader::RowStart> read_to_piece(JpegScanReader& scan, int piece) {
  const int first = piece * kStripUnit;
  if (first % scan.mcu_height() != 0) return std::nullopt;
  return scan.read_to(first / scan.mcu_height() - 1);
}

// A file's bytes and its scan read ahead of a transform, on a thread of its own; each piece's start
// is settled in order, as the transform's own reading would settle it.
struct ReadAhead {
  explicit ReadAhead(std::string path) : path(std::move(path)) {}

  const std::string path;
  std::mutex mutex;
  std::condition_variable changed;
  bool read = false;  // the bytes are read, and the scan opened (or found not to be of the kind)
  int settled = 1;
  std::atomic<bool> stop{false};
  // Set before `read`, and left alone after it but for the starts past `settled`.
  std::optional<FileIdentity> identity;
  std::vector<uint8_t> bytes;
  std::optional<JpegScanReader> scan;
  std::vector<std::optional<JpegScanReader::RowStart>> starts;

  void run() {
    int pieces = 0;
    try {
      identity = identity_of(path);
      bytes = read_whole(path, &stop);
      if (stop || identity != identity_of(path)) identity.reset();
      if (identity) scan = JpegScanReader::open(bytes);
      if (scan) pieces = pieces_of(scan->height());
    } catch (...) {
      // The transform reads the file again, and says what it meets.
      identity.reset();
    }
    starts.resize(size_t(pieces));
    {
      std::lock_guard lock(mutex);
      read = true;
      changed.notify_all();
    }
    for (int i = 1; i < pieces && identity && !stop; ++i) {
      starts[size_t(i)] = read_to_piece(*scan, i);
      std::lock_guard lock(mutex);
      settled = i + 1;
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    settled = std::max(settled, pieces);
    changed.notify_all();
  }
  void wait_until_read() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return read; });
  }
  std::optional<JpegScanReader::RowStart> start_of(int piece) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return settled > piece; });
    return piece < int(starts.size()) ? starts[size_t(piece)] : std::nullopt;
  }
};

std::mutex read_ahead_mutex;
std::shared_ptr<ReadAhead> read_ahead;
// Its thread holds the read ahead it runs, which may outlive the one kept here; a program that
// ends without jpeg_end_read_ahead waits for it to stop.
struct ReadAheadThread {
  std::thread thread;
  ~ReadAheadThread() {
    if (read_ahead) read_ahead->stop = true;
    if (thread.joinable()) thread.join();
  }
} read_ahead_runner;

// The read ahead of `path`, taken for a transform; none when there is none, or the file changed.
std::shared_ptr<ReadAhead> take_read_ahead(const std::string& path) {
  std::shared_ptr<ReadAhead> ahead;
  {
    std::lock_guard lock(read_ahead_mutex);
    if (!read_ahead || read_ahead->path != path) return nullptr;
    ahead = std::move(read_ahead);
  }
  ahead->wait_until_read();
  if (!ahead->identity || !ahead->scan || ahead->identity != identity_of(path)) return nullptr;
  return ahead;
}

// Under read_ahead_mutex.
void stop_read_ahead() {
  if (read_ahead) read_ahead->stop = true;
  if (read_ahead_runner.thread.joinable()) read_ahead_runner.thread.join();
  read_ahead.reset();
}

}  // namespace

void jpeg_end_read_ahead() {
  std::lock_guard lock(read_ahead_mutex);
  stop_read_ahead();
}

void jpeg_wait_for_read_ahead() {
  std::shared_ptr<ReadAhead> ahead;
  {
    std::lock_guard lock(read_ahead_mutex);
    ahead = read_ahead;
  }
  if (ahead) ahead->wait_until_read();
}

void jpeg_read_ahead_for_transform(const std::string& path) {
  std::lock_guard lock(read_ahead_mutex);
  if (read_ahead && read_ahead->path == path) {
    std::lock_guard read_lock(read_ahead->mutex);
    if (!read_ahead->read || (read_ahead->identity && read_ahead->identity == identity_of(path))) return;
  }
  stop_read_ahead();
  read_ahead = std::make_shared<ReadAhead>(path);
  try {
    read_ahead_runner.thread = std::thread([ahead = read_ahead] { ahead->run(); });
  } catch (const std::system_error&) {
    read_ahead.reset();
  }
}

namespace {

// The end of the JFIF header that libjpeg's encoder writes after SOI, where the segments of the
// metadata go; 2 (just past SOI) when it wrote none.
size_t after_jfif_header(std::span<const uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[2] != 0xFF || jpeg[3] != 0xE0) return 2;
  return 2 + for_each_segment(jpeg.subspan(2), [](uint8_t marker, const JOCTET*, size_t) { return marker == 0xE0; });
}

}  // namespace

std::vector<uint8_t> jpeg_metadata_segments(PhotoMetadata& metadata) {
  // A small picture of this encoder carries the metadata through the library's own save.
  constexpr int kSide = 16;
  std::vector<JOCTET> carrier;
  {
    VectorTarget target_bytes;
    target_bytes.bytes = &carrier;
    target_bytes.manager.init_destination = VectorTarget::start;
    target_bytes.manager.empty_output_buffer = VectorTarget::grow;
    target_bytes.manager.term_destination = VectorTarget::end;
    jpeg_compress_struct writer{};
    jpeg_error_mgr errors{};
    // Nothing here can fail but memory, which ends the process as libjpeg's default does.
    writer.err = jpeg_std_error(&errors);
    jpeg_create_compress(&writer);
    writer.dest = &target_bytes.manager;
    set_up_rgb_writer(writer, kSide, kSide, JpegQuality::HIGH);
    jpeg_start_compress(&writer, TRUE);
    std::vector<JSAMPLE> row(size_t(kSide) * 3, 128);
    for (int y = 0; y < kSide; ++y) {
      JSAMPROW line = row.data();
      jpeg_write_scanlines(&writer, &line, 1);
    }
    jpeg_finish_compress(&writer);
    jpeg_destroy_compress(&writer);
  }
  const std::vector<uint8_t> saved = metadata.write_to_buffer(carrier);
  // The library adds its segments among the header's (a comment goes before the frame) and keeps the
  // rest as it was: those segments are what it would add to a picture of this encoder of any size,
  // and readers take them anywhere before the scan.
  const std::span<const uint8_t> written(saved);
  std::vector<uint8_t> added, kept;
  const size_t header = 2 + for_each_segment(written.subspan(2), [&](uint8_t marker, const JOCTET* payload, size_t length) {
    if (marker == 0xDA) return false;
    const bool metadata = (marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE;
    std::vector<uint8_t>& to = metadata ? added : kept;
    to.insert(to.end(), payload - 4, payload + length);
    return true;
  });
  const size_t carrier_header = 2 + for_each_segment(std::span<const uint8_t>(carrier).subspan(2),
                                                     [](uint8_t marker, const JOCTET*, size_t) { return marker != 0xDA; });
  const bool only_added = written.size() >= 2 && std::equal(written.begin(), written.begin() + 2, carrier.begin()) &&
                          kept.size() + 2 == carrier_header &&
                          std::equal(kept.begin(), kept.end(), carrier.begin() + 2) &&
                          std::equal(carrier.begin() + long(carrier_header), carrier.end(), written.begin() + long(header),
                                     written.end());
  if (!only_added) throw Gio::Error(Gio::Error::FAILED, "The metadata library changed more than the metadata of a JPEG");
  return added;
}

std::optional<Dimensions> jpeg_transform_stream(const std::string& source, const std::string& target, JpegQuality quality,
                                                const PixelTransformer& transformer, int most_strips,
                                                const JpegSegmentsFor& segments_for) {
  Dimensions size;
  bool progressive = false;
  {
    FileDecoder file(source, warn);
    if (setjmp(file.error.back)) {
      jpeg_destroy_decompress(&file.decoder);
      throw Gio::Error(Gio::Error::FAILED, "Unable to read " + source + ": " + file.error.message);
    }
    file.start();
    const jpeg_decompress_struct& decoder = file.decoder;
    const bool colour =
        decoder.num_components == 3 && (decoder.jpeg_color_space == JCS_YCbCr || decoder.jpeg_color_space == JCS_RGB);
    size = Dimensions(int(decoder.image_width), int(decoder.image_height));
    progressive = decoder.progressive_mode;
    jpeg_destroy_decompress(&file.decoder);
    if (!colour) return std::nullopt;
  }
  const std::vector<uint8_t> segments = segments_for ? segments_for(size) : std::vector<uint8_t>();
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const int allowed = most_strips > 0 ? most_strips : std::clamp(cores - 1, 1, kMaxStrips);
  const int strips = std::min(allowed, size.height / kStripUnit);
  if (progressive || strips < 2) return transform_through_pipeline(source, target, quality, transformer, segments);

  // Where each thread starts. One further down waits longer for the scan to be read to its start, so
  // it is given fewer rows for all to end together: reading a row costs about a fifth of decoding,
  // transforming and encoding it.
  const int units = pieces_of(size.height);
  constexpr double kReadCost = 0.2;
  std::vector<int> starts(static_cast<size_t>(strips), 0);
  for (int i = 1; i < strips; ++i) {
    const double share = (1 - std::pow(1 - kReadCost, i)) / (1 - std::pow(1 - kReadCost, strips));
    starts[size_t(i)] = std::clamp(int(std::lround(units * share)), starts[size_t(i) - 1] + 1, units - (strips - i));
  }
  // The bytes and the scan read ahead, or read here.
  const std::shared_ptr<ReadAhead> ahead = take_read_ahead(source);
  std::vector<uint8_t> own_bytes;
  if (!ahead) own_bytes = read_whole(source);
  const std::span<const uint8_t> bytes = ahead ? std::span<const uint8_t>(ahead->bytes) : own_bytes;
  std::optional<JpegScanReader> own_scan;
  if (!ahead) own_scan = JpegScanReader::open(bytes);
  JpegScanReader* scan = ahead ? &*ahead->scan : own_scan ? &*own_scan : nullptr;
  Work work(bytes, source, target, quality, transformer, size, scan ? scan->mcu_height() : 0);
  {
    std::vector<std::unique_ptr<JSAMPLE[]>> bands(static_cast<size_t>(strips));
    auto run = [&](int i) { encode_pieces(work, starts[size_t(i)], bands[size_t(i)]); };
    std::vector<std::thread> threads;
    try {
      while (threads.size() < size_t(strips)) threads.emplace_back(run, int(threads.size()));
    } catch (const std::system_error&) {
      // The starts no thread was left for are run here after the others.
    }
    // The scan read to each piece's start on this thread meanwhile, unless it was read ahead.
    for (int i = 1; i < units; ++i) {
      Piece& piece = work.pieces[size_t(i)];
      if (scan && !work.stop) {
        try {
          const auto row_start = ahead ? ahead->start_of(i) : read_to_piece(*scan, i);
          if (row_start) piece.from = scan->stretch_from(*row_start, scan->mcu_height() + size.height - piece.first);
        } catch (const std::bad_alloc&) {
          scan = nullptr;
        }
      }
      work.settle(i + 1);
    }
    for (int i = int(threads.size()); i < strips; ++i) run(i);
    for (auto& thread : threads) thread.join();
  }
  if (work.failed) throw Gio::Error(Gio::Error::FAILED, work.failure);
  std::vector<Piece>& parts = work.pieces;
  const std::string incomplete = "Unable to write " + target + ": the encoder's output is incomplete";
  for (const Piece& piece : parts)
    if (!piece.done) throw Gio::Error(Gio::Error::FAILED, incomplete);

  // The first piece's headers with the whole picture's height, then each piece's scan, those after
  // the first behind the restart marker that the row of MCUs before them ends with.
  const size_t start = scan_start(parts[0]);
  if (start == 0) throw Gio::Error(Gio::Error::FAILED, incomplete);
  std::vector<JOCTET> headers(parts[0].encoded.begin(), parts[0].encoded.begin() + long(start));
  for (size_t at = 2; at + 7 <= start;) {
    if (headers[at + 1] == 0xC0) {
      headers[at + 5] = static_cast<unsigned char>(size.height >> 8);
      headers[at + 6] = static_cast<unsigned char>(size.height & 0xFF);
    }
    at += 2 + (size_t(headers[at + 2]) << 8 | headers[at + 3]);
  }
  headers.insert(headers.begin() + long(after_jfif_header(headers)), segments.begin(), segments.end());
  FilePtr out(std::fopen(target.c_str(), "wb"));
  if (!out) throw Gio::Error(Gio::Error::FAILED, "Unable to create " + target);
  bool written = std::fwrite(headers.data(), 1, headers.size(), out.get()) == headers.size();
  for (size_t i = 0; i < parts.size() && written; ++i) {
    const Piece& piece = parts[i];
    const size_t from = i == 0 ? start : scan_start(piece);
    if (from == 0) throw Gio::Error(Gio::Error::FAILED, incomplete);
    if (i > 0) {
      const unsigned char restart[2] = {0xFF, static_cast<unsigned char>(JPEG_RST0 + (piece.first / kMcuRows - 1) % 8)};
      written = std::fwrite(restart, 1, 2, out.get()) == 2;
    }
    const size_t length = piece.encoded.size() - 2 - from;
    written = written && std::fwrite(piece.encoded.data() + from, 1, length, out.get()) == length;
  }
  const unsigned char end[2] = {0xFF, 0xD9};
  written = written && std::fwrite(end, 1, 2, out.get()) == 2;
  if (!written || std::fflush(out.get()) != 0 || std::ferror(out.get())) raise_write_failure(target, errno);
  return size;
}

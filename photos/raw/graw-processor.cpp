/*
 * Drives LibRaw's C interface and turns its several ways of failing into one kind of error. The
 * opening, unpacking, developing and writing steps run inside a guard that makes exceptions into
 * result codes; the code then goes, with the step's name, to throw_exception, which returns on 0
 * and raises otherwise. All steps work on the one LibRaw handle made by the constructor, so each
 * depends on what earlier ones left in it: parameters first, then an opened file or buffer, then
 * unpacked data, then the developed picture.
 */
#include "graw-processor.h"

#include <glib.h>

#include <new>

#include "common/printf.h"
#include "photos/raw/graw-processed-image.h"

namespace GRaw {

const Halcyra::ErrorDomain& Exception::domain() {
  // Built on first use, which C++ guards against races, so processors on several threads may raise
  // their first errors at once.
  static const Halcyra::ErrorDomain domain("graw_exception-quark");
  return domain;
}

Exception::Code Exception::code_for(int result) {
  // Positive results are errno values, LibRaw's own failures are negative. A 0 would fall through
  // to UNSPECIFIED, so success has to be sorted out before calling this.
  if (result > 0) return SYSTEM_ERROR;
  switch (result) {
    case LIBRAW_UNSPECIFIED_ERROR:
      return UNSPECIFIED;
    case LIBRAW_FILE_UNSUPPORTED:
      return UNSUPPORTED_FILE;
    case LIBRAW_REQUEST_FOR_NONEXISTENT_IMAGE:
      return NONEXISTENT_IMAGE;
    case LIBRAW_OUT_OF_ORDER_CALL:
      return OUT_OF_ORDER_CALL;
    case LIBRAW_NO_THUMBNAIL:
      return NO_THUMBNAIL;
    case LIBRAW_UNSUPPORTED_THUMBNAIL:
      return UNSUPPORTED_THUMBNAIL;
    case LIBRAW_UNSUFFICIENT_MEMORY:
      return OUT_OF_MEMORY;
    case LIBRAW_DATA_ERROR:
      return DATA_ERROR;
    case LIBRAW_IO_ERROR:
      return IO_ERROR;
    case LIBRAW_CANCELLED_BY_CALLBACK:
      return CANCELLED_BY_CALLBACK;
    case LIBRAW_BAD_CROP:
      return BAD_CROP;
    // Results of newer LibRaw releases, by what they mean: the stream was closed under the decoder;
    // an image beyond LibRaw's size limit, or beyond its memory pool.
    case LIBRAW_INPUT_CLOSED:
      return IO_ERROR;
    case LIBRAW_TOO_BIG:
    case LIBRAW_MEMPOOL_OVERFLOW:
      return OUT_OF_MEMORY;
    default:
      // A failure must never pass for success, whatever number a later LibRaw invents.
      return UNSPECIFIED;
  }
}

void throw_exception(const std::string& caller, int result) {
  if (result == LIBRAW_SUCCESS) return;
  // All errno values share one code, so the number goes into the message to tell them apart:
  // ENOENT on opening reads "open_file: System error 2: " and the system's text.
  if (result > 0)
    Exception::domain().raise(
        Exception::SYSTEM_ERROR,
        Halcyra::format("%s: System error %d: %s", caller.c_str(), result, g_strerror(result)));
  Exception::domain().raise(Exception::code_for(result),
                            Halcyra::format("%s: %s", caller.c_str(), libraw_strerror(result)));
}

namespace {

// LibRaw's C interface lets some of its C++ exceptions through (a text file given to open, say):
// they become results like any other failure.
template <class Call>
int guarded(Call call) {
  // Lack of memory is caught first to keep its own code. The catch-all is needed because LibRaw
  // also throws plain enum values, which do not derive from std::exception.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return LIBRAW_UNSUFFICIENT_MEMORY;
  } catch (...) {
    return LIBRAW_UNSPECIFIED_ERROR;
  }
}

}  // namespace

Processor::Processor(unsigned options) : proc_(libraw_init(options)) {
  // A raise here skips the destructor, which is right: there is no handle to close.
  if (!proc_) Exception::domain().raise(Exception::OUT_OF_MEMORY, "init: unable to create a RAW decoder");
}

Processor::~Processor() { libraw_close(proc_); }

void Processor::configure_for_rgb_display(bool half_size) {
  libraw_output_params_t& params = get_output_params();
  params.bright = 1.0f;
  // Half size makes one pixel of each 2 x 2 sensor block, so a 96 x 64 frame develops to 48 x 32.
  params.half_size = half_size ? 1 : 0;
  params.highlight = static_cast<int>(HighlightMode::CLIP);
  // With both balances on, the camera's is used when the file has one, and the automatic one
  // stands in otherwise.
  params.use_auto_wb = 1;
  params.use_camera_wb = 1;
  params.use_camera_matrix = 1;
  params.output_color = static_cast<int>(Colorspace::SRGB);
  // ProcessedImage::create accepts 8 bits only; with 16 here it would raise DATA_ERROR.
  params.output_bps = 8;
  params.user_flip = static_cast<int>(Flip::FROM_SOURCE);
  params.user_qual = static_cast<int>(InterpolationQuality::PPG);
  // Has no effect while no_auto_bright is 1.
  params.auto_bright_thr = 0.01f;
  params.no_auto_bright = 1;
  params.use_fuji_rotate = static_cast<int>(FujiRotate::USE);
}

// Afterwards unpack is refused as out of order until something is opened again.
void Processor::recycle() { libraw_recycle(proc_); }

void Processor::open_file(const std::string& filename) {
  throw_exception("open_file", guarded([&] { return libraw_open_file(proc_, filename.c_str()); }));
}

void Processor::open_buffer(const uint8_t* buffer, size_t length) {
  // LibRaw only reads the buffer, but its C interface is not const-correct.
  throw_exception("open_buffer",
                  guarded([&] { return libraw_open_buffer(proc_, const_cast<uint8_t*>(buffer), length); }));
}

void Processor::unpack() {
  throw_exception("unpack", guarded([&] { return libraw_unpack(proc_); }));
}

void Processor::unpack_thumb() {
  throw_exception("unpack_thumb", guarded([&] { return libraw_unpack_thumb(proc_); }));
}

void Processor::process() {
  throw_exception("process", guarded([&] { return libraw_dcraw_process(proc_); }));
}

// Updates the sizes in the handle. get_sizes returns a copy, so one taken earlier does not show
// the change.
void Processor::adjust_sizes_info_only() {
  throw_exception("adjust_sizes_info_only", guarded([&] { return libraw_adjust_sizes_info_only(proc_); }));
}

void Processor::ppm_tiff_writer(const std::string& filename) {
  throw_exception("ppm_tiff_writer",
                  guarded([&] { return libraw_dcraw_ppm_tiff_writer(proc_, filename.c_str()); }));
}

void Processor::thumb_writer(const std::string& filename) {
  throw_exception("thumb_writer",
                  guarded([&] { return libraw_dcraw_thumb_writer(proc_, filename.c_str()); }));
}

std::shared_ptr<ProcessedImage> Processor::make_mem_image() { return ProcessedImage::create(*this); }

std::shared_ptr<ProcessedImage> Processor::make_thumb_image() {
  return ProcessedImage::create_from_thumb(*this);
}

}  // namespace GRaw

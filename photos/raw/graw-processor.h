#pragma once
// One LibRaw decoder for one file: configured, opened, unpacked, then developed (or only measured).
// Every LibRaw failure is raised as a Glib::Error of GRaw::Exception whose message starts with the
// operation's name. A processor and its images belong to the thread that made them; several threads
// may each run their own.
#include <libraw/libraw.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/error-domain.h"

namespace GRaw {

// LibRaw's own numbers for the output parameters.
enum class Colorspace { RAW = 0, SRGB = 1, ADOBE = 2, WIDE = 3, PROPHOTO = 4, XYZ = 5 };
enum class Flip { FROM_SOURCE = -1, NONE = 0, UPSIDE_DOWN = 3, COUNTERCLOCKWISE = 5, CLOCKWISE = 6 };
enum class FujiRotate { USE = -1, DONT_USE = 0 };
enum class HighlightMode { CLIP = 0, UNCLIP = 1, BLEND = 2, REBUILD = 3 };
enum class InterpolationQuality { LINEAR = 0, VNG = 1, PPG = 2, AHD = 3 };

// "graw_exception-quark".
struct Exception {
  enum Code {
    UNSPECIFIED = 0,
    UNSUPPORTED_FILE = 1,
    NONEXISTENT_IMAGE = 2,
    OUT_OF_ORDER_CALL = 3,
    NO_THUMBNAIL = 4,
    UNSUPPORTED_THUMBNAIL = 5,
    OUT_OF_MEMORY = 6,
    DATA_ERROR = 7,
    IO_ERROR = 8,
    CANCELLED_BY_CALLBACK = 9,
    BAD_CROP = 10,
    SYSTEM_ERROR = 11,
  };
  static const Halcyra::ErrorDomain& domain();
  // The code for a LibRaw result other than 0. Every negative result is an error, also those this
  // program does not know by name: they read as the nearest kind, else UNSPECIFIED.
  static Code code_for(int result);
};

// Raises the error for a LibRaw result ("caller: LibRaw's text", or "caller: System error N: text"
// for an operating-system error number); nothing for 0.
void throw_exception(const std::string& caller, int result);

class ProcessedImage;

class Processor {
 public:
  // LibRaw's init with `options` as its flags (the program passes 0).
  explicit Processor(unsigned options = 0);
  ~Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // The live parameter block: fields written here steer the next development.
  libraw_output_params_t& get_output_params() { return proc_->params; }
  libraw_image_sizes_t get_sizes() const { return proc_->sizes; }
  libraw_iparams_t get_image_params() const { return proc_->idata; }
  libraw_imgother_t get_image_other() const { return proc_->other; }
  libraw_thumbnail_t get_thumbnail() const { return proc_->thumbnail; }

  // 8-bit sRGB with camera white balance and matrix, highlights clipped, no automatic brightening,
  // PPG interpolation, the file's own orientation; everything else at LibRaw's defaults.
  void configure_for_rgb_display(bool half_size);
  void recycle();

  void open_file(const std::string& filename);
  // LibRaw reads the buffer in place: it must outlive the processor's use of it.
  void open_buffer(const uint8_t* buffer, size_t length);
  void unpack();
  void unpack_thumb();
  void process();
  void adjust_sizes_info_only();
  void ppm_tiff_writer(const std::string& filename);
  void thumb_writer(const std::string& filename);
  std::shared_ptr<ProcessedImage> make_mem_image();
  std::shared_ptr<ProcessedImage> make_thumb_image();

  libraw_data_t* get() const { return proc_; }

 private:
  libraw_data_t* proc_;
};

}  // namespace GRaw

/*
 * Bytes are copied unchanged until a converter is installed, after which each conversion step is
 * handed to it. Both paths feed the total counts, while the converted counts grow only once a
 * converter is in place. Because the same object stays in the stream throughout, installing a
 * converter needs no rebuilding of the streams around it.
 */
#include "mail/engine/util/midstream-converter.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "mail/engine/util/detail/util-log.h"

namespace Mirel::Stream {

// ObjectBase gets a type name so that glibmm registers a GType of its own for the class, through
// which GIO reaches the vfunc overrides.
MidstreamConverter::MidstreamConverter(std::string name)
    : Glib::ObjectBase("MirelStreamMidstreamConverter"), Gio::Converter(), Glib::Object(), name_(std::move(name)) {}

Glib::RefPtr<MidstreamConverter> MidstreamConverter::create(const std::string& name) {
  return Glib::RefPtr<MidstreamConverter>(new MidstreamConverter(name));
}

bool MidstreamConverter::install(const Glib::RefPtr<Gio::Converter>& converter) {
  if (converter_ || !converter) return false;
  converter_ = converter;
  return true;
}

Gio::ConverterResult MidstreamConverter::convert_vfunc(const void* inbuf, gsize inbuf_size, void* outbuf,
                                                       gsize outbuf_size, Gio::ConverterFlags flags,
                                                       gsize& bytes_read, gsize& bytes_written) {
  if (converter_) {
    // Errors pass up to the converter stream as they are.
    auto result = converter_->convert(inbuf, inbuf_size, outbuf, outbuf_size, flags, bytes_read, bytes_written);
    // Not reached when the converter throws, so a failed step leaves the counts as they were.
    total_bytes_read_ += bytes_read;
    converted_bytes_read_ += bytes_read;
    total_bytes_written_ += bytes_written;
    converted_bytes_written_ += bytes_written;
    if (log_performance_ && (bytes_read > 0 || bytes_written > 0)) {
      // Smaller over larger gives the same percentage for either direction: 250 read and 1000
      // written logs 25%, as does 1000 read and 250 written.
      uint64_t smaller = std::min(converted_bytes_read_, converted_bytes_written_);
      uint64_t larger = std::max(converted_bytes_read_, converted_bytes_written_);
      Detail::debug_plain(Halcyra::format("util-converter:46: %s read/written: %" PRIu64 "/%" PRIu64 " (%" PRIu64 "%%)",
                                          name_.c_str(), converted_bytes_read_, converted_bytes_written_,
                                          larger ? smaller * 100 / larger : 0));
    }
    return result;
  }

  // A converter stream only knows input is consumed when told so: reporting FINISHED or FLUSHED
  // while input is left would drop it, so until then this is an ordinary conversion step.
  gsize count = std::min(inbuf_size, outbuf_size);
  // memcpy must not be given a null pointer even for zero bytes, so an empty step skips it.
  if (count > 0) std::memcpy(outbuf, inbuf, count);
  total_bytes_read_ += count;
  total_bytes_written_ += count;
  bytes_read = count;
  bytes_written = count;
  // With 10 bytes of final input and room for 4 per call, the steps copy 4, 4 and 2; the first two
  // return CONVERTED and only the last FINISHED.
  if (count < inbuf_size) return Gio::CONVERTER_CONVERTED;
  if (flags & Gio::CONVERTER_FLUSH) return Gio::CONVERTER_FLUSHED;
  if (flags & Gio::CONVERTER_INPUT_AT_END) return Gio::CONVERTER_FINISHED;
  return Gio::CONVERTER_CONVERTED;
}

// Restarts the installed converter's own state; the converter stays installed and the byte counts
// run on.
void MidstreamConverter::reset_vfunc() {
  if (converter_) converter_->reset();
}

}  // namespace Mirel::Stream

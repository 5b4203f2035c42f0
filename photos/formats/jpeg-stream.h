#pragma once
// A JPEG's picture written again through a colour transformation as a stream of row bands: decoded,
// transformed and encoded at the given quality as the rows come, never holding the whole picture. A
// baseline picture of some size is done in strips at once, one thread each, and written as a
// baseline JPEG with a restart marker after each row of MCUs; a progressive one through one decoder
// and one encoder. The pixels are the stored ones (no turn is applied), as the image loader reads
// them, and the file written has only the metadata segments its caller gives.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <giomm/cancellable.h>

#include "photos/formats/jpeg-quality.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/pixel-transformer.h"

class PhotoMetadata;

// The size of the picture written; none, with nothing written, for a JPEG whose picture is not of
// three colour components (grey, CMYK), which the caller renders as any other. Raises Gio::Error when
// the source cannot be read or decoded to its end, or the target cannot be written; a target begun
// is left as it is.
// `strips` bounds the threads (0: as many as the processors allow, 1: the single decoder's path).
// `segments`, when given, is asked once with the size of the picture before anything is written and
// answers whole JPEG segments (marker, length, payload) to write after the encoder's JFIF header, so
// that the metadata is written with the pixels instead of by a second pass over the file.
using JpegSegmentsFor = std::function<std::vector<uint8_t>(const Dimensions& size)>;
std::optional<Dimensions> jpeg_transform_stream(const std::string& source, const std::string& target, JpegQuality quality,
                                                const PixelTransformer& transformer, int strips = 0,
                                                const JpegSegmentsFor& segments = nullptr);

// Starts reading the JPEG's scan on a thread of its own, for a jpeg_transform_stream of it that is
// likely soon: that one then starts every thread at once, where it would read the scan first. The
// last file asked for is kept, with its bytes, until a transform of it takes them, another file is
// asked for, or jpeg_end_read_ahead; a file that changed meanwhile is read again by the transform.
void jpeg_read_ahead_for_transform(const std::string& path);
// Stops a read ahead under way and lets its bytes go.
void jpeg_end_read_ahead();
// For tests: until the file last asked for has been read, though not yet its scan.
void jpeg_wait_for_read_ahead();

// The segments (EXIF, XMP, IPTC, a comment) that saving `metadata` into a JPEG of this encoder adds,
// byte for byte as PhotoMetadata::write_to_file would write them into it, in their order; the
// comment, which that save puts before the frame, comes with the others. Raises gexiv2's errors, and
// Gio::Error when the save would change more of the file than its metadata.
std::vector<uint8_t> jpeg_metadata_segments(PhotoMetadata& metadata);

// What a JPEG's header says of its picture, read up to its first scan and no further.
struct JpegHeader {
  Dimensions size;
  int components = 0;  // of the stored picture: 1 grey, 3 colour, 4 CMYK or YCCK
  bool cmyk = false;
  // The JFIF header's density: unit 0 gives the pixels' aspect alone, 1 dots per inch, 2 per
  // centimetre. Unit 0 and 1:1 without a JFIF header.
  int density_unit = 0;
  uint16_t x_density = 1, y_density = 1;
};
// None when the file ends before its first scan; raises Glib::Error (the image loader's domain, a
// damaged picture) when the header cannot be read.
std::optional<JpegHeader> jpeg_read_header_of(const std::string& path);
// The same of a file's leading bytes, up to its first scan.
std::optional<JpegHeader> jpeg_read_header_of(std::span<const uint8_t> bytes);

// The picture at `size`, decoded at the least of the decoder's own reductions (1/2, 1/4, 1/8) that
// still gives at least that much each way and scaled the rest of the way, as the image loader does
// it, but read straight from the file. Raises as the loader would (a damaged picture, one beyond
// MAX_DECODED_PIXELS), and Gio's CANCELLED once reads are abandoned. None for a CMYK picture, which
// is the loader's to read.
PixbufPtr jpeg_read_scaled(const std::string& path, const Dimensions& size);
// The size jpeg_read_scaled decodes a picture of `raw` at, before it scales, for a read at `size`:
// the decoder's own reduction; none when it needs the whole picture.
std::optional<Dimensions> jpeg_reduced_size(const Dimensions& raw, const Dimensions& size);
// While on, every scaled read stops at its next rows: the program is ending and nobody waits for
// their pictures.
void jpeg_abandon_reads(bool abandon);
// While one lives, the scaled reads of its thread also stop at their next rows, as abandoned ones
// do, once its cancellable is cancelled: a read ahead that is no longer wanted gives back the
// processors at once instead of at its end.
class JpegReadCancellable {
 public:
  explicit JpegReadCancellable(const Glib::RefPtr<Gio::Cancellable>& cancellable);
  ~JpegReadCancellable();
  JpegReadCancellable(const JpegReadCancellable&) = delete;
  JpegReadCancellable& operator=(const JpegReadCancellable&) = delete;

 private:
  Glib::RefPtr<Gio::Cancellable> previous_;
};

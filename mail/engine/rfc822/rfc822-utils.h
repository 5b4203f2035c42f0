#pragma once
// Small GMime helpers of the message layer: memory streams over buffers, the transfer encoding
// for outgoing parts, charset conversion to UTF-8 and safe attachment file names.
#include <gmime/gmime.h>

#include <memory>
#include <span>
#include <string>

#include "mail/engine/memory/buffer.h"
#include "mail/engine/mime/gmime-ref.h"

namespace Mirel::RFC822::Utils {

// A filter from `from_charset` to UTF-8; an unknown charset gives a UTF-8 to UTF-8 filter (logged).
Mime::GRef<GMimeFilter> create_utf8_filter_charset(const std::string& from_charset);
// A memory stream over the buffer. A buffer that lends its byte array is used without copying and
// must outlive the stream; any other buffer is copied.
Mime::GRef<GMimeStream> create_stream_mem(const Memory::Buffer& buffer);
// Reads the stream to its end and picks the encoding: under the 7-bit constraint a NUL byte or
// mostly 8-bit data gives base64, a little 8-bit data or a line of 999 bytes and more
// quoted-printable, plain short-lined ASCII no encoding at all.
GMimeContentEncoding get_best_content_encoding(GMimeStream* stream, GMimeEncodingConstraint constraint);
// The part's file name made safe to save under: "none" when it has none (or only "." or ".."),
// slashes and NUL bytes replaced by "_", control characters removed.
std::string get_clean_attachment_filename(GMimePart* part);
// Whether `comp` occurs in `array` at `index`; the caller keeps index plus its length in range.
bool comp_char_arr_slice(std::span<const uint8_t> array, size_t index, const std::string& comp);

}  // namespace Mirel::RFC822::Utils

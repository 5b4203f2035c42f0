/*
 * Helpers around GMime: charset filters, memory streams, the choice of transfer encoding and
 * attachment names. Those that create GMime objects call init() first and return them in an owning
 * reference.
 */
#include "mail/engine/rfc822/rfc822-utils.h"

#include <cstring>

#include "common/log.h"
#include "mail/engine/memory/unowned-byte-array-buffer.h"
#include "mail/engine/rfc822/detail/encoding-scan.h"
#include "mail/engine/rfc822/detail/rfc822-i18n.h"
#include "mail/engine/rfc822/rfc822.h"

namespace Mirel::RFC822::Utils {

Mime::GRef<GMimeFilter> create_utf8_filter_charset(const std::string& from_charset) {
  init();
  GMimeFilter* filter = g_mime_filter_charset_new(from_charset.c_str(), "UTF-8");
  // GMime returns null for a charset it cannot convert from; the fallback keeps the result usable
  // as a filter.
  if (!filter) {
    HLOG_DEBUG("Unknown charset %s; treating as UTF-8", from_charset.c_str());
    filter = g_mime_filter_charset_new("UTF-8", "UTF-8");
  }
  return Mime::adopt(filter);
}

// For an unowned byte array the stream reads the buffer's own memory, so the buffer must outlive
// it. Other buffers are copied into the stream.
Mime::GRef<GMimeStream> create_stream_mem(const Memory::Buffer& buffer) {
  init();
  if (auto unowned = dynamic_cast<const Memory::UnownedByteArrayBuffer*>(&buffer)) {
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(unowned->to_unowned_byte_array()->gobj());
    // Without this, closing the stream would free an array that belongs to the buffer.
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    return Mime::adopt(stream);
  }
  auto bytes = buffer.get_bytes();
  gsize size = 0;
  const void* data = bytes->get_data(size);
  return Mime::adopt(g_mime_stream_mem_new_with_buffer(static_cast<const char*>(data), size));
}

// Reads from the current position to the end and does not rewind, so seek back before reading the
// stream again.
GMimeContentEncoding get_best_content_encoding(GMimeStream* stream, GMimeEncodingConstraint constraint) {
  Detail::EncodingScan scan;
  char chunk[1024];
  ssize_t n;
  while ((n = g_mime_stream_read(stream, chunk, sizeof chunk)) > 0)
    scan.feed(std::string_view(chunk, size_t(n)));
  return scan.result(constraint);
}

// Slashes become underscores and control characters vanish: "a/b", a tab and "c.txt" give
// "a_bc.txt". Bytes from 0x80 up pass, which keeps UTF-8 names whole.
std::string get_clean_attachment_filename(GMimePart* part) {
  const char* filename = g_mime_part_get_filename(part);
  std::string name = filename ? filename : "";
  std::string clean;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\0')
      clean += '_';
    else if (byte >= 0x01 && byte <= 0x1F)
      continue;
    else if (byte == 0x7F)
      continue;
    else
      clean += c;
  }
  // "." and ".." name folders, not files: saving under them would write outside the intended name.
  if (clean.empty() || clean == "." || clean == "..") return Detail::tr("none");
  return clean;
}

bool comp_char_arr_slice(std::span<const uint8_t> array, size_t index, const std::string& comp) {
  // A slice running past the end is a mismatch, and memcmp never sees it.
  if (index + comp.size() > array.size()) return false;
  return std::memcmp(array.data() + index, comp.data(), comp.size()) == 0;
}

}  // namespace Mirel::RFC822::Utils

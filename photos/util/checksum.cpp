/*
 * Both functions feed bytes to a GLib checksum and return its hexadecimal text, one from memory in
 * a single update, the other from a stream block by block, so that a large file is not held in
 * memory whole.
 */
#include "checksum.h"

#include <giomm/fileinputstream.h>
#include <glibmm/checksum.h>

#include <vector>

#include "common/log.h"

std::string md5_binary(std::span<const uint8_t> buffer) {
  if (buffer.empty()) {
    HLOG_CRITICAL("md5_binary: assertion '%s' failed", "length > 0");
    return "";
  }
  Glib::Checksum checksum(Glib::Checksum::CHECKSUM_MD5);
  checksum.update(buffer.data(), buffer.size());
  return checksum.get_string();
}

std::string md5_file(const Glib::RefPtr<Gio::File>& file) {
  Glib::Checksum checksum(Glib::Checksum::CHECKSUM_MD5);
  Glib::RefPtr<Gio::FileInputStream> stream = file->read();
  std::vector<uint8_t> block(65536);
  for (;;) {
    gssize count = stream->read(block.data(), block.size());
    // Zero is the end of the file; a read error leaves as an exception instead.
    if (count <= 0) break;
    checksum.update(block.data(), static_cast<gsize>(count));
  }
  try {
    stream->close();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to close MD5 input stream for %s: %s", file->get_path().c_str(), error.what().c_str());
  }
  return checksum.get_string();
}

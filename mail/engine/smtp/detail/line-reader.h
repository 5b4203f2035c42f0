#pragma once
// Reads CRLF-ended lines from a stream through a buffer of its own, so a line can be capped before
// it is held whole and what was read ahead can be seen (and dropped) when the stream changes.
#include <giomm/cancellable.h>
#include <giomm/inputstream.h>

#include <optional>
#include <string>

#include "common/task.h"

namespace Mirel::Smtp::detail {

class LineReader {
 public:
  // `max_line` counts the CRLF.
  LineReader(Glib::RefPtr<Gio::InputStream> in, size_t max_line) : in_(std::move(in)), max_line_(max_line) {}

  // The next line without its CRLF, or none at the end of the stream (a last line without CRLF is
  // dropped). Raises MALFORMED, naming `peer`, for a line longer than the cap.
  Halcyra::Task<std::optional<std::string>> read_line_async(std::string peer,
                                                            Glib::RefPtr<Gio::Cancellable> cancellable);
  // Bytes read from the stream and not yet handed out.
  size_t buffered() const { return buf_.size() - pos_; }

 private:
  Glib::RefPtr<Gio::InputStream> in_;
  size_t max_line_;
  std::string buf_;
  size_t pos_ = 0;
  size_t scanned_ = 0;  // from pos_, bytes known to hold no CRLF
  bool eof_ = false;
};

}  // namespace Mirel::Smtp::detail

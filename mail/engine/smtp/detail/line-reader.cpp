/*
 * Serves each line from bytes already held and awaits the stream only when they contain no CRLF,
 * so one read may feed several calls. Position, scan mark and end flag carry over between calls,
 * so calls must not overlap.
 */
#include "mail/engine/smtp/detail/line-reader.h"

#include "common/awaiters.h"
#include "common/printf.h"
#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp::detail {

namespace {
constexpr size_t kChunk = 4096;

[[noreturn]] void too_long(size_t max_line, const std::string& peer) {
  raise(Error::MALFORMED,
        Halcyra::format("Reply line longer than %zu bytes from %s", max_line, peer.c_str()));
}
}  // namespace

Halcyra::Task<std::optional<std::string>> LineReader::read_line_async(
    std::string peer, Glib::RefPtr<Gio::Cancellable> cancellable) {
  for (;;) {
    // With "250 OK\r" held, scanned_ is 7 and the search resumes at offset 6.
    const size_t from = pos_ + (scanned_ > 0 ? scanned_ - 1 : 0);  // a CR may wait for its LF
    const size_t at = buf_.find("\r\n", from);
    if (at != std::string::npos) {
      if (at - pos_ + 2 > max_line_) too_long(max_line_, peer);
      std::string line = buf_.substr(pos_, at - pos_);
      pos_ = at + 2;
      scanned_ = 0;
      co_return line;
    }
    scanned_ = buffered();
    // Without a CRLF in max_line_ bytes, the line needs at least one more and must exceed the cap.
    if (buffered() >= max_line_) too_long(max_line_, peer);
    if (eof_) co_return std::nullopt;

    // scanned_ counts from pos_, so it survives this shift.
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    const size_t old = buf_.size();
    buf_.resize(old + kChunk);
    gssize got;
    try {
      auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
        in_->read_async(buf_.data() + old, kChunk, slot, cancellable, Glib::PRIORITY_DEFAULT);
      });
      got = in_->read_finish(result);
    } catch (...) {
      // Removes the unfilled chunk, which buffered() would otherwise count as input.
      buf_.resize(old);
      throw;
    }
    buf_.resize(old + size_t(got));
    if (got == 0) eof_ = true;
  }
}

}  // namespace Mirel::Smtp::detail

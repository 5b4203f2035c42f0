/*
 * Writes in a loop, since one write to a stream may take fewer bytes than it was offered. A string
 * is wrapped in a buffer and takes the same path, while empty input skips the stream and just
 * waits for the idle step.
 */
#include "mail/engine/util/util-stream.h"

#include "common/awaiters.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"

namespace Mirel::Stream {

Halcyra::Task<void> write_all_async(Glib::RefPtr<Gio::OutputStream> outs, std::shared_ptr<const Memory::Buffer> buffer,
                                    Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (buffer->get_size() == 0) {
    // Even with nothing to do, completion comes from the main loop.
    co_await Halcyra::idle(G_PRIORITY_DEFAULT);
    co_return;
  }
  // Declared outside the branch so that the bytes outlive it: `data` points into them or into
  // memory lent by `buffer`, which the coroutine's own shared_ptr keeps alive between writes.
  Glib::RefPtr<const Glib::Bytes> bytes;
  const uint8_t* data;
  size_t length;
  if (auto lender = dynamic_cast<const Memory::UnownedBytesBuffer*>(buffer.get())) {
    auto lent = lender->to_unowned_uint8_array();
    data = lent.data();
    length = lent.size();
  } else {
    bytes = buffer->get_bytes();
    gsize size = 0;
    data = static_cast<const uint8_t*>(bytes->get_data(size));
    length = size;
  }
  size_t offset = 0;
  while (offset < length) {
    auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      outs->write_async(data + offset, length - offset, slot, cancellable, Glib::PRIORITY_DEFAULT);
    });
    // After a short write, say 4 of 10 bytes, the next pass offers the remaining 6.
    offset += size_t(outs->write_finish(result));
  }
}

Halcyra::Task<void> write_string_async(Glib::RefPtr<Gio::OutputStream> outs, std::string str,
                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (str.empty()) {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT);
    co_return;
  }
  std::shared_ptr<const Memory::Buffer> buffer = Memory::StringBuffer::create(std::move(str));
  co_await write_all_async(std::move(outs), std::move(buffer), std::move(cancellable));
}

}  // namespace Mirel::Stream

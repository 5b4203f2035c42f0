/*
 * Makes the shared instance on the first call and returns the same one afterwards.
 */
#include "mail/engine/memory/empty-buffer.h"

namespace Mirel::Memory {

EmptyBuffer::EmptyBuffer()
    : bytes_(Glib::wrap(g_bytes_new(nullptr, 0), false)), array_(Glib::ByteArray::create()) {}

std::shared_ptr<EmptyBuffer> EmptyBuffer::get_instance() {
  // make_shared needs a public constructor, which this local subclass provides.
  struct Made : EmptyBuffer {};
  static const std::shared_ptr<EmptyBuffer> instance = std::make_shared<Made>();
  return instance;
}

}  // namespace Mirel::Memory

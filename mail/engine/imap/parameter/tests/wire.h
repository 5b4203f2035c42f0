#pragma once
// The wire bytes a parameter or command writes, taken from the serializer's pending chunk and queue.
#include <giomm/init.h>
#include <giomm/memoryoutputstream.h>

#include <memory>
#include <string>

#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/parameter.h"
#include "mail/engine/imap/transport/serializer.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap::Test {

struct Wire {
  Glib::RefPtr<Gio::MemoryOutputStream> out;
  std::shared_ptr<Serializer> ser;

  Wire() {
    Gio::init();
    out = Gio::MemoryOutputStream::create(nullptr, 0, g_realloc, g_free);
    ser = Serializer::create("0001", out);
  }

  // What reached the output stream so far.
  std::string written() const {
    return std::string(static_cast<const char*>(out->get_data()), out->get_data_size());
  }

  // Flushes with or without the server's go-ahead; returns the tag it stopped at ("" for none).
  std::string flush(bool synchronized = false) {
    auto tag = Halcyra::Test::run_task(ser->flush_async(synchronized));
    return tag ? tag->get_ascii() : "";
  }
};

// The bytes one parameter writes, flushed through to the stream with every literal let through.
inline std::string wire_of(Parameter& param) {
  Wire w;
  param.serialize(*w.ser, Tag::create("t1"));
  w.ser->push_end_of_message();
  while (!w.flush(true).empty()) {
  }
  return w.written();
}

}  // namespace Mirel::Imap::Test

#pragma once
// Writing a whole buffer or string to an output stream.
#include <giomm/cancellable.h>
#include <giomm/outputstream.h>

#include <memory>
#include <string>

#include "common/task.h"
#include "mail/engine/memory/buffer.h"

namespace Mirel::Stream {

// Writes straight from the buffer's own memory when it lends it. The first write error is raised;
// bytes already written stay written.
Halcyra::Task<void> write_all_async(Glib::RefPtr<Gio::OutputStream> outs, std::shared_ptr<const Memory::Buffer> buffer,
                                    Glib::RefPtr<Gio::Cancellable> cancellable = {});
// An empty string writes nothing.
Halcyra::Task<void> write_string_async(Glib::RefPtr<Gio::OutputStream> outs, std::string str,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {});

}  // namespace Mirel::Stream

#pragma once
// Fuzz support: arbitrary bytes as a server's stream through the response reader with small bounds
// (so inputs of fuzzer size reach them), each parsed line handed to `check`. Returns once the reader
// ends the input with the end of the stream or a parse failure; it must never crash, leak or hang.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/task.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/transport/deserializer.h"

namespace Mirel::Imap::Test {

inline void read_fuzz_input(const uint8_t* data, size_t size,
                            const std::function<void(const std::shared_ptr<RootParameters>&)>& check) {
  static bool initialised = [] {
    Gio::init();
    // Parse failures and skipped items are logged; a fuzzer run would drown in them.
    g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }, nullptr,
        nullptr);
    return true;
  }();
  (void)initialised;

  auto ins = Gio::MemoryInputStream::create();
  ins->add_bytes(Glib::Bytes::create(data, size));
  auto des = Deserializer::create("fuzz", ins);
  Deserializer::Limits limits;
  limits.max_line_length = 4096;
  limits.max_nesting_depth = 16;
  limits.max_literal_length = 65536;
  des->set_limits(limits);

  bool done = false;
  des->signal_parameters_ready().connect([&](std::shared_ptr<RootParameters> root) { check(root); });
  des->signal_eos().connect([&] { done = true; });
  des->signal_deserialize_failure().connect([&] { done = true; });

  bool started = false;
  auto start = [](std::shared_ptr<Deserializer> d, bool& flag) -> Halcyra::Task<void> {
    co_await d->start_async();
    flag = true;
  };
  Halcyra::spawn(start(des, started));
  GMainContext* context = g_main_context_default();
  while (!done || !started) g_main_context_iteration(context, TRUE);
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
}

}  // namespace Mirel::Imap::Test

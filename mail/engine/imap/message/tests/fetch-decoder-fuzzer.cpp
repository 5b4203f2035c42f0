// Arbitrary bytes as a server's stream, each line read and classified as the session does, and every
// FETCH line decoded: any input must give decoded data or an IMAP error, never a crash or a hang.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <glib.h>

#include <cstddef>
#include <cstdint>

#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/transport/deserializer.h"

using namespace Mirel::Imap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    Gio::init();
    // Skipped items are logged; a fuzzer run would drown in them.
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
  des->signal_parameters_ready().connect([](std::shared_ptr<RootParameters> root) {
    try {
      auto server_data = std::dynamic_pointer_cast<ServerData>(ServerResponse::migrate_from_server(*root));
      if (!server_data || server_data->get_server_data_type() != ServerDataType::FETCH) return;
      (void)server_data->get_fetch()->to_string();
    } catch (const Glib::Error&) {
    }
  });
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
  return 0;
}

// Arbitrary bytes as a whole message: parsing and every reading of the result must neither crash
// nor hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/engine/api/email.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace {
// A stand-alone identifier, needed only to build an Email; the comparator calls any two equal.
struct FuzzId : Mirel::EmailIdentifier {
  FuzzId() : EmailIdentifier("fuzz") {}
  int natural_sort_comparator(const EmailIdentifier&) const override { return 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Mirel::RFC822;
  // Runs once per process, as GLib allows the log writer to be set only once. The writer reports
  // each message as handled, which drops the output, and the comma expression turns the void call
  // into a value for the static.
  static const bool quiet = (g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize,
                                                      gpointer) { return G_LOG_WRITER_HANDLED; },
                                                   nullptr, nullptr),
                             true);
  (void)quiet;
  init();
  try {
    auto message = Message::create_from_buffer(
        Mirel::Memory::StringBuffer::create(std::string(reinterpret_cast<const char*>(data), size)));
    // Readings that may throw for odd input get their own try block, so an error in one does not
    // keep the later ones from running.
    try {
      message->get_body(true);
    } catch (const Glib::Error&) {
    }
    try {
      message->get_plain_body(true);
    } catch (const Glib::Error&) {
    }
    // A Glib::Error from here on ends this input quietly in the outer handler; any other exception
    // type escapes and counts as a finding.
    message->get_preview();
    message->get_searchable_body(true);
    message->get_searchable_recipients();
    for (auto type : {Mirel::Mime::DispositionType::UNSPECIFIED, Mirel::Mime::DispositionType::INLINE})
      message->get_attachments(type);
    for (const auto& sub : message->get_sub_messages()) sub->get_preview();
    try {
      message->get_content_by_mime_id("x@y");
    } catch (const Glib::Error&) {
    }
    message->get_network_buffer(true);
    Message::create_without_bcc(*message);
    auto email = Mirel::Email::create_from_message(*message, std::make_shared<FuzzId>());
    email->get_message()->get_preview();
  } catch (const Glib::Error&) {
  }
  return 0;
}

#include "mail/engine/rfc822/rfc822-message.h"

#include <giomm/fileinfo.h>
#include <giomm/fileinputstream.h>

#include <cstring>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/memory/byte-buffer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/detail/encoding-scan.h"
#include "mail/engine/rfc822/detail/plain-header-text.h"
#include "mail/engine/rfc822/rfc822-utils.h"
#include "mail/engine/util/util-string.h"

namespace Mirel::RFC822 {

namespace {

// A header's text as it stands in the message, unfolded: GMime's own getters decode it, and the
// values here keep their undecoded form (the Subject's original) or decode it themselves.
std::string unfolded_value(GMimeHeader* header) {
  const char* raw = g_mime_header_get_raw_value(header);
  std::string text = raw ? Mime::take_string(g_mime_utils_header_unfold(raw)) : std::string();
  while (!text.empty() && g_ascii_isspace(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && g_ascii_isspace(text[start])) start++;
  return text.substr(start);
}

std::optional<std::string> raw_header(GMimeObject* object, const char* name) {
  GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
  if (!header) return std::nullopt;
  return unfolded_value(header);
}

// The addresses of every `name` header, as GMime gathered them into `list`; read again from mended
// text where GMime's reading of encoded words side by side lost part of a name.
std::shared_ptr<MailboxAddresses> address_header(GMimeObject* object, InternetAddressList* list, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  std::string joined;
  bool mended = false;
  for (int i = 0, count = g_mime_header_list_get_count(headers); i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
    if (g_ascii_strcasecmp(g_mime_header_get_name(header), name) != 0) continue;
    std::string text = unfolded_value(header);
    if (auto fixed = Detail::mend_split_encoded_words(text)) {
      text = std::move(*fixed);
      mended = true;
    }
    if (!joined.empty()) joined += ", ";
    joined += text;
  }
  if (!mended) return MailboxAddresses::create_from_gmime(list);
  auto reread = Mime::adopt(internet_address_list_parse(parser_options(), joined.c_str()));
  return MailboxAddresses::create_from_gmime(reread.get());
}

// Where the header block ends: at its blank line, or at the end when there is none.
size_t header_block_end(std::string_view text) {
  if (text.starts_with("\n") || text.starts_with("\r\n")) return 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    std::string_view rest = text.substr(at + 1);
    if (rest.starts_with("\n") || rest.starts_with("\r\n")) return at + 1;
  }
  return text.size();
}

// GMime ends a header value at a NUL and drops the rest of its line, line break included, so the
// next field would be read, and written, as part of that value: a Bcc as part of the To, say. The
// NULs of the header block go, with a warning; the body keeps every byte.
std::shared_ptr<const Memory::Buffer> without_header_nuls(std::shared_ptr<const Memory::Buffer> buffer,
                                                          bool all_header) {
  auto bytes = buffer->get_bytes();
  gsize size = 0;
  auto data = static_cast<const char*>(bytes->get_data(size));
  if (!data) return buffer;
  std::string_view text(data, size);
  const size_t end = all_header ? size : header_block_end(text);
  if (text.substr(0, end).find('\0') == std::string_view::npos) return buffer;
  HLOG_WARNING("Removing NUL bytes from a message header");
  std::string cleaned;
  cleaned.reserve(size);
  for (char c : text.substr(0, end))
    if (c != '\0') cleaned += c;
  cleaned.append(text.substr(end));
  return Memory::StringBuffer::create(std::move(cleaned));
}

Mime::GRef<GMimeObject> coalesce(std::vector<Mime::GRef<GMimeObject>> parts, const char* subtype) {
  if (parts.empty()) return nullptr;
  if (parts.size() == 1) return std::move(parts.front());
  auto multipart = Mime::adopt(g_mime_multipart_new_with_subtype(subtype));
  for (auto& part : parts) g_mime_multipart_add(multipart.get(), part.get());
  return Mime::GRef<GMimeObject>(GMIME_OBJECT(multipart.release()));
}

Mime::GRef<GMimeObject> body_part(const std::string& text, const char* content_type) {
  auto part = Mime::adopt(g_mime_part_new());
  auto ct = Mime::adopt(g_mime_content_type_parse(parser_options(), content_type));
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), ct.get());
  auto stream = Mime::adopt(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
  auto wrapper =
      Mime::adopt(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), wrapper.get());
  g_mime_part_set_content_encoding(
      part.get(), Utils::get_best_content_encoding(stream.get(), GMIME_ENCODING_CONSTRAINT_7BIT));
  g_mime_stream_reset(stream.get());
  return Mime::GRef<GMimeObject>(GMIME_OBJECT(part.release()));
}

// Reads the whole file once: it proves the file readable now and gives its transfer encoding.
// GMime quotes an ASCII parameter value as it stands, control characters too, and a line break in
// a file name would end the header there. RFC 2231 percent-encoding carries every byte of the name.
void encode_filename_parameters(GMimePart* part, const std::string& name) {
  bool plain = true, ascii = true;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    plain = plain && (u >= 0x20 && u != 0x7F);
    ascii = ascii && u < 0x80;
  }
  // Names with 8-bit bytes GMime encodes itself.
  if (plain || !ascii) return;
  std::string value = "utf-8''";
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || (c != '\0' && std::strchr("!#$&+-.^_`|~", c)))
      value += c;
    else
      value += Halcyra::format("%%%02X", u);
  }
  GMimeObject* object = GMIME_OBJECT(part);
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  std::string type =
      Mime::take_string(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
  g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, "Content-Type"),
                              Halcyra::format(" %s; name*=%s\n", type.c_str(), value.c_str()).c_str());
  g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, "Content-Disposition"),
                              Halcyra::format(" attachment; filename*=%s\n", value.c_str()).c_str());
}

Halcyra::Task<GMimeContentEncoding> scan_file(Glib::RefPtr<Gio::File> file,
                                              Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto res = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
    if (cancellable)
      file->read_async(slot, cancellable);
    else
      file->read_async(slot);
  });
  auto input = file->read_finish(res);
  Detail::EncodingScan scan;
  while (true) {
    auto res2 = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      if (cancellable)
        input->read_bytes_async(64 * 1024, slot, cancellable);
      else
        input->read_bytes_async(64 * 1024, slot);
    });
    auto bytes = input->read_bytes_finish(res2);
    gsize size = 0;
    const void* data = bytes ? bytes->get_data(size) : nullptr;
    if (!data || size == 0) break;
    scan.feed(std::string_view(static_cast<const char*>(data), size));
  }
  input->close();
  co_return scan.result(GMIME_ENCODING_CONSTRAINT_7BIT);
}

Halcyra::Task<Mime::GRef<GMimeObject>> attachment_part(Glib::RefPtr<Gio::File> file,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto res = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
    if (cancellable)
      file->query_info_async(slot, cancellable, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
    else
      file->query_info_async(slot, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
  });
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    info = file->query_info_finish(res);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error querying info from file: %s", e.what().c_str());
    throw;
  }
  GMimeContentEncoding encoding = co_await scan_file(file, cancellable);

  std::string content_type = info->get_content_type();
  if (content_type.empty() || content_type.find('/') == std::string::npos)
    content_type = "application/octet-stream";
  // GIO names some types by its own words; the MIME form is what a peer understands.
  Mime::OwnedCString mime(g_content_type_get_mime_type(content_type.c_str()));
  if (mime && std::string_view(mime.get()).find('/') != std::string_view::npos) content_type = mime.get();

  auto part = Mime::adopt(g_mime_part_new());
  auto ct = Mime::adopt(g_mime_content_type_parse(parser_options(), content_type.c_str()));
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), ct.get());
  g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "attachment");
  g_mime_part_set_filename(part.get(), file->get_basename().c_str());
  auto stream = Mime::adopt(g_mime_stream_gio_new(file->gobj()));
  g_mime_stream_gio_set_owner(GMIME_STREAM_GIO(stream.get()), FALSE);
  auto wrapper =
      Mime::adopt(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_BINARY));
  g_mime_part_set_content(part.get(), wrapper.get());
  g_mime_part_set_content_encoding(part.get(), encoding);
  encode_filename_parameters(part.get(), file->get_basename());
  co_return Mime::GRef<GMimeObject>(GMIME_OBJECT(part.release()));
}

}  // namespace

Message::Message(Mime::GRef<GMimeMessage> message) : message_(std::move(message)) {}

std::shared_ptr<Message> Message::parse(Mime::GRef<GMimeStream> stream,
                                        std::shared_ptr<const Memory::Buffer> body_buffer,
                                        bool offset_from_parser,
                                        std::vector<std::shared_ptr<const Memory::Buffer>> keep) {
  auto parser = Mime::adopt(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  auto gmessage = Mime::adopt(g_mime_parser_construct_message(parser.get(), parser_options()));
  if (!gmessage) raise(ErrorCode::INVALID, "Unable to parse RFC 822 message");
  std::shared_ptr<Message> message(new Message(std::move(gmessage)));
  message->body_buffer_ = std::move(body_buffer);
  if (offset_from_parser) {
    // The parser reports where the header block ends; the body starts after the blank line. Without
    // a blank line it reports none, and all of it is header.
    int64_t offset = g_mime_parser_get_headers_end(parser.get());
    auto bytes = message->body_buffer_->get_bytes();
    gsize size = 0;
    auto data = static_cast<const char*>(bytes->get_data(size));
    if (offset < 0) {
      offset = static_cast<int64_t>(size);
    } else if (static_cast<gsize>(offset) < size) {
      if (data[offset] == '\r' && static_cast<gsize>(offset) + 1 < size && data[offset + 1] == '\n')
        offset += 2;
      else if (data[offset] == '\n')
        offset += 1;
    }
    message->body_offset_ = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(size));
  }
  message->keep_alive_ = std::move(keep);
  message->read_headers();
  return message;
}

std::shared_ptr<Message> Message::create(const Full& full) {
  init();
  auto buffer = without_header_nuls(full.get_buffer(), false);
  auto stream = Utils::create_stream_mem(*buffer);
  return parse(std::move(stream), buffer, true, {buffer});
}

std::shared_ptr<Message> Message::create_from_buffer(std::shared_ptr<const Memory::Buffer> full_email) {
  return create(Full(std::move(full_email)));
}

std::shared_ptr<Message> Message::create_from_parts(const Header& header, const Text& body) {
  init();
  auto cat = Mime::adopt(g_mime_stream_cat_new());
  auto header_buffer = without_header_nuls(header.get_buffer(), true);
  auto header_stream = Utils::create_stream_mem(*header_buffer);
  auto body_stream = Utils::create_stream_mem(*body.get_buffer());
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(cat.get()), header_stream.get());
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(cat.get()), body_stream.get());
  return parse(std::move(cat), body.get_buffer(), false, {header_buffer, body.get_buffer()});
}

std::shared_ptr<Message> Message::create_from_gmime_message(GMimeMessage* message) {
  init();
  std::shared_ptr<Message> wrapped(new Message(Mime::retain(message)));
  wrapped->read_headers();
  return wrapped;
}

void Message::read_headers() {
  GMimeObject* object = GMIME_OBJECT(message_.get());
  if (auto from = raw_header(object, "From")) {
    from_ = MailboxAddresses::create_from_rfc822_string(*from);
    if (from_->get_size() > 0) sender_ = from_->get(0);
  }
  to_ = address_header(object, g_mime_message_get_to(message_.get()), "To");
  cc_ = address_header(object, g_mime_message_get_cc(message_.get()), "Cc");
  bcc_ = address_header(object, g_mime_message_get_bcc(message_.get()), "Bcc");
  if (auto reply_to = raw_header(object, "Reply-To"); reply_to && !reply_to->empty())
    reply_to_ = MailboxAddresses::create_from_rfc822_string(*reply_to);
  if (auto text = raw_header(object, "In-Reply-To"); text && !text->empty())
    in_reply_to_ = MessageIDList::create_from_rfc822_string(*text);
  if (auto text = raw_header(object, "References"); text && !text->empty())
    references_ = MessageIDList::create_from_rfc822_string(*text);
  if (auto text = raw_header(object, "Subject"); text && !text->empty())
    subject_ = Subject::create_decode(*text);
  if (const char* mailer = g_mime_object_get_header(object, "X-Mailer"); mailer && *mailer) mailer_ = mailer;
  if (auto text = raw_header(object, "Date"); text && !text->empty()) {
    try {
      date_ = Date::create(*text);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Could not get date from message: %s", e.what().c_str());
    }
  }
}

Halcyra::Task<std::shared_ptr<Message>> Message::create_from_composed_email_async(
    std::shared_ptr<const ComposedMessage> email, std::optional<std::string> message_id,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  init();
  if (!email->get_from() || email->get_from()->get_size() == 0)
    raise(ErrorCode::INVALID, "A message needs at least one From address");

  // Attachments first: nothing is built when one of them is missing.
  std::vector<Mime::GRef<GMimeObject>> attachments;
  for (const auto& file : email->get_attachment_files()) {
    if (!file) continue;
    attachments.push_back(co_await attachment_part(file, cancellable));
  }

  auto gmessage = Mime::adopt(g_mime_message_new(TRUE));
  GMimeObject* object = GMIME_OBJECT(gmessage.get());
  std::shared_ptr<Message> message(new Message(Mime::retain(gmessage.get())));

  message->sender_ = email->get_from()->get(0);
  message->date_ = Date::create_from_date_time(email->get_date());
  // Only the first From address goes into the header.
  const auto& sender = *message->sender_;
  g_mime_message_add_mailbox(
      gmessage.get(), GMIME_ADDRESS_TYPE_FROM,
      sender.get_name() && !sender.get_name()->empty() ? sender.get_name()->c_str() : nullptr,
      sender.to_rfc822_address().c_str());
  g_mime_object_set_header(object, "Date", message->date_->serialize().c_str(), nullptr);
  if (message_id) {
    // GMime adds the angle brackets itself.
    std::string id = *message_id;
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    g_mime_message_set_message_id(gmessage.get(), id.c_str());
  }

  auto add_recipients = [&](const AddressList& list, GMimeAddressType type, AddressList& property) {
    if (!list) return;
    property = list;
    for (const auto& addr : *list)
      g_mime_message_add_mailbox(gmessage.get(), type, addr->get_name() ? addr->get_name()->c_str() : nullptr,
                                 addr->to_rfc822_address().c_str());
  };
  add_recipients(email->get_to(), GMIME_ADDRESS_TYPE_TO, message->to_);
  add_recipients(email->get_cc(), GMIME_ADDRESS_TYPE_CC, message->cc_);
  add_recipients(email->get_bcc(), GMIME_ADDRESS_TYPE_BCC, message->bcc_);
  if (email->get_reply_to()) {
    message->reply_to_ = email->get_reply_to();
    g_mime_object_set_header(object, "Reply-To", email->get_reply_to()->to_rfc822_string().c_str(), "utf-8");
  }
  if (email->get_in_reply_to()) {
    message->in_reply_to_ = MessageIDList::create_from_rfc822_string(*email->get_in_reply_to());
    g_mime_object_set_header(object, "In-Reply-To", email->get_in_reply_to()->c_str(), nullptr);
  }
  if (email->get_references()) {
    message->references_ = MessageIDList::create_from_rfc822_string(*email->get_references());
    g_mime_object_set_header(object, "References", email->get_references()->c_str(), nullptr);
  }
  if (email->get_subject()) {
    message->subject_ = Subject::create(*email->get_subject());
    g_mime_message_set_subject(gmessage.get(), email->get_subject()->c_str(), "utf-8");
  }
  if (email->get_mailer() && !email->get_mailer()->empty()) {
    message->mailer_ = email->get_mailer();
    g_mime_object_set_header(object, "X-Mailer", email->get_mailer()->c_str(), "utf-8");
  }

  std::vector<Mime::GRef<GMimeObject>> bodies;
  if (email->get_body_text())
    bodies.push_back(body_part(*email->get_body_text(), "text/plain; charset=utf-8; format=flowed"));
  if (email->get_body_html())
    bodies.push_back(body_part(*email->get_body_html(), "text/html; charset=utf-8"));

  std::vector<Mime::GRef<GMimeObject>> top;
  if (auto body = coalesce(std::move(bodies), "alternative")) top.push_back(std::move(body));
  if (auto attached = coalesce(std::move(attachments), "mixed")) top.push_back(std::move(attached));
  if (auto mime_part = coalesce(std::move(top), "mixed"))
    g_mime_message_set_mime_part(gmessage.get(), mime_part.get());
  co_return message;
}

std::shared_ptr<Message> Message::create_without_bcc(const Message& message) {
  // Through the native form, so the copy shares nothing with the original.
  auto copy = create_from_buffer(message.get_native_buffer());
  g_mime_object_remove_header(GMIME_OBJECT(copy->message_.get()), "Bcc");
  if (internet_address_list_length(g_mime_message_get_bcc(copy->message_.get())) != 0)
    raise(ErrorCode::FAILED, "Unable to remove the Bcc header");
  copy->bcc_ = nullptr;
  return copy;
}

std::optional<MailboxAddresses::List> Message::get_recipients() const {
  MailboxAddresses::List all;
  for (const auto* list : {&to_, &cc_, &bcc_})
    if (*list) all.insert(all.end(), (*list)->begin(), (*list)->end());
  if (all.empty()) return std::nullopt;
  return all;
}

std::shared_ptr<const Memory::Buffer> Message::write(bool network, bool dot_stuffing) const {
  auto array = Glib::ByteArray::create();
  {
    auto mem = Mime::adopt(g_mime_stream_mem_new_with_byte_array(array->gobj()));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem.get()), FALSE);
    auto filtered = Mime::adopt(g_mime_stream_filter_new(mem.get()));
    auto* filter_stream = GMIME_STREAM_FILTER(filtered.get());
    if (network) {
      auto crlf = Mime::adopt(g_mime_filter_unix2dos_new(FALSE));
      g_mime_stream_filter_add(filter_stream, crlf.get());
      if (dot_stuffing) {
        auto dots = Mime::adopt(g_mime_filter_smtp_data_new());
        g_mime_stream_filter_add(filter_stream, dots.get());
      }
    } else {
      auto lf = Mime::adopt(g_mime_filter_dos2unix_new(FALSE));
      g_mime_stream_filter_add(filter_stream, lf.get());
    }
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message_.get()), nullptr, filtered.get()) < 0)
      raise(ErrorCode::FAILED, "Unable to write RFC822 message to memory buffer");
    if (g_mime_stream_flush(filtered.get()) != 0)
      raise(ErrorCode::FAILED, "Unable to flush RFC822 message to memory buffer");
  }
  return Memory::ByteBuffer::create_from_byte_array(array);
}

std::shared_ptr<const Memory::Buffer> Message::get_native_buffer() const { return write(false, false); }

std::shared_ptr<const Memory::Buffer> Message::get_network_buffer(bool dot_stuffing) const {
  return write(true, dot_stuffing);
}

std::string Message::to_string() const {
  return Mime::take_string(g_mime_object_to_string(GMIME_OBJECT(message_.get()), nullptr));
}

}  // namespace Mirel::RFC822

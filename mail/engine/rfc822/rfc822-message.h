#pragma once
// One complete message held as a GMime message, with the header values the engine reads from it.
// Made by parsing bytes (whole, or header and body fetched apart), by wrapping a message found
// inside another, or by building from a composed email; written in the native form (line feeds)
// or the network form (CRLF, optionally dot-stuffed).
#include <giomm/cancellable.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/mime/gmime-ref.h"
#include "mail/engine/mime/mime-content-disposition.h"
#include "mail/engine/mime/mime-content-type.h"
#include "mail/engine/rfc822/rfc822-composed-message.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-full.h"
#include "mail/engine/rfc822/rfc822-header.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/rfc822/rfc822-text.h"

namespace Mirel::RFC822 {

class Message : public BaseObject {
 public:
  using AddressList = std::shared_ptr<MailboxAddresses>;
  // Gives the text that takes an inline part's place in a body (an image element, say), or
  // nothing. Arguments: cleaned file name, content type, disposition, Content-ID, decoded bytes.
  using InlinePartReplacer = std::function<std::optional<std::string>(
      const std::string& filename, const std::shared_ptr<Mime::ContentType>& content_type,
      const std::shared_ptr<Mime::ContentDisposition>& disposition,
      const std::optional<std::string>& content_id, const std::shared_ptr<const Memory::Buffer>& content)>;

  // Parsing raises INVALID "Unable to parse RFC 822 message".
  static std::shared_ptr<Message> create(const Full& full);
  static std::shared_ptr<Message> create_from_buffer(std::shared_ptr<const Memory::Buffer> full_email);
  static std::shared_ptr<Message> create_from_parts(const Header& header, const Text& body);
  static std::shared_ptr<Message> create_from_gmime_message(GMimeMessage* message);
  // Needs at least one From address (else INVALID). Every attachment file must exist and be
  // readable: a missing or unreadable file raises its GIO error, so a message is never sent
  // without an attachment the user added. The files are scanned here (for their transfer
  // encoding) and streamed again when the message is written.
  static Halcyra::Task<std::shared_ptr<Message>> create_from_composed_email_async(
      std::shared_ptr<const ComposedMessage> email, std::optional<std::string> message_id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // A separate copy without the Bcc header, for transmission. Raises when it cannot be made; the
  // caller must then not send, rather than send the original with its Bcc header.
  static std::shared_ptr<Message> create_without_bcc(const Message& message);

  const std::shared_ptr<MailboxAddress>& get_sender() const { return sender_; }
  const AddressList& get_from() const { return from_; }
  const AddressList& get_to() const { return to_; }
  const AddressList& get_cc() const { return cc_; }
  const AddressList& get_bcc() const { return bcc_; }
  const AddressList& get_reply_to() const { return reply_to_; }
  const std::shared_ptr<MessageIDList>& get_in_reply_to() const { return in_reply_to_; }
  const std::shared_ptr<MessageIDList>& get_references() const { return references_; }
  const std::shared_ptr<Subject>& get_subject() const { return subject_; }
  const std::optional<std::string>& get_mailer() const { return mailer_; }
  const std::shared_ptr<Date>& get_date() const { return date_; }
  // To, then Cc, then Bcc; nothing when there are none.
  std::optional<MailboxAddresses::List> get_recipients() const;

  // Raise FAILED when writing into memory fails (an attachment file gone, for one).
  std::shared_ptr<const Memory::Buffer> get_native_buffer() const;
  std::shared_ptr<const Memory::Buffer> get_network_buffer(bool dot_stuffing) const;
  std::string to_string() const;

  // ---- Content

  // The preferred body, else the other one (both as HTML); raises the second attempt's error.
  std::string get_body(bool html_format, const InlinePartReplacer& replacer = {}) const;
  // The text/html parts joined; NOT_FOUND when there are none.
  std::string get_html_body(const InlinePartReplacer& replacer = {}) const;
  // The text/plain parts joined, as text or as HTML with quotations as block quotes.
  std::string get_plain_body(bool convert_to_html, const InlinePartReplacer& replacer = {}) const;
  // At most 128 bytes of body text; never raises.
  std::string get_preview() const;
  // Non-body parts of that disposition (UNSPECIFIED for all), including those of attached
  // messages, plus a message/rfc822 part for each attached message.
  std::vector<Mime::GRef<GMimePart>> get_attachments(Mime::DispositionType requested) const;
  std::vector<std::shared_ptr<Message>> get_sub_messages() const;
  // The decoded bytes, or the file name, of the part with that Content-ID; NOT_FOUND otherwise.
  std::shared_ptr<const Memory::Buffer> get_content_by_mime_id(const std::string& mime_id) const;
  std::optional<std::string> get_content_filename_by_mime_id(const std::string& mime_id) const;
  std::optional<std::string> get_searchable_body(bool include_sub_messages = true) const;
  std::optional<std::string> get_searchable_recipients() const;
  // What an email record stores of a message parsed from bytes: its header block, ending with the blank
  // line, and its body, a view of those bytes. Both none for a message not parsed from bytes.
  std::shared_ptr<Header> get_header_block() const;
  std::shared_ptr<Text> get_body_view() const;

  GMimeMessage* get_gmime_message() const { return message_.get(); }

 private:
  explicit Message(Mime::GRef<GMimeMessage> message);
  static std::shared_ptr<Message> parse(Mime::GRef<GMimeStream> stream,
                                        std::shared_ptr<const Memory::Buffer> body_buffer,
                                        bool offset_from_parser,
                                        std::vector<std::shared_ptr<const Memory::Buffer>> keep);
  void read_headers();
  std::shared_ptr<const Memory::Buffer> write(bool network, bool dot_stuffing) const;

  Mime::GRef<GMimeMessage> message_;
  std::shared_ptr<const Memory::Buffer> body_buffer_;
  int64_t body_offset_ = 0;
  // Buffers that GMime's streams read from without a copy.
  std::vector<std::shared_ptr<const Memory::Buffer>> keep_alive_;

  std::shared_ptr<MailboxAddress> sender_;
  AddressList from_, to_, cc_, bcc_, reply_to_;
  std::shared_ptr<MessageIDList> in_reply_to_, references_;
  std::shared_ptr<Subject> subject_;
  std::optional<std::string> mailer_;
  std::shared_ptr<Date> date_;
};

}  // namespace Mirel::RFC822

#pragma once
// The engine's record of one message as far as it has been loaded. Only the identifier is
// required; every other member belongs to a field group, and `fields` says which groups were
// filled (a group's setter sets its bit even when it stored nothing).
//
// Each setter announces through signal_notify() every member it set, by its property name ("date",
// "reply-to", "email-flags"), in the group's order, and then "fields". Main loop only. Replies and
// forwards read it as the RFC 822 layer's QuotedEmail.
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mail/engine/api/attachment.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email-identifier.h"
#include "mail/engine/api/email-properties.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-header.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-preview-text.h"
#include "mail/engine/rfc822/rfc822-quoted-email.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/rfc822/rfc822-text.h"
#include "mail/engine/util/abstract-message-data.h"
#include "mail/engine/util/trillian.h"

namespace Mirel {

namespace RFC822 {
class Message;
}

class Email : public BaseObject, public RFC822::QuotedEmail {
 public:
  using AddressList = std::shared_ptr<RFC822::MailboxAddresses>;
  using IdList = std::shared_ptr<RFC822::MessageIDList>;
  using MessageIDSet =
      std::unordered_set<std::shared_ptr<RFC822::MessageID>, MessageData::DataHash, MessageData::DataEqual>;
  using Map = std::unordered_map<std::shared_ptr<EmailIdentifier>, std::shared_ptr<Email>,
                                 MessageData::DataHash, MessageData::DataEqual>;

  explicit Email(std::shared_ptr<EmailIdentifier> id);
  static std::shared_ptr<Email> create(std::shared_ptr<EmailIdentifier> id);
  // The record of a message parsed from bytes, its body a view of those bytes; none (with a warning) for
  // a message built otherwise.
  static std::shared_ptr<Email> create_from_message(const RFC822::Message& message,
                                                    std::shared_ptr<EmailIdentifier> id);

  // Setters: each replaces its group's members (none clears one) and sets the group's bit.
  // Replacing the header or the body drops the parsed message before anyone hears of it.
  void set_send_date(std::shared_ptr<RFC822::Date> date);
  void set_originators(AddressList from, AddressList sender, AddressList reply_to);
  void set_receivers(AddressList to, AddressList cc, AddressList bcc);
  void set_full_references(std::shared_ptr<RFC822::MessageID> message_id, IdList in_reply_to,
                           IdList references);
  void set_message_subject(std::shared_ptr<RFC822::Subject> subject);
  void set_message_header(std::shared_ptr<RFC822::Header> header);
  void set_message_body(std::shared_ptr<RFC822::Text> body);
  void set_email_properties(std::shared_ptr<EmailProperties> properties);
  void set_message_preview(std::shared_ptr<RFC822::PreviewText> preview);
  void set_flags(std::shared_ptr<EmailFlags> email_flags);

  // A message that gains its store row gets a new identifier (identifiers never change, see
  // EmailIdentifier); `fields` stays.
  void replace_id(std::shared_ptr<EmailIdentifier> id) { id_ = std::move(id); }

  // Neither touches `fields`.
  void add_attachment(std::shared_ptr<Attachment> attachment) {
    attachments_.push_back(std::move(attachment));
  }
  void add_attachments(const std::vector<std::shared_ptr<Attachment>>& attachments);

  const std::shared_ptr<EmailIdentifier>& get_id() const { return id_; }
  const std::shared_ptr<RFC822::Date>& get_date() const final { return date_; }
  const AddressList& get_from() const final { return from_; }
  const AddressList& get_sender() const { return sender_; }
  const AddressList& get_reply_to() const final { return reply_to_; }
  const AddressList& get_to() const final { return to_; }
  const AddressList& get_cc() const final { return cc_; }
  const AddressList& get_bcc() const { return bcc_; }
  const std::shared_ptr<RFC822::MessageID>& get_message_id() const final { return message_id_; }
  const IdList& get_in_reply_to() const final { return in_reply_to_; }
  const IdList& get_references() const final { return references_; }
  const std::shared_ptr<RFC822::Subject>& get_subject() const final { return subject_; }
  const std::shared_ptr<RFC822::Header>& get_header() const { return header_; }
  const std::shared_ptr<RFC822::Text>& get_body() const final { return body_; }
  const std::vector<std::shared_ptr<Attachment>>& get_attachments() const { return attachments_; }
  const std::shared_ptr<EmailProperties>& get_properties() const { return properties_; }
  const std::shared_ptr<RFC822::PreviewText>& get_preview() const { return preview_; }
  const std::shared_ptr<EmailFlags>& get_email_flags() const { return email_flags_; }
  EmailField get_fields() const { return fields_; }

  // Unknown without flags.
  Trillian is_unread() const;
  Trillian is_flagged() const;
  Trillian load_remote_images() const;

  // Parsed from header and body on first use and kept; MISSING_FIELDS of the engine's errors
  // without both, parse errors passed through (nothing cached then).
  std::shared_ptr<RFC822::Message> get_message() const final;
  // The attachment with that id, or none; MISSING_FIELDS without header and body.
  std::shared_ptr<Attachment> get_attachment(const std::string& attachment_id) const;
  // Own Message-ID, References and In-Reply-To; none when empty.
  // Kept from the last set_full_references(): threading asks for it several times per email.
  const std::optional<MessageIDSet>& get_ancestors() const { return ancestors_; }
  std::string get_preview_as_string() const;
  // The first of From, else Sender, else Reply-To.
  std::shared_ptr<RFC822::MailboxAddress> get_primary_originator() const;
  // Each attachment's file base name and a line feed.
  std::string get_searchable_attachment_list() const;
  std::string to_string() const;

  // None for no emails; of two with equal identifiers the later one stays.
  static std::optional<Map> emails_to_map(const std::vector<std::shared_ptr<Email>>& emails);

  // Sort functions; ties end in the identifiers' stable order. A missing member is logged and
  // left to that tie-break.
  static int compare_sent_date_ascending(const Email& a, const Email& b);
  static int compare_sent_date_descending(const Email& a, const Email& b);
  static int compare_recv_date_ascending(const Email& a, const Email& b);
  static int compare_recv_date_descending(const Email& a, const Email& b);
  static int compare_size_ascending(const Email& a, const Email& b);
  static int compare_size_descending(const Email& a, const Email& b);

  // The property name of each member a setter changed, then "fields".
  sigc::signal<void(const std::string&)>& signal_notify() { return notify_; }

 private:
  std::optional<MessageIDSet> collect_ancestors() const;
  void notify(const char* property) { notify_.emit(property); }
  static int compare_id_ascending(const Email& a, const Email& b);
  void add_fields(EmailField field) {
    fields_ = fields_ | field;
    notify("fields");
  }

  std::shared_ptr<EmailIdentifier> id_;
  std::shared_ptr<RFC822::Date> date_;
  AddressList from_, sender_, reply_to_, to_, cc_, bcc_;
  std::shared_ptr<RFC822::MessageID> message_id_;
  IdList in_reply_to_, references_;
  std::optional<MessageIDSet> ancestors_;
  std::shared_ptr<RFC822::Subject> subject_;
  std::shared_ptr<RFC822::Header> header_;
  std::shared_ptr<RFC822::Text> body_;
  std::vector<std::shared_ptr<Attachment>> attachments_;
  std::shared_ptr<EmailProperties> properties_;
  std::shared_ptr<RFC822::PreviewText> preview_;
  std::shared_ptr<EmailFlags> email_flags_;
  EmailField fields_ = EmailField::NONE;
  mutable std::shared_ptr<RFC822::Message> message_;
  sigc::signal<void(const std::string&)> notify_;
};

}  // namespace Mirel

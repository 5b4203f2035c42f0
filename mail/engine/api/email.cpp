#include "mail/engine/api/email.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel {

namespace {

[[noreturn]] void raise_missing_fields() {
  raise_engine_error(EngineError::MISSING_FIELDS, "Parsed email requires HEADER and BODY");
}

}  // namespace

Email::Email(std::shared_ptr<EmailIdentifier> id) : id_(std::move(id)) {}

std::shared_ptr<Email> Email::create(std::shared_ptr<EmailIdentifier> id) {
  return std::make_shared<Email>(std::move(id));
}

void Email::set_send_date(std::shared_ptr<RFC822::Date> date) {
  date_ = std::move(date);
  notify("date");
  add_fields(EmailField::DATE);
}

void Email::set_originators(AddressList from, AddressList sender, AddressList reply_to) {
  from_ = std::move(from);
  sender_ = std::move(sender);
  reply_to_ = std::move(reply_to);
  notify("from");
  notify("sender");
  notify("reply-to");
  add_fields(EmailField::ORIGINATORS);
}

void Email::set_receivers(AddressList to, AddressList cc, AddressList bcc) {
  to_ = std::move(to);
  cc_ = std::move(cc);
  bcc_ = std::move(bcc);
  notify("to");
  notify("cc");
  notify("bcc");
  add_fields(EmailField::RECEIVERS);
}

void Email::set_full_references(std::shared_ptr<RFC822::MessageID> message_id, IdList in_reply_to,
                                IdList references) {
  message_id_ = std::move(message_id);
  in_reply_to_ = std::move(in_reply_to);
  references_ = std::move(references);
  ancestors_ = collect_ancestors();
  notify("message-id");
  notify("in-reply-to");
  notify("references");
  add_fields(EmailField::REFERENCES);
}

void Email::set_message_subject(std::shared_ptr<RFC822::Subject> subject) {
  subject_ = std::move(subject);
  notify("subject");
  add_fields(EmailField::SUBJECT);
}

void Email::set_message_header(std::shared_ptr<RFC822::Header> header) {
  header_ = std::move(header);
  message_.reset();
  notify("header");
  add_fields(EmailField::HEADER);
}

void Email::set_message_body(std::shared_ptr<RFC822::Text> body) {
  body_ = std::move(body);
  message_.reset();
  notify("body");
  add_fields(EmailField::BODY);
}

void Email::set_email_properties(std::shared_ptr<EmailProperties> properties) {
  properties_ = std::move(properties);
  notify("properties");
  add_fields(EmailField::PROPERTIES);
}

void Email::set_message_preview(std::shared_ptr<RFC822::PreviewText> preview) {
  preview_ = std::move(preview);
  notify("preview");
  add_fields(EmailField::PREVIEW);
}

void Email::set_flags(std::shared_ptr<EmailFlags> email_flags) {
  email_flags_ = std::move(email_flags);
  notify("email-flags");
  add_fields(EmailField::FLAGS);
}

void Email::add_attachments(const std::vector<std::shared_ptr<Attachment>>& attachments) {
  attachments_.insert(attachments_.end(), attachments.begin(), attachments.end());
}

Trillian Email::is_unread() const {
  if (email_flags_) return trillian_from_boolean(email_flags_->is_unread());
  return Trillian::UNKNOWN;
}

Trillian Email::is_flagged() const {
  if (email_flags_) return trillian_from_boolean(email_flags_->is_flagged());
  return Trillian::UNKNOWN;
}

Trillian Email::load_remote_images() const {
  if (email_flags_) return trillian_from_boolean(email_flags_->load_remote_images());
  return Trillian::UNKNOWN;
}

std::shared_ptr<Email> Email::create_from_message(const RFC822::Message& message,
                                                  std::shared_ptr<EmailIdentifier> id) {
  auto header = message.get_header_block();
  auto body = message.get_body_view();
  if (!header || !body) {
    g_return_if_fail_warning(nullptr, G_STRFUNC, "self->priv->body_buffer != NULL");
    return nullptr;
  }
  auto email = create(std::move(id));
  email->set_message_header(std::move(header));
  email->set_send_date(message.get_date());
  const auto& sender = message.get_sender();
  email->set_originators(message.get_from(),
                         sender ? RFC822::MailboxAddresses::create_single(sender) : nullptr,
                         message.get_reply_to());
  email->set_receivers(message.get_to(), message.get_cc(), message.get_bcc());
  email->set_full_references(nullptr, message.get_in_reply_to(), message.get_references());
  email->set_message_subject(message.get_subject());
  email->set_message_body(std::move(body));
  email->set_message_preview(RFC822::PreviewText::create_from_string(message.get_preview()));
  return email;
}

std::shared_ptr<RFC822::Message> Email::get_message() const {
  if (message_) return message_;
  if (!EmailFieldUtil::fulfills(fields_, EmailField::HEADER | EmailField::BODY) || !header_ || !body_)
    raise_missing_fields();
  message_ = RFC822::Message::create_from_parts(*header_, *body_);
  return message_;
}

std::shared_ptr<Attachment> Email::get_attachment(const std::string& attachment_id) const {
  if (!EmailFieldUtil::fulfills(fields_, EmailField::HEADER | EmailField::BODY)) raise_missing_fields();
  for (const auto& attachment : attachments_)
    if (attachment->get_id() == attachment_id) return attachment;
  return nullptr;
}

std::optional<Email::MessageIDSet> Email::collect_ancestors() const {
  MessageIDSet ancestors;
  if (message_id_) ancestors.insert(message_id_);
  if (references_) ancestors.insert(references_->get_list().begin(), references_->get_list().end());
  if (in_reply_to_) ancestors.insert(in_reply_to_->get_list().begin(), in_reply_to_->get_list().end());
  if (ancestors.empty()) return std::nullopt;
  return ancestors;
}

std::string Email::get_preview_as_string() const {
  return preview_ ? preview_->get_buffer()->to_string() : "";
}

std::shared_ptr<RFC822::MailboxAddress> Email::get_primary_originator() const {
  for (const auto* list : {&from_, &sender_, &reply_to_})
    if (*list && (*list)->get_size() > 0) return (*list)->get(0);
  return nullptr;
}

std::string Email::get_searchable_attachment_list() const {
  std::string text;
  for (const auto& attachment : attachments_) {
    if (attachment->get_file()) text += attachment->get_file()->get_basename();
    text += "\n";
  }
  return text;
}

std::string Email::to_string() const { return Halcyra::format("[%s] ", id_->to_string().c_str()); }

std::optional<Email::Map> Email::emails_to_map(const std::vector<std::shared_ptr<Email>>& emails) {
  if (emails.empty()) return std::nullopt;
  Map map;
  for (const auto& email : emails) map.insert_or_assign(email->get_id(), email);
  return map;
}

int Email::compare_id_ascending(const Email& a, const Email& b) {
  return a.id_->stable_sort_comparator(*b.id_);
}

int Email::compare_sent_date_ascending(const Email& a, const Email& b) {
  if (a.date_ && b.date_) {
    int cmp = a.date_->get_value().compare(b.date_->get_value());
    if (cmp != 0) return cmp < 0 ? -1 : 1;
  } else {
    HLOG_MESSAGE("Warning: comparing email for sent date but no Date: field loaded");
  }
  return compare_id_ascending(a, b);
}

int Email::compare_sent_date_descending(const Email& a, const Email& b) {
  return compare_sent_date_ascending(b, a);
}

int Email::compare_recv_date_ascending(const Email& a, const Email& b) {
  if (a.properties_ && b.properties_) {
    int cmp = a.properties_->get_date_received().compare(b.properties_->get_date_received());
    if (cmp != 0) return cmp < 0 ? -1 : 1;
  } else {
    HLOG_MESSAGE("Warning: comparing email for received date but email properties not loaded");
  }
  return compare_id_ascending(a, b);
}

int Email::compare_recv_date_descending(const Email& a, const Email& b) {
  return compare_recv_date_ascending(b, a);
}

int Email::compare_size_ascending(const Email& a, const Email& b) {
  if (!a.properties_ || !b.properties_) {
    HLOG_MESSAGE("Warning: comparing email by size but email properties not loaded");
    return compare_id_ascending(a, b);
  }
  // Compared, not subtracted: a difference of two 64-bit sizes can overflow.
  int64_t sa = a.properties_->get_total_bytes(), sb = b.properties_->get_total_bytes();
  if (sa > sb) return 1;
  if (sa < sb) return -1;
  return compare_id_ascending(a, b);
}

int Email::compare_size_descending(const Email& a, const Email& b) { return compare_size_ascending(b, a); }

}  // namespace Mirel

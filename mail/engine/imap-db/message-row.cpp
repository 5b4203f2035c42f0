/*
 * Carries one message between the database and the engine's email record, group by group, with the
 * mask in `fields` saying which groups the row holds. A query is built from select_columns() and
 * its result read by create_from_result(), which counts on the same groups in the same order;
 * to_email() then builds the record. In the other direction merge_from_remote() turns the groups
 * an email brings into their stored forms. Address lists read back are shared between emails
 * through a cache kept per thread.
 */
#include "mail/engine/imap-db/message-row.h"

#include <unordered_map>

#include "common/log.h"
#include "mail/engine/api/email.h"
#include "mail/engine/db/result.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/empty-buffer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message-id.h"

namespace Mirel::ImapDB {

namespace {

// Every bit of the group must be set, so a group is handled whole or not at all.
bool has(EmailField fields, EmailField group) { return EmailFieldUtil::is_all_set(fields, group); }

// Keeps a null column apart from an empty text; the two are treated differently for some groups,
// such as the references.
MessageRow::Text text_at(const Db::Result& result, int column) {
  const char* value = result.string_at(column);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The groups in the order of their columns.
constexpr std::pair<EmailField, const char*> GROUP_COLUMNS[] = {
    {EmailField::DATE, "date_field, date_time_t"},
    {EmailField::ORIGINATORS, "from_field, sender, reply_to"},
    {EmailField::RECEIVERS, "to_field, cc, bcc"},
    {EmailField::REFERENCES, "message_id, in_reply_to, reference_ids"},
    {EmailField::SUBJECT, "subject"},
    {EmailField::HEADER, "header"},
    {EmailField::BODY, "body"},
    {EmailField::PROPERTIES, "internaldate, internaldate_time_t, rfc822_size"},
    {EmailField::PREVIEW, "preview"},
    {EmailField::FLAGS, "flags"},
};

MessageRow::Text id_list_text(const std::shared_ptr<RFC822::MessageIDList>& list) {
  if (!list) return std::nullopt;
  return list->to_rfc822_string();
}

std::shared_ptr<RFC822::MessageIDList> id_list_of(const MessageRow::Text& text) {
  if (!text) return nullptr;
  return RFC822::MessageIDList::create_from_rfc822_string(*text);
}

}  // namespace

// An empty list is stored as null, just like a missing one, so both come back from
// unflatten_addresses() as a null pointer.
MessageRow::Text MessageRow::flatten_addresses(const std::shared_ptr<RFC822::MailboxAddresses>& addrs) {
  if (!addrs || addrs->get_size() == 0) return std::nullopt;
  std::string out;
  for (const auto& addr : addrs->get_all()) {
    if (!out.empty()) out += ", ";
    out += addr->to_rfc822_string();
  }
  return out;
}

std::shared_ptr<RFC822::MailboxAddresses> MessageRow::unflatten_addresses(const Text& text) {
  if (!text || text->empty()) return nullptr;
  // Parsing was most of the cost of building an email, and a listing reads few of the lists it
  // builds: each is parsed when first read. A listing meets the same few lists over and over (a
  // correspondent's From, the account's own To): emails share them, one per text and thread until
  // the cache fills and starts again, so a text read in many emails is parsed once.
  constexpr size_t KEPT = 1024;
  // One map per thread needs no lock. The lists handed out are shared by every email with the same
  // text, so a change made to one through its pointer would show in all of them.
  thread_local std::unordered_map<std::string, std::shared_ptr<RFC822::MailboxAddresses>> parsed;
  if (auto found = parsed.find(*text); found != parsed.end()) return found->second;
  // Clearing before the insert keeps the map at 1024 entries at most: the 1025th distinct text
  // empties it and becomes its first entry. Lists already handed out live on through their own
  // shared pointers.
  if (parsed.size() >= KEPT) parsed.clear();
  auto addresses = RFC822::MailboxAddresses::create_from_rfc822_string_when_read(*text);
  parsed.emplace(*text, addresses);
  return addresses;
}

// For DATE and SUBJECT this gives "id, fields, date_field, date_time_t, subject". A change to a
// group's columns must be matched in create_from_result(), which reads them by position.
std::string MessageRow::select_columns(EmailField requested) {
  std::string list = "id, fields";
  for (const auto& [group, columns] : GROUP_COLUMNS)
    if (has(requested, group)) list += std::string(", ") + columns;
  return list;
}

std::shared_ptr<MessageRow> MessageRow::create_from_result(EmailField requested, const Db::Result& result) {
  auto row = create();
  row->id = result.rowid_at(0);
  // The mask keeps only what was both asked for and stored, so a group with no stored values is
  // not mistaken for one that is empty.
  row->fields = requested & EmailField(result.uint_at(1));
  // A group asked for but not stored still has its columns: they are skipped, not read.
  const auto f = row->fields;
  // Columns 0 and 1 are the id and the stored mask; the groups start at 2.
  int at = 2;
  // Says whether to read the group at the cursor. A group not requested has no columns, so the
  // cursor stays; one requested but not stored is stepped over by its width. With DATE and SUBJECT
  // requested and only SUBJECT stored, the cursor goes from 2 to 4 and the subject is read there.
  // Each width must equal the group's number of columns, or every later group reads the wrong
  // ones.
  auto group = [&](EmailField which, int width) {
    if (!has(requested, which)) return false;
    const bool read = has(f, which);
    if (!read) at += width;
    return read;
  };
  if (group(EmailField::DATE, 2)) {
    row->date = text_at(result, at++);
    row->date_time_t = result.int64_at(at++);
  }
  if (group(EmailField::ORIGINATORS, 3)) {
    row->from = text_at(result, at++);
    row->sender = text_at(result, at++);
    row->reply_to = text_at(result, at++);
  }
  if (group(EmailField::RECEIVERS, 3)) {
    row->to = text_at(result, at++);
    row->cc = text_at(result, at++);
    row->bcc = text_at(result, at++);
  }
  if (group(EmailField::REFERENCES, 3)) {
    row->message_id = text_at(result, at++);
    row->in_reply_to = text_at(result, at++);
    row->references = text_at(result, at++);
  }
  if (group(EmailField::SUBJECT, 1)) row->subject = text_at(result, at++);
  if (group(EmailField::HEADER, 1)) row->header = result.string_buffer_at(at++);
  if (group(EmailField::BODY, 1)) row->body = result.string_buffer_at(at++);
  if (group(EmailField::PROPERTIES, 3)) {
    row->internaldate = text_at(result, at++);
    row->internaldate_time_t = result.int64_at(at++);
    row->rfc822_size = result.int64_at(at++);
  }
  if (group(EmailField::PREVIEW, 1)) row->preview = text_at(result, at++);
  if (group(EmailField::FLAGS, 1)) row->email_flags = text_at(result, at++);
  return row;
}

// The row's id stays -1, since the merge does not set it.
std::shared_ptr<MessageRow> MessageRow::create_from_email(const Email& email) {
  auto row = create();
  row->merge_from_remote(email);
  return row;
}

void MessageRow::merge_from_remote(const Email& email) {
  const auto f = email.get_fields();
  if (has(f, EmailField::DATE)) {
    const auto& d = email.get_date();
    // The date's original text is preferred, and its serialized form is used only when there is
    // none.
    date = d ? Text(d->get_original().value_or(d->serialize())) : std::nullopt;
    date_time_t = d ? int64_t(d->get_as_time_t()) : -1;
  }
  if (has(f, EmailField::ORIGINATORS)) {
    from = flatten_addresses(email.get_from());
    sender = flatten_addresses(email.get_sender());
    reply_to = flatten_addresses(email.get_reply_to());
  }
  if (has(f, EmailField::RECEIVERS)) {
    to = flatten_addresses(email.get_to());
    cc = flatten_addresses(email.get_cc());
    bcc = flatten_addresses(email.get_bcc());
  }
  if (has(f, EmailField::REFERENCES)) {
    message_id = email.get_message_id() ? Text(email.get_message_id()->get_value()) : std::nullopt;
    in_reply_to = id_list_text(email.get_in_reply_to());
    references = id_list_text(email.get_references());
  }
  if (has(f, EmailField::SUBJECT))
    subject = email.get_subject() ? Text(email.get_subject()->get_original()) : std::nullopt;
  if (has(f, EmailField::HEADER)) header = email.get_header() ? email.get_header()->get_buffer() : nullptr;
  if (has(f, EmailField::BODY)) body = email.get_body() ? email.get_body()->get_buffer() : nullptr;
  if (has(f, EmailField::PREVIEW))
    preview = email.get_preview() && email.get_preview()->get_buffer()
                  ? Text(email.get_preview()->get_buffer()->to_string())
                  : std::nullopt;
  if (has(f, EmailField::FLAGS)) {
    // Only IMAP flags have a stored form here; flags of another kind, or none, are stored as null.
    auto imap_flags = std::dynamic_pointer_cast<Imap::EmailFlags>(email.get_email_flags());
    email_flags = imap_flags ? Text(imap_flags->get_message_flags()->serialize()) : std::nullopt;
  }
  if (has(f, EmailField::PROPERTIES)) {
    auto props = std::dynamic_pointer_cast<Imap::EmailProperties>(email.get_properties());
    // Date and size go together: without an internal date, all three values are reset, even if a
    // size is known, so nothing of an earlier merge remains.
    if (props && props->get_internaldate()) {
      internaldate = props->get_internaldate()->serialize();
      internaldate_time_t = props->get_internaldate()->get_as_time_t();
      rfc822_size = props->get_rfc822_size() ? props->get_rfc822_size()->get_value() : -1;
    } else {
      internaldate = std::nullopt;
      internaldate_time_t = -1;
      rfc822_size = -1;
    }
  }
  // Groups the email lacks keep their old values and their place in the mask.
  fields = fields | f;
}

std::shared_ptr<Imap::EmailFlags> MessageRow::get_generic_email_flags() const {
  if (!email_flags) return nullptr;
  return Imap::EmailFlags::create(Imap::MessageFlags::deserialize(email_flags));
}

std::shared_ptr<Imap::EmailProperties> MessageRow::get_imap_email_properties() const {
  // A size of -1 marks an unknown one, so a date alone yields no properties.
  if (!internaldate || rfc822_size < 0) return nullptr;
  try {
    return Imap::EmailProperties::create(Imap::InternalDate::decode(*internaldate),
                                         RFC822::Size::create(rfc822_size));
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to construct internaldate object from \"%s\": %s", internaldate->c_str(),
               err.what().c_str());
    return nullptr;
  }
}

// The identity comes from the caller; the row's own id is not used. Missing subject, header, body
// and preview become empty values, so those groups are still set on the email.
std::shared_ptr<Email> MessageRow::to_email(std::shared_ptr<EmailIdentifier> id) const {
  auto email = Email::create(std::move(id));
  const auto f = fields;
  // An empty or missing date keeps the group, without a date.
  if (has(f, EmailField::DATE))
    email->set_send_date(date && !date->empty() ? RFC822::Date::create(*date) : nullptr);
  if (has(f, EmailField::ORIGINATORS))
    email->set_originators(unflatten_addresses(from), unflatten_addresses(sender),
                           unflatten_addresses(reply_to));
  if (has(f, EmailField::RECEIVERS))
    email->set_receivers(unflatten_addresses(to), unflatten_addresses(cc), unflatten_addresses(bcc));
  if (has(f, EmailField::REFERENCES))
    email->set_full_references(message_id ? RFC822::MessageID::create(*message_id) : nullptr,
                               id_list_of(in_reply_to), id_list_of(references));
  if (has(f, EmailField::SUBJECT))
    email->set_message_subject(RFC822::Subject::create_decode(subject.value_or("")));
  if (has(f, EmailField::HEADER))
    email->set_message_header(
        RFC822::Header::create(header ? header : BufferRef(Memory::EmptyBuffer::get_instance())));
  if (has(f, EmailField::BODY))
    email->set_message_body(
        RFC822::Text::create(body ? body : BufferRef(Memory::EmptyBuffer::get_instance())));
  if (has(f, EmailField::PREVIEW))
    email->set_message_preview(RFC822::PreviewText::create_from_string(preview.value_or("")));
  if (has(f, EmailField::FLAGS)) email->set_flags(get_generic_email_flags());
  // Properties that cannot be rebuilt are left unset, even though the row's mask names the group.
  if (has(f, EmailField::PROPERTIES))
    if (auto props = get_imap_email_properties()) email->set_email_properties(props);
  return email;
}

}  // namespace Mirel::ImapDB

/*
 * Works out what a reply or forward takes from a QuotedEmail: subject, recipients, References
 * value and an HTML quotation. The recipient functions edit copies of the email's lists, take
 * addresses out through remove_address and return new MailboxAddresses, so the source email stays
 * as it was. The two quote_email functions write a heading and let quote_body add the original
 * after it. A missing header arrives as a null pointer and is tested for before use.
 */
#include "mail/engine/rfc822/rfc822-reply-utils.h"

#include "common/log.h"
#include "mail/engine/rfc822/detail/rfc822-i18n.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/util/util-html.h"
#include "mail/engine/util/util-string.h"

namespace Mirel::RFC822::Utils {

namespace {

bool list_contains(const AddressList& list, const MailboxAddress& address) {
  for (const auto& a : list)
    if (a->equal_to(address)) return true;
  return false;
}

// Searching resumes behind the inserted text, so `to` may itself contain `from`. An empty `from`
// would match at every position and never end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// A missing subject counts as empty, so there is always one to prefix. A subject that already is a
// reply keeps its single prefix.
std::string create_subject_for_reply(const QuotedEmail& email) {
  auto subject = email.get_subject() ? email.get_subject() : Subject::create("");
  return subject->create_reply()->get_value();
}

std::string create_subject_for_forward(const QuotedEmail& email) {
  auto subject = email.get_subject() ? email.get_subject() : Subject::create("");
  return subject->create_forward()->get_value();
}

bool email_is_from_sender(const QuotedEmail& email, const AddressList* sender_addresses) {
  if (!sender_addresses || !email.get_from()) return false;
  for (const auto& sender : *sender_addresses)
    if (list_contains(email.get_from()->get_all(), *sender)) return true;
  return false;
}

// `address` must be owned outside this list, because it is still compared after matching elements
// are erased. Without `empty_ok`, removing me from [me, me] leaves one me, and from [me, bob]
// leaves [bob].
void remove_address(AddressList& addresses, const MailboxAddress& address, bool empty_ok) {
  for (size_t i = 0; i < addresses.size();) {
    // Erasing moves the next element into slot i, so the index advances only when nothing was
    // removed.
    if (addresses[i]->equal_to(address) && (empty_ok || addresses.size() > 1))
      addresses.erase(addresses.begin() + static_cast<std::ptrdiff_t>(i));
    else
      i++;
  }
}

// Replying to one's own mail continues the conversation with its To recipients. For other mail
// Reply-To wins over From, and with none of them the result is an empty list.
std::shared_ptr<MailboxAddresses> create_to_addresses_for_reply(const QuotedEmail& email,
                                                                const AddressList* sender_addresses) {
  AddressList to;
  if (email.get_to() && email_is_from_sender(email, sender_addresses))
    to = email.get_to()->get_all();
  else if (email.get_reply_to())
    to = email.get_reply_to()->get_all();
  else if (email.get_from())
    to = email.get_from()->get_all();
  // The last address is kept, so a reply to a note sent only to oneself still has a recipient.
  if (sender_addresses)
    for (const auto& sender : *sender_addresses) remove_address(to, *sender, false);
  return MailboxAddresses::create(std::move(to));
}

std::shared_ptr<MailboxAddresses> create_cc_addresses_for_reply_all(const QuotedEmail& email,
                                                                    const AddressList* sender_addresses) {
  AddressList cc;
  // For the user's own mail the To list already went into the reply's To, so only Cc is taken
  // here. Otherwise the other To recipients move to Cc.
  if (email.get_to() && !email_is_from_sender(email, sender_addresses)) cc = email.get_to()->get_all();
  if (email.get_cc()) cc.insert(cc.end(), email.get_cc()->begin(), email.get_cc()->end());
  // Unlike To, Cc may end up empty, so the user's addresses all go.
  if (sender_addresses)
    for (const auto& sender : *sender_addresses) remove_address(cc, *sender, true);
  return MailboxAddresses::create(std::move(cc));
}

// Keeps the order of `first` and appends what it lacks: [a, b] and [b, c] give [a, b, c]. Two
// nulls give an empty list.
std::shared_ptr<MailboxAddresses> merge_addresses(const MailboxAddresses* first,
                                                  const MailboxAddresses* second) {
  if (!first) return MailboxAddresses::create(second ? second->get_all() : AddressList{});
  AddressList merged = first->get_all();
  if (second)
    for (const auto& a : *second)
      if (!first->contains_normalized(a->get_address())) merged.push_back(a);
  return MailboxAddresses::create(std::move(merged));
}

std::shared_ptr<MailboxAddresses> remove_addresses(const MailboxAddresses* from,
                                                   const MailboxAddresses* remove) {
  if (!from) return MailboxAddresses::create();
  AddressList result = from->get_all();
  if (remove)
    for (const auto& a : *remove) remove_address(result, *a, true);
  return MailboxAddresses::create(std::move(result));
}

// The order runs from oldest to newest, with the answered mail's own id last, as threading
// expects. References a b, In-Reply-To b c and Message-ID d give a b c d.
std::string reply_references(const QuotedEmail& source) {
  MessageIDList::List ids;
  if (source.get_references() && !source.get_references()->get_list().empty())
    ids = source.get_references()->get_list();
  if (source.get_in_reply_to())
    for (const auto& id : source.get_in_reply_to()->get_list()) {
      // Compared with the growing list, so an id repeated within In-Reply-To is also added once.
      bool present = false;
      for (const auto& have : ids) present = present || have->get_value() == id->get_value();
      if (!present) ids.push_back(id);
    }
  if (source.get_message_id()) ids.push_back(source.get_message_id());
  return MessageIDList(std::move(ids)).to_rfc822_string();
}

// In HTML an unescaped angle bracket in the address text would be read as a tag.
std::string email_addresses_for_reply(const MailboxAddresses* addresses, TextFormat format) {
  if (!addresses) return "";
  std::string text = addresses->to_string();
  return format == TextFormat::HTML ? Html::escape_markup(text) : text;
}

std::string quote_body(const QuotedEmail& email, const std::optional<std::string>& quote, bool use_quotes,
                       TextFormat format) {
  std::string body;
  // Loading the message can fail; the error stops here and gives an empty quotation, so the caller
  // still gets its heading.
  try {
    body = email.get_message()->get_body(format == TextFormat::HTML);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not get message text. %s", e.what().c_str());
    return "";
  }
  std::string result = quote ? *quote : body;
  // An empty result gets no block quote, which would show as an empty quotation.
  if (use_quotes && !result.empty()) result = "<blockquote type=\"cite\">" + result + "</blockquote>";
  return result;
}

std::string quote_email_for_reply(const QuotedEmail& email, const std::optional<std::string>& quote,
                                  TextFormat format) {
  std::string lead_in;
  if (email.get_body()) {
    // Quoting the whole body leaves two line breaks above for the answer; a selected passage gets
    // them below instead.
    if (!quote) lead_in = "<br /><br />";
  } else if (!quote) {
    return "";
  }
  std::string date_text;
  // The dashes drop padding, so the hour reads 9:05 AM without a leading blank.
  if (email.get_date())
    date_text = email.get_date()->get_value().format(Detail::tr("%a, %b %-e, %Y at %-l:%M %p")).raw();
  std::string from_text = email_addresses_for_reply(email.get_from().get(), format);
  std::string attribution;
  // The numbered placeholders let a translation put the sender before the date.
  if (email.get_date() && email.get_from())
    attribution = Detail::fill(Detail::tr("On %1$s, %2$s wrote:"), date_text, from_text);
  else if (email.get_from())
    attribution = Detail::fill(Detail::tr("%s wrote:"), from_text);
  else if (email.get_date())
    attribution = Detail::fill(Detail::tr("On %s:"), date_text);
  std::string result = lead_in + attribution + "<br />\n" + quote_body(email, quote, true, format);
  if (quote) result += "<br /><br />\n";
  return result;
}

std::string quote_email_for_forward(const QuotedEmail& email, const std::optional<std::string>& quote,
                                    TextFormat format) {
  if (!email.get_body() && !quote) return "";
  // The subject and date come from a received mail: in HTML they must not carry markup into the
  // composer.
  auto as_text = [&](const std::string& text) {
    return format == TextFormat::HTML ? Html::escape_markup(text) : text;
  };
  std::string block = "\n\n";
  block += Detail::tr("---------- Forwarded message ----------");
  block += "\n\n";
  std::string from_text = email_addresses_for_reply(email.get_from().get(), format);
  if (!String::is_empty_or_whitespace(from_text)) block += Detail::fill(Detail::tr("From: %s\n"), from_text);
  // Subject and Date lines are written even when empty, while From, To and Cc are left out when
  // blank.
  block += Detail::fill(Detail::tr("Subject: %s\n"),
                        email.get_subject() ? as_text(email.get_subject()->to_string()) : "");
  block +=
      Detail::fill(Detail::tr("Date: %s\n"), email.get_date() ? as_text(email.get_date()->to_string()) : "");
  std::string to_text = email_addresses_for_reply(email.get_to().get(), format);
  if (!String::is_empty_or_whitespace(to_text)) block += Detail::fill(Detail::tr("To: %s\n"), to_text);
  std::string cc_text = email_addresses_for_reply(email.get_cc().get(), format);
  if (!String::is_empty_or_whitespace(cc_text)) block += Detail::fill(Detail::tr("Cc: %s\n"), cc_text);
  block += "\n";
  // Done after the values are escaped, so these tags stay markup, and before the body is added, so
  // its own line feeds are untouched.
  replace_all(block, "\n", "<br />");
  return block + quote_body(email, quote, false, format);
}

}  // namespace Mirel::RFC822::Utils

/*
 * Builds a composed message from its parts and turns it into an RFC 822 message by handing itself
 * to the message builder through the ComposedMessage interface.
 */
#include "mail/engine/api/composed-email.h"

#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel {

// A null `from` becomes an empty address list, while null `to`, `cc` and `bcc` stay null, so
// readers of those three must test them.
ComposedEmail::ComposedEmail(Glib::DateTime date, AddressList from, AddressList to, AddressList cc,
                             AddressList bcc, std::optional<std::string> subject,
                             std::optional<std::string> body_text, std::optional<std::string> body_html)
    : date_(std::move(date)),
      from_(from ? std::move(from) : RFC822::MailboxAddresses::create()),
      to_(std::move(to)),
      cc_(std::move(cc)),
      bcc_(std::move(bcc)),
      subject_(std::move(subject)),
      body_text_(std::move(body_text)),
      body_html_(std::move(body_html)) {}

std::shared_ptr<ComposedEmail> ComposedEmail::create(Glib::DateTime date, AddressList from, AddressList to,
                                                     AddressList cc, AddressList bcc,
                                                     std::optional<std::string> subject,
                                                     std::optional<std::string> body_text,
                                                     std::optional<std::string> body_html) {
  return std::make_shared<ComposedEmail>(std::move(date), std::move(from), std::move(to), std::move(cc),
                                         std::move(bcc), std::move(subject), std::move(body_text),
                                         std::move(body_html));
}

// Static, with the message passed as a shared pointer by value: the coroutine may suspend, and its
// frame must own what it uses until it resumes.
Halcyra::Task<std::shared_ptr<RFC822::Message>> ComposedEmail::to_rfc822_message_async(
    std::shared_ptr<const ComposedEmail> self, std::optional<std::string> message_id,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Converts to the base interface while sharing the same ownership. `self` is empty from here on,
  // so use `email`.
  std::shared_ptr<const RFC822::ComposedMessage> email = std::move(self);
  co_return co_await RFC822::Message::create_from_composed_email_async(
      std::move(email), std::move(message_id), std::move(cancellable));
}

}  // namespace Mirel

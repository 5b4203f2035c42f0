/*
 * Stores the parts of a message under composition and tells listeners about replaced parts by
 * property name. Setters follow one pattern: take the value by value, move it into the field, then
 * emit the name through notify(). The RFC822::ComposedMessage getters are final, so the builder
 * that works through that interface reads exactly these fields. The attachment set is the
 * exception to the pattern, since it is changed in place through a reference and emits nothing.
 */
#pragma once
// A message being written: the composer fills one and hands it to an account to send. Each writer
// announces its property ("reply-to", "body-html") through signal_notify().
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <glibmm/datetime.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/rfc822/rfc822-composed-message.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/util/util-files.h"

namespace Mirel {

// A forward declaration is enough because the class just keeps and passes a shared pointer to it;
// code that looks inside needs the full header.
class Email;
namespace RFC822 {
class Message;
}

// The RFC 822 layer builds its message through ComposedMessage.
class ComposedEmail : public BaseObject, public RFC822::ComposedMessage {
 public:
  using AddressList = RFC822::ComposedMessage::AddressList;
  using FileSet = RFC822::ComposedMessage::FileSet;

  // Sender, reply-to, mailer, the reply references and the attachments have no parameter here:
  // they start null, absent or empty and are filled in afterwards.
  ComposedEmail(Glib::DateTime date, AddressList from, AddressList to = nullptr, AddressList cc = nullptr,
                AddressList bcc = nullptr, std::optional<std::string> subject = std::nullopt,
                std::optional<std::string> body_text = std::nullopt,
                std::optional<std::string> body_html = std::nullopt);
  static std::shared_ptr<ComposedEmail> create(Glib::DateTime date, AddressList from,
                                               AddressList to = nullptr, AddressList cc = nullptr,
                                               AddressList bcc = nullptr,
                                               std::optional<std::string> subject = std::nullopt,
                                               std::optional<std::string> body_text = std::nullopt,
                                               std::optional<std::string> body_html = std::nullopt);

  const Glib::DateTime& get_date() const final { return date_; }
  // The field is written before the signal goes out, so a listener that reads the getter already
  // sees the new value. Nothing is compared, so setting an equal value is announced as well; a
  // listener that writes the same property back without a check would recurse.
  void set_date(Glib::DateTime date) {
    date_ = std::move(date);
    notify("date");
  }
  const std::shared_ptr<RFC822::MailboxAddress>& get_sender() const { return sender_; }
  void set_sender(std::shared_ptr<RFC822::MailboxAddress> sender) {
    sender_ = std::move(sender);
    notify("sender");
  }
  const AddressList& get_from() const final { return from_; }
  // Null is stored as it is here, whereas the constructor turns a null list into an empty one.
  // Code that reads the list after this call cannot rely on it being non-null.
  void set_from(AddressList from) {
    from_ = std::move(from);
    notify("from");
  }
  const AddressList& get_to() const final { return to_; }
  void set_to(AddressList to) {
    to_ = std::move(to);
    notify("to");
  }
  const AddressList& get_cc() const final { return cc_; }
  void set_cc(AddressList cc) {
    cc_ = std::move(cc);
    notify("cc");
  }
  const AddressList& get_bcc() const final { return bcc_; }
  void set_bcc(AddressList bcc) {
    bcc_ = std::move(bcc);
    notify("bcc");
  }
  const AddressList& get_reply_to() const final { return reply_to_; }
  void set_reply_to(AddressList reply_to) {
    reply_to_ = std::move(reply_to);
    notify("reply-to");
  }
  // Header texts: one or more message ids in header form.
  const std::optional<std::string>& get_in_reply_to() const final { return in_reply_to_; }
  // Sets the header text alone; the email object held for the reply is a separate field and is
  // left as it was.
  void set_in_reply_to(std::optional<std::string> text) {
    in_reply_to_ = std::move(text);
    notify("in-reply-to");
  }
  const std::shared_ptr<Email>& get_reply_to_email() const { return reply_to_email_; }
  // Shares ownership of the email being answered, keeping it alive as long as this message holds
  // it. Neither the in-reply-to nor the references text is derived from it.
  void set_reply_to_email(std::shared_ptr<Email> email) {
    reply_to_email_ = std::move(email);
    notify("reply-to-email");
  }
  const std::optional<std::string>& get_references() const final { return references_; }
  void set_references(std::optional<std::string> text) {
    references_ = std::move(text);
    notify("references");
  }
  const std::optional<std::string>& get_subject() const final { return subject_; }
  void set_subject(std::optional<std::string> subject) {
    subject_ = std::move(subject);
    notify("subject");
  }
  const std::optional<std::string>& get_body_text() const final { return body_text_; }
  // The plain and HTML bodies are independent: writing one neither converts nor clears the other,
  // so a caller that wants them to match must set both.
  void set_body_text(std::optional<std::string> text) {
    body_text_ = std::move(text);
    notify("body-text");
  }
  const std::optional<std::string>& get_body_html() const final { return body_html_; }
  void set_body_html(std::optional<std::string> html) {
    body_html_ = std::move(html);
    notify("body-html");
  }
  // The X-Mailer text.
  const std::optional<std::string>& get_mailer() const final { return mailer_; }
  void set_mailer(std::optional<std::string> mailer) {
    mailer_ = std::move(mailer);
    notify("mailer");
  }
  // Callers add files to the set directly.
  FileSet& get_attachment_files() { return attachment_files_; }
  // Chosen for a const message, as in the conversion, and gives a read-only view. The non-const
  // overload lets callers insert without any signal, so a listener cannot learn of attachment
  // changes through signal_notify().
  const FileSet& get_attachment_files() const final { return attachment_files_; }

  // Slots receive the property name and not the value; they read the new value through the getter.
  sigc::signal<void(const std::string&)>& signal_notify() { return notify_; }

  // Builds the message; the attachment files are checked and scanned on the way. Raises the
  // builder's errors.
  static Halcyra::Task<std::shared_ptr<RFC822::Message>> to_rfc822_message_async(
      std::shared_ptr<const ComposedEmail> self, std::optional<std::string> message_id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});

 private:
  // Emission is synchronous: the connected slots have run by the time a setter returns. The names
  // are plain strings that listeners compare, so renaming one silently breaks them.
  void notify(const char* property) { notify_.emit(property); }

  Glib::DateTime date_;
  // Null until set_sender() is called, since the constructor does not touch it.
  std::shared_ptr<RFC822::MailboxAddress> sender_;
  // `reply_to_` starts null, as do `to_`, `cc_` and `bcc_` when the constructor's defaults are
  // used.
  AddressList from_, to_, cc_, bcc_, reply_to_;
  std::optional<std::string> in_reply_to_;
  std::shared_ptr<Email> reply_to_email_;
  std::optional<std::string> references_;
  std::optional<std::string> subject_, body_text_, body_html_, mailer_;
  FileSet attachment_files_;
  sigc::signal<void(const std::string&)> notify_;
};

}  // namespace Mirel

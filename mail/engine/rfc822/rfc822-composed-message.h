#pragma once
// What a new message is built from: its date, addresses, header texts, bodies and attachment files.
// The object model's composed emails are one; this layer knows them only through it.
#include <giomm/file.h>
#include <glibmm/datetime.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/util/util-files.h"

namespace Mirel::RFC822 {

class ComposedMessage {
 public:
  using AddressList = std::shared_ptr<MailboxAddresses>;
  // Two handles for one file are one member; the order means nothing.
  using FileSet = std::unordered_set<Glib::RefPtr<Gio::File>, Files::NullableHash, Files::NullableEqual>;

  virtual ~ComposedMessage() = default;

  virtual const Glib::DateTime& get_date() const = 0;
  // Each none when the message has no such header.
  virtual const AddressList& get_from() const = 0;
  virtual const AddressList& get_to() const = 0;
  virtual const AddressList& get_cc() const = 0;
  virtual const AddressList& get_bcc() const = 0;
  virtual const AddressList& get_reply_to() const = 0;
  // Header texts: one or more message ids in header form.
  virtual const std::optional<std::string>& get_in_reply_to() const = 0;
  virtual const std::optional<std::string>& get_references() const = 0;
  virtual const std::optional<std::string>& get_subject() const = 0;
  virtual const std::optional<std::string>& get_body_text() const = 0;
  virtual const std::optional<std::string>& get_body_html() const = 0;
  // The X-Mailer text.
  virtual const std::optional<std::string>& get_mailer() const = 0;
  virtual const FileSet& get_attachment_files() const = 0;
};

}  // namespace Mirel::RFC822

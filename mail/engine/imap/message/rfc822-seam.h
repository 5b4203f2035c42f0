#pragma once
// Stand-ins for the message model's header values (date, subject, addresses, Message-IDs) that an
// envelope carries, each with the constructor from IMAP data the decoder needs. They live here until
// the message model is on the main line; then the envelope takes its types instead.
#include <glibmm/datetime.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::Imap::Seam {

class Date : public Mirel::MessageData::AbstractMessageData {
 public:
  Date(std::string original, Glib::DateTime value) : original_(std::move(original)), value_(std::move(value)) {}
  // A header date (RFC 2822); PARSE_ERROR "Unable to parse \"%s\": not ISO-8601 date" when the text
  // yields no time.
  static std::shared_ptr<Date> create(const std::string& rfc822);
  const std::string& get_original() const { return original_; }
  const Glib::DateTime& get_value() const { return value_; }
  std::string to_string() const override { return original_; }

 private:
  std::string original_;
  Glib::DateTime value_;
};

class Subject : public Mirel::MessageData::AbstractMessageData {
 public:
  Subject(std::string value, std::string original) : value_(std::move(value)), original_(std::move(original)) {}
  // Encoded words (RFC 2047) decoded; never fails.
  static std::shared_ptr<Subject> create_decode(const std::string& text);
  const std::string& get_value() const { return value_; }
  const std::string& get_original() const { return original_; }
  std::string to_string() const override { return value_; }

 private:
  std::string value_;
  std::string original_;
};

class MailboxAddress : public Mirel::MessageData::AbstractMessageData {
 public:
  MailboxAddress(std::optional<std::string> name, std::optional<std::string> source_route, std::string mailbox,
                 std::string domain);
  // From the four fields of an IMAP address; the name is made valid UTF-8, unquoted and decoded.
  static std::shared_ptr<MailboxAddress> create_imap(const std::optional<std::string>& name,
                                                     const std::optional<std::string>& source_route,
                                                     const std::string& mailbox, const std::string& domain);
  const std::optional<std::string>& get_name() const { return name_; }
  const std::optional<std::string>& get_source_route() const { return source_route_; }
  const std::string& get_mailbox() const { return mailbox_; }
  const std::string& get_domain() const { return domain_; }
  // "mailbox@domain", or the mailbox alone when there is no domain.
  std::string get_address() const;
  std::string to_string() const override;

 private:
  std::optional<std::string> name_;
  std::optional<std::string> source_route_;
  std::string mailbox_;
  std::string domain_;
};

class MailboxAddresses : public Mirel::MessageData::AbstractMessageData {
 public:
  explicit MailboxAddresses(std::vector<std::shared_ptr<MailboxAddress>> addrs) : addrs_(std::move(addrs)) {}
  static std::shared_ptr<MailboxAddresses> create(std::vector<std::shared_ptr<MailboxAddress>> addrs) {
    return std::make_shared<MailboxAddresses>(std::move(addrs));
  }
  const std::vector<std::shared_ptr<MailboxAddress>>& get_all() const { return addrs_; }
  int get_size() const { return static_cast<int>(addrs_.size()); }
  std::string to_string() const override;

 private:
  std::vector<std::shared_ptr<MailboxAddress>> addrs_;
};

class MessageID : public Mirel::MessageData::AbstractMessageData {
 public:
  explicit MessageID(std::string value) : value_(std::move(value)) {}
  static std::shared_ptr<MessageID> create(std::string value) { return std::make_shared<MessageID>(std::move(value)); }
  const std::string& get_value() const { return value_; }
  std::string to_string() const override { return value_; }

 private:
  std::string value_;
};

class MessageIDList : public Mirel::MessageData::AbstractMessageData {
 public:
  explicit MessageIDList(std::vector<std::shared_ptr<MessageID>> ids) : ids_(std::move(ids)) {}
  // The ids of a References or In-Reply-To value; never fails.
  static std::shared_ptr<MessageIDList> create_from_rfc822_string(const std::string& value);
  const std::vector<std::shared_ptr<MessageID>>& get_all() const { return ids_; }
  std::string to_string() const override;

 private:
  std::vector<std::shared_ptr<MessageID>> ids_;
};

}  // namespace Mirel::Imap::Seam

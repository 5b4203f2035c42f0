#pragma once
// The engine properties of a message on an IMAP server: its INTERNALDATE is the date received and its
// RFC822.SIZE the total size.
#include <memory>
#include <string>

#include "mail/engine/api/email-properties.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/rfc822/rfc822-size.h"

namespace Mirel::Imap {

class EmailProperties : public Mirel::EmailProperties {
 public:
  EmailProperties(std::shared_ptr<InternalDate> internaldate, std::shared_ptr<RFC822::Size> rfc822_size);
  // Null without an internal date; a missing size counts as 0 bytes.
  static std::shared_ptr<EmailProperties> create(std::shared_ptr<InternalDate> internaldate,
                                                 std::shared_ptr<RFC822::Size> rfc822_size);

  const std::shared_ptr<InternalDate>& get_internaldate() const { return internaldate_; }
  const std::shared_ptr<RFC822::Size>& get_rfc822_size() const { return rfc822_size_; }

  // "internaldate:%s/size:%s".
  std::string to_string() const override;
  uint32_t hash() const;
  // The same date (instant) and size.
  bool equal_to(const EmailProperties& other) const;

 private:
  std::shared_ptr<InternalDate> internaldate_;
  std::shared_ptr<RFC822::Size> rfc822_size_;
};

}  // namespace Mirel::Imap

#pragma once
// A Date header value: the instant, and the text it was parsed from.
#include <glibmm/datetime.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::RFC822 {

class Date : public Mirel::MessageData::AbstractMessageData, public RFC822::MessageData {
 public:
  // Raises the IMAP domain's parse error (code 0) for text that is not a date.
  static std::shared_ptr<Date> create(const std::string& rfc822);
  static std::shared_ptr<Date> create_from_date_time(const Glib::DateTime& datetime);

  const std::optional<std::string>& get_original() const { return original_; }
  const Glib::DateTime& get_value() const { return value_; }
  time_t get_as_time_t() const { return as_time_t_; }

  // The RFC 822 text of the instant (not ISO 8601 despite the name), in the value's zone rounded
  // to whole hours toward zero.
  std::string to_iso_8601() const;
  // The text written into a Date header.
  virtual std::string serialize() const { return to_iso_8601(); }
  // The original text, else "%FT%H:%M:%S%z".
  std::string to_string() const override;
  virtual bool equal_to(const Date& other) const;
  virtual uint32_t hash() const;

 protected:
  Date(std::optional<std::string> original, Glib::DateTime value, time_t as_time_t)
      : original_(std::move(original)), value_(std::move(value)), as_time_t_(as_time_t) {}

 private:
  std::optional<std::string> original_;
  Glib::DateTime value_;
  time_t as_time_t_;
};

}  // namespace Mirel::RFC822

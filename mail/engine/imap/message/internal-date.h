#pragma once
// The INTERNALDATE of a message: when the server received it. Parsed from the fixed form
// "17-Jul-1996 02:44:25 -0700", written back exactly as received, and in date-only form for SEARCH.
// Month names are always English, whatever the locale.
#include <glibmm/datetime.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::Imap {

class Parameter;

class InternalDate : public Mirel::MessageData::AbstractMessageData, public Imap::MessageData {
 public:
  // Longer texts are refused before scanning.
  static constexpr size_t MAX_LENGTH = 64;

  InternalDate(Glib::DateTime value, std::optional<std::string> original);
  // PARSE_ERROR for an empty, overlong or malformed text, numbers out of range, an unknown month, or
  // a date no calendar has (the 31st of April).
  static std::shared_ptr<InternalDate> decode(std::string_view str);
  static std::shared_ptr<InternalDate> create_from_date_time(const Glib::DateTime& datetime);

  const Glib::DateTime& get_value() const { return value_; }
  const std::optional<std::string>& get_original() const { return original_; }
  int64_t get_as_time_t() const { return as_time_t_; }

  // The received text when there is one, else "05-Mar-2020 14:03:09 +0100".
  std::string serialize() const;
  // A quoted string (the text has spaces).
  std::shared_ptr<Parameter> to_parameter() const;
  // "05-Mar-2020".
  std::string serialize_for_search() const;
  std::shared_ptr<Parameter> to_search_parameter() const;

  std::string to_string() const override { return serialize(); }

  // The same instant, whatever the zones.
  bool equal_to(const InternalDate& other) const;
  uint32_t hash() const;
  int compare_to(const InternalDate& other) const;

 private:
  Glib::DateTime value_;
  std::optional<std::string> original_;
  int64_t as_time_t_;
};

}  // namespace Mirel::Imap

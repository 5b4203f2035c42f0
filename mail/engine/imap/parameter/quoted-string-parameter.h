#pragma once
// A string that travels between double quotes, with its double quotes and backslashes escaped; a text
// that cannot be quoted (line ends, 8-bit bytes) goes as a literal instead.
#include "mail/engine/imap/parameter/string-parameter.h"

namespace Mirel::Imap {

class QuotedStringParameter : public StringParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapQuotedStringParameter";
  explicit QuotedStringParameter(std::string ascii) : StringParameter(std::move(ascii)) {}
  static std::shared_ptr<QuotedStringParameter> create(std::string ascii);

  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  // Between two double quotes, unescaped.
  std::string to_string() const override;
  const char* get_type_name() const override { return TYPE_NAME; }
  bool is_quoted() const override { return true; }
};

}  // namespace Mirel::Imap

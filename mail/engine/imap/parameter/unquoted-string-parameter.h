#pragma once
// A string written exactly as it is held. Nothing is checked: callers choose this kind only for texts
// that may travel bare (get_best_for decides that).
#include "mail/engine/imap/parameter/string-parameter.h"

namespace Mirel::Imap {

class UnquotedStringParameter : public StringParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapUnquotedStringParameter";
  explicit UnquotedStringParameter(std::string ascii) : StringParameter(std::move(ascii)) {}
  static std::shared_ptr<UnquotedStringParameter> create(std::string ascii);

  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  std::string to_string() const override { return get_ascii(); }
  const char* get_type_name() const override { return TYPE_NAME; }
};

}  // namespace Mirel::Imap

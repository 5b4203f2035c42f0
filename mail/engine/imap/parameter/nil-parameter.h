#pragma once
// NIL. One shared instance. A NIL from a server arrives as a string instead and is recognised by
// is_nil.
#include <memory>

#include "mail/engine/imap/parameter/parameter.h"

namespace Mirel::Imap {

class StringParameter;

class NilParameter : public Parameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapNilParameter";
  static constexpr const char* VALUE = "NIL";

  static std::shared_ptr<NilParameter> get_instance();
  // The text is NIL in any letter case, quoted or not.
  static bool is_nil(const StringParameter& string_parameter);

  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  std::string to_string() const override { return VALUE; }
  const char* get_type_name() const override { return TYPE_NAME; }

  NilParameter() = default;
};

}  // namespace Mirel::Imap

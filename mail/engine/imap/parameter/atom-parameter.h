#pragma once
// A protocol word: command names, fetch and status items, response-code words, flags; the base of tags.
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"

namespace Mirel::Imap {

class AtomParameter : public UnquotedStringParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapAtomParameter";
  explicit AtomParameter(std::string ascii) : UnquotedStringParameter(std::move(ascii)) {}
  static std::shared_ptr<AtomParameter> create(std::string ascii);
  const char* get_type_name() const override { return TYPE_NAME; }
};

}  // namespace Mirel::Imap

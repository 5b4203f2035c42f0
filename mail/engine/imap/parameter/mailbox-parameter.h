#pragma once
// A mailbox name in its wire form: the name in modified UTF-7 (RFC 3501 section 5.1.3).
#include <memory>
#include <string>
#include <string_view>

#include "mail/engine/imap/parameter/string-parameter.h"

namespace Mirel::Imap {

class MailboxParameter : public StringParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapMailboxParameter";

  // From the decoded (UTF-8) name.
  static std::shared_ptr<MailboxParameter> create(std::string_view mailbox);
  // The same wire text, not decoded (names as a server sent them).
  static std::shared_ptr<MailboxParameter> create_from_string_parameter(const StringParameter& param);

  // The UTF-8 name. Where the wire text is not modified UTF-7 the name shows the bytes that do not
  // decode as "\xHH", and the parameter made from that name sends those bytes back unchanged.
  std::string decode() const;

  // The two directions on their own: encode_name(decode_name(w)) == w for every wire text w, and
  // decode_name(encode_name(n)) == n for every UTF-8 name n that holds no "\xHH" of upper-case hex.
  static std::string encode_name(std::string_view name);
  static std::string decode_name(std::string_view wire);

  // Atom or quoted string; a literal for a wire text no quoted string can carry (a server may send
  // names with raw 8-bit bytes, which must still go back as they came).
  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  std::string to_string() const override { return get_ascii(); }
  const char* get_type_name() const override { return TYPE_NAME; }

  explicit MailboxParameter(std::string wire_text) : StringParameter(std::move(wire_text)) {}
};

}  // namespace Mirel::Imap

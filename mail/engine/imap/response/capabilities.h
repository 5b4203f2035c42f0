#pragma once
// What a server announces in CAPABILITY data or a CAPABILITY response code. Each decoded set has a
// revision, taken from a counter its holder passes to every decode, so the holder can tell whether
// the server announced its capabilities again in between.
#include <memory>
#include <string>

#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/util/generic-capabilities.h"

namespace Mirel::Imap {

class Capabilities : public GenericCapabilities {
 public:
  static constexpr const char* IDLE = "IDLE";
  static constexpr const char* UIDPLUS = "UIDPLUS";
  static constexpr const char* MOVE = "MOVE";
  static constexpr const char* SPECIAL_USE = "SPECIAL-USE";
  static constexpr const char* XLIST = "XLIST";
  static constexpr const char* STARTTLS = "STARTTLS";
  static constexpr const char* COMPRESS = "COMPRESS";
  static constexpr const char* DEFLATE_SETTING = "DEFLATE";

  explicit Capabilities(int revision) : GenericCapabilities("=", std::nullopt), revision_(revision) {}
  static std::shared_ptr<Capabilities> create(int revision) {
    return std::make_shared<Capabilities>(revision);
  }

  // One announced word ("AUTH=PLAIN"); false for the empty text.
  bool add_parameter(const StringParameter& stringp) { return parse_and_add_capability(stringp.get_ascii()); }

  bool supports_idle() const { return has_capability(IDLE); }
  bool supports_uidplus() const { return has_capability(UIDPLUS); }
  bool supports_move() const { return has_capability(MOVE); }
  bool supports_special_use() const { return has_capability(SPECIAL_USE); }
  int get_revision() const { return revision_; }

  // "#3: IDLE \"AUTH=PLAIN\"".
  std::string to_string() const override;

 private:
  int revision_;
};

}  // namespace Mirel::Imap

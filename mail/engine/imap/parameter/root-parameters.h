#pragma once
// The top-level list of one line: written without parentheses and ended by CR LF. Every received
// line arrives as one; commands and server responses are ones.
#include <memory>

#include "mail/engine/imap/parameter/list-parameter.h"

namespace Mirel::Imap {

class Tag;

class RootParameters : public ListParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapRootParameters";

  RootParameters() = default;
  static std::shared_ptr<RootParameters> create();
  // A new root that takes over all of `root`'s children, leaving it empty.
  static std::shared_ptr<RootParameters> create_migrate(RootParameters& root);

  // The first child as a tag when it can be one, else null.
  std::shared_ptr<Tag> get_tag() const;
  bool has_tag() const;

  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  std::string to_string() const override { return stringize_list(); }
  const char* get_type_name() const override { return TYPE_NAME; }
};

}  // namespace Mirel::Imap

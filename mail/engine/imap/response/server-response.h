#pragma once
// One classified server line: a continuation request, a status response or server data. Each takes
// over the parameters of the line it was made from.
#include <memory>

#include "mail/engine/imap/parameter/root-parameters.h"

namespace Mirel::Imap {

class Tag;

class ServerResponse : public RootParameters {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapServerResponse";

  // Continuation, status response or server data, by the first test that holds; PARSE_ERROR
  // "Unknown server response: %s" when none does. `root` is left empty once a kind was chosen.
  static std::shared_ptr<ServerResponse> migrate_from_server(RootParameters& root);

  const std::shared_ptr<Tag>& get_tag() const { return tag_; }
  const char* get_type_name() const override { return TYPE_NAME; }

 protected:
  // An empty response with `tag`.
  explicit ServerResponse(std::shared_ptr<Tag> tag) : tag_(std::move(tag)) {}
  // Takes over `root`'s parameters; INVALID "Server response does not have a tag token: %s" when the
  // first is no tag.
  explicit ServerResponse(RootParameters& root);
  // The same, with the tag `root` was found to start with.
  ServerResponse(RootParameters& root, std::shared_ptr<Tag> tag);

 private:
  std::shared_ptr<Tag> tag_;
};

}  // namespace Mirel::Imap

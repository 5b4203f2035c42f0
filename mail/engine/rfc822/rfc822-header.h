#pragma once
// A message's raw header block, parsed on first use.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/mime/gmime-ref.h"
#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/block-message-data.h"

namespace Mirel::RFC822 {

class Header : public Mirel::MessageData::BlockMessageData, public RFC822::MessageData {
 public:
  explicit Header(std::shared_ptr<const Memory::Buffer> buffer)
      : BlockMessageData("RFC822.Header", std::move(buffer)) {}
  static std::shared_ptr<Header> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<Header>(std::move(buffer));
  }

  // The first header of that name (any case), unfolded and undecoded; nothing when absent. Raises
  // the INVALID error when the block cannot be parsed.
  std::optional<std::string> get_header(const std::string& name) const;
  // Every header name in order, duplicates kept. Raises like get_header.
  std::vector<std::string> get_header_names() const;

 private:
  GMimeHeaderList* headers() const;

  mutable Mime::GRef<GMimeMessage> message_;
  mutable std::optional<std::vector<std::string>> names_;
};

}  // namespace Mirel::RFC822

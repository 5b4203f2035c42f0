#pragma once
// A named block of bytes (a header block, a body).
#include <memory>
#include <string>

#include "mail/engine/memory/buffer.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::MessageData {

class BlockMessageData : public AbstractMessageData {
 public:
  // Names the kind of block, for logs.
  const std::string& get_data_name() const { return data_name_; }
  const std::shared_ptr<const Memory::Buffer>& get_buffer() const { return buffer_; }

  // The name and the size: "body (1234b)".
  std::string to_string() const override;

 protected:
  // A missing buffer is a caller's bug; the block then holds the empty buffer.
  BlockMessageData(std::string data_name, std::shared_ptr<const Memory::Buffer> buffer);

 private:
  std::string data_name_;
  std::shared_ptr<const Memory::Buffer> buffer_;
};

}  // namespace Mirel::MessageData

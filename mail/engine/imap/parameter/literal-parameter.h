#pragma once
// A synchronizing literal: "{size}" CR LF, then, after the server's go-ahead, the bytes. Also what a
// server's literal arrives as. Holds its buffer by reference, never copies it.
#include <memory>

#include "mail/engine/imap/parameter/parameter.h"
#include "mail/engine/memory/buffer.h"

namespace Mirel::Imap {

class StringParameter;

class LiteralParameter : public Parameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapLiteralParameter";
  explicit LiteralParameter(std::shared_ptr<const Memory::Buffer> buffer) : buffer_(std::move(buffer)) {}
  static std::shared_ptr<LiteralParameter> create(std::shared_ptr<const Memory::Buffer> buffer);

  uint64_t get_size() const { return buffer_->get_size(); }
  const std::shared_ptr<const Memory::Buffer>& get_buffer() const { return buffer_; }
  // An unquoted string of the content up to a first NUL when that is valid UTF-8, else of "".
  std::shared_ptr<StringParameter> coerce_to_string_parameter() const;

  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  // "{literal/%lub}".
  std::string to_string() const override;
  const char* get_type_name() const override { return TYPE_NAME; }

 private:
  std::shared_ptr<const Memory::Buffer> buffer_;
};

}  // namespace Mirel::Imap

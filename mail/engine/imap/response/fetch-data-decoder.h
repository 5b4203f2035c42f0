#pragma once
// Turns the value of one FETCH data item into its typed value. Each decoder accepts only the
// parameter kinds its item can carry; any other kind is a TYPE_ERROR naming the item.
#include <memory>

#include "mail/engine/imap/message/fetch-data-specifier.h"
#include "mail/engine/imap/message/message-data.h"

namespace Mirel::Imap {

class ListParameter;
class LiteralParameter;
class NilParameter;
class Parameter;
class StringParameter;

class FetchDataDecoder {
 public:
  virtual ~FetchDataDecoder() = default;
  FetchDataSpecifier get_data_item() const { return data_item_; }

  // By kind: a string, a list, a literal (a small one is tried as a string first by decoders that
  // take no literals), or NIL (also a bare NIL word from the server).
  std::shared_ptr<MessageData> decode(const std::shared_ptr<Parameter>& param);

  virtual std::shared_ptr<MessageData> decode_string(const StringParameter& stringp);
  virtual std::shared_ptr<MessageData> decode_list(const ListParameter& listp);
  virtual std::shared_ptr<MessageData> decode_literal(const LiteralParameter& literalp);
  virtual std::shared_ptr<MessageData> decode_nil(const NilParameter& nilp);

 protected:
  explicit FetchDataDecoder(FetchDataSpecifier data_item) : data_item_(data_item) {}
  // Whether decode_literal is overridden: block items take a literal's bytes as they are.
  virtual bool accepts_literal() const { return false; }

 private:
  FetchDataSpecifier data_item_;
};

class UIDDecoder : public FetchDataDecoder {
 public:
  UIDDecoder() : FetchDataDecoder(FetchDataSpecifier::UID) {}
  std::shared_ptr<MessageData> decode_string(const StringParameter& stringp) override;
};

class MessageFlagsDecoder : public FetchDataDecoder {
 public:
  MessageFlagsDecoder() : FetchDataDecoder(FetchDataSpecifier::FLAGS) {}
  std::shared_ptr<MessageData> decode_list(const ListParameter& listp) override;
};

class InternalDateDecoder : public FetchDataDecoder {
 public:
  InternalDateDecoder() : FetchDataDecoder(FetchDataSpecifier::INTERNALDATE) {}
  std::shared_ptr<MessageData> decode_string(const StringParameter& stringp) override;
};

class RFC822SizeDecoder : public FetchDataDecoder {
 public:
  RFC822SizeDecoder() : FetchDataDecoder(FetchDataSpecifier::RFC822_SIZE) {}
  std::shared_ptr<MessageData> decode_string(const StringParameter& stringp) override;
};

class EnvelopeDecoder : public FetchDataDecoder {
 public:
  EnvelopeDecoder() : FetchDataDecoder(FetchDataSpecifier::ENVELOPE) {}
  std::shared_ptr<MessageData> decode_list(const ListParameter& listp) override;
};

// RFC822.HEADER, RFC822.TEXT and RFC822 are nstrings (RFC 3501): a literal, a quoted string (an empty
// text is often sent as "") or, for the text, NIL.
class RFC822HeaderDecoder : public FetchDataDecoder {
 public:
  RFC822HeaderDecoder() : FetchDataDecoder(FetchDataSpecifier::RFC822_HEADER) {}
  std::shared_ptr<MessageData> decode_string(const StringParameter& stringp) override;
  std::shared_ptr<MessageData> decode_literal(const LiteralParameter& literalp) override;

 protected:
  bool accepts_literal() const override { return true; }
};

class RFC822TextDecoder : public FetchDataDecoder {
 public:
  RFC822TextDecoder() : FetchDataDecoder(FetchDataSpecifier::RFC822_TEXT) {}
  std::shared_ptr<MessageData> decode_string(const StringParameter& stringp) override;
  std::shared_ptr<MessageData> decode_literal(const LiteralParameter& literalp) override;
  std::shared_ptr<MessageData> decode_nil(const NilParameter& nilp) override;

 protected:
  bool accepts_literal() const override { return true; }
};

class RFC822FullDecoder : public FetchDataDecoder {
 public:
  RFC822FullDecoder() : FetchDataDecoder(FetchDataSpecifier::RFC822) {}
  std::shared_ptr<MessageData> decode_string(const StringParameter& stringp) override;
  std::shared_ptr<MessageData> decode_literal(const LiteralParameter& literalp) override;

 protected:
  bool accepts_literal() const override { return true; }
};

}  // namespace Mirel::Imap

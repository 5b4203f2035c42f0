#pragma once
// The ids of an In-Reply-To or References header, in header order, duplicates kept.
#include <memory>
#include <string>
#include <vector>

#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::RFC822 {

class MessageIDList : public Mirel::MessageData::AbstractMessageData, public RFC822::MessageData {
 public:
  using List = std::vector<std::shared_ptr<MessageID>>;

  explicit MessageIDList(List list = {}) : list_(std::move(list)) {}
  static std::shared_ptr<MessageIDList> create(List list = {}) {
    return std::make_shared<MessageIDList>(std::move(list));
  }
  static std::shared_ptr<MessageIDList> create_single(std::shared_ptr<MessageID> id) {
    return create(List{std::move(id)});
  }
  // Lenient: bracketed ids, bare words and parenthesised comments each become an id, as servers
  // and clients write them.
  static std::shared_ptr<MessageIDList> create_from_rfc822_string(const std::string& value);

  const List& get_list() const { return list_; }

  // "MessageIDList (n)".
  std::string to_string() const override;
  // The ids joined with one blank.
  virtual std::string to_rfc822_string() const;

 private:
  List list_;
};

}  // namespace Mirel::RFC822

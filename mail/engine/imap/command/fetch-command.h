#pragma once
// FETCH or UID FETCH (by the set's kind) of data items and body sections. A single item goes bare,
// any other number in one parenthesized list, the data items first.
#include <memory>
#include <optional>
#include <vector>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/message/fetch-body-data-specifier.h"
#include "mail/engine/imap/message/fetch-data-specifier.h"

namespace Mirel::Imap {

class MessageSet;

class FetchCommand : public Command {
 public:
  FetchCommand(const MessageSet& msg_set, const std::vector<FetchDataSpecifier>& data_items,
               const std::vector<std::shared_ptr<FetchBodyDataSpecifier>>& body_data_items);
  static std::shared_ptr<FetchCommand> create(
      const MessageSet& msg_set, const std::vector<FetchDataSpecifier>& data_items,
      const std::vector<std::shared_ptr<FetchBodyDataSpecifier>>& body_data_items = {}) {
    return std::make_shared<FetchCommand>(msg_set, data_items, body_data_items);
  }
  static std::shared_ptr<FetchCommand> create_data_type(const MessageSet& msg_set,
                                                        FetchDataSpecifier data_type) {
    return create(msg_set, {data_type});
  }
  static std::shared_ptr<FetchCommand> create_body_data_type(
      const MessageSet& msg_set, std::shared_ptr<FetchBodyDataSpecifier> body_data_specifier) {
    return create(msg_set, {}, {std::move(body_data_specifier)});
  }

  // What was asked for, so the caller knows what to expect back.
  const std::vector<FetchDataSpecifier>& get_for_data_types() const { return for_data_types_; }
  const std::vector<std::shared_ptr<FetchBodyDataSpecifier>>& get_for_body_data_specifiers() const {
    return for_body_data_specifiers_;
  }

  // The most one response to this fetch holds, from the sizes the server gave for the messages asked;
  // none when a size is not known.
  const std::optional<uint64_t>& get_answer_bound() const { return answer_bound_; }
  void set_answer_bound(std::optional<uint64_t> bound) { answer_bound_ = bound; }
  // For messages of these RFC822.SIZEs: a message's text, and its header again in the same response
  // (header fields beside the whole text, a preview part, a line-ending form a server counts apart),
  // with room for the response's own words.
  static uint64_t answer_bound_for(const std::vector<int64_t>& message_sizes);

 private:
  std::vector<FetchDataSpecifier> for_data_types_;
  std::vector<std::shared_ptr<FetchBodyDataSpecifier>> for_body_data_specifiers_;
  std::optional<uint64_t> answer_bound_;
};

}  // namespace Mirel::Imap

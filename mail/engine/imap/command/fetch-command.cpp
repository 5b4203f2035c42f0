/*
 * Turns a message set and the wanted items into a fetch line, and bounds the size of the answer
 * from the message sizes.
 */
#include "mail/engine/imap/command/fetch-command.h"

#include <algorithm>

#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"

namespace Mirel::Imap {

FetchCommand::FetchCommand(const MessageSet& msg_set, const std::vector<FetchDataSpecifier>& data_items,
                           const std::vector<std::shared_ptr<FetchBodyDataSpecifier>>& body_data_items)
    : Command(msg_set.get_is_uid() ? "uid fetch" : "fetch"), for_data_types_(data_items) {
  // A null section is what a refused specifier construction returned; it was reported there.
  for (const auto& body : body_data_items)
    if (body) for_body_data_specifiers_.push_back(body);
  const auto& bodies = for_body_data_specifiers_;
  add(msg_set.to_parameter());
  // A single item goes out bare; several are wrapped in a parenthesized list. The test uses the
  // filtered bodies, so dropped nulls do not count.
  if (data_items.size() == 1 && bodies.empty()) {
    add(fetch_data_specifier_to_parameter(data_items.front()));
  } else if (data_items.empty() && bodies.size() == 1) {
    add(bodies.front()->to_request_parameter());
  } else {
    auto list = ListParameter::create();
    for (auto item : data_items) list->add(fetch_data_specifier_to_parameter(item));
    for (const auto& body : bodies) list->add(body->to_request_parameter());
    add(std::move(list));
  }
}

uint64_t FetchCommand::answer_bound_for(const std::vector<int64_t>& message_sizes) {
  constexpr uint64_t PER_MESSAGE = 64 * 1024;
  uint64_t bound = 0;
  // A negative size counts as 0, as casting it to unsigned would give a huge bound. Sizes 1000 and
  // -1 give 2000 + 65536 + 65536 = 133072.
  for (int64_t size : message_sizes) bound += 2 * uint64_t(std::max<int64_t>(size, 0)) + PER_MESSAGE;
  return bound;
}

}  // namespace Mirel::Imap

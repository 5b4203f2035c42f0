#pragma once
// The decoded items of one FETCH line: its sequence number, one typed value per simple item, and
// the bytes of each body section, filed under the section's label.
#include <memory>
#include <string>
#include <unordered_map>

#include "mail/engine/imap/message/fetch-body-data-specifier.h"
#include "mail/engine/imap/message/fetch-data-specifier.h"
#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/memory/buffer.h"

namespace Mirel::Imap {

class SequenceNumber;
class ServerData;

class FetchedData {
 public:
  using DataMap = std::unordered_map<FetchDataSpecifier, std::shared_ptr<MessageData>>;
  using BodyDataMap =
      std::unordered_map<std::shared_ptr<FetchBodyDataSpecifier>, std::shared_ptr<const Memory::Buffer>,
                         FetchBodyDataSpecifierHash, FetchBodyDataSpecifierEqual>;

  explicit FetchedData(std::shared_ptr<SequenceNumber> seq_num);
  static std::shared_ptr<FetchedData> create(std::shared_ptr<SequenceNumber> seq_num) {
    return std::make_shared<FetchedData>(std::move(seq_num));
  }

  // PARSE_ERROR when the line is not FETCH data, INVALID for a bad sequence number, TYPE_ERROR when
  // the items are not a list. A single item that cannot be read (an unknown name, a value its
  // decoder refuses, a malformed section label) is logged and left out; the rest of the line is kept,
  // so one odd item never hides a message.
  static std::shared_ptr<FetchedData> decode(const ServerData& server_data);

  // Null for other sequence numbers; else a new object with both sets of entries, `other`'s winning.
  std::shared_ptr<FetchedData> combine(const FetchedData& other) const;

  const std::shared_ptr<SequenceNumber>& get_seq_num() const { return seq_num_; }
  DataMap& get_data_map() { return data_map_; }
  const DataMap& get_data_map() const { return data_map_; }
  BodyDataMap& get_body_data_map() { return body_data_map_; }
  const BodyDataMap& get_body_data_map() const { return body_data_map_; }

  // The typed value of `item`, or null when it was not fetched or is of another type.
  template <class T>
  std::shared_ptr<T> get(FetchDataSpecifier item) const {
    auto it = data_map_.find(item);
    return it == data_map_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  std::shared_ptr<const Memory::Buffer> get_body_data(const FetchBodyDataSpecifier& specifier) const;

  std::string to_string() const;

 private:
  std::shared_ptr<SequenceNumber> seq_num_;
  DataMap data_map_;
  BodyDataMap body_data_map_;
};

}  // namespace Mirel::Imap

#pragma once
// The messages a command acts on, by sequence number or by UID, in RFC 3501 sequence-set syntax
// ("2", "1:5", "4,7,9:12", "30:*"). Immutable. The numbers are never checked against the mailbox.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirel::Imap {

class SequenceNumber;
class UID;
class UnquotedStringParameter;

class MessageSet : public std::enable_shared_from_this<MessageSet> {
 public:
  // At most this many values in one set made from a collection, so command lines stay short.
  static constexpr size_t MAX_SPARSE_VALUES_PER_SET = 50;

  MessageSet(std::string value, bool is_uid) : value_(std::move(value)), is_uid_(is_uid) {}

  static std::shared_ptr<MessageSet> create(const SequenceNumber& seq_num);
  static std::shared_ptr<MessageSet> create_range_by_count(const SequenceNumber& low_seq_num, int count);
  static std::shared_ptr<MessageSet> create_range_by_first_last(const SequenceNumber& low_seq_num,
                                                                const SequenceNumber& high_seq_num);
  static std::shared_ptr<MessageSet> create_range_to_highest(const SequenceNumber& low_seq_num);
  static std::shared_ptr<MessageSet> create_custom(std::string custom);
  static std::shared_ptr<MessageSet> create_uid(const UID& uid);
  static std::shared_ptr<MessageSet> create_uid_range(const UID& low, const UID& high);
  static std::shared_ptr<MessageSet> create_uid_range_to_highest(const UID& low);
  static std::shared_ptr<MessageSet> create_uid_custom(std::string custom);

  // Sorted, duplicates dropped, runs of three or more written as a range, and cut into sets of at
  // most MAX_SPARSE_VALUES_PER_SET values, in ascending order. Empty for an empty collection.
  static std::vector<std::shared_ptr<MessageSet>> sparse(
      const std::vector<std::shared_ptr<SequenceNumber>>& seq_nums);
  static std::vector<std::shared_ptr<MessageSet>> uid_sparse(
      const std::vector<std::shared_ptr<UID>>& msg_uids);

  // The text of ascending non-negative values: runs of three or more as "first:last", two
  // neighbours as a pair.
  static std::string build_sparse_range(const std::vector<int64_t>& values);

  // Every value the text names, in its order; none when it names nothing. INVALID for a malformed
  // text or a value outside 1..2^32-1. At most `max_values` values are accepted: a text naming more
  // fails with INVALID rather than expanding without bound.
  static std::optional<std::vector<std::shared_ptr<SequenceNumber>>> parse(
      std::string_view str, size_t max_values = DEFAULT_MAX_PARSED);
  static std::optional<std::vector<std::shared_ptr<UID>>> uid_parse(std::string_view str,
                                                                    size_t max_values = DEFAULT_MAX_PARSED);
  // The common reader; `emit` may raise, which ends the parse.
  static void parse_string(std::string_view str, size_t max_values, const std::function<void(int64_t)>& emit);

  // Enough for every set a client asks about in one command.
  static constexpr size_t DEFAULT_MAX_PARSED = 100000;

  bool get_is_uid() const { return is_uid_; }
  // The set as it goes on the wire, never quoted.
  std::shared_ptr<UnquotedStringParameter> to_parameter() const;
  // A list holding only this set, for operations that take the output of sparse().
  std::vector<std::shared_ptr<MessageSet>> to_list();
  // "UID::%s" or "pos::%s", for logs.
  std::string to_string() const;
  // The wire text.
  const std::string& get_value() const { return value_; }

 private:
  std::string value_;
  bool is_uid_;
};

}  // namespace Mirel::Imap

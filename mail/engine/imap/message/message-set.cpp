/*
 * Builds the sequence-set text that IMAP commands carry and reads such text back into identifiers.
 * Collections of numbers are sorted and deduplicated through a std::set, cut into chunks, and each
 * chunk is compressed into ranges. In the other direction one character-by-character reader
 * expands the text and hands each value to a callback, which makes a checked sequence number or
 * UID. The reader limits how many values a text may expand to. The sets differ between positions
 * and UIDs only by a flag, the text form being the same.
 */
#include "mail/engine/imap/message/message-set.h"

#include <glib.h>

#include <set>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"

namespace Mirel::Imap {

namespace {

std::string dec(int64_t value) { return Halcyra::format("%lld", static_cast<long long>(value)); }

// Puts the ends in ascending order and collapses equal ones: 9 and 4 give "4:9", 4 and 4 give "4".
std::string range_text(int64_t low, int64_t high) {
  if (high < low) std::swap(low, high);
  if (low == high) return dec(low);
  return dec(low) + ":" + dec(high);
}

// Chunks are cut by number of values, not by text length, so a run crossing the limit is split: 1
// to 60 gives "1:50" and "51:60".
std::vector<std::string> chunked_texts(const std::set<int64_t>& sorted) {
  std::vector<std::string> texts;
  std::vector<int64_t> chunk;
  for (int64_t value : sorted) {
    chunk.push_back(value);
    if (chunk.size() == MessageSet::MAX_SPARSE_VALUES_PER_SET) {
      texts.push_back(MessageSet::build_sparse_range(chunk));
      chunk.clear();
    }
  }
  if (!chunk.empty()) texts.push_back(MessageSet::build_sparse_range(chunk));
  return texts;
}

// A character of the text as UTF-8, for the error message.
std::string char_at(std::string_view str, size_t index, size_t& length) {
  const char* start = str.data() + index;
  // The result is null when no further character starts before the end of the text; the rest of
  // the text is then taken as the character.
  const char* end = g_utf8_find_next_char(start, str.data() + str.size());
  length = end ? static_cast<size_t>(end - start) : str.size() - index;
  if (length == 0) length = 1;
  return std::string(start, length);
}

}  // namespace

std::shared_ptr<MessageSet> MessageSet::create(const SequenceNumber& seq_num) {
  return std::make_shared<MessageSet>(seq_num.serialize(), false);
}

// The count includes the low message itself: low 5 with count 3 gives "5:7". A count of one or
// less, zero and negatives included, still names the low message.
std::shared_ptr<MessageSet> MessageSet::create_range_by_count(const SequenceNumber& low_seq_num, int count) {
  const int64_t low = low_seq_num.get_value();
  if (count <= 1) return std::make_shared<MessageSet>(dec(low), false);
  return std::make_shared<MessageSet>(dec(low) + ":" + dec(low + count - 1), false);
}

std::shared_ptr<MessageSet> MessageSet::create_range_by_first_last(const SequenceNumber& low_seq_num,
                                                                   const SequenceNumber& high_seq_num) {
  return std::make_shared<MessageSet>(range_text(low_seq_num.get_value(), high_seq_num.get_value()), false);
}

std::shared_ptr<MessageSet> MessageSet::create_range_to_highest(const SequenceNumber& low_seq_num) {
  return std::make_shared<MessageSet>(low_seq_num.serialize() + ":*", false);
}

std::shared_ptr<MessageSet> MessageSet::create_custom(std::string custom) {
  return std::make_shared<MessageSet>(std::move(custom), false);
}

std::shared_ptr<MessageSet> MessageSet::create_uid(const UID& uid) {
  return std::make_shared<MessageSet>(uid.serialize(), true);
}

std::shared_ptr<MessageSet> MessageSet::create_uid_range(const UID& low, const UID& high) {
  return std::make_shared<MessageSet>(range_text(low.get_value(), high.get_value()), true);
}

// "*" is the highest UID in the mailbox and a range may run either way, so a server can answer
// with its last message even when that lies below `low`. Callers after new messages only must be
// ready to drop it.
std::shared_ptr<MessageSet> MessageSet::create_uid_range_to_highest(const UID& low) {
  return std::make_shared<MessageSet>(low.serialize() + ":*", true);
}

std::shared_ptr<MessageSet> MessageSet::create_uid_custom(std::string custom) {
  return std::make_shared<MessageSet>(std::move(custom), true);
}

// Keeps one open run as its first value and its length; the first value is already in the text and
// the rest is added when the run closes. For 1, 2, 3, 7, 8 the text grows from "1" to "1:3,7" and
// ends as "1:3,7,8". Input must be ascending and free of duplicates, since a repeated value would
// close the run and be written again. No values give an empty string.
std::string MessageSet::build_sparse_range(const std::vector<int64_t>& values) {
  std::string text;
  bool in_span = false;
  int64_t start = 0;
  int64_t count = 0;
  // Finishes the open run and, unless at the end, writes the first value of the next one. A run of
  // one adds nothing, as its value is already there.
  auto close_span = [&](bool at_end, int64_t next) {
    if (count == 2)
      text += "," + dec(start + 1);
    else if (count >= 3)
      text += ":" + dec(start + count - 1);
    if (!at_end) text += "," + dec(next);
  };
  for (int64_t value : values) {
    if (!in_span) {
      text = dec(value);
      in_span = true;
      start = value;
      count = 1;
    } else if (value == start + count) {
      ++count;
    } else {
      close_span(false, value);
      start = value;
      count = 1;
    }
  }
  if (in_span) close_span(true, 0);
  return text;
}

std::vector<std::shared_ptr<MessageSet>> MessageSet::sparse(
    const std::vector<std::shared_ptr<SequenceNumber>>& seq_nums) {
  // The std::set gives the ascending, duplicate-free order build_sparse_range depends on; null
  // entries are skipped.
  std::set<int64_t> sorted;
  for (const auto& seq_num : seq_nums)
    if (seq_num) sorted.insert(seq_num->get_value());
  std::vector<std::shared_ptr<MessageSet>> sets;
  for (auto& text : chunked_texts(sorted)) sets.push_back(create_custom(std::move(text)));
  return sets;
}

std::vector<std::shared_ptr<MessageSet>> MessageSet::uid_sparse(
    const std::vector<std::shared_ptr<UID>>& msg_uids) {
  std::set<int64_t> sorted;
  for (const auto& uid : msg_uids)
    if (uid) sorted.insert(uid->get_value());
  std::vector<std::shared_ptr<MessageSet>> sets;
  for (auto& text : chunked_texts(sorted)) sets.push_back(create_uid_custom(std::move(text)));
  return sets;
}

// Walks the text with two pieces of state: the digits gathered so far and whether a colon has been
// seen. A comma or the end of the text completes an element. Values reach `emit` as they are read,
// so those from earlier elements have already been delivered if a later one fails.
void MessageSet::parse_string(std::string_view str, size_t max_values,
                              const std::function<void(int64_t)>& emit) {
  // An owned copy, because the error messages need a terminated string and a string_view need not
  // be one.
  const std::string whole(str);
  std::string acc;
  bool in_range = false;
  int64_t range_start = 0;
  size_t emitted = 0;

  auto read_number = [&](const std::string& digits) -> int64_t {
    // Saturate: a value past the identifier range fails in the identifier's own check.
    int64_t value = 0;
    for (char ch : digits) {
      // Checked before multiplying, so that value * 10 plus a digit of up to 9 still fits in 64
      // bits.
      if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
      value = value * 10 + (ch - '0');
    }
    return value;
  };
  auto emit_one = [&](int64_t value) {
    if (++emitted > max_values)
      throw_error(Error::INVALID, Halcyra::format("Too many values in message set \"%s\" (more than %zu)",
                                                  whole.c_str(), max_values));
    emit(value);
  };
  auto emit_range = [&](int64_t low, int64_t high) {
    // Check the size before expanding, so a hostile range costs nothing.
    const uint64_t span = low <= high ? static_cast<uint64_t>(high - low) : static_cast<uint64_t>(low - high);
    // A range covers span + 1 values. With a limit of 10 and 6 already emitted, "1:5" has span 4
    // and would make 11, so it fails before any of its values is emitted.
    if (span >= max_values || emitted + span + 1 > max_values)
      throw_error(Error::INVALID, Halcyra::format("Too many values in message set \"%s\" (more than %zu)",
                                                  whole.c_str(), max_values));
    if (low <= high) {
      // The end is tested after emitting and before stepping, so v never moves past `high`, not
      // even when that is INT64_MAX.
      for (int64_t v = low;; ++v) {
        emit_one(v);
        if (v == high) break;
      }
    } else {
      // A descending range keeps the order it was written in: "5:3" emits 5, 4, 3.
      for (int64_t v = low;; --v) {
        emit_one(v);
        if (v == high) break;
      }
    }
  };

  for (size_t i = 0; i < str.size();) {
    const char ch = str[i];
    if (ch >= '0' && ch <= '9') {
      acc.push_back(ch);
      ++i;
      continue;
    }
    if (ch == ',') {
      if (in_range) {
        if (acc.empty())
          throw_error(Error::INVALID,
                      Halcyra::format("Bad range specifier in message set \"%s\"", whole.c_str()));
        emit_range(range_start, read_number(acc));
        acc.clear();
        in_range = false;
      } else if (!acc.empty()) {
        // Empty elements outside a range are skipped without error, so "1,,2" reads as 1 and 2.
        emit_one(read_number(acc));
        acc.clear();
      }
      ++i;
      continue;
    }
    if (ch == ':') {
      if (in_range)
        throw_error(Error::INVALID,
                    Halcyra::format("Bad range specifier in message set \"%s\"", whole.c_str()));
      // A colon with nothing before it starts the range at 0, a value below the valid identifiers,
      // so parse and uid_parse reject ":5" through the checked creation.
      range_start = acc.empty() ? 0 : read_number(acc);
      acc.clear();
      in_range = true;
      ++i;
      continue;
    }
    size_t length = 1;
    const std::string bad = char_at(str, i, length);
    // "*" ends up here too: sets made by the to-highest factories are for sending and cannot be
    // read back by this reader.
    throw_error(Error::INVALID,
                Halcyra::format("Bad character '%s' in message set \"%s\"", bad.c_str(), whole.c_str()));
  }
  if (acc.empty()) {
    if (in_range)
      throw_error(Error::INVALID,
                  Halcyra::format("Incomplete range specifier in message set \"%s\"", whole.c_str()));
    // Nothing is pending after an empty text or a trailing comma, which is accepted.
    return;
  }
  if (in_range)
    emit_range(range_start, read_number(acc));
  else
    emit_one(read_number(acc));
}

// The list is local, so an error midway discards what was read and the caller gets no partial
// result. Texts such as "" or "," name nothing and give nullopt, not an empty list.
std::optional<std::vector<std::shared_ptr<SequenceNumber>>> MessageSet::parse(std::string_view str,
                                                                              size_t max_values) {
  std::vector<std::shared_ptr<SequenceNumber>> list;
  parse_string(str, max_values,
               [&](int64_t value) { list.push_back(SequenceNumber::create_checked(value)); });
  if (list.empty()) return std::nullopt;
  return list;
}

std::optional<std::vector<std::shared_ptr<UID>>> MessageSet::uid_parse(std::string_view str,
                                                                       size_t max_values) {
  std::vector<std::shared_ptr<UID>> list;
  parse_string(str, max_values, [&](int64_t value) { list.push_back(UID::create_checked(value)); });
  if (list.empty()) return std::nullopt;
  return list;
}

std::shared_ptr<UnquotedStringParameter> MessageSet::to_parameter() const {
  return UnquotedStringParameter::create(value_);
}

// Needs an object owned by a shared_ptr, as the factories here make; shared_from_this fails on one
// built on the stack.
std::vector<std::shared_ptr<MessageSet>> MessageSet::to_list() { return {shared_from_this()}; }

std::string MessageSet::to_string() const { return (is_uid_ ? "UID::" : "pos::") + value_; }

}  // namespace Mirel::Imap

#pragma once
// A set of flags under their case-insensitive equality: of two case variants the first one added
// stays. Iteration follows the order of adding, though readers must not rely on any order.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mail/engine/imap/message/flag.h"
#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::Imap {

class Parameter;

class Flags : public Mirel::MessageData::AbstractMessageData, public Imap::MessageData {
 public:
  bool contains(const Flag& flag) const;
  const std::vector<std::shared_ptr<Flag>>& get_all() const { return flags_; }
  int get_size() const { return static_cast<int>(flags_.size()); }

  // The stored form: the values joined by single spaces.
  virtual std::string serialize() const { return to_string(); }
  // A list of each flag's parameter; a flag that cannot be a parameter is logged and left out.
  virtual std::shared_ptr<Parameter> to_parameter() const;
  std::string to_string() const override;

  uint32_t hash() const;
  bool equal_to(const Flags& other) const;

 protected:
  explicit Flags(const std::vector<std::shared_ptr<Flag>>& flags);
  // False when an equal flag is present already.
  bool add_flag(std::shared_ptr<Flag> flag);
  bool remove_flag(const Flag& flag);

 private:
  std::vector<std::shared_ptr<Flag>> flags_;
  // The lower-cased values, so membership stays cheap for the long lists a server may send.
  std::unordered_set<std::string> index_;
};

}  // namespace Mirel::Imap

#pragma once
#include "mail/engine/common/base-object.h"
// The identity of one message within an account. Concrete identifiers (the local store's, the
// outbox's) supply the natural order; ties fall back to the stable order of the unique strings.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Mirel {

class Email;

class EmailIdentifier : public BaseObject {
 public:
  virtual ~EmailIdentifier() = default;

  virtual uint32_t hash() const;
  virtual bool equal_to(const EmailIdentifier& other) const;
  // A total order consistent with equal_to.
  virtual int stable_sort_comparator(const EmailIdentifier& other) const;
  // The order of the messages in their mailbox; may leave ties.
  virtual int natural_sort_comparator(const EmailIdentifier& other) const;
  virtual std::string to_string() const;

  const std::optional<std::string>& get_unique() const { return unique_; }

  // Natural order, then stable order.
  struct Order {
    bool operator()(const std::shared_ptr<EmailIdentifier>& a,
                    const std::shared_ptr<EmailIdentifier>& b) const;
  };
  struct EmailOrder {
    bool operator()(const std::shared_ptr<Email>& a, const std::shared_ptr<Email>& b) const;
  };
  // Keys of hashed containers, by value.
  struct Hash {
    size_t operator()(const std::shared_ptr<EmailIdentifier>& id) const { return id ? id->hash() : 0; }
  };
  struct Equal {
    bool operator()(const std::shared_ptr<EmailIdentifier>& a,
                    const std::shared_ptr<EmailIdentifier>& b) const {
      return a && b ? a->equal_to(*b) : a == b;
    }
  };
  using SortedSet = std::set<std::shared_ptr<EmailIdentifier>, Order>;
  // Two distinct emails may carry equal identifiers (copies of one message fetched twice); both are
  // kept, in the order given.
  using SortedEmails = std::multiset<std::shared_ptr<Email>, EmailOrder>;

  // Equal identifiers are one: the first one given stays.
  static SortedSet sort(const std::vector<std::shared_ptr<EmailIdentifier>>& ids);
  static SortedEmails sort_emails(const std::vector<std::shared_ptr<Email>>& emails);

 protected:
  explicit EmailIdentifier(std::string unique) : unique_(std::move(unique)) {}

 private:
  // Fixed for the identifier's life: it decides the hash and the order, so changing it would corrupt
  // every hashed or sorted container holding the identifier. A message that gains a row gets a new
  // identifier instead.
  const std::optional<std::string> unique_;
};

}  // namespace Mirel

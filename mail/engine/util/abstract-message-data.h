#pragma once
// Root of the immutable values the engine carries about a message (ids, subjects, sizes, dates,
// header blocks, UIDs, flags).
#include <string>

namespace Mirel::MessageData {

class AbstractMessageData {
 public:
  AbstractMessageData(const AbstractMessageData&) = delete;
  AbstractMessageData& operator=(const AbstractMessageData&) = delete;
  virtual ~AbstractMessageData() = default;

  virtual std::string to_string() const = 0;

 protected:
  AbstractMessageData() = default;
};

// Hash and equality adaptors for containers of shared pointers to values that define hash() and
// equal_to(), so that a subclass overriding either changes what the container sees.
struct DataHash {
  template <class P>
  size_t operator()(const P& value) const {
    return value ? value->hash() : 0;
  }
};
struct DataEqual {
  template <class P>
  bool operator()(const P& a, const P& b) const {
    if (!a || !b) return !a && !b;
    return a->equal_to(*b);
  }
};

}  // namespace Mirel::MessageData

/*
 * Implements the numeric identifiers of IMAP messages: checked creation, stepping to a
 * neighbouring value, comparison, and renumbering after a removal. Checked creation raises INVALID
 * outside the type's valid range, while the stepping methods use plain create and so can return an
 * invalid UID unless asked to clamp. Operations return an identifier and leave the one they are
 * called on unchanged.
 */
#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"

namespace Mirel::Imap {

namespace {

int sign_of_difference(int64_t a, int64_t b) {
  const int64_t diff = a - b;
  return diff > 0 ? 1 : (diff < 0 ? -1 : 0);
}

int64_t clamp_to_range(int64_t value) {
  if (value < UID::MIN) return UID::MIN;
  if (value > UID::MAX) return UID::MAX;
  return value;
}

std::string decimal(int64_t value) { return Halcyra::format("%lld", static_cast<long long>(value)); }

}  // namespace

std::shared_ptr<UID> UID::create_checked(int64_t value) {
  if (!is_value_valid(value)) throw_error(Error::INVALID, "Invalid UID " + decimal(value));
  return create(value);
}

// With clamping, the step after UID::MAX is UID::MAX itself, so a caller looping upwards must not
// wait for the value to change. Without it the result may lie just past the range.
std::shared_ptr<UID> UID::next(bool clamped) const {
  // Saturating so a value at the very top of the 64-bit range cannot overflow.
  const int64_t value = get_value() == INT64_MAX ? INT64_MAX : get_value() + 1;
  return create(clamped ? clamp_to_range(value) : value);
}

std::shared_ptr<UID> UID::previous(bool clamped) const {
  const int64_t value = get_value() == INT64_MIN ? INT64_MIN : get_value() - 1;
  return create(clamped ? clamp_to_range(value) : value);
}

int UID::compare_to(const UID& other) const { return sign_of_difference(get_value(), other.get_value()); }

std::shared_ptr<UIDValidity> UIDValidity::create_checked(int64_t value) {
  if (!is_value_valid(value)) throw_error(Error::INVALID, "Invalid UIDVALIDITY " + decimal(value));
  return create(value);
}

std::shared_ptr<SequenceNumber> SequenceNumber::create_checked(int64_t value) {
  if (!is_value_valid(value)) throw_error(Error::INVALID, "Invalid sequence number " + decimal(value));
  return create(value);
}

// Null means there is no lower position, as for 1; dec_clamped stays at 1 instead.
std::shared_ptr<SequenceNumber> SequenceNumber::dec() const {
  if (get_value() <= 1) return nullptr;
  return create(get_value() - 1);
}

std::shared_ptr<SequenceNumber> SequenceNumber::dec_clamped() const {
  return create(get_value() <= 1 ? 1 : get_value() - 1);
}

// Gives this message's position after another was removed. With 3 removed, 5 becomes 4, 2 stays
// the same object, and 3 itself yields null because that message is gone. The object must be owned
// by a shared_ptr for shared_from_this to work.
std::shared_ptr<SequenceNumber> SequenceNumber::shift_for_removed(const SequenceNumber& removed) {
  const int cmp = compare_to(removed);
  if (cmp > 0) return dec();
  if (cmp < 0) return shared_from_this();
  return nullptr;
}

int SequenceNumber::compare_to(const SequenceNumber& other) const {
  return sign_of_difference(get_value(), other.get_value());
}

}  // namespace Mirel::Imap

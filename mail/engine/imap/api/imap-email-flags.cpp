/*
 * Ties a message's engine flags to its IMAP flag set and builds its date and size properties.
 * Construction reads the IMAP set into engine flags; later changes arrive through the notify
 * methods, which edit that same shared set before passing the change to the base class. Unread
 * runs the other way round from the rest: it stands for a missing \Seen, so adding one removes the
 * other. The properties take their values from INTERNALDATE and RFC822.SIZE and need the date to
 * exist.
 */
#include "mail/engine/imap/api/imap-email-flags.h"

#include <glib.h>

#include "mail/engine/imap/api/imap-email-properties.h"

namespace Mirel::Imap {

// A null set is replaced by a new one, so message_flags_ can be dereferenced here and in the
// notify methods.
EmailFlags::EmailFlags(std::shared_ptr<MessageFlags> message_flags)
    : message_flags_(message_flags ? std::move(message_flags) : MessageFlags::create()) {
  if (!message_flags_->contains(*MessageFlag::get_SEEN())) add(get_UNREAD());
  if (message_flags_->contains(*MessageFlag::get_FLAGGED())) add(get_FLAGGED());
  if (message_flags_->contains(*MessageFlag::get_LOAD_REMOTE_IMAGES())) add(get_LOAD_REMOTE_IMAGES());
  if (message_flags_->contains(*MessageFlag::get_DRAFT())) add(get_DRAFT());
}

std::shared_ptr<EmailFlags> EmailFlags::from_api_email_flags(
    const std::shared_ptr<Mirel::EmailFlags>& flags) {
  if (auto imap = std::dynamic_pointer_cast<EmailFlags>(flags)) return imap;
  std::vector<std::shared_ptr<MessageFlag>> add_list, remove_list;
  MessageFlag::from_email_flags(flags.get(), nullptr, add_list, remove_list);
  auto list = add_list;
  // The constructor reads a missing \Seen as unread, so a read message must carry the flag
  // explicitly. Null flags count as read.
  if (!flags || !flags->is_unread()) list.push_back(MessageFlag::get_SEEN());
  for (const auto& gone : remove_list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->equal_to(*gone)) {
        list.erase(it);
        // The erase invalidates the iterator, so the scan must stop here.
        break;
      }
    }
  }
  return create(MessageFlags::create(list));
}

void EmailFlags::notify_added(const FlagList& added) {
  for (const auto& flag : added) {
    if (flag == get_UNREAD())
      message_flags_->remove(*MessageFlag::get_SEEN());
    else if (flag == get_FLAGGED())
      message_flags_->add(MessageFlag::get_FLAGGED());
    else if (flag == get_LOAD_REMOTE_IMAGES())
      message_flags_->add(MessageFlag::get_LOAD_REMOTE_IMAGES());
    else if (flag == get_DRAFT())
      message_flags_->add(MessageFlag::get_DRAFT());
  }
  Mirel::EmailFlags::notify_added(added);
}

void EmailFlags::notify_removed(const FlagList& removed) {
  for (const auto& flag : removed) {
    if (flag == get_UNREAD())
      message_flags_->add(MessageFlag::get_SEEN());
    else if (flag == get_FLAGGED())
      message_flags_->remove(*MessageFlag::get_FLAGGED());
    else if (flag == get_LOAD_REMOTE_IMAGES())
      message_flags_->remove(*MessageFlag::get_LOAD_REMOTE_IMAGES());
    else if (flag == get_DRAFT())
      message_flags_->remove(*MessageFlag::get_DRAFT());
  }
  Mirel::EmailFlags::notify_removed(removed);
}

// The base is initialized before the members, so it reads both pointers before they are moved
// from. The date must not be null.
EmailProperties::EmailProperties(std::shared_ptr<InternalDate> internaldate,
                                 std::shared_ptr<RFC822::Size> rfc822_size)
    : Mirel::EmailProperties(internaldate->get_value(), rfc822_size ? rfc822_size->get_value() : 0),
      internaldate_(std::move(internaldate)),
      rfc822_size_(std::move(rfc822_size)) {}

std::shared_ptr<EmailProperties> EmailProperties::create(std::shared_ptr<InternalDate> internaldate,
                                                         std::shared_ptr<RFC822::Size> rfc822_size) {
  if (!internaldate) return nullptr;
  return std::make_shared<EmailProperties>(std::move(internaldate), std::move(rfc822_size));
}

std::string EmailProperties::to_string() const {
  return "internaldate:" + (internaldate_ ? internaldate_->to_string() : std::string("(none)")) +
         "/size:" + (rfc822_size_ ? rfc822_size_->to_string() : std::string("(none)"));
}

uint32_t EmailProperties::hash() const { return g_str_hash(to_string().c_str()); }

// Two objects without a date are equal only when they are the same object.
bool EmailProperties::equal_to(const EmailProperties& other) const {
  if (this == &other) return true;
  return internaldate_ && other.internaldate_ && internaldate_->equal_to(*other.internaldate_) &&
         get_total_bytes() == other.get_total_bytes();
}

}  // namespace Mirel::Imap

/*
 * Holds the message counts, UID values and attributes of one mailbox and hands the engine's share
 * of them to the base class. Values start from the constructor or from a STATUS response, and
 * init_flags turns the attributes into children and openable values once, at construction. Later
 * each setter stores its value and emits its name, and the count setters for messages and unseen
 * also pass the number on to the base class. have_contents_changed compares two such snapshots to
 * tell whether messages came or went.
 */
#include "mail/engine/imap/api/imap-folder-properties.h"

#include "common/log.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/mailbox-attributes.h"
#include "mail/engine/imap/response/status-data.h"

namespace Mirel::Imap {

// The count goes both to the base class as the total and to select_examine_messages_, so
// create_status has to undo the second. Null attributes are replaced by a fresh object and
// set_attrs refuses null, so attrs_ can be dereferenced without a test, as init_flags does.
FolderProperties::FolderProperties(int messages, int email_unread, int recent,
                                   std::shared_ptr<UIDValidity> uid_validity, std::shared_ptr<UID> uid_next,
                                   std::shared_ptr<MailboxAttributes> attrs)
    : Mirel::FolderProperties(messages, email_unread, Trillian::UNKNOWN, Trillian::UNKNOWN, Trillian::UNKNOWN,
                              false, false, false),
      select_examine_messages_(messages),
      recent_(recent),
      uid_validity_(std::move(uid_validity)),
      uid_next_(std::move(uid_next)),
      attrs_(attrs ? std::move(attrs) : MailboxAttributes::create()) {
  init_flags();
}

std::shared_ptr<FolderProperties> FolderProperties::create(int messages, int email_unread, int recent,
                                                           std::shared_ptr<UIDValidity> uid_validity,
                                                           std::shared_ptr<UID> uid_next,
                                                           std::shared_ptr<MailboxAttributes> attrs) {
  return std::make_shared<FolderProperties>(messages, email_unread, recent, std::move(uid_validity),
                                            std::move(uid_next), std::move(attrs));
}

// Reuses create, whose constructor treats the count as one from a selected mailbox, then moves it
// over. For a STATUS of 12 messages the total is 12, select_examine_messages_ is back at -1 and
// status_messages_ is 12, so a later unforced STATUS count can still move the total. The fields
// are assigned directly, so nothing is emitted.
std::shared_ptr<FolderProperties> FolderProperties::create_status(const StatusData& status,
                                                                  std::shared_ptr<MailboxAttributes> attrs) {
  auto props = create(status.get_messages(), status.get_unseen(), status.get_recent(),
                      status.get_uid_validity(), status.get_uid_next(), std::move(attrs));
  // A STATUS count, not a selected-mailbox one.
  props->select_examine_messages_ = -1;
  props->status_messages_ = status.get_messages();
  props->unseen_ = status.get_unseen();
  return props;
}

void FolderProperties::init_flags() {
  Trillian has_children = Trillian::UNKNOWN;
  // HAS_NO_CHILDREN is tested first and so wins if both attributes are present.
  if (attrs_->contains(*MailboxAttribute::get_HAS_NO_CHILDREN()))
    has_children = Trillian::FALSE_;
  else if (attrs_->contains(*MailboxAttribute::get_HAS_CHILDREN()))
    has_children = Trillian::TRUE_;
  Trillian supports_children;
  if (has_children != Trillian::UNKNOWN) {
    supports_children = has_children;
  } else {
    // With neither children attribute present, NO_INFERIORS decides: if set, both values become
    // FALSE_; if not, supports_children is TRUE_ and has_children stays UNKNOWN.
    supports_children = trillian_from_boolean(!attrs_->contains(*MailboxAttribute::get_NO_INFERIORS()));
    if (supports_children == Trillian::FALSE_) has_children = Trillian::FALSE_;
  }
  set_has_children(has_children);
  set_supports_children(supports_children);
  set_is_openable(trillian_from_boolean(!attrs_->get_is_no_select()));
}

void FolderProperties::set_status_message_count(int messages, bool force) {
  if (messages < 0) return;
  status_messages_ = messages;
  notify("status-messages");
  // With 10 from SELECT, an unforced STATUS of 12 sets status_messages_ to 12 and leaves the total
  // at 10. A forced one makes the total 12 while select_examine_messages_ stays 10.
  if (force || select_examine_messages_ < 0) set_email_total(messages);
}

void FolderProperties::set_select_examine_message_count(int messages) {
  if (messages < 0) return;
  select_examine_messages_ = messages;
  notify("select-examine-messages");
  set_email_total(messages);
}

void FolderProperties::set_status_unseen(int count) {
  if (count < 0) return;
  unseen_ = count;
  notify("unseen");
  set_email_unread(count);
}

// Each setter emits on its own, so a listener called for an early value still reads the old later
// ones. The UID setters accept null, which replaces a known value, whereas negative counts are
// skipped.
void FolderProperties::update_status(const StatusData& status) {
  set_status_message_count(status.get_messages(), true);
  set_status_unseen(status.get_unseen());
  set_recent(status.get_recent());
  set_uid_validity(status.get_uid_validity());
  set_uid_next(status.get_uid_next());
}

void FolderProperties::set_from_session_capabilities(const Capabilities& capabilities) {
  // UIDPLUS is the extension by which a server reports the UID of a message it has just stored;
  // without it a create has no ID to return.
  set_create_never_returns_id(!capabilities.supports_uidplus());
}

void FolderProperties::set_recent(int recent) {
  recent_ = recent;
  notify("recent");
}

void FolderProperties::set_uid_validity(std::shared_ptr<UIDValidity> uid_validity) {
  uid_validity_ = std::move(uid_validity);
  notify("uid-validity");
}

void FolderProperties::set_uid_next(std::shared_ptr<UID> uid_next) {
  uid_next_ = std::move(uid_next);
  notify("uid-next");
}

void FolderProperties::set_attrs(std::shared_ptr<MailboxAttributes> attrs) {
  if (!attrs) return;
  attrs_ = std::move(attrs);
  notify("attrs");
}

bool FolderProperties::have_contents_changed(const FolderProperties& other, const std::string& name) const {
  // UIDNEXT catches what the counts miss: one message added and one removed leaves 10 on both
  // sides, but UIDNEXT has moved from 501 to 502.
  if (uid_next_ && other.uid_next_ && !uid_next_->equal_to(*other.uid_next_)) {
    HLOG_DEBUG("%s FolderProperties changed: UIDNEXT=%s other.UIDNEXT=%s", name.c_str(),
               uid_next_->to_string().c_str(), other.uid_next_->to_string().c_str());
    return true;
  }
  if (uid_validity_ && other.uid_validity_ && !uid_validity_->equal_to(*other.uid_validity_)) {
    HLOG_DEBUG("%s FolderProperties changed: UIDVALIDITY=%s other.UIDVALIDITY=%s", name.c_str(),
               uid_validity_->to_string().c_str(), other.uid_validity_->to_string().c_str());
    return true;
  }
  // Counts are compared like with like, SELECT with SELECT and STATUS with STATUS, as the two
  // kinds may stem from different moments. A -1 on either side skips the test.
  if (select_examine_messages_ >= 0 && other.select_examine_messages_ >= 0 &&
      select_examine_messages_ != other.select_examine_messages_) {
    HLOG_DEBUG("%s FolderProperties changed: SELECT/EXAMINE=%d other.SELECT/EXAMINE=%d diff=%d", name.c_str(),
               select_examine_messages_, other.select_examine_messages_,
               select_examine_messages_ - other.select_examine_messages_);
    return true;
  }
  if (status_messages_ >= 0 && other.status_messages_ >= 0 && status_messages_ != other.status_messages_) {
    HLOG_DEBUG("%s FolderProperties changed: STATUS=%d other.STATUS=%d diff=%d", name.c_str(),
               status_messages_, other.status_messages_, status_messages_ - other.status_messages_);
    return true;
  }
  // Also reached when no value is known on both sides. Unseen and recent counts are not compared,
  // so a change of flags alone does not show here.
  return false;
}

}  // namespace Mirel::Imap

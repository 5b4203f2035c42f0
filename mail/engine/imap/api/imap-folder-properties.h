#pragma once
// What the IMAP layer knows about one mailbox: the STATUS counts, the count seen while it is selected
// (EXISTS), UIDVALIDITY, UIDNEXT and the LIST attributes, kept in step with the engine's folder
// properties so the engine reads one set of counts whatever the source. A selected-mailbox count wins
// over a STATUS count unless the STATUS is forced.
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mail/engine/api/folder-properties.h"

namespace Mirel::Imap {

class Capabilities;
class MailboxAttributes;
class StatusData;
class UID;
class UIDValidity;

class FolderProperties : public Mirel::FolderProperties {
 public:
  // A selected-mailbox count (or unknown, -1).
  FolderProperties(int messages, int email_unread, int recent, std::shared_ptr<UIDValidity> uid_validity,
                   std::shared_ptr<UID> uid_next, std::shared_ptr<MailboxAttributes> attrs);
  static std::shared_ptr<FolderProperties> create(int messages, int email_unread, int recent,
                                                  std::shared_ptr<UIDValidity> uid_validity,
                                                  std::shared_ptr<UID> uid_next,
                                                  std::shared_ptr<MailboxAttributes> attrs);
  static std::shared_ptr<FolderProperties> create_status(const StatusData& status,
                                                         std::shared_ptr<MailboxAttributes> attrs);

  int get_select_examine_messages() const { return select_examine_messages_; }
  int get_status_messages() const { return status_messages_; }
  int get_unseen() const { return unseen_; }
  int get_recent() const { return recent_; }
  const std::shared_ptr<UIDValidity>& get_uid_validity() const { return uid_validity_; }
  const std::shared_ptr<UID>& get_uid_next() const { return uid_next_; }
  const std::shared_ptr<MailboxAttributes>& get_attrs() const { return attrs_; }

  // Negative counts are ignored without a notification.
  void set_status_message_count(int messages, bool force);
  void set_select_examine_message_count(int messages);
  void set_status_unseen(int count);
  // Forces the STATUS count; the attributes stay.
  void update_status(const StatusData& status);
  void set_from_session_capabilities(const Capabilities& capabilities);
  void set_recent(int recent);
  void set_uid_validity(std::shared_ptr<UIDValidity> uid_validity);
  void set_uid_next(std::shared_ptr<UID> uid_next);
  // Does not derive the children and openable values again.
  void set_attrs(std::shared_ptr<MailboxAttributes> attrs);

  // Whether the folder's contents changed between `other` (the same folder at another time) and
  // this; `name` is for the log line. Only values known on both sides count.
  bool have_contents_changed(const FolderProperties& other, const std::string& name) const;

  // The property's name ("uid-next", "select-examine-messages", ...) on every assignment of one of
  // this class's own values, also when the value stays.
  sigc::signal<void(const char*)>& signal_notify() { return notify_; }

 private:
  void init_flags();
  void notify(const char* name) { notify_.emit(name); }

  int select_examine_messages_ = -1;
  int status_messages_ = -1;
  int unseen_ = -1;
  int recent_ = 0;
  std::shared_ptr<UIDValidity> uid_validity_;
  std::shared_ptr<UID> uid_next_;
  std::shared_ptr<MailboxAttributes> attrs_;
  sigc::signal<void(const char*)> notify_;
};

}  // namespace Mirel::Imap

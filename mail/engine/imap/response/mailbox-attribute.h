#pragma once
// One attribute of a LIST line ("\Noselect", "\HasChildren", special uses like "\Sent"), with the
// shared well-known ones. Compared like flags: \NOSELECT and \noselect are one attribute.
#include <memory>
#include <string>

#include "mail/engine/imap/message/flag.h"

namespace Mirel::Imap {

class MailboxAttribute : public Flag {
 public:
  explicit MailboxAttribute(std::string value) : Flag(std::move(value)) {}
  static std::shared_ptr<MailboxAttribute> create(std::string value) {
    return std::make_shared<MailboxAttribute>(std::move(value));
  }

  static const std::shared_ptr<MailboxAttribute>& get_NO_INFERIORS();
  static const std::shared_ptr<MailboxAttribute>& get_NONEXISTENT();
  static const std::shared_ptr<MailboxAttribute>& get_NO_SELECT();
  static const std::shared_ptr<MailboxAttribute>& get_MARKED();
  static const std::shared_ptr<MailboxAttribute>& get_UNMARKED();
  static const std::shared_ptr<MailboxAttribute>& get_HAS_NO_CHILDREN();
  static const std::shared_ptr<MailboxAttribute>& get_HAS_CHILDREN();
  static const std::shared_ptr<MailboxAttribute>& get_ALLOWS_NEW();
  // XLIST and SPECIAL-USE (RFC 6154) names of special folders.
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_INBOX();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_ALL_MAIL();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_TRASH();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_DRAFTS();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_SENT();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_SPAM();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_STARRED();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_IMPORTANT();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_ALL();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_ARCHIVE();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_FLAGGED();
  static const std::shared_ptr<MailboxAttribute>& get_SPECIAL_FOLDER_JUNK();
  // Makes the shared attributes before any worker thread may read them.
  static void init();
};

}  // namespace Mirel::Imap

/*
 * Defines the shared well-known attributes, builds attribute sets from a parameter list or from
 * stored text, and derives from a set whether a mailbox can be selected and which special folder
 * it is. Each shared attribute is a function-local static, made on the first call of its accessor;
 * init calls them all early. The queries test the set against these shared objects with contains,
 * so a new special folder needs an accessor, an entry in init and a row in the priority table.
 */
#include "mail/engine/imap/response/mailbox-attributes.h"

#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"

namespace Mirel::Imap {

// Each use defines one accessor that returns a reference to its own static, so repeated calls give
// the same object. The doubled backslash in the texts is C++ escaping: "\\Sent" is the five
// characters \Sent.
#define HALCYRA_MAILBOX_ATTRIBUTE(accessor, text)                         \
  const std::shared_ptr<MailboxAttribute>& MailboxAttribute::accessor() { \
    static const auto attr = MailboxAttribute::create(text);              \
    return attr;                                                          \
  }
HALCYRA_MAILBOX_ATTRIBUTE(get_NO_INFERIORS, "\\noinferiors")
HALCYRA_MAILBOX_ATTRIBUTE(get_NONEXISTENT, "\\NonExistent")
HALCYRA_MAILBOX_ATTRIBUTE(get_NO_SELECT, "\\noselect")
HALCYRA_MAILBOX_ATTRIBUTE(get_MARKED, "\\marked")
HALCYRA_MAILBOX_ATTRIBUTE(get_UNMARKED, "\\unmarked")
HALCYRA_MAILBOX_ATTRIBUTE(get_HAS_NO_CHILDREN, "\\hasnochildren")
HALCYRA_MAILBOX_ATTRIBUTE(get_HAS_CHILDREN, "\\haschildren")
HALCYRA_MAILBOX_ATTRIBUTE(get_ALLOWS_NEW, "\\*")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_INBOX, "\\Inbox")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_ALL_MAIL, "\\AllMail")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_TRASH, "\\Trash")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_DRAFTS, "\\Drafts")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_SENT, "\\Sent")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_SPAM, "\\Spam")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_STARRED, "\\Starred")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_IMPORTANT, "\\Important")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_ALL, "\\All")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_ARCHIVE, "\\Archive")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_FLAGGED, "\\Flagged")
HALCYRA_MAILBOX_ATTRIBUTE(get_SPECIAL_FOLDER_JUNK, "\\Junk")
#undef HALCYRA_MAILBOX_ATTRIBUTE

void MailboxAttribute::init() {
  // The call itself creates the attribute, so the result is dropped. An accessor left out of this
  // list would still work, but its object would be made at first use, possibly on a worker thread.
  for (auto accessor : {&get_NO_INFERIORS,
                        &get_NONEXISTENT,
                        &get_NO_SELECT,
                        &get_MARKED,
                        &get_UNMARKED,
                        &get_HAS_NO_CHILDREN,
                        &get_HAS_CHILDREN,
                        &get_ALLOWS_NEW,
                        &get_SPECIAL_FOLDER_ALL_MAIL,
                        &get_SPECIAL_FOLDER_DRAFTS,
                        &get_SPECIAL_FOLDER_IMPORTANT,
                        &get_SPECIAL_FOLDER_INBOX,
                        &get_SPECIAL_FOLDER_SENT,
                        &get_SPECIAL_FOLDER_SPAM,
                        &get_SPECIAL_FOLDER_STARRED,
                        &get_SPECIAL_FOLDER_TRASH,
                        &get_SPECIAL_FOLDER_ALL,
                        &get_SPECIAL_FOLDER_ARCHIVE,
                        &get_SPECIAL_FOLDER_FLAGGED,
                        &get_SPECIAL_FOLDER_JUNK})
    accessor();
}

// A vector of derived pointers does not convert to a vector of base pointers, so the pointers are
// copied into a new one. The attributes themselves stay shared.
MailboxAttributes::MailboxAttributes(const std::vector<std::shared_ptr<MailboxAttribute>>& attrs)
    : Flags(std::vector<std::shared_ptr<Flag>>(attrs.begin(), attrs.end())) {}

std::shared_ptr<MailboxAttributes> MailboxAttributes::from_list(const ListParameter& listp) {
  std::vector<std::shared_ptr<MailboxAttribute>> attrs;
  // An element that cannot be read as a string throws out of the loop, so no partial set is
  // returned. MailboxInformation::decode differs: it skips such elements.
  for (int i = 0; i < listp.get_size(); ++i)
    attrs.push_back(MailboxAttribute::create(listp.get_as_string(i)->get_ascii()));
  return create(attrs);
}

std::shared_ptr<MailboxAttributes> MailboxAttributes::deserialize(const std::optional<std::string>& str) {
  std::vector<std::shared_ptr<MailboxAttribute>> attrs;
  // The loop adds a piece before it looks for the end, so without this test empty text would give
  // one attribute with an empty name instead of an empty set.
  if (str && !str->empty()) {
    size_t start = 0;
    while (true) {
      // For `\Sent \Marked` the space is at 5, so the first piece is characters 0 to 4 and the
      // next starts at 6. No further space is found there, so the rest is taken and the loop ends.
      const size_t space = str->find(' ', start);
      attrs.push_back(MailboxAttribute::create(
          str->substr(start, space == std::string::npos ? std::string::npos : space - start)));
      if (space == std::string::npos) break;
      start = space + 1;
    }
  }
  return create(attrs);
}

// A mailbox that does not exist cannot be selected either, so \NonExistent is enough without
// \Noselect.
bool MailboxAttributes::get_is_no_select() const {
  return contains(*MailboxAttribute::get_NO_SELECT()) || contains(*MailboxAttribute::get_NONEXISTENT());
}

SpecialFolderType MailboxAttributes::get_special_folder_type() const {
  using Type = SpecialFolderType;
  // Row order sets the priority, whatever order the attributes had on the line. A mailbox with
  // both \All and \Trash is TRASH, because the \Trash row comes first. Several names share a type:
  // \Starred and \Flagged both give FLAGGED, \Spam and \Junk both give SPAM.
  const std::pair<const std::shared_ptr<MailboxAttribute>& (*)(), Type> order[] = {
      {&MailboxAttribute::get_SPECIAL_FOLDER_INBOX, Type::INBOX},
      {&MailboxAttribute::get_SPECIAL_FOLDER_ALL_MAIL, Type::ALL_MAIL},
      {&MailboxAttribute::get_SPECIAL_FOLDER_TRASH, Type::TRASH},
      {&MailboxAttribute::get_SPECIAL_FOLDER_DRAFTS, Type::DRAFTS},
      {&MailboxAttribute::get_SPECIAL_FOLDER_SENT, Type::SENT},
      {&MailboxAttribute::get_SPECIAL_FOLDER_SPAM, Type::SPAM},
      {&MailboxAttribute::get_SPECIAL_FOLDER_STARRED, Type::FLAGGED},
      {&MailboxAttribute::get_SPECIAL_FOLDER_IMPORTANT, Type::IMPORTANT},
      {&MailboxAttribute::get_SPECIAL_FOLDER_ALL, Type::ALL_MAIL},
      {&MailboxAttribute::get_SPECIAL_FOLDER_ARCHIVE, Type::ARCHIVE},
      {&MailboxAttribute::get_SPECIAL_FOLDER_FLAGGED, Type::FLAGGED},
      {&MailboxAttribute::get_SPECIAL_FOLDER_JUNK, Type::SPAM},
  };
  for (const auto& [attr, type] : order)
    if (contains(*attr())) return type;
  // Also the answer for sets with only other attributes, such as \HasChildren.
  return Type::NONE;
}

}  // namespace Mirel::Imap

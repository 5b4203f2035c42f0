/*
 * Implements single flags, sets of them, and the conversions that message flags need for commands,
 * searches and storage. A set keeps its flags in a vector for their order and the lower-cased
 * values in an index for lookup; add_flag and remove_flag change both together, while contains
 * reads just the index. The well-known message flags are shared objects built on first use, which
 * the search words and the mapping from EmailFlags rely on. Parsed lists and stored text are
 * turned back into sets by from_list and deserialize.
 */
#include "mail/engine/imap/message/flags.h"

#include "common/log.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

bool Flag::equals_string(std::string_view value) const { return Ascii::stri_equal(value_, value); }

std::shared_ptr<StringParameter> Flag::to_parameter() const {
  if (is_wire_flag(value_)) return AtomParameter::create(value_);
  return StringParameter::get_best_for(value_);
}

bool Flag::is_wire_flag(std::string_view value) {
  const bool system = !value.empty() && value.front() == '\\';
  // An RFC 3501 atom cannot contain a backslash, so the leading one is set aside before the atom
  // test. Just one is removed: a second would still be part of the tested text.
  if (system) value.remove_prefix(1);
  // "*" is not an atom character, yet \* is a legal word in a server's PERMANENTFLAGS list, so it
  // is accepted here before the atom test.
  if (system && value == "*") return true;
  // "]" ends a response code, so a server's flag never holds one; keep it out of ours too.
  return DataFormat::is_quoting_required(value) == DataFormat::Quoting::OPTIONAL &&
         value.find(']') == std::string_view::npos;
}

uint32_t Flag::hash() const { return Ascii::stri_hash(value_); }

bool Flag::equal_to(const Flag& other) const {
  return this == &other || Ascii::stri_equal(value_, other.value_);
}

Flags::Flags(const std::vector<std::shared_ptr<Flag>>& flags) {
  for (const auto& flag : flags) add_flag(flag);
}

bool Flags::contains(const Flag& flag) const { return index_.count(Ascii::strdown(flag.get_value())) > 0; }

bool Flags::add_flag(std::shared_ptr<Flag> flag) {
  // The insertion is also the duplicate test: with \Seen present, \SEEN gives the same key "\seen"
  // and is refused before the vector is touched. A null flag is refused too, so the loops over
  // flags_ can dereference without checking.
  if (!flag || !index_.insert(Ascii::strdown(flag->get_value())).second) return false;
  flags_.push_back(std::move(flag));
  return true;
}

bool Flags::remove_flag(const Flag& flag) {
  if (index_.erase(Ascii::strdown(flag.get_value())) == 0) return false;
  for (auto it = flags_.begin(); it != flags_.end(); ++it) {
    // The stored flag may differ in case from the one passed in, hence equal_to. Stopping at the
    // first match is enough because the index admits one flag per key, and necessary because the
    // erase invalidates the iterator.
    if ((*it)->equal_to(flag)) {
      flags_.erase(it);
      break;
    }
  }
  return true;
}

std::shared_ptr<Parameter> Flags::to_parameter() const {
  auto list = ListParameter::create();
  for (const auto& flag : flags_) {
    try {
      list->add(flag->to_parameter());
    } catch (const Glib::Error& err) {
      // An error that is_error recognises costs only this one flag, and the rest of the list is
      // still built. Anything else is passed on to the caller.
      if (!is_error(err)) throw;
      HLOG_MESSAGE("Unable to parameterize flag \"%s\": %s", flag->get_value().c_str(), err.what().c_str());
    }
  }
  return list;
}

std::string Flags::to_string() const {
  std::string text;
  for (const auto& flag : flags_) {
    if (!text.empty()) text.push_back(' ');
    text += flag->get_value();
  }
  return text;
}

uint32_t Flags::hash() const { return Ascii::stri_hash(to_string()); }

bool Flags::equal_to(const Flags& other) const {
  if (this == &other) return true;
  // Neither set holds duplicates, so with equal sizes a one-way containment check proves equality
  // in whatever order the flags were added.
  if (get_size() != other.get_size()) return false;
  for (const auto& flag : flags_)
    if (!other.contains(*flag)) return false;
  return true;
}

namespace {

std::shared_ptr<MessageFlag> well_known(const char* value) { return MessageFlag::create(value); }

struct SearchKeyword {
  // A getter rather than the flag itself, so the table can be set up without building the flags
  // first.
  const std::shared_ptr<MessageFlag>& (*flag)();
  const char* present;
  const char* absent;
};

}  // namespace

// Gives the listed system flags one spelling: \SEEN becomes \Seen. Keywords and other backslash
// words, such as \*, come back as given.
std::string MessageFlag::canonical(std::string value) {
  static const char* const system[] = {"\\Answered", "\\Deleted", "\\Draft",
                                       "\\Flagged",  "\\Recent",  "\\Seen"};
  if (value.empty() || value.front() != '\\') return value;
  for (const char* spelling : system)
    if (Ascii::stri_equal(value, spelling)) return spelling;
  return value;
}

// The local static is built once, on the first call, even when threads race for it, and the
// reference stays valid afterwards. The getters below work the same way, so callers share one
// object per flag.
const std::shared_ptr<MessageFlag>& MessageFlag::get_ANSWERED() {
  static const auto flag = well_known("\\Answered");
  return flag;
}
const std::shared_ptr<MessageFlag>& MessageFlag::get_DELETED() {
  static const auto flag = well_known("\\Deleted");
  return flag;
}
const std::shared_ptr<MessageFlag>& MessageFlag::get_DRAFT() {
  static const auto flag = well_known("\\Draft");
  return flag;
}
const std::shared_ptr<MessageFlag>& MessageFlag::get_FLAGGED() {
  static const auto flag = well_known("\\Flagged");
  return flag;
}
const std::shared_ptr<MessageFlag>& MessageFlag::get_RECENT() {
  static const auto flag = well_known("\\Recent");
  return flag;
}
const std::shared_ptr<MessageFlag>& MessageFlag::get_SEEN() {
  static const auto flag = well_known("\\Seen");
  return flag;
}
const std::shared_ptr<MessageFlag>& MessageFlag::get_ALLOWS_NEW() {
  static const auto flag = well_known("\\*");
  return flag;
}
const std::shared_ptr<MessageFlag>& MessageFlag::get_LOAD_REMOTE_IMAGES() {
  static const auto flag = well_known("LoadRemoteImages");
  return flag;
}

// Calling the getters once builds the shared flags now instead of at their first use.
void MessageFlag::init() {
  get_ANSWERED();
  get_DELETED();
  get_DRAFT();
  get_FLAGGED();
  get_RECENT();
  get_SEEN();
  get_ALLOWS_NEW();
  get_LOAD_REMOTE_IMAGES();
}

std::optional<std::string> MessageFlag::get_search_keyword(bool present) const {
  static const SearchKeyword keywords[] = {
      {&MessageFlag::get_ANSWERED, "answered", "unanswered"},
      {&MessageFlag::get_DELETED, "deleted", "undeleted"},
      {&MessageFlag::get_DRAFT, "draft", "undraft"},
      {&MessageFlag::get_FLAGGED, "flagged", "unflagged"},
      {&MessageFlag::get_RECENT, "recent", nullptr},
      {&MessageFlag::get_SEEN, "seen", "unseen"},
  };
  for (const auto& keyword : keywords) {
    if (!equal_to(*keyword.flag())) continue;
    const char* word = present ? keyword.present : keyword.absent;
    // Only \Recent lacks a word for its absence, so asking for it with present false gives no
    // value, just as a flag outside the table does, for example LoadRemoteImages.
    if (!word) return std::nullopt;
    return std::string(word);
  }
  return std::nullopt;
}

// Unread is the opposite of \Seen, so it crosses over to the other list, while the remaining flags
// keep their direction: adding unread and flagged yields \Seen to remove and \Flagged to add.
// Either input may be null and then contributes nothing; earlier contents of both output lists are
// discarded.
void MessageFlag::from_email_flags(const EmailFlags* email_flags_add, const EmailFlags* email_flags_remove,
                                   std::vector<std::shared_ptr<MessageFlag>>& msg_flags_add,
                                   std::vector<std::shared_ptr<MessageFlag>>& msg_flags_remove) {
  msg_flags_add.clear();
  msg_flags_remove.clear();
  if (email_flags_add) {
    if (email_flags_add->is_unread()) msg_flags_remove.push_back(get_SEEN());
    if (email_flags_add->is_flagged()) msg_flags_add.push_back(get_FLAGGED());
    if (email_flags_add->load_remote_images()) msg_flags_add.push_back(get_LOAD_REMOTE_IMAGES());
    if (email_flags_add->is_draft()) msg_flags_add.push_back(get_DRAFT());
  }
  if (email_flags_remove) {
    if (email_flags_remove->is_unread()) msg_flags_add.push_back(get_SEEN());
    if (email_flags_remove->is_flagged()) msg_flags_remove.push_back(get_FLAGGED());
    if (email_flags_remove->load_remote_images()) msg_flags_remove.push_back(get_LOAD_REMOTE_IMAGES());
    if (email_flags_remove->is_draft()) msg_flags_remove.push_back(get_DRAFT());
  }
}

// Copies the pointers into a vector of the base type, as the Flags constructor takes no vector of
// MessageFlag. The flag objects stay shared.
MessageFlags::MessageFlags(const std::vector<std::shared_ptr<MessageFlag>>& flags)
    : Flags(std::vector<std::shared_ptr<Flag>>(flags.begin(), flags.end())) {}

std::shared_ptr<MessageFlags> MessageFlags::from_list(const ListParameter& listp) {
  std::vector<std::shared_ptr<MessageFlag>> flags;
  for (int i = 0; i < listp.get_size(); ++i)
    flags.push_back(MessageFlag::create(listp.get_as_string(i)->get_ascii()));
  return create(flags);
}

std::string MessageFlags::serialize() const {
  std::string text;
  for (const auto& flag : get_all()) {
    // \Recent tells about the current session and a client cannot set it, so it is kept out of the
    // stored text. The separator depends on text already written, so "\Recent \Seen" gives "\Seen"
    // without a leading blank.
    if (flag->equal_to(*MessageFlag::get_RECENT())) continue;
    if (!text.empty()) text.push_back(' ');
    text += flag->get_value();
  }
  return text;
}

// Reverses serialize by cutting at the blanks; no value or an empty string gives an empty set. For
// "\Seen \Flagged" the first blank is at 5, so characters 0 to 4 form one flag, and the next
// search starts at 6, finds no blank and takes the rest.
std::shared_ptr<MessageFlags> MessageFlags::deserialize(const std::optional<std::string>& str) {
  std::vector<std::shared_ptr<MessageFlag>> flags;
  if (str && !str->empty()) {
    size_t start = 0;
    while (true) {
      const size_t space = str->find(' ', start);
      flags.push_back(MessageFlag::create(
          str->substr(start, space == std::string::npos ? std::string::npos : space - start)));
      if (space == std::string::npos) break;
      start = space + 1;
    }
  }
  return create(flags);
}

}  // namespace Mirel::Imap

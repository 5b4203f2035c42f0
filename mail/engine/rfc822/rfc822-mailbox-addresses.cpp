/*
 * Turns address header text or a GMime address list into an ordered list of mailboxes, then
 * searches, prints, compares and hashes that list. Header text is either parsed at creation or
 * stored and parsed by the first call that reads the list; both ways end in parse(). The queries
 * below take their data from list() rather than from the field, because the field stays empty
 * until that first read. The two sources treat groups differently: text parsing skips them, while
 * a GMime list yields the members of its outermost groups.
 */
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"

#include <set>
#include <unordered_set>

#include "common/log.h"
#include "mail/engine/mime/gmime-ref.h"
#include "mail/engine/rfc822/detail/plain-header-text.h"
#include "mail/engine/util/util-string.h"

namespace Mirel::RFC822 {

namespace {

std::string normalize_fold(const std::string& text) {
  // g_utf8_normalize gives null for text that is not valid UTF-8. Such text comes back unchanged,
  // so it can still match an identical string.
  Mime::OwnedCString normalized(g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_DEFAULT));
  if (!normalized) return text;
  return Mime::take_string(g_utf8_casefold(normalized.get(), -1));
}

void append_mailboxes(InternetAddressList* list, MailboxAddresses::List& out, bool top_level) {
  int length = internet_address_list_length(list);
  for (int i = 0; i < length; i++) {
    InternetAddress* entry = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(entry)) {
      const char* name = internet_address_get_name(entry);
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry));
      out.push_back(
          MailboxAddress::create(name ? std::optional<std::string>(name) : std::nullopt, addr ? addr : ""));
    } else if (INTERNET_ADDRESS_IS_GROUP(entry)) {
      // Members are collected with top_level false, so a group inside a group adds nothing and the
      // recursion stops one level down.
      if (top_level)
        append_mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), out, false);
    } else {
      HLOG_WARNING("Unknown InternetAddress in list: %s", G_OBJECT_TYPE_NAME(entry));
    }
  }
}

}  // namespace

std::shared_ptr<MailboxAddresses> MailboxAddresses::create(List addrs) {
  return std::make_shared<MailboxAddresses>(std::move(addrs));
}

std::shared_ptr<MailboxAddresses> MailboxAddresses::create_single(std::shared_ptr<MailboxAddress> addr) {
  return create(List{std::move(addr)});
}

std::shared_ptr<MailboxAddresses> MailboxAddresses::create_from_rfc822_string(const std::string& rfc822) {
  return create(parse(rfc822));
}

std::shared_ptr<MailboxAddresses> MailboxAddresses::create_from_rfc822_string_when_read(std::string rfc822) {
  // Both fields are set before the object is shared. Later readers test unparsed_ without a lock,
  // so it must not change after this function returns.
  auto addresses = create();
  addresses->text_ = std::move(rfc822);
  addresses->unparsed_ = true;
  return addresses;
}

MailboxAddresses::List MailboxAddresses::parse(const std::string& rfc822) {
  init();
  List addrs;
  // The mended text is used only when there is one; otherwise the header goes to the parser as
  // given.
  const auto mended = Detail::mend_split_encoded_words(rfc822);
  auto list = Mime::adopt(internet_address_list_parse(parser_options(), (mended ? *mended : rfc822).c_str()));
  if (list) {
    int length = internet_address_list_length(list.get());
    for (int i = 0; i < length; i++) {
      InternetAddress* entry = internet_address_list_get_address(list.get(), i);
      if (!INTERNET_ADDRESS_IS_MAILBOX(entry)) continue;
      const char* name = internet_address_get_name(entry);
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry));
      addrs.push_back(
          MailboxAddress::create(name ? std::optional<std::string>(name) : std::nullopt, addr ? addr : ""));
    }
  }
  return addrs;
}

std::shared_ptr<MailboxAddresses> MailboxAddresses::create_from_gmime(InternetAddressList* list) {
  if (!list || internet_address_list_length(list) == 0) return nullptr;
  List addrs;
  append_mailboxes(list, addrs, true);
  // A list of nothing but empty groups ends here, so callers get null and not an empty object.
  if (addrs.empty()) return nullptr;
  return create(std::move(addrs));
}

bool MailboxAddresses::contains(const std::string& address) const {
  for (const auto& a : list())
    if (a->get_address() == address) return true;
  return false;
}

bool MailboxAddresses::contains_normalized(const std::string& address) const {
  if (list().empty()) return false;
  // The wanted address is folded once, outside the loop; each stored address is folded as it is
  // compared.
  std::string wanted = normalize_fold(address);
  for (const auto& a : list())
    if (normalize_fold(a->get_address()) == wanted) return true;
  return false;
}

std::string MailboxAddresses::to_rfc822_string() const {
  return MailboxAddress::list_to_string(list(), "",
                                        [](const MailboxAddress& a) { return a.to_rfc822_string(); });
}

std::string MailboxAddresses::to_string() const {
  return MailboxAddress::list_to_string(list(), "(no addresses)",
                                        [](const MailboxAddress& a) { return a.to_string(); });
}

std::string MailboxAddresses::to_searchable_string() const {
  return MailboxAddress::list_to_string(list(), "",
                                        [](const MailboxAddress& a) { return a.to_searchable_string(); });
}

bool MailboxAddresses::equal_to(const MailboxAddresses& other) const {
  if (this == &other) return true;
  // Total counts must match, duplicates included, before the distinct addresses are compared: [a,
  // a, b] equals [a, b, b] but not [a, b].
  if (list().size() != other.list().size()) return false;
  using Set = std::unordered_set<std::shared_ptr<MailboxAddress>, Mirel::MessageData::DataHash,
                                 Mirel::MessageData::DataEqual>;
  Set mine(list().begin(), list().end()), theirs(other.list().begin(), other.list().end());
  if (mine.size() != theirs.size()) return false;
  for (const auto& a : mine)
    if (!theirs.contains(a)) return false;
  return true;
}

uint32_t MailboxAddresses::hash() const {
  struct Less {
    bool operator()(const std::string& a, const std::string& b) const { return String::stri_cmp(a, b) < 0; }
  };
  // Duplicates are dropped ignoring case because equal texts would cancel out under XOR. Without
  // this, [a, a, b] would hash as b alone and [a, b, b] as a alone, although equal_to() calls them
  // equal. XOR also makes the order irrelevant.
  std::set<std::string, Less> texts;
  for (const auto& a : list()) texts.insert(a->get_address());
  uint32_t hash = 0;
  for (const auto& text : texts) hash ^= String::stri_hash(text);
  return hash;
}

}  // namespace Mirel::RFC822

/*
 * Builds search keys, gathers them into criteria and turns those into a SEARCH command. A
 * criterion is a run of parameters, a key name and its values, plus a flag telling whether its
 * text goes beyond ASCII. That flag travels with the parameters: from criterion to enclosing OR or
 * NOT, on to the criteria, and finally to the command, which names a charset if it is set. Code
 * that adds text to a criterion must therefore update the flag as well.
 */
#include "mail/engine/imap/command/search-criterion.h"

#include "common/log.h"
#include "mail/engine/imap/command/search-command.h"
#include "mail/engine/imap/command/search-criteria.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flag.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap {

namespace {

// The cast matters where char is signed: the byte 0xC3 would read as -61 there and never reach
// 0x80.
bool has_8bit(std::string_view text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return true;
  return false;
}

}  // namespace

SearchCriterion::SearchCriterion(std::shared_ptr<Parameter> parameter) {
  if (parameter) add(std::move(parameter));
}

void SearchCriterion::add(std::shared_ptr<Parameter> parameter) {
  parameters_.push_back(std::move(parameter));
}

// try_get_best_for() yields null when the name fits no form short of a literal; the name is then
// still sent, as a literal, with a warning.
std::shared_ptr<Parameter> SearchCriterion::prep_name(std::string_view name) {
  if (auto best = StringParameter::try_get_best_for(name)) return best;
  HLOG_WARNING("Using a search name that requires a literal parameter: %s", std::string(name).c_str());
  return LiteralParameter::create(Memory::StringBuffer::create(std::string(name)));
}

std::shared_ptr<SearchCriterion> SearchCriterion::create_simple(std::string_view name) {
  auto criterion = create();
  criterion->add(prep_name(name));
  criterion->requires_utf8_ = has_8bit(name);
  return criterion;
}

// Leaves the UTF-8 flag as the name set it and does not look at the value; text values go through
// create_string_value() for that reason.
std::shared_ptr<SearchCriterion> SearchCriterion::create_parameter_value(std::string_view name,
                                                                         std::shared_ptr<Parameter> value) {
  auto criterion = create_simple(name);
  criterion->add(std::move(value));
  return criterion;
}

std::shared_ptr<SearchCriterion> SearchCriterion::create_string_value(std::string_view name,
                                                                      std::string_view value) {
  auto criterion = create_parameter_value(name, Parameter::get_for_string(value));
  // Combined with the old value, since the name may have set the flag already.
  criterion->requires_utf8_ = criterion->requires_utf8_ || has_8bit(value);
  return criterion;
}

std::shared_ptr<SearchCriterion> SearchCriterion::all() { return create_simple("all"); }
std::shared_ptr<SearchCriterion> SearchCriterion::new_messages() { return create_simple("new"); }
std::shared_ptr<SearchCriterion> SearchCriterion::old_messages() { return create_simple("old"); }

std::shared_ptr<SearchCriterion> SearchCriterion::has_flag(const MessageFlag& flag) {
  // Flags with a search key of their own use it alone; others are sent as "keyword" followed by
  // the flag. The argument true asks for the key that matches when the flag is set, false in
  // has_not_flag() for its opposite.
  if (auto keyword = flag.get_search_keyword(true)) return create_simple(*keyword);
  return create_parameter_value("keyword", flag.to_parameter());
}

std::shared_ptr<SearchCriterion> SearchCriterion::has_not_flag(const MessageFlag& flag) {
  if (auto keyword = flag.get_search_keyword(false)) return create_simple(*keyword);
  return create_parameter_value("unkeyword", flag.to_parameter());
}

// The day itself is not matched by "before" but is by "since", so the two split a mailbox at a
// date without overlap.
std::shared_ptr<SearchCriterion> SearchCriterion::before_internaldate(const InternalDate& internaldate) {
  return create_parameter_value("before", internaldate.to_search_parameter());
}
std::shared_ptr<SearchCriterion> SearchCriterion::on_internaldate(const InternalDate& internaldate) {
  return create_parameter_value("on", internaldate.to_search_parameter());
}
std::shared_ptr<SearchCriterion> SearchCriterion::since_internaldate(const InternalDate& internaldate) {
  return create_parameter_value("since", internaldate.to_search_parameter());
}

std::shared_ptr<SearchCriterion> SearchCriterion::smaller(uint32_t value) {
  return create_parameter_value("smaller", NumberParameter::create_uint32(value));
}
std::shared_ptr<SearchCriterion> SearchCriterion::larger(uint32_t value) {
  return create_parameter_value("larger", NumberParameter::create_uint32(value));
}

std::shared_ptr<SearchCriterion> SearchCriterion::message_set(const MessageSet& msg_set) {
  // A sequence set is a search key by itself and goes bare; UIDs need the "uid" key in front, or
  // they would be taken as sequence numbers.
  if (msg_set.get_is_uid()) return create_parameter_value("uid", msg_set.to_parameter());
  return create(msg_set.to_parameter());
}

std::shared_ptr<SearchCriterion> SearchCriterion::body(std::string_view value) {
  return create_string_value("body", value);
}
std::shared_ptr<SearchCriterion> SearchCriterion::text(std::string_view value) {
  return create_string_value("text", value);
}

std::shared_ptr<SearchCriterion> SearchCriterion::header(std::string_view field, std::string_view value) {
  // The field name goes in as the first value and the text to look for as the second, so the flag
  // has to cover both.
  auto criterion = create_string_value("header", field);
  criterion->add(Parameter::get_for_string(value));
  criterion->requires_utf8_ = criterion->requires_utf8_ || has_8bit(value);
  return criterion;
}

std::shared_ptr<SearchCriterion> SearchCriterion::or_(const SearchCriterion& a, const SearchCriterion& b) {
  auto criterion = create_simple("or");
  // OR takes exactly two keys, so each side must be a single parameter: "all" stays bare, while a
  // key with a value, such as body and its text, is wrapped in parentheses.
  criterion->add(a.to_list_parameter());
  criterion->add(b.to_list_parameter());
  // A plain assignment is enough, as the name "or" is ASCII and left the flag false.
  criterion->requires_utf8_ = a.requires_utf8_ || b.requires_utf8_;
  return criterion;
}

std::shared_ptr<SearchCriterion> SearchCriterion::not_(const SearchCriterion& a) {
  auto criterion = create_simple("not");
  criterion->add(a.to_list_parameter());
  criterion->requires_utf8_ = a.requires_utf8_;
  return criterion;
}

std::shared_ptr<Parameter> SearchCriterion::to_list_parameter() const {
  // The parameter is shared with this criterion, not copied, both here and in the list below.
  if (parameters_.size() == 1) return parameters_.front();
  auto list = ListParameter::create();
  for (const auto& param : parameters_) list->add(param);
  return list;
}

std::string SearchCriterion::to_string() const { return to_list_parameter()->to_string(); }

SearchCriteria::SearchCriteria(const std::shared_ptr<SearchCriterion>& first) {
  if (first) add_criterion(*first);
}

void SearchCriteria::add_criterion(const SearchCriterion& criterion) {
  // Adds the parameters flat, without parentheses, because the keys at the top level are combined
  // with AND anyway.
  for (const auto& param : criterion.to_parameters()) add(param);
  requires_utf8_ = requires_utf8_ || criterion.get_requires_utf8();
}

SearchCriteria& SearchCriteria::is_(const SearchCriterion& first) {
  clear();
  // The flag only ever rises in add_criterion(), so it must be reset along with the keys;
  // otherwise an earlier non-ASCII key would still force a charset.
  requires_utf8_ = false;
  add_criterion(first);
  return *this;
}

SearchCriteria& SearchCriteria::and_(const SearchCriterion& next) {
  add_criterion(next);
  return *this;
}

SearchCriteria& SearchCriteria::or_(const SearchCriterion& a, const SearchCriterion& b) {
  // Joins the pair as one more key and does not offer an alternative to the earlier ones: after
  // and_(x), or_(a, b) means x AND (a OR b).
  add_criterion(*SearchCriterion::or_(a, b));
  return *this;
}

SearchCriteria& SearchCriteria::not_(const SearchCriterion& next) {
  add_criterion(*SearchCriterion::not_(next));
  return *this;
}

SearchCommand::SearchCommand(SearchCriteria& criteria, bool uid) : Command(uid ? "uid search" : "search") {
  // The charset has to precede the keys, and the flag is read before append() empties the
  // criteria.
  if (criteria.get_requires_utf8()) {
    add(AtomParameter::create("charset"));
    add(AtomParameter::create("utf-8"));
  }
  append(criteria);
}

}  // namespace Mirel::Imap

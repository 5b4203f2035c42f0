#pragma once
// One search key with its arguments ("since" and a date, "uid" and a set, "or" and two keys), or a
// bare sequence set.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Mirel::Imap {

class InternalDate;
class MessageFlag;
class MessageSet;
class Parameter;

class SearchCriterion {
 public:
  explicit SearchCriterion(std::shared_ptr<Parameter> parameter = nullptr);
  static std::shared_ptr<SearchCriterion> create(std::shared_ptr<Parameter> parameter = nullptr) {
    return std::make_shared<SearchCriterion>(std::move(parameter));
  }
  static std::shared_ptr<SearchCriterion> create_simple(std::string_view name);
  static std::shared_ptr<SearchCriterion> create_parameter_value(std::string_view name,
                                                                 std::shared_ptr<Parameter> value);
  // Text with bytes beyond ASCII travels as a literal and makes the search name its charset.
  static std::shared_ptr<SearchCriterion> create_string_value(std::string_view name, std::string_view value);

  static std::shared_ptr<SearchCriterion> all();
  static std::shared_ptr<SearchCriterion> new_messages();
  static std::shared_ptr<SearchCriterion> old_messages();
  // The flag's search keyword, else "keyword"/"unkeyword" and the flag; raises the flag's parameter
  // error for a flag that cannot travel.
  static std::shared_ptr<SearchCriterion> has_flag(const MessageFlag& flag);
  static std::shared_ptr<SearchCriterion> has_not_flag(const MessageFlag& flag);
  static std::shared_ptr<SearchCriterion> before_internaldate(const InternalDate& internaldate);
  static std::shared_ptr<SearchCriterion> on_internaldate(const InternalDate& internaldate);
  static std::shared_ptr<SearchCriterion> since_internaldate(const InternalDate& internaldate);
  static std::shared_ptr<SearchCriterion> smaller(uint32_t value);
  static std::shared_ptr<SearchCriterion> larger(uint32_t value);
  // "uid" and the set for a UID set, the bare set otherwise.
  static std::shared_ptr<SearchCriterion> message_set(const MessageSet& msg_set);
  static std::shared_ptr<SearchCriterion> body(std::string_view value);
  static std::shared_ptr<SearchCriterion> text(std::string_view value);
  // Messages whose header `field` holds `value` (the server matches a substring).
  static std::shared_ptr<SearchCriterion> header(std::string_view field, std::string_view value);
  static std::shared_ptr<SearchCriterion> or_(const SearchCriterion& a, const SearchCriterion& b);
  static std::shared_ptr<SearchCriterion> not_(const SearchCriterion& a);

  const std::vector<std::shared_ptr<Parameter>>& to_parameters() const { return parameters_; }
  // The one parameter itself, or a parenthesized list of all of them.
  std::shared_ptr<Parameter> to_list_parameter() const;
  std::string to_string() const;
  // Some text of this key has bytes beyond ASCII, so the search must name CHARSET UTF-8.
  bool get_requires_utf8() const { return requires_utf8_; }

 private:
  void add(std::shared_ptr<Parameter> parameter);
  static std::shared_ptr<Parameter> prep_name(std::string_view name);

  std::vector<std::shared_ptr<Parameter>> parameters_;
  bool requires_utf8_ = false;
};

}  // namespace Mirel::Imap

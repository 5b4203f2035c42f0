#pragma once
// The user name and password the engine logs in with. The password never appears in the string
// form, so credentials can be logged.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/common/base-object.h"

namespace Mirel {

class Credentials : public BaseObject {
 public:
  Credentials(std::optional<std::string> user, std::optional<std::string> pass)
      : user_(std::move(user)), pass_(std::move(pass)) {}
  static std::shared_ptr<Credentials> create(std::optional<std::string> user,
                                             std::optional<std::string> pass) {
    return std::make_shared<Credentials>(std::move(user), std::move(pass));
  }

  const std::optional<std::string>& get_user() const { return user_; }
  void set_user(std::optional<std::string> user) { user_ = std::move(user); }
  const std::optional<std::string>& get_pass() const { return pass_; }
  void set_pass(std::optional<std::string> pass) { pass_ = std::move(pass); }

  // Both present; an empty string counts as present.
  bool is_complete() const { return user_ && pass_; }
  // The user alone.
  std::optional<std::string> to_string() const { return user_; }
  std::shared_ptr<Credentials> copy() const { return create(user_, pass_); }

  // Exact strings, none equal only to none.
  bool operator==(const Credentials& other) const { return user_ == other.user_ && pass_ == other.pass_; }
  size_t hash() const;

 private:
  std::optional<std::string> user_;
  std::optional<std::string> pass_;
};

}  // namespace Mirel

template <>
struct std::hash<Mirel::Credentials> {
  size_t operator()(const Mirel::Credentials& c) const { return c.hash(); }
};

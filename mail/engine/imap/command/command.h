#pragma once
// A command line: its tag, its name as an atom, then its arguments. Built untagged; the connection
// assigns the tag when it sends the command, so tags reach the wire in the order they were made, and
// a command is sent once.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/engine/imap/parameter/root-parameters.h"

namespace Mirel::Imap {

class Command : public RootParameters {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapCommand";

  // Each of `args` becomes the parameter Parameter::get_for_string chooses (number, atom, quoted
  // string, or a literal for text that cannot be quoted).
  explicit Command(std::string name, std::vector<std::string> args = {});
  static std::shared_ptr<Command> create(std::string name, std::vector<std::string> args = {});
  // With a tag at once; null (and a critical) unless the tag is tagged and assigned.
  static std::shared_ptr<Command> create_assigned(std::shared_ptr<Tag> tag, std::string name,
                                                  std::vector<std::string> args = {});

  // The current tag: "----" until assigned. Hides the root's parse of element 0, which it equals.
  const std::shared_ptr<Tag>& get_tag() const { return tag_; }
  const std::string& get_name() const { return name_; }
  const std::vector<std::string>& get_args() const { return args_; }

  // Only the connection calls this, once; a second assignment stops the program.
  void assign_tag(std::shared_ptr<Tag> tag);
  bool has_name(std::string_view name) const;

  // The line, CR LF, and the end-of-command mark. The tag must be assigned.
  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  const char* get_type_name() const override { return TYPE_NAME; }

 private:
  std::shared_ptr<Tag> tag_;
  std::string name_;
  std::vector<std::string> args_;
};

}  // namespace Mirel::Imap

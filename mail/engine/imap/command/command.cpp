/*
 * Builds a command line as a list of parameters and writes it out once it has a real tag. The
 * constructor fills the list with an unassigned tag, the name and the arguments; assign_tag swaps
 * the tag in, and serialize stops the program if that has not happened.
 */
#include "mail/engine/imap/command/command.h"

#include <glib.h>

#include "common/log.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/transport/serializer.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

Command::Command(std::string name, std::vector<std::string> args)
    : tag_(Tag::get_unassigned()), name_(std::move(name)), args_(std::move(args)) {
  // The tag must be added first, because assign_tag replaces element 0.
  add(tag_);
  add(AtomParameter::create(name_));
  for (const auto& arg : args_) add(Parameter::get_for_string(arg));
}

std::shared_ptr<Command> Command::create(std::string name, std::vector<std::string> args) {
  return std::make_shared<Command>(std::move(name), std::move(args));
}

std::shared_ptr<Command> Command::create_assigned(std::shared_ptr<Tag> tag, std::string name,
                                                  std::vector<std::string> args) {
  if (!tag || !tag->is_tagged() || !tag->is_assigned()) {
    g_return_if_fail_warning(nullptr, G_STRFUNC, "tag.is_tagged() && tag.is_assigned()");
    return nullptr;
  }
  auto command = create(std::move(name), std::move(args));
  command->assign_tag(std::move(tag));
  return command;
}

void Command::assign_tag(std::shared_ptr<Tag> tag) {
  if (tag_->is_assigned()) HLOG_FATAL("assertion failed: (!this.tag.is_assigned())");
  if (!tag || !tag->is_assigned()) HLOG_FATAL("assertion failed: (tag.is_assigned())");
  tag_ = tag;
  // The tag is held twice, in tag_ and as element 0, and both must change together: serialize
  // checks the member but writes the list.
  auto replaced = replace(0, std::move(tag));
  if (!std::dynamic_pointer_cast<Tag>(replaced)) HLOG_FATAL("assertion failed: (param is Tag)");
}

bool Command::has_name(std::string_view name) const { return Ascii::stri_equal(name_, name); }

void Command::serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  if (!tag_->is_assigned()) HLOG_FATAL("assertion failed: (tag.is_assigned())");
  serialize_list(ser, tag);
  ser.push_eol();
  ser.push_end_of_message();
}

}  // namespace Mirel::Imap

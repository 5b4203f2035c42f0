/*
 * Finds the tag at the head of a line and writes the line with its closing line end. The tag is
 * looked for in two ways, since a line just read may still be held as tokens while a built one
 * holds parameter objects.
 */
#include "mail/engine/imap/parameter/root-parameters.h"

#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/transport/serializer.h"

namespace Mirel::Imap {

std::shared_ptr<RootParameters> RootParameters::create() { return std::make_shared<RootParameters>(); }

std::shared_ptr<RootParameters> RootParameters::create_migrate(RootParameters& root) {
  auto migrated = create();
  migrated->adopt_children(root);
  return migrated;
}

std::shared_ptr<Tag> RootParameters::get_tag() const {
  uint32_t index = 0;
  if (get_tokens(index)) {
    // A read line is classified without making its parameters.
    std::string_view text;
    bool quoted = false;
    if (!get_string_text(0, text, &quoted) || !Tag::is_tag_text(text, quoted)) return nullptr;
    return Tag::create_from_text(text);
  }
  auto str = get_if_string(0);
  if (!str || !Tag::is_tag(*str)) return nullptr;
  // Asked of every line read: a kind test rather than a cast.
  if (str->as_tag()) return std::static_pointer_cast<Tag>(str);
  // Text that qualifies as a tag but is held by another class gets a new Tag; the list keeps its
  // own child.
  return Tag::create_from_parameter(*str);
}

bool RootParameters::has_tag() const {
  std::string_view text;
  bool quoted = false;
  return get_string_text(0, text, &quoted) && Tag::is_tag_text(text, quoted);
}

void RootParameters::serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  serialize_list(ser, tag);
  ser.push_eol();
}

}  // namespace Mirel::Imap

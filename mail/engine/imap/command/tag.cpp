/*
 * Hands out tags and tells what kind a tag is by comparing its text with three fixed values. Text
 * from a response line goes through create_from_text, which returns the shared object for "*" and
 * "+" and makes a new one for other text. The shared objects live in one function-local static,
 * built on first use, so init() only forces that moment.
 */
#include "mail/engine/imap/command/tag.h"

#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {

struct SharedTags {
  std::shared_ptr<Tag> untagged = Tag::create(Tag::UNTAGGED_VALUE);
  std::shared_ptr<Tag> continuation = Tag::create(Tag::CONTINUATION_VALUE);
  std::shared_ptr<Tag> unassigned = Tag::create(Tag::UNASSIGNED_VALUE);
};

const SharedTags& shared_tags() {
  static const SharedTags tags;
  return tags;
}

}  // namespace

std::shared_ptr<Tag> Tag::create(std::string ascii) { return std::make_shared<Tag>(std::move(ascii)); }

std::shared_ptr<Tag> Tag::create_from_parameter(const StringParameter& param) {
  return create_from_text(param.get_ascii());
}

std::shared_ptr<Tag> Tag::create_from_text(std::string_view text) {
  // Every untagged line would otherwise make its own "*".
  if (text == UNTAGGED_VALUE) return shared_tags().untagged;
  if (text == CONTINUATION_VALUE) return shared_tags().continuation;
  // "----" is not matched above, so it gives a new object, equal to the shared one by text but not
  // by pointer.
  return create(std::string(text));
}

std::shared_ptr<Tag> Tag::get_untagged() { return shared_tags().untagged; }
std::shared_ptr<Tag> Tag::get_continuation() { return shared_tags().continuation; }
std::shared_ptr<Tag> Tag::get_unassigned() { return shared_tags().unassigned; }
void Tag::init() { shared_tags(); }

bool Tag::is_tag(const StringParameter& param) { return is_tag_text(param.get_ascii(), param.is_quoted()); }

bool Tag::is_tag_text(std::string_view text, bool quoted) {
  // A quoted "a001" is a string argument, though its text alone would pass.
  if (quoted) return false;
  if (text.empty()) return false;
  // Has to come before the loop: "+" is a special there, which is why "a+1" is refused.
  if (text == UNTAGGED_VALUE || text == CONTINUATION_VALUE) return true;
  for (char ch : text)
    if (DataFormat::is_tag_special(ch)) return false;
  return true;
}

bool Tag::is_tagged() const {
  const std::string& text = get_ascii();
  return text != UNTAGGED_VALUE && text != CONTINUATION_VALUE && text != UNASSIGNED_VALUE;
}

bool Tag::is_continuation() const { return get_ascii() == CONTINUATION_VALUE; }

bool Tag::is_assigned() const {
  const std::string& text = get_ascii();
  return text != UNASSIGNED_VALUE && text != CONTINUATION_VALUE;
}

uint32_t Tag::hash() const { return Ascii::str_hash(get_ascii()); }

}  // namespace Mirel::Imap

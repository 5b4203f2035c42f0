#pragma once
// The flags of one message, with the engine's well-known names.
#include <memory>

#include "mail/engine/api/named-flags.h"

namespace Mirel {

class EmailFlags : public NamedFlags {
 public:
  EmailFlags() = default;

  static std::shared_ptr<EmailFlags> create() { return std::make_shared<EmailFlags>(); }
  // A set holding `first` and then each of `more`, added in order.
  template <class... More>
  static std::shared_ptr<EmailFlags> create_with(const NamedFlag& first, const More&... more) {
    auto flags = create();
    flags->add(first);
    (flags->add(more), ...);
    return flags;
  }

  static NamedFlag get_UNREAD() { return NamedFlag("UNREAD"); }
  static NamedFlag get_FLAGGED() { return NamedFlag("FLAGGED"); }
  static NamedFlag get_LOAD_REMOTE_IMAGES() { return NamedFlag("LOADREMOTEIMAGES"); }
  static NamedFlag get_DRAFT() { return NamedFlag("DRAFT"); }
  // The blanks before, between and after the words are part of the name, so no server keyword
  // (which cannot hold a blank) is ever taken for it.
  static NamedFlag get_OUTBOX_SENT() { return NamedFlag(" OUTBOX SENT "); }

  bool is_unread() const { return contains(get_UNREAD()); }
  bool is_flagged() const { return contains(get_FLAGGED()); }
  bool load_remote_images() const { return contains(get_LOAD_REMOTE_IMAGES()); }
  bool is_draft() const { return contains(get_DRAFT()); }
  bool is_outbox_sent() const { return contains(get_OUTBOX_SENT()); }
};

}  // namespace Mirel

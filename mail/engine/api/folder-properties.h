#pragma once
// What a folder publishes about itself: message counts, what is known of its children, whether it
// can be opened, whether it lives only locally or is virtual, and whether creating a message in it
// reports the new message's identifier. The client follows these to draw its folder list and badges.
#include <sigc++/signal.h>

#include <cstdint>

#include "common/property.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/common/object-utils.h"
#include "mail/engine/util/trillian.h"

namespace Mirel {

class FolderProperties : public BaseObject, public ObjectUtils::PropertyOwner {
 public:
  virtual ~FolderProperties() = default;

  // The eight properties below; "is-local-only" and "is-virtual" are not writable.
  std::vector<const ObjectUtils::PropertySpec*> list_properties() const override;

  int32_t get_email_total() const { return email_total_.get(); }
  int32_t get_email_unread() const { return email_unread_.get(); }
  Trillian get_has_children() const { return has_children_.get(); }
  Trillian get_supports_children() const { return supports_children_.get(); }
  Trillian get_is_openable() const { return is_openable_.get(); }
  bool get_is_local_only() const { return is_local_only_.get(); }
  bool get_is_virtual() const { return is_virtual_.get(); }
  bool get_create_never_returns_id() const { return create_never_returns_id_.get(); }

  // Each notifies, also when the value stays.
  void set_email_total(int32_t total);
  void set_email_unread(int32_t unread);
  void set_has_children(Trillian value);
  void set_supports_children(Trillian value);
  void set_is_openable(Trillian value);
  void set_create_never_returns_id(bool value);

  sigc::signal<void()>& signal_email_total_changed() { return email_total_.signal_changed(); }
  sigc::signal<void()>& signal_email_unread_changed() { return email_unread_.signal_changed(); }
  sigc::signal<void()>& signal_has_children_changed() { return has_children_.signal_changed(); }
  sigc::signal<void()>& signal_supports_children_changed() { return supports_children_.signal_changed(); }
  sigc::signal<void()>& signal_is_openable_changed() { return is_openable_.signal_changed(); }
  sigc::signal<void()>& signal_is_local_only_changed() { return is_local_only_.signal_changed(); }
  sigc::signal<void()>& signal_is_virtual_changed() { return is_virtual_.signal_changed(); }
  sigc::signal<void()>& signal_create_never_returns_id_changed() {
    return create_never_returns_id_.signal_changed();
  }

 protected:
  // Sets the eight values in this order, each through its setter. A subclass that wants to hear
  // those first notifications connects before calling apply().
  FolderProperties() = default;
  void apply(int32_t email_total, int32_t email_unread, Trillian has_children, Trillian supports_children,
             Trillian is_openable, bool is_local_only, bool is_virtual, bool create_never_returns_id);
  FolderProperties(int32_t email_total, int32_t email_unread, Trillian has_children,
                   Trillian supports_children, Trillian is_openable, bool is_local_only, bool is_virtual,
                   bool create_never_returns_id);

  // Fixed at construction.
  void set_is_local_only(bool value);
  void set_is_virtual(bool value);

 private:
  Halcyra::Property<int32_t> email_total_{0};
  Halcyra::Property<int32_t> email_unread_{0};
  Halcyra::Property<Trillian> has_children_{Trillian::FALSE_};
  Halcyra::Property<Trillian> supports_children_{Trillian::FALSE_};
  Halcyra::Property<Trillian> is_openable_{Trillian::FALSE_};
  Halcyra::Property<bool> is_local_only_{false};
  Halcyra::Property<bool> is_virtual_{false};
  Halcyra::Property<bool> create_never_returns_id_{false};
};

}  // namespace Mirel

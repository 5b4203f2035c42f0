/*
 * Stores a folder's published state and describes each value to generic property code. Every
 * change goes through a setter that hands the member to detail::set_and_notify, so the stored
 * value and its signal stay together. The specs at the top tie a property name to the matching
 * getter, setter and signal, and list_properties() hands those specs out.
 */
#include "mail/engine/api/folder-properties.h"

#include "mail/engine/api/detail/notify-property.h"

namespace Mirel {

namespace {
template <class T>
using Spec = ObjectUtils::OwnedPropertySpec<FolderProperties, T>;
using P = FolderProperties;

const Spec<int32_t> email_total("email-total", &P::get_email_total, &P::set_email_total,
                                &P::signal_email_total_changed);
const Spec<int32_t> email_unread("email-unread", &P::get_email_unread, &P::set_email_unread,
                                 &P::signal_email_unread_changed);
const Spec<Trillian> has_children("has-children", &P::get_has_children, &P::set_has_children,
                                  &P::signal_has_children_changed);
const Spec<Trillian> supports_children("supports-children", &P::get_supports_children,
                                       &P::set_supports_children, &P::signal_supports_children_changed);
const Spec<Trillian> is_openable("is-openable", &P::get_is_openable, &P::set_is_openable,
                                 &P::signal_is_openable_changed);
// The null setter is what makes this property read-only to users of the spec. Its signal is still
// given, because apply() sets the value through the protected setter and that notifies too.
const Spec<bool> is_local_only("is-local-only", &P::get_is_local_only, nullptr,
                               &P::signal_is_local_only_changed);
const Spec<bool> is_virtual("is-virtual", &P::get_is_virtual, nullptr, &P::signal_is_virtual_changed);
const Spec<bool> create_never_returns_id("create-never-returns-id", &P::get_create_never_returns_id,
                                         &P::set_create_never_returns_id,
                                         &P::signal_create_never_returns_id_changed);
}  // namespace

std::vector<const ObjectUtils::PropertySpec*> FolderProperties::list_properties() const {
  // These point at constants with static storage duration, shared by all instances, so callers
  // must not free them. A new property needs its spec added here to be listed.
  return {&email_total, &email_unread,  &has_children, &supports_children,
          &is_openable, &is_local_only, &is_virtual,   &create_never_returns_id};
}

FolderProperties::FolderProperties(int32_t email_total, int32_t email_unread, Trillian has_children,
                                   Trillian supports_children, Trillian is_openable, bool is_local_only,
                                   bool is_virtual, bool create_never_returns_id) {
  // No outside code can have connected to this object's signals yet, so these first notifications
  // go unheard. A subclass that needs them uses the default constructor, connects, then calls
  // apply().
  apply(email_total, email_unread, has_children, supports_children, is_openable, is_local_only, is_virtual,
        create_never_returns_id);
}

void FolderProperties::apply(int32_t email_total, int32_t email_unread, Trillian has_children,
                             Trillian supports_children, Trillian is_openable, bool is_local_only,
                             bool is_virtual, bool create_never_returns_id) {
  // The parameters hide the specs of the same names above. Values are stored one by one: after
  // apply(10, 3, ...) on a fresh object has made this call, the total is 10 while unread is still
  // 0.
  set_email_total(email_total);
  set_email_unread(email_unread);
  set_has_children(has_children);
  set_supports_children(supports_children);
  set_is_openable(is_openable);
  set_is_local_only(is_local_only);
  set_is_virtual(is_virtual);
  set_create_never_returns_id(create_never_returns_id);
}

void FolderProperties::set_email_total(int32_t total) { detail::set_and_notify(email_total_, total); }
// Unread and total are independent: changing both takes two calls and gives two separate
// notifications.
void FolderProperties::set_email_unread(int32_t unread) { detail::set_and_notify(email_unread_, unread); }
void FolderProperties::set_has_children(Trillian value) { detail::set_and_notify(has_children_, value); }
void FolderProperties::set_supports_children(Trillian value) {
  detail::set_and_notify(supports_children_, value);
}
void FolderProperties::set_is_openable(Trillian value) { detail::set_and_notify(is_openable_, value); }
void FolderProperties::set_is_local_only(bool value) { detail::set_and_notify(is_local_only_, value); }
void FolderProperties::set_is_virtual(bool value) { detail::set_and_notify(is_virtual_, value); }
void FolderProperties::set_create_never_returns_id(bool value) {
  detail::set_and_notify(create_never_returns_id_, value);
}

}  // namespace Mirel

/*
 * Routes a change in the schema object to the key member registered under that name, then to the
 * object's own listeners.
 */
#include "platform/obsidra/services/settings.h"

namespace Obsidra::Services {

Settings::Settings(const Glib::ustring& schema_id) : schema_(Gio::Settings::create(schema_id)) {
  changed_connection_ = schema_->signal_changed().connect(sigc::mem_fun(*this, &Settings::on_key_changed));
}

Settings::~Settings() { changed_connection_.disconnect(); }

void Settings::on_key_changed(const Glib::ustring& key) {
  // The key reloads first, so listeners read the new value; a name without a member is just passed
  // on.
  if (auto it = keys_.find(key.raw()); it != keys_.end()) it->second->reload(true);
  changed_.emit(key);
}

Settings::KeyBase::KeyBase(Settings& owner, const char* name) : owner_(owner), name_(name) {
  owner_.keys_[name] = this;
}

Settings::KeyBase::~KeyBase() { owner_.keys_.erase(name_); }

}  // namespace Obsidra::Services

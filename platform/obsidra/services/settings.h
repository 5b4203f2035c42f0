#pragma once
// The toolkit's settings base: every key member of a subclass mirrors the schema key of the same name.
// It is read at construction, written when set, and updated (with its own notification) when the key
// changes elsewhere; the object emits "changed" after every key change.
#include <giomm/settings.h>
#include <sigc++/signal.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace Obsidra::Services {

class Settings {
 public:
  virtual ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // The underlying settings object; it belongs to this object.
  Gio::Settings* get_schema() const { return schema_.get(); }

  // After any key change, with the key's name.
  sigc::signal<void(const Glib::ustring&)>& signal_changed() { return changed_; }

 protected:
  explicit Settings(const Glib::ustring& schema_id);

  class KeyBase {
   public:
    KeyBase(Settings& owner, const char* name);
    virtual ~KeyBase();
    KeyBase(const KeyBase&) = delete;
    KeyBase& operator=(const KeyBase&) = delete;
    const char* name() const { return name_; }
    // The property notification: the value changed, by a set or from outside.
    sigc::signal<void()>& signal_notify() { return notify_; }

   protected:
    friend class Settings;
    virtual void reload(bool notify) = 0;
    Gio::Settings& schema() const { return *owner_.schema_.get(); }

    Settings& owner_;
    const char* name_;
    sigc::signal<void()> notify_;
  };

 public:
  // One key, as a typed property: bool, int, double, text, list of texts, or an enumeration of the schema.
  template <class T>
  class Key : public KeyBase {
   public:
    Key(Settings& owner, const char* name) : KeyBase(owner, name) { reload(false); }
    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    void set(const T& value) {
      if (value == value_) return;
      value_ = value;
      write();
      notify_.emit();
    }
    Key& operator=(const T& value) {
      set(value);
      return *this;
    }

   private:
    void reload(bool notify) override {
      T v = read();
      if (v == value_ && notify) return;
      value_ = std::move(v);
      if (notify) notify_.emit();
    }
    T read() const {
      auto& s = schema();
      if constexpr (std::is_same_v<T, bool>)
        return s.get_boolean(name_);
      else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(s.get_enum(name_));
      else if constexpr (std::is_same_v<T, int>)
        return s.get_int(name_);
      else if constexpr (std::is_same_v<T, double>)
        return s.get_double(name_);
      else if constexpr (std::is_same_v<T, Glib::ustring>)
        return s.get_string(name_);
      else if constexpr (std::is_same_v<T, std::vector<Glib::ustring>>)
        return s.get_string_array(name_);
      else
        static_assert(sizeof(T) == 0, "unsupported key type");
    }
    void write() {
      auto& s = schema();
      if constexpr (std::is_same_v<T, bool>)
        s.set_boolean(name_, value_);
      else if constexpr (std::is_enum_v<T>)
        s.set_enum(name_, static_cast<int>(value_));
      else if constexpr (std::is_same_v<T, int>)
        s.set_int(name_, value_);
      else if constexpr (std::is_same_v<T, double>)
        s.set_double(name_, value_);
      else if constexpr (std::is_same_v<T, Glib::ustring>)
        s.set_string(name_, value_);
      else
        s.set_string_array(name_, value_);
    }

    T value_{};
  };

 private:
  void on_key_changed(const Glib::ustring& key);

  Glib::RefPtr<Gio::Settings> schema_;
  std::map<std::string, KeyBase*, std::less<>> keys_;
  sigc::signal<void(const Glib::ustring&)> changed_;
  sigc::connection changed_connection_;
};

}  // namespace Obsidra::Services

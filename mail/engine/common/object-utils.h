#pragma once
// Mirroring of observable properties from one object onto another. An object that offers its
// properties for mirroring lists their declarations; one declaration is one static object, shared by
// every class that inherits the property, so two objects share a property only where a common
// ancestor declares it, never merely by name.
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <vector>

namespace Mirel::ObjectUtils {

class PropertyOwner;

// One declared property: its name, whether it can be set from outside, how to read it from one
// object and set it on another, and the signal that says it changed.
class PropertySpec {
 public:
  virtual ~PropertySpec() = default;
  virtual const char* get_name() const = 0;
  virtual bool is_writable() const = 0;
  virtual sigc::signal<void()>& changed(PropertyOwner& owner) const = 0;
  // Gives `to` the value of `from` through its setter; only for writable properties.
  virtual void copy(PropertyOwner& from, PropertyOwner& to) const = 0;
};

class PropertyOwner {
 public:
  virtual ~PropertyOwner() = default;
  // Every property of the object's class, inherited ones included.
  virtual std::vector<const PropertySpec*> list_properties() const = 0;
};

// A property declared by `Owner` with a getter, an optional setter and a change signal.
template <class Owner, class T>
class OwnedPropertySpec : public PropertySpec {
 public:
  using Getter = T (Owner::*)() const;
  using Setter = void (Owner::*)(T);
  using Signal = sigc::signal<void()>& (Owner::*)();

  OwnedPropertySpec(const char* name, Getter get, Setter set, Signal changed)
      : name_(name), get_(get), set_(set), changed_(changed) {}

  const char* get_name() const override { return name_; }
  bool is_writable() const override { return set_ != nullptr; }
  sigc::signal<void()>& changed(PropertyOwner& owner) const override {
    return (dynamic_cast<Owner&>(owner).*changed_)();
  }
  void copy(PropertyOwner& from, PropertyOwner& to) const override {
    (dynamic_cast<Owner&>(to).*set_)((dynamic_cast<const Owner&>(from).*get_)());
  }

 private:
  const char* name_;
  Getter get_;
  Setter set_;
  Signal changed_;
};

enum class BindingFlags { DEFAULT = 0, SYNC_CREATE = 1 };

// Keeps one property of a destination following the same property of a source, one way, until it
// is released or the source goes away. The destination must outlive it.
class Binding {
 public:
  Binding(const PropertySpec& property, PropertyOwner& source, PropertyOwner& destination);
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  const PropertySpec& get_property() const { return property_; }
  void unbind();

 private:
  const PropertySpec& property_;
  sigc::connection connection_;
};
using BindingList = std::vector<std::unique_ptr<Binding>>;

// Binds every writable property the two objects share, source to destination; with SYNC_CREATE the
// destination takes the source's values at once. None when no property was bound.
std::optional<BindingList> mirror_properties(PropertyOwner& source, PropertyOwner& destination,
                                             BindingFlags flags);
// Releases every binding of the list, which ends the mirroring, and empties it.
void unmirror_properties(BindingList& bindings);

}  // namespace Mirel::ObjectUtils

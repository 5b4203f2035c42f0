#pragma once
// Where the photo program's preferences live. The facade reads and writes every property, plug-in key
// and plug-in switch through one engine, so nothing else knows the store.
//
// Property getters return a value of the property's type or throw a ConfigurationError
// (Glib::Error); setters store and then announce the property through signal_property_changed(),
// once per successful write, or throw and announce nothing. The plug-in operations never throw: a
// failed read gives the caller's default, is_plugin_enabled gives UNKNOWN. An engine may also announce
// changes other programs make to the store.
#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>

#include "photos/config/configurable-property.h"

class ConfigurationEngine {
 public:
  virtual ~ConfigurationEngine() = default;

  virtual std::string get_name() const = 0;

  virtual int32_t get_int_property(ConfigurableProperty p) = 0;
  virtual void set_int_property(ConfigurableProperty p, int32_t value) = 0;
  // None when the store yields no value.
  virtual std::optional<std::string> get_string_property(ConfigurableProperty p) = 0;
  virtual void set_string_property(ConfigurableProperty p, const std::string& value) = 0;
  virtual bool get_bool_property(ConfigurableProperty p) = 0;
  virtual void set_bool_property(ConfigurableProperty p, bool value) = 0;
  virtual double get_double_property(ConfigurableProperty p) = 0;
  virtual void set_double_property(ConfigurableProperty p, double value) = 0;

  virtual bool get_plugin_bool(const std::string& domain, const std::string& id, const std::string& key,
                               bool def) = 0;
  virtual void set_plugin_bool(const std::string& domain, const std::string& id, const std::string& key,
                               bool value) = 0;
  virtual double get_plugin_double(const std::string& domain, const std::string& id, const std::string& key,
                                   double def) = 0;
  virtual void set_plugin_double(const std::string& domain, const std::string& id, const std::string& key,
                                 double value) = 0;
  virtual int32_t get_plugin_int(const std::string& domain, const std::string& id, const std::string& key,
                                 int32_t def) = 0;
  virtual void set_plugin_int(const std::string& domain, const std::string& id, const std::string& key,
                              int32_t value) = 0;
  virtual std::optional<std::string> get_plugin_string(const std::string& domain, const std::string& id,
                                                       const std::string& key,
                                                       const std::optional<std::string>& def) = 0;
  virtual void set_plugin_string(const std::string& domain, const std::string& id, const std::string& key,
                                 const std::string& value) = 0;
  // The key returns to its default.
  virtual void unset_plugin_key(const std::string& domain, const std::string& id, const std::string& key) = 0;
  virtual FuzzyPropertyState is_plugin_enabled(const std::string& id) = 0;
  virtual void set_plugin_enabled(const std::string& id, bool enabled) = 0;

  sigc::signal<void(ConfigurableProperty)>& signal_property_changed() { return property_changed_; }

 protected:
  ConfigurationEngine() = default;
  void notify_property_changed(ConfigurableProperty p) { property_changed_.emit(p); }

 private:
  sigc::signal<void(ConfigurableProperty)> property_changed_;
};

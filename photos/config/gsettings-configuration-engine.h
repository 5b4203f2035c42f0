#pragma once
// The configuration engine over GSettings: every property under a fixed schema and key, each
// plug-in's own keys in a schema "org.halcyra.photos.<domain>.<id>", and the plug-ins' switches as
// boolean keys of "org.halcyra.photos.plugins.enable-state".
//
// Nothing is cached: each access checks the key and opens a fresh settings object, so reads from
// worker threads are safe (the engine changes nothing of its own after construction). The installed
// schemas are listed once, at construction. Changes made outside the program to the library's file
// settings are announced as the program's own writes are; writes and those announcements belong to
// the main loop the engine was made on.
#include <array>
#include <memory>
#include <string>
#include <unordered_set>

#include "photos/config/configuration-engine.h"

class GSettingsConfigurationEngine : public ConfigurationEngine {
 public:
  GSettingsConfigurationEngine();
  ~GSettingsConfigurationEngine() override;

  std::string get_name() const override { return "GSettings"; }

  int32_t get_int_property(ConfigurableProperty p) override;
  void set_int_property(ConfigurableProperty p, int32_t value) override;
  std::optional<std::string> get_string_property(ConfigurableProperty p) override;
  void set_string_property(ConfigurableProperty p, const std::string& value) override;
  bool get_bool_property(ConfigurableProperty p) override;
  void set_bool_property(ConfigurableProperty p, bool value) override;
  double get_double_property(ConfigurableProperty p) override;
  void set_double_property(ConfigurableProperty p, double value) override;

  bool get_plugin_bool(const std::string& domain, const std::string& id, const std::string& key,
                       bool def) override;
  void set_plugin_bool(const std::string& domain, const std::string& id, const std::string& key,
                       bool value) override;
  double get_plugin_double(const std::string& domain, const std::string& id, const std::string& key,
                           double def) override;
  void set_plugin_double(const std::string& domain, const std::string& id, const std::string& key,
                         double value) override;
  int32_t get_plugin_int(const std::string& domain, const std::string& id, const std::string& key,
                         int32_t def) override;
  void set_plugin_int(const std::string& domain, const std::string& id, const std::string& key,
                      int32_t value) override;
  std::optional<std::string> get_plugin_string(const std::string& domain, const std::string& id,
                                               const std::string& key,
                                               const std::optional<std::string>& def) override;
  void set_plugin_string(const std::string& domain, const std::string& id, const std::string& key,
                         const std::string& value) override;
  void unset_plugin_key(const std::string& domain, const std::string& id, const std::string& key) override;
  FuzzyPropertyState is_plugin_enabled(const std::string& id) override;
  void set_plugin_enabled(const std::string& id, bool enabled) override;

  // Where each property lives; the key of BG_COLOR_NAME is empty (it is not stored).
  static const std::string& schema_of(ConfigurableProperty p);
  static const std::string& key_of(ConfigurableProperty p);

  // Names built for the plug-ins.
  static std::string clean_plugin_id(const std::string& id);
  static std::string make_plugin_schema_name(const std::string& domain, const std::string& id);
  static std::string make_gsettings_key(const std::string& key);
  static std::string get_plugin_enable_disable_name(const std::string& id);

 private:
  // Throws ENGINE_ERROR when the schema is not installed or does not define the key.
  void check_key_valid(const std::string& schema, const std::string& key) const;

  template <class T, class Access>
  T on_plugin_key(const std::string& domain, const std::string& id, const std::string& key, T fallback,
                  Access access);

  class OutsideChanges;
  // Announces a property the engine stored.
  void notify_stored(ConfigurableProperty p);

  std::unordered_set<std::string> installed_schemas_;
  std::unique_ptr<OutsideChanges> outside_;
};

#include "standard-host-interface.h"

#include <map>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/plugins/plugins.h"

struct _PluginsStandardHostInterfacePrivate {
  std::string config_domain;
  std::string config_id;
  GFile* module_file = nullptr;
  VexoPluggableInfo info = {};
};

static void plugins_standard_host_interface_vexo_host_interface_init(VexoHostInterfaceIface* iface);

G_DEFINE_TYPE_WITH_CODE(PluginsStandardHostInterface, plugins_standard_host_interface, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(VEXO_TYPE_HOST_INTERFACE,
                                              plugins_standard_host_interface_vexo_host_interface_init))

static void plugins_standard_host_interface_finalize(GObject* object) {
  PluginsStandardHostInterfacePrivate* priv = PLUGINS_STANDARD_HOST_INTERFACE(object)->priv;
  g_clear_object(&priv->module_file);
  vexo_pluggable_info_destroy(&priv->info);
  delete priv;
  G_OBJECT_CLASS(plugins_standard_host_interface_parent_class)->finalize(object);
}

static void plugins_standard_host_interface_class_init(PluginsStandardHostInterfaceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = plugins_standard_host_interface_finalize;
}

static void plugins_standard_host_interface_init(PluginsStandardHostInterface* self) {
  self->priv = new PluginsStandardHostInterfacePrivate();
}

namespace {

PluginsStandardHostInterfacePrivate* priv_of(VexoHostInterface* host) {
  return PLUGINS_STANDARD_HOST_INTERFACE(host)->priv;
}

// Every settings slot checks its key first; the facade names the schema and key and falls back on the
// default when either is missing.
template <class Fn>
auto with_key(VexoHostInterface* host, const gchar* key, Fn fn, decltype(fn(nullptr, "")) fallback) {
  if (!key) {
    g_return_if_fail_warning(nullptr, "vexo_host_interface_config", "key != NULL");
    return fallback;
  }
  return fn(priv_of(host), key);
}

template <class Fn>
void with_key_void(const gchar* key, Fn fn) {
  if (!key) {
    g_return_if_fail_warning(nullptr, "vexo_host_interface_config", "key != NULL");
    return;
  }
  fn();
}

GFile* get_module_file(VexoHostInterface* host) {
  GFile* file = priv_of(host)->module_file;
  return file ? G_FILE(g_object_ref(file)) : nullptr;
}

gboolean get_config_bool(VexoHostInterface* host, const gchar* key, gboolean def) {
  return with_key(
      host, key,
      [&](PluginsStandardHostInterfacePrivate* p, const std::string& k) -> gboolean {
        return ConfigFacade::get_instance()->get_plugin_bool(p->config_domain, p->config_id, k, def);
      },
      FALSE);
}

void set_config_bool(VexoHostInterface* host, const gchar* key, gboolean val) {
  with_key_void(key, [&] {
    auto p = priv_of(host);
    ConfigFacade::get_instance()->set_plugin_bool(p->config_domain, p->config_id, key, val);
  });
}

gint get_config_int(VexoHostInterface* host, const gchar* key, gint def) {
  return with_key(
      host, key,
      [&](PluginsStandardHostInterfacePrivate* p, const std::string& k) -> gint {
        return ConfigFacade::get_instance()->get_plugin_int(p->config_domain, p->config_id, k, def);
      },
      0);
}

void set_config_int(VexoHostInterface* host, const gchar* key, gint val) {
  with_key_void(key, [&] {
    auto p = priv_of(host);
    ConfigFacade::get_instance()->set_plugin_int(p->config_domain, p->config_id, key, val);
  });
}

gchar* get_config_string(VexoHostInterface* host, const gchar* key, const gchar* def) {
  return with_key(
      host, key,
      [&](PluginsStandardHostInterfacePrivate* p, const std::string& k) -> gchar* {
        auto value = ConfigFacade::get_instance()->get_plugin_string(
            p->config_domain, p->config_id, k, def ? std::optional<std::string>(def) : std::nullopt);
        return value ? g_strdup(value->c_str()) : nullptr;
      },
      static_cast<gchar*>(nullptr));
}

void set_config_string(VexoHostInterface* host, const gchar* key, const gchar* val) {
  with_key_void(key, [&] {
    auto p = priv_of(host);
    ConfigFacade::get_instance()->set_plugin_string(p->config_domain, p->config_id, key,
                                                    val ? std::optional<std::string>(val) : std::nullopt);
  });
}

gdouble get_config_double(VexoHostInterface* host, const gchar* key, gdouble def) {
  return with_key(
      host, key,
      [&](PluginsStandardHostInterfacePrivate* p, const std::string& k) -> gdouble {
        return ConfigFacade::get_instance()->get_plugin_double(p->config_domain, p->config_id, k, def);
      },
      0.0);
}

void set_config_double(VexoHostInterface* host, const gchar* key, gdouble val) {
  with_key_void(key, [&] {
    auto p = priv_of(host);
    ConfigFacade::get_instance()->set_plugin_double(p->config_domain, p->config_id, key, val);
  });
}

void unset_config_key(VexoHostInterface* host, const gchar* key) {
  with_key_void(key, [&] {
    auto p = priv_of(host);
    ConfigFacade::get_instance()->unset_plugin_key(p->config_domain, p->config_id, key);
  });
}

}  // namespace

static void plugins_standard_host_interface_vexo_host_interface_init(VexoHostInterfaceIface* iface) {
  iface->get_module_file = get_module_file;
  iface->get_config_bool = get_config_bool;
  iface->set_config_bool = set_config_bool;
  iface->get_config_int = get_config_int;
  iface->set_config_int = set_config_int;
  iface->get_config_string = get_config_string;
  iface->set_config_string = set_config_string;
  iface->get_config_double = get_config_double;
  iface->set_config_double = set_config_double;
  iface->unset_config_key = unset_config_key;
}

namespace Plugins {

std::string standard_host_interface_parse_key(const std::string& id) {
  static const std::map<std::string, std::string> known = {
      {"org.halcyra.photos.publishing.facebook", "facebook"},
      {"org.halcyra.photos.publishing.picasa", "picasa"},
      {"org.halcyra.photos.publishing.flickr", "flickr"},
      {"org.halcyra.photos.publishing.youtube", "youtube"},
  };
  auto found = known.find(id);
  return found == known.end() ? id : found->second;
}

PluginsStandardHostInterface* standard_host_interface_new(VexoPluggable* pluggable, const std::string& config_domain,
                                                          GType type) {
  auto* self = PLUGINS_STANDARD_HOST_INTERFACE(g_object_new(type, nullptr));
  const char* id = vexo_pluggable_get_id(pluggable);
  self->priv->config_domain = config_domain;
  self->priv->config_id = standard_host_interface_parse_key(id ? id : "");
  if (auto file = get_pluggable_module_file(pluggable)) self->priv->module_file = G_FILE(g_object_ref(file->gobj()));
  vexo_pluggable_get_info(pluggable, &self->priv->info);
  return self;
}

const VexoPluggableInfo& standard_host_interface_get_info(PluginsStandardHostInterface* self) {
  return self->priv->info;
}

}  // namespace Plugins

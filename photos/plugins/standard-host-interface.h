#pragma once
// The program's host interface for one pluggable: the module file that provides it and its own
// settings, kept under a settings domain ("sharing", "transitions") and the pluggable's config id.
#include <string>

#include "photos/plugins/interface/vexo.h"

G_BEGIN_DECLS

#define PLUGINS_TYPE_STANDARD_HOST_INTERFACE (plugins_standard_host_interface_get_type())
#define PLUGINS_STANDARD_HOST_INTERFACE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), PLUGINS_TYPE_STANDARD_HOST_INTERFACE, PluginsStandardHostInterface))

typedef struct _PluginsStandardHostInterfacePrivate PluginsStandardHostInterfacePrivate;

typedef struct _PluginsStandardHostInterface {
  GObject parent_instance;
  PluginsStandardHostInterfacePrivate* priv;
} PluginsStandardHostInterface;

typedef struct _PluginsStandardHostInterfaceClass {
  GObjectClass parent_class;
} PluginsStandardHostInterfaceClass;

GType plugins_standard_host_interface_get_type(void) G_GNUC_CONST;

G_END_DECLS

namespace Plugins {

// A new host interface (one reference) for the pluggable; a subclass passes its own type.
PluginsStandardHostInterface* standard_host_interface_new(VexoPluggable* pluggable, const std::string& config_domain,
                                                          GType type = PLUGINS_TYPE_STANDARD_HOST_INTERFACE);
std::string standard_host_interface_parse_key(const std::string& id);
// The pluggable's description, asked for once at construction.
const VexoPluggableInfo& standard_host_interface_get_info(PluginsStandardHostInterface* self);

}  // namespace Plugins

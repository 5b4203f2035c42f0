#pragma once
// The program's side of one publishing run: what a service's publisher talks to. It turns the
// publisher's requests into panes of the dialog, button labels, the locking of the service selector,
// temporary files and progress, and the publisher's errors into a message for the user.
#include <vector>

#include "photos/plugins/interface/vexo-publishing.h"
#include "photos/plugins/publishing/publishable-wrapper.h"
#include "photos/plugins/standard-host-interface.h"

namespace PublishingUI {
class PublishingDialog;
}

G_BEGIN_DECLS

#define VEXO_PUBLISHING_TYPE_CONCRETE_PUBLISHING_HOST (vexo_publishing_concrete_publishing_host_get_type())
#define VEXO_PUBLISHING_CONCRETE_PUBLISHING_HOST(obj)                                      \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_PUBLISHING_TYPE_CONCRETE_PUBLISHING_HOST, \
                              VexoPublishingConcretePublishingHost))

typedef struct _VexoPublishingConcretePublishingHostPrivate VexoPublishingConcretePublishingHostPrivate;
typedef struct _VexoPublishingConcretePublishingHost {
  PluginsStandardHostInterface parent_instance;
  VexoPublishingConcretePublishingHostPrivate* priv;
} VexoPublishingConcretePublishingHost;
typedef struct {
  PluginsStandardHostInterfaceClass parent_class;
} VexoPublishingConcretePublishingHostClass;

GType vexo_publishing_concrete_publishing_host_get_type(void) G_GNUC_CONST;

G_END_DECLS

namespace Publishing {

// A new host (one reference); the service creates its publisher at once.
VexoPublishingConcretePublishingHost* concrete_publishing_host_new(
    VexoPublishingService* service, PublishingUI::PublishingDialog* dialog,
    const std::vector<PublishingGlueMediaSourcePublishableWrapper*>& publishables);
void concrete_publishing_host_start_publishing(VexoPublishingConcretePublishingHost* self);
void concrete_publishing_host_set_button_mode(VexoPublishingConcretePublishingHost* self,
                                              VexoPublishingPluginHostButtonMode mode);
// The dialog lets go of the host: requests that a publisher still makes find no dialog and do nothing.
void concrete_publishing_host_forget_dialog(VexoPublishingConcretePublishingHost* self);

}  // namespace Publishing

#pragma once
// The publishing dialog's ready-made panes, each with its own copy of its widgets from "lumbra.ui":
// a static message (plain or markup) and its kinds (success, account fetch wait, login wait), the
// welcome pane with its login button, and the progress pane.
#include <string>

#include "photos/plugins/interface/vexo-publishing.h"

G_BEGIN_DECLS

#define PUBLISHING_UI_TYPE_CONCRETE_DIALOG_PANE (publishing_ui_concrete_dialog_pane_get_type())
#define PUBLISHING_UI_TYPE_STATIC_MESSAGE_PANE (publishing_ui_static_message_pane_get_type())
#define PUBLISHING_UI_TYPE_LOGIN_WELCOME_PANE (publishing_ui_login_welcome_pane_get_type())
#define PUBLISHING_UI_TYPE_PROGRESS_PANE (publishing_ui_progress_pane_get_type())
#define PUBLISHING_UI_TYPE_SUCCESS_PANE (publishing_ui_success_pane_get_type())
#define PUBLISHING_UI_TYPE_ACCOUNT_FETCH_WAIT_PANE (publishing_ui_account_fetch_wait_pane_get_type())
#define PUBLISHING_UI_TYPE_LOGIN_WAIT_PANE (publishing_ui_login_wait_pane_get_type())
#define PUBLISHING_UI_IS_PROGRESS_PANE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), PUBLISHING_UI_TYPE_PROGRESS_PANE))

typedef struct _PublishingUIConcreteDialogPane {
  GObject parent_instance;
  GtkBox* pane_widget;
  GtkBuilder* builder;
} PublishingUIConcreteDialogPane;
typedef struct {
  GObjectClass parent_class;
} PublishingUIConcreteDialogPaneClass;

typedef struct _PublishingUIStaticMessagePane {
  PublishingUIConcreteDialogPane parent_instance;
  GtkLabel* msg_label;
} PublishingUIStaticMessagePane;
typedef struct {
  PublishingUIConcreteDialogPaneClass parent_class;
} PublishingUIStaticMessagePaneClass;

typedef struct _PublishingUILoginWelcomePane {
  PublishingUIConcreteDialogPane parent_instance;
  GtkButton* login_button;
  GtkLabel* not_logged_in_label;
} PublishingUILoginWelcomePane;
typedef struct {
  PublishingUIConcreteDialogPaneClass parent_class;
} PublishingUILoginWelcomePaneClass;

typedef struct _PublishingUIProgressPane {
  PublishingUIConcreteDialogPane parent_instance;
  GtkProgressBar* progress_bar;
} PublishingUIProgressPane;
typedef struct {
  PublishingUIConcreteDialogPaneClass parent_class;
} PublishingUIProgressPaneClass;

typedef PublishingUIStaticMessagePane PublishingUISuccessPane;
typedef PublishingUIStaticMessagePaneClass PublishingUISuccessPaneClass;
typedef PublishingUIStaticMessagePane PublishingUIAccountFetchWaitPane;
typedef PublishingUIStaticMessagePaneClass PublishingUIAccountFetchWaitPaneClass;
typedef PublishingUIStaticMessagePane PublishingUILoginWaitPane;
typedef PublishingUIStaticMessagePaneClass PublishingUILoginWaitPaneClass;

GType publishing_ui_concrete_dialog_pane_get_type(void) G_GNUC_CONST;
GType publishing_ui_static_message_pane_get_type(void) G_GNUC_CONST;
GType publishing_ui_login_welcome_pane_get_type(void) G_GNUC_CONST;
GType publishing_ui_progress_pane_get_type(void) G_GNUC_CONST;
GType publishing_ui_success_pane_get_type(void) G_GNUC_CONST;
GType publishing_ui_account_fetch_wait_pane_get_type(void) G_GNUC_CONST;
GType publishing_ui_login_wait_pane_get_type(void) G_GNUC_CONST;

G_END_DECLS

namespace PublishingUI {

// Each gives a new reference.
PublishingUIStaticMessagePane* static_message_pane_new(const std::string& message, bool is_markup);
PublishingUILoginWelcomePane* login_welcome_pane_new(const std::string& service_welcome_message);
PublishingUIProgressPane* progress_pane_new();
PublishingUISuccessPane* success_pane_new(VexoPublishingPublisherMediaType published_media, int num_uploaded);
PublishingUIAccountFetchWaitPane* account_fetch_wait_pane_new();
PublishingUILoginWaitPane* login_wait_pane_new();

void progress_pane_set_text(PublishingUIProgressPane* self, const std::string& text);
void progress_pane_set_progress(PublishingUIProgressPane* self, double progress);
// Sets the text only when it changed, then the fraction.
void progress_pane_set_status(PublishingUIProgressPane* self, const std::string& status_text, double progress);

// The success text for that media and number of items.
std::string success_message(VexoPublishingPublisherMediaType published_media, int num_uploaded);

}  // namespace PublishingUI

#include "mail/client/conversation-viewer/conversation-widget.h"

#include <gtkmm/stylecontext.h>

ConversationWidget::ConversationWidget(StylishWebView* view) : view_(view) {
  g_object_ref_sink(view_);
  get_style_context()->add_class("card");
  gtk_container_add(GTK_CONTAINER(gobj()), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  document_ = std::make_unique<WebKitDom::Document>(WEBKIT_WEB_VIEW(view_));
}

ConversationWidget::~ConversationWidget() {
  document_.reset();
  g_object_unref(view_);
}

void ConversationWidget::set_collapsed(bool collapsed) {
  collapsed_ = collapsed;
  if (collapsed)
    get_style_context()->add_class("collapsed");
  else
    get_style_context()->remove_class("collapsed");
}

#pragma once
// A message card: one row of the viewer's deck, showing one message in a web view of its own.
#include <gtkmm/listboxrow.h>

#include <memory>

#include "mail/client/components/stylish-web-view.h"
#include "platform/webkit-dom/web-dom.h"

class ConversationWidget : public Gtk::ListBoxRow {
 public:
  // A card around `view`, which it takes (a floating or a new reference) and shows.
  explicit ConversationWidget(StylishWebView* view);
  ~ConversationWidget() override;

  WebKitWebView* get_webview() const { return WEBKIT_WEB_VIEW(view_); }
  WebKitDom::Document& get_document() { return *document_; }

  bool get_collapsed() const { return collapsed_; }
  // A collapsed card carries the style class "collapsed".
  void set_collapsed(bool collapsed);

 private:
  StylishWebView* view_;
  std::unique_ptr<WebKitDom::Document> document_;
  bool collapsed_ = false;
};

#pragma once
// The web view of every HTML surface of the mail client: the document's proportional and fixed-width
// fonts follow the desktop's font settings while the program runs, and it never asks for less than
// 100 pixels of width. What a document may run, load or edit is set by each user of the view.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

G_BEGIN_DECLS
#define STYLISH_TYPE_WEB_VIEW (stylish_web_view_get_type())
G_DECLARE_FINAL_TYPE(StylishWebView, stylish_web_view, STYLISH, WEB_VIEW, WebKitWebView)
G_END_DECLS

struct _StylishWebView {
  WebKitWebView parent_instance;

  // A view bound one way to "document-font-name", "monospace-font-name" and "font-name" of
  // `desktop_interface` (none: the engine's default fonts), sharing `related`'s web process where given,
  // else in `context`, else in the mail views' context: the default one, which the first such view sets
  // up (requests through our web-process extension's gate, caching as a document browser).
  static StylishWebView* create(GSettings* desktop_interface, WebKitWebView* related = nullptr,
                                WebKitWebContext* context = nullptr);
  // Sets up the mail views' context ahead of the first view, so that its making is a turn of its own.
  static void set_up_context();

  const char* get_document_font() const;
  const char* get_monospace_font() const;
  const char* get_interface_font() const;
  void set_document_font(const char* font);
  void set_monospace_font(const char* font);
  void set_interface_font(const char* font);

  // Places the view in at most `height` pixels of what it is allocated (0: all of it), while it still
  // asks for its whole height: the engine paints the whole view before any of it shows, and the
  // first screen of a tall document comes sooner alone. The rest stays the parent's meanwhile.
  void set_height_limit(int height);
  int get_height_limit() const;

  // Pango's size of `font` in WebKit's pixels (points at the screen's resolution; absolute sizes as given).
  static guint32 font_size_pixels(const PangoFontDescription* font);

  struct Private;
  Private* priv;
};

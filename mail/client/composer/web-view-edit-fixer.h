#pragma once
// Newlines typed inside quotes of an editable document: Enter breaks out of every enclosing quote so
// the new line stands unquoted between the quote's halves; Shift+Enter adds a line break that stays
// inside the quote. Everything else is left to the web engine.
#include <webkit2/webkit2.h>

#include "common/connections.h"
#include "platform/webkit-dom/web-dom.h"

class WebViewEditFixer {
 public:
  // `document` is the view's, with our scripts installed; it outlives the fixer.
  explicit WebViewEditFixer(WebKitDom::Document& document);
  WebViewEditFixer(const WebViewEditFixer&) = delete;
  WebViewEditFixer& operator=(const WebViewEditFixer&) = delete;

  // The channel the fixer's page script reports its DOM errors on.
  static constexpr const char* CHANNEL = "edit-fixer";

 private:
  Halcyra::ScopedConnection log_;
};

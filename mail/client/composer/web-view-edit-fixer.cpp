/*
 * Gives newlines in quoted text their own handling: a script does the editing, and the constructor
 * installs it in the document's view and passes its error reports to the debug log. The script
 * hears beforeinput in the capture phase and takes over only paragraph and line break input whose
 * selection starts inside a BLOCKQUOTE. It cancels the default, deletes the selected contents and
 * only then reads the caret's place, since deleting can move it. A line break goes in right there,
 * while a paragraph splits node after node upwards until the parent lies outside every quote.
 */
#include "mail/client/composer/web-view-edit-fixer.h"

#include <glib.h>

namespace {

// Runs in our isolated world beside the layer's scripts. The engine reports Enter as
// "insertParagraph" and Shift+Enter as "insertLineBreak", so the modifier needs no tracking of its
// own. Walks are loops, never recursion: quoted mail decides how deep the document is.
const char* const SCRIPT = R"JS((() => {
  'use strict';
  const debug = (text) => window.webkit.messageHandlers.halcyraDom.postMessage(
      {channel: 'edit-fixer', element: 0, type: text});
  const message = (e) => (e && e.message) || String(e);

  const hasBlockquoteInAncestry = (n) => {
    for (; n; n = n.parentNode) {
      if (n.nodeName === '#document') return false;
      if (n.nodeName === 'BLOCKQUOTE') return true;
    }
    return false;
  };
  const isEditingDeleteContainer = (n) =>
      n.nodeType === Node.ELEMENT_NODE && n.getAttribute('id') === 'WebKit-Editing-Delete-Container';
  // Something other than line breaks, blank text and DIVs holding only those.
  const isSubstantial = (n) => {
    const stack = [n];
    while (stack.length) {
      for (let c = stack.pop().firstChild; c; c = c.nextSibling) {
        if (c.nodeName === 'BR') continue;
        if (c.nodeType === Node.TEXT_NODE && !/\S/.test(c.nodeValue || '')) continue;
        if (c.nodeName === 'DIV') { stack.push(c); continue; }
        return true;
      }
    }
    return false;
  };
  const scrollIntoViewIfNeeded = (n) => {
    try {
      if (!n.parentNode) return;
      const span = document.createElement('span');
      span.textContent = 'placeholder';
      n.parentNode.insertBefore(span, n);
      span.scrollIntoViewIfNeeded(false);
      span.parentNode.removeChild(span);
    } catch (e) {
      debug("Error in scroll_into_view_if_needed: '" + message(e) + "'");
    }
  };
  const setFocus = (n, offset) => {
    try {
      window.getSelection().collapse(n, offset);
    } catch (e) {
      debug("Error in set_focus: '" + message(e) + "'");
    }
    scrollIntoViewIfNeeded(n);
  };
  const splitText = (n, offset) => {
    const text = n.nodeValue || '';
    if (offset > text.length) return [document.createTextNode(text), null];
    return [offset >= 1 ? document.createTextNode(text.substring(0, offset)) : null,
            offset < text.length ? document.createTextNode(text.substring(offset)) : null];
  };
  const moveFirstChild = (source, destination) => {
    try {
      const child = source.firstChild;
      if (isEditingDeleteContainer(child)) source.removeChild(child);
      else destination.appendChild(child);
      return true;
    } catch (e) {
      debug("Error in move_first_child: '" + message(e) + "'");
      return false;
    }
  };
  const getSplit = (n, offset) => {
    if (n.nodeType === Node.TEXT_NODE) return splitText(n, offset);
    let before = n.cloneNode(false);
    let after = n.cloneNode(false);
    for (let i = 0; i < offset && n.firstChild; i++) moveFirstChild(n, before);
    while (n.firstChild && moveFirstChild(n, after)) {}
    if (!isSubstantial(before)) before = null;
    if (!isSubstantial(after)) after = null;
    return [before, after];
  };
  const insertAtCurrentLevel = (n, offset) => {
    try {
      const br = document.createElement('br');
      if (n.nodeType === Node.TEXT_NODE) {
        const [before, after] = splitText(n, offset);
        const parent = n.parentNode;
        if (before) parent.insertBefore(before, n);
        parent.insertBefore(br, n);
        if (after) parent.insertBefore(after, n);
        parent.removeChild(n);
        if (after) setFocus(after, 0);
        else setFocus(br, 1);
      } else {
        const child = n.childNodes[offset];
        if (child) n.insertBefore(br, child);
        else n.appendChild(br);
        setFocus(br, 1);
      }
    } catch (e) {
      debug("Error in insert_linebreak_at_current_level: '" + message(e) + "'");
    }
  };
  // Splits every enclosing quote level from the inside out, then puts a line break between the halves.
  const insertAtHighestLevel = (n, offset) => {
    for (;;) {
      try {
        const parent = n.parentNode;
        const [before, after] = getSplit(n, offset);
        if (parent && hasBlockquoteInAncestry(parent)) {
          let index = Array.prototype.indexOf.call(parent.childNodes, n);
          if (index < 0) index = 0;
          if (before) {
            parent.insertBefore(before, n);
            index += 1;
          }
          if (after) parent.insertBefore(after, n);
          parent.removeChild(n);
          n = parent;
          offset = index;
          continue;
        }
        if (before) parent.insertBefore(before, n);
        const br = document.createElement('br');
        parent.insertBefore(br, n);
        if (after) parent.insertBefore(after, n);
        parent.removeChild(n);
        setFocus(br, 0);
      } catch (e) {
        debug("Error in do_split: '" + message(e) + "'");
      }
      return;
    }
  };

  document.addEventListener('beforeinput', (event) => {
    const shift = event.inputType === 'insertLineBreak';
    if (!shift && event.inputType !== 'insertParagraph') return;
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return;
    const range = selection.getRangeAt(0);
    if (!hasBlockquoteInAncestry(range.startContainer)) return;
    event.preventDefault();
    let container, offset;
    try {
      range.deleteContents();
      container = range.startContainer;
      offset = range.startOffset;
    } catch (e) {
      debug("Error in on_should_insert_text: '" + message(e) + "'");
      return;
    }
    if (shift) insertAtCurrentLevel(container, offset);
    else insertAtHighestLevel(container, offset);
  }, true);
})();
)JS";

}  // namespace

// Take Enter after "abc" in a quote holding the text "abcdef". The text node is replaced by "abc"
// and "def", then the quote itself is split at child offset 1, which leaves a quote with "abc", a
// BR and a quote with "def". With the caret at the end of the text there is no second half: a half
// holding nothing but breaks, blank text or DIVs of these is dropped, so no empty quote remains.
WebViewEditFixer::WebViewEditFixer(WebKitDom::Document& document) {
  // The manager belongs to the view and is only borrowed here, so it is not unreferenced.
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(document.get_view());
  // Injection at document start puts the listener in place before any content can be edited, but
  // only for documents loaded after this point, so the fixer has to be constructed before the mail
  // is loaded. Frames inside the mail do not get the script. The world matters too: a script
  // message handler is visible only in the world it was registered for, and the script reports
  // through one. The two null lists leave the script unrestricted by address.
  WebKitUserScript* script =
      webkit_user_script_new_for_world(SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WebKitDom::WORLD_NAME, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager holds its own reference by now, so this drops only the one from creation.
  webkit_user_script_unref(script);
  // The lambda captures nothing, so it does not depend on the fixer's address. The connection is
  // kept in a member, which ties the logging to the fixer's lifetime.
  log_ = document.signal_event().connect([](const std::string& channel, WebKitDom::Node, const std::string& text) {
    // The signal carries the channel name with each event, so other channels are passed over here.
    // CHANNEL has to equal the literal in the script's debug function; if only one of them
    // changes, the error reports vanish silently. The text goes in as an argument, never as the
    // format, since an error message may contain percent signs.
    if (channel == CHANNEL) g_debug("%s", text.c_str());
  });
}

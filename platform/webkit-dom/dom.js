// Runs in the views' isolated script world: the page's own scripts (never enabled for mail) could not
// see or replace these functions. Nodes cross to the program as integer handles; 0 is the document.
(() => {
  'use strict';
  const ids = new WeakMap();
  const refs = new Map();
  let next = 1;
  const post = (message) => window.webkit.messageHandlers.halcyraDom.postMessage(message);

  const handle = (node) => {
    if (!node) return null;
    if (node === document) return 0;
    let id = ids.get(node);
    if (id === undefined) {
      id = next++;
      ids.set(node, id);
      refs.set(id, new WeakRef(node));
    }
    return id;
  };
  const node = (id) => {
    if (id === 0) return document;
    const ref = refs.get(id);
    const n = ref && ref.deref();
    if (!n) throw new Error('stale node handle ' + id);
    return n;
  };
  const htmlElement = (n) => (n instanceof HTMLElement ? n : null);
  const message = (e) => (e && e.message) || String(e);

  const listeners = new WeakMap();  // element -> Map(event name -> listener)

  window.HalcyraDom = {
    select(id, selector) {
      return handle(htmlElement(node(id).querySelector(selector)));
    },
    clone(id, deep) {
      const n = htmlElement(node(id));
      return n ? handle(n.cloneNode(!!deep)) : null;
    },
    toggleClass(id, name, add) {
      node(id).classList.toggle(name, !!add);
    },
    innerHtml(id) {
      return node(id).innerHTML;
    },
    textRepresentation(exclude) {
      const log = [];
      const body = document.body;
      if (!body) return {text: '', log};
      const copy = body.cloneNode(true);
      try {
        for (let part = copy.querySelector(exclude); part; part = copy.querySelector(exclude))
          part.parentNode.removeChild(part);
      } catch (e) {
        log.push('Error removing blockquotes: ' + message(e));
      }
      let brs;
      try {
        brs = copy.querySelectorAll('br');
      } catch (e) {
        log.push('Error finding <br>s: ' + message(e));
        return {text: copy.innerText, log};
      }
      for (const br of brs) {
        try {
          br.parentNode.replaceChild(document.createTextNode('\n'), br);
        } catch (e) {
          log.push('Error replacing <br>: ' + message(e));
        }
      }
      let divs;
      try {
        divs = copy.querySelectorAll('div');
      } catch (e) {
        log.push('Error finding <div>s: ' + message(e));
        return {text: copy.innerText, log};
      }
      for (const div of divs) {
        try {
          div.insertBefore(document.createTextNode('\n'), div.firstChild);
          div.appendChild(document.createTextNode('\n'));
        } catch (e) {
          log.push('Error padding <div> with newlines: ' + message(e));
        }
      }
      // innerText of a detached node is its textContent; the line breaks above stand for the layout.
      return {text: copy.innerText, log};
    },
    bindEvent(selector, eventName, channel) {
      for (const element of document.querySelectorAll(selector)) {
        let byEvent = listeners.get(element);
        if (!byEvent) listeners.set(element, (byEvent = new Map()));
        const old = byEvent.get(eventName);
        if (old) element.removeEventListener(eventName, old, false);
        const listener = (event) => post({channel, element: handle(element), type: event.type});
        byEvent.set(eventName, listener);
        element.addEventListener(eventName, listener, false);
      }
    },
    // The text nodes outside links that have a value, for the program to split at addresses. A style
    // sheet's, a script's or a text field's text is no text of the message: a link there would corrupt it.
    linkifyCollect() {
      const out = [];
      const unlinked = new Set(['A', 'STYLE', 'SCRIPT', 'TEXTAREA']);
      // A stack, not recursion: a document's depth must not decide whether the walk runs.
      const stack = document.body ? [[document.body, false]] : [];
      while (stack.length) {
        const [n, outer] = stack.pop();
        const inLink = outer || (n.nodeType === Node.ELEMENT_NODE && unlinked.has(n.tagName.toUpperCase()));
        if (!inLink && n.nodeType === Node.TEXT_NODE && n.nodeValue) out.push([handle(n), n.nodeValue]);
        for (let c = n.lastChild; c; c = c.previousSibling) stack.push([c, inLink]);
      }
      return out;
    },
    // `html` parsed inert, without what would navigate, load a style sheet or embed another document or
    // plug-in once it is in a page: quoted mail goes on to its recipients with none of it.
    inertHtml(html) {
      const t = document.createElement('template');
      t.innerHTML = html;
      for (const e of t.content.querySelectorAll('meta[http-equiv="refresh" i], link, iframe, object, embed'))
        e.remove();
      return t.innerHTML;
    },
    // The pieces replace the text node, which is left empty in place; kinds[i] is 'L' for a link.
    linkifyApply(id, kinds, joined) {
      const pieces = joined.split('\u0001');
      const text = node(id);
      const parent = text.parentNode;
      let before = text.nextSibling;
      for (let i = 0; i < pieces.length; i++) {
        const piece = pieces[i];
        let n;
        if (kinds[i] === 'L') {
          n = document.createElement('a');
          n.href = piece;
          n.textContent = piece;
        } else {
          n = text.cloneNode(false);
          n.nodeValue = piece;
        }
        if (before) parent.insertBefore(n, before);
        else parent.appendChild(n);
      }
      text.nodeValue = '';
    },
    nodeIsChildOf(id, tag) {
      for (let e = node(id).parentElement; e; e = e.parentElement)
        if (e.tagName === tag) return true;
      return false;
    },
    closestAncestor(id, selector) {
      for (let e = node(id).parentElement; e; e = e.parentElement)
        if (e.matches(selector)) return handle(htmlElement(e));
      return null;
    },
    isDescendantOf(id, selector) {
      for (let e = node(id); e; e = e.parentElement)
        if (e.matches(selector)) return true;
      return false;
    },
    // The DOM half of the flowed-text conversion: each blockquote's text (inner ones first replaced by
    // their placeholders) and the element's text with the outer placeholders; the HTML is restored.
    flowedParts(id) {
      const element = node(id);
      const log = [];
      const saved = element.innerHTML;
      const quotes = [];
      let text = '';
      try {
        let all;
        try {
          all = element.querySelectorAll('blockquote');
        } catch (e) {
          log.push('Error selecting blockquotes: ' + message(e));
          return {text: '', quotes, log};
        }
        for (let i = all.length - 1; i >= 0; i--) {
          try {
            let quoted = all[i].innerText;
            if (quoted.endsWith('\n')) quoted = quoted.slice(0, -1);
            else log.push('Did not find expected newline at end of quote.');
            quotes[i] = quoted;
            all[i].innerText = '\u0091' + i + '\u0092';
          } catch (e) {
            log.push('Error manipulating DOM: ' + message(e));
            quotes[i] = '';
          }
        }
        text = element.innerText;
      } finally {
        try {
          element.innerHTML = saved;
        } catch (e) {
          log.push('Error resetting DOM: ' + message(e));
        }
      }
      return {text, quotes, log};
    },
  };
})();

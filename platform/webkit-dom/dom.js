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

  // What a quote keeps (inertHtml): the elements of text, structure, style and images, with the
  // attributes that lay them out; addresses only of the kinds that open nothing by themselves.
  const quoteKept = new Set([
    'a', 'abbr', 'acronym', 'address', 'area', 'article', 'aside', 'b', 'bdi', 'bdo', 'big', 'blockquote', 'br',
    'caption', 'center', 'cite', 'code', 'col', 'colgroup', 'data', 'dd', 'del', 'details', 'dfn', 'div', 'dl',
    'dt', 'em', 'figcaption', 'figure', 'font', 'footer', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header', 'hgroup',
    'hr', 'i', 'img', 'ins', 'kbd', 'li', 'main', 'map', 'mark', 'nav', 'ol', 'p', 'pre', 'q', 'rp', 'rt', 'ruby',
    's', 'samp', 'section', 'small', 'span', 'strike', 'strong', 'style', 'sub', 'summary', 'sup', 'table',
    'tbody', 'td', 'textarea', 'tfoot', 'th', 'thead', 'time', 'tr', 'tt', 'u', 'ul', 'var', 'wbr']);
  // Dropped with all they hold: what runs, embeds, plays, asks for input or is never shown as text. (An
  // applet's or an object's own text is what a reader sees in their place, and stays.)
  const quoteDropped = new Set([
    'audio', 'base', 'basefont', 'canvas', 'datalist', 'dialog', 'embed', 'frame', 'frameset', 'head', 'iframe',
    'input', 'keygen', 'link', 'meta', 'meter', 'noembed', 'noframes', 'optgroup', 'option', 'param', 'portal',
    'progress', 'script', 'select', 'slot', 'source', 'template', 'title', 'track', 'video']);
  const quoteAttributes = new Set([
    'abbr', 'align', 'alt', 'axis', 'background', 'bgcolor', 'border', 'cellpadding', 'cellspacing', 'char',
    'charoff', 'cite', 'class', 'clear', 'color', 'cols', 'colspan', 'compact', 'coords', 'datetime', 'dir', 'face',
    'frame', 'headers', 'height', 'href', 'hspace', 'id', 'lang', 'name', 'noshade', 'nowrap', 'open', 'rows',
    'rowspan', 'rules', 'scope', 'shape', 'size', 'span', 'src', 'start', 'style', 'summary', 'title', 'type',
    'usemap', 'valign', 'value', 'vspace', 'width', 'wrap']);
  // Addresses kept: links that a reader opens, images by a message's own part, inline or on the web.
  const linkSchemes = /^\s*(https?|ftp|mailto|news|tel):/i;
  const imageSchemes = /^\s*(https?:|cid:|data:image\/)/i;
  const keepQuotedAttributes = (e) => {
    for (const a of Array.from(e.attributes)) {
      const name = a.name.toLowerCase();
      let kept = quoteAttributes.has(name);
      if (kept && (name === 'href' || name === 'cite'))
        kept = linkSchemes.test(a.value) || /^\s*#/.test(a.value);
      else if (kept && (name === 'src' || name === 'background'))
        kept = imageSchemes.test(a.value);
      if (!kept) e.removeAttribute(a.name);
    }
  };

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
    // `html` parsed inert and kept to what a quoted message needs, its text, its structure, its style
    // sheets and its images: quoted mail goes on to its recipients with nothing that runs, submits,
    // navigates, embeds or loads a document.
    inertHtml(html) {
      const t = document.createElement('template');
      t.innerHTML = html;
      // A stack, not recursion: a document's depth must not decide whether the walk runs.
      const stack = [t.content];
      while (stack.length) {
        const parent = stack.pop();
        let c = parent.firstChild;
        while (c) {
          const after = c.nextSibling;
          if (c.nodeType === Node.ELEMENT_NODE) {
            const tag = c.localName.toLowerCase();
            if (quoteKept.has(tag)) {
              keepQuotedAttributes(c);
              stack.push(c);
            } else if (quoteDropped.has(tag) || c.namespaceURI !== 'http://www.w3.org/1999/xhtml') {
              c.remove();
            } else {
              // An element of no known use (a form, a button, an office program's own tags) gives way to
              // what it holds, which is looked at in its place.
              const first = c.firstChild;
              while (c.firstChild) parent.insertBefore(c.firstChild, c);
              c.remove();
              c = first || after;
              continue;
            }
          } else if (c.nodeType !== Node.TEXT_NODE && c.nodeType !== Node.COMMENT_NODE) {
            c.remove();
          }
          c = after;
        }
      }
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
      const live = node(id);
      const log = [];
      const quotes = [];
      let text = '';
      // Worked on a copy laid out beside the document's body, so the element being edited keeps its
      // caret, its selection and its undo history (a draft is saved while the user writes).
      const holder = document.createElement('div');
      holder.style.cssText = 'position:absolute;left:-100000px;top:0';
      holder.style.width = live.clientWidth + 'px';
      const element = live.cloneNode(true);
      element.removeAttribute('id');
      element.style.whiteSpace = getComputedStyle(live).whiteSpace;
      holder.appendChild(element);
      document.documentElement.appendChild(holder);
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
        holder.remove();
      }
      return {text, quotes, log};
    },
  };
})();

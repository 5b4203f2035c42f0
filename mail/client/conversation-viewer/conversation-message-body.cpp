// The web side of a message card: the body document, its signature and inline pictures, the remote
// pictures held back until allowed, links, and the context menu.
#include <gdkmm/pixbufloader.h>
#include <giomm/contenttype.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/clipboard.h>

#include <cmath>
#include <limits>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/conversation-viewer/conversation-widget.h"
#include "mail/client/conversation-viewer/ready-web-view.h"
#include "mail/client/util/util-webkit.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/contact-flags.h"
#include "mail/engine/api/contact-store.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/memory/byte-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/util/util-html.h"

namespace {

using Mirel::Html::escape_markup;

constexpr const char* INLINE_TYPES[] = {"image/png", "image/gif",    "image/jpeg",      "image/pjpeg",
                                        "image/bmp", "image/x-icon", "image/x-xbitmap", "image/x-xbm"};

// What the page is given: text for a GVariant string, which must be UTF-8.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return text;
  char* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

GVariant* strings(std::initializer_list<std::pair<const char*, std::string>> entries) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, value] : entries)
    g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(valid_utf8(value).c_str()));
  return g_variant_builder_end(&builder);
}

// Items joined by U+0001, which no value the card passes holds.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += '\x01';
    for (char c : items[i])
      if (c != '\x01') out += c;
  }
  return out;
}

// The part between the first opening body tag and the last closing one; the tag's attributes move
// onto a div. The whole text when there is no such pair.
std::string body_part(const std::string& html) {
  const size_t close = html.rfind("</body>");
  if (close == std::string::npos) return html;
  for (size_t open = html.find("<body"); open != std::string::npos && open < close;
       open = html.find("<body", open + 1)) {
    const size_t end = html.find('>', open);
    if (end == std::string::npos || end >= close) break;
    const std::string attributes = html.substr(open + 5, end - open - 5);
    const std::string inner = html.substr(end + 1, close - end - 1);
    return attributes.empty() ? inner : "<div" + attributes + ">" + inner + "</div>";
  }
  return html;
}

// A low estimate of the height `html` takes laid out `width` pixels wide in a `font_px` font: a line for
// each break and each block's text wrapped at a narrow average letter, a line as tall as the font. It
// tells a body sure to reach past the deck's page from one that may not.
int low_height_estimate(std::string_view html, int width, int font_px) {
  if (width <= 0 || font_px <= 0) return 0;
  const double per_line = width / (0.4 * font_px);
  double lines = 0;
  size_t letters = 0;
  bool space = true;
  const auto end_line = [&](bool always) {
    if (letters) lines += std::ceil(double(letters) / per_line);
    else if (always) lines += 1;
    letters = 0;
    space = true;
  };
  const auto named = [](std::string_view tag, std::string_view name) {
    if (tag.size() < name.size() || g_ascii_strncasecmp(tag.data(), name.data(), name.size()) != 0) return false;
    return tag.size() == name.size() || !g_ascii_isalnum(tag[name.size()]);
  };
  for (size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const size_t close = html.find('>', i);
      if (close == std::string_view::npos) break;
      const std::string_view tag = html.substr(i + 1, close - i - 1);
      i = close + 1;
      if (named(tag, "br")) {
        end_line(true);
      } else if (named(tag, "/p") || named(tag, "/div") || named(tag, "/li") || named(tag, "/tr") ||
                 named(tag, "/blockquote") || named(tag, "/pre") ||
                 (tag.size() == 3 && tag[0] == '/' && g_ascii_tolower(tag[1]) == 'h' && g_ascii_isdigit(tag[2]))) {
        end_line(false);
      } else {
        // What a style or a script holds is not shown.
        for (const char* hidden : {"style", "script", "title"})
          if (named(tag, hidden)) {
            const size_t end = html.find(std::string("</") + hidden, i);
            i = end == std::string_view::npos ? html.size() : end;
            break;
          }
      }
      continue;
    }
    if (c == '&') {
      const size_t semicolon = html.find(';', i);
      i = semicolon != std::string_view::npos && semicolon - i <= 10 ? semicolon + 1 : i + 1;
      ++letters;
      space = false;
      continue;
    }
    ++i;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!std::exchange(space, true)) ++letters;
    } else if ((c & 0xC0) != 0x80) {
      ++letters;
      space = false;
    }
  }
  end_line(false);
  return int(std::min(lines * font_px, double(std::numeric_limits<int>::max() / 2)));
}

// The document's height once its pictures are in, for a view as wide as it is now.
constexpr const char* MEASURE_FUNCTION = R"js(
  const measure = async () => {
    await Promise.all([...document.images].filter((i) => !i.complete).map((i) => new Promise((done) => {
      i.addEventListener('load', done);
      i.addEventListener('error', done);
    })));
    const style = getComputedStyle(document.body);
    return Math.ceil(document.body.getBoundingClientRect().height + parseFloat(style.marginTop) +
                     parseFloat(style.marginBottom));
  };
)js";

// The width the page is laid out at while the view's own may still change (see HOLD_FUNCTION).
constexpr const char* HOLD_ID = "halcyra-held-width";

// Lays the page out at `width` pixels (none: at the view's), the width its view has or will have
// once the deck's scroll bar its message brings has come: the body is laid out once, at the width it
// is shown at, however late the web process learns of the view's width. Print is laid out at the
// page's own width. The view is as tall as the page, but while its first page is painted alone, when
// a scroll bar of its own would narrow it.
const std::string HOLD_FUNCTION = std::string("const holdId = '") + HOLD_ID + "';" + R"js(
  const hold = (width) => {
    document.getElementById(holdId)?.remove();
    const pixels = Number(width) || 0;
    if (pixels <= 0) return false;
    const style = document.createElement('style');
    style.id = holdId;
    style.textContent = '@media screen { html { width: ' + pixels + 'px !important; overflow-y: hidden !important; } }';
    document.head.appendChild(style);
    return true;
  };
)js";

// A measure at the view's own width: a page held to a width goes back to the view's first.
const std::string HEIGHT_SCRIPT = std::string(MEASURE_FUNCTION) + "document.getElementById('" + HOLD_ID +
                                  "')?.remove(); return await measure();";
// A measure of the page as it is, held to a width or not.
const std::string CHECK_HEIGHT_SCRIPT = std::string(MEASURE_FUNCTION) + "return await measure();";

// Fills a detached div with the body, marks the signature and lists the content ids the pictures
// name; the div waits in the isolated world for the second step. A body without such pictures is
// shown and measured at once (each step is a round trip to the web process), unless the view has no
// width yet: a view not yet allocated would lay the message out as a column of single words.
const std::string PREPARE_SCRIPT = std::string(MEASURE_FUNCTION) + HOLD_FUNCTION + R"js(
  const div = document.createElement('div');
  div.innerHTML = html;
  const dashes = /^--\s*$|^--\s*(?:<br|\r\n|[\n\v\f\r\x85\u2028\u2029])/;
  for (const e of div.querySelectorAll('div, span, p')) {
    if (!dashes.test(e.innerHTML)) continue;
    if (e.parentElement && e.parentElement.closest('blockquote')) continue;
    const parent = e.parentNode;
    const signature = document.createElement('div');
    signature.setAttribute('class', 'signature');
    for (let n = e; n;) { const next = n.nextSibling; signature.appendChild(n); n = next; }
    parent.appendChild(signature);
    break;
  }
  const cids = [];
  let remote = false;
  for (const img of div.querySelectorAll('img')) {
    const src = img.getAttribute('src') || '';
    if (!src) continue;
    if (src.startsWith('cid:') && src.length > 4) cids.push(src.substring(4));
    else if (!src.startsWith('data:')) remote = true;
  }
  if (!cids.length && Number(width) > 0) {
    hold(width);
    document.body.innerHTML = div.innerHTML;
    return {cids: '', remote, shown: true, height: await measure()};
  }
  window.halcyraCardBody = div;
  return {cids: cids.join('\u0001'), remote, shown: false};
)js";

// Puts the parts' pictures in place of their cid: references, drops the replacement's copies, shows
// the result and measures it.
const std::string FINISH_SCRIPT = std::string(MEASURE_FUNCTION) + HOLD_FUNCTION + R"js(
  const div = window.halcyraCardBody;
  delete window.halcyraCardBody;
  const split = (s) => (s ? s.split('\u0001') : []);
  const ids = split(cids), list = split(uris), names = split(alts), replaced = split(rids);
  const log = [];
  for (const img of div.querySelectorAll('img')) {
    const src = img.getAttribute('src') || '';
    if (!src.startsWith('cid:')) continue;
    const i = ids.indexOf(src.substring(4));
    if (i < 0) continue;
    img.setAttribute('src', list[i]);
    img.setAttribute('class', 'data_inline_image');
    if (names[i]) img.setAttribute('alt', names[i]);
    img.setAttribute('replaced-id', replaced[i]);
  }
  try {
    for (const id of ids) {
      const copy = div.querySelector("[cid='" + CSS.escape(id) + "']");
      if (copy) copy.parentNode.removeChild(copy);
    }
  } catch (e) {
    log.push('Error removing inlined image: ' + ((e && e.message) || String(e)));
  }
  hold(width);
  document.body.innerHTML = div.innerHTML;
  return {log: log.join('\n'), height: await measure()};
)js";

// Answers once the page has been painted at `height` pixels (or a second of frames went by): the frame
// that first lays it out at that height paints it, and a task queued from that frame runs after the
// paint has gone to the view.
constexpr const char* PAINTED_SCRIPT = R"js(
  const want = Number(height);
  for (let i = 0; i < 60 && innerHeight !== want; ++i) await new Promise((done) => requestAnimationFrame(done));
  await new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
  return null;
)js";

constexpr const char* SHOW_BODY_SCRIPT = "document.body.innerHTML = html; return null;";

// Every picture that is not a data URI gets the prefix that lets it through the gate, once.
constexpr const char* SHOW_IMAGES_SCRIPT = R"js(
  for (const img of document.images) {
    const src = img.getAttribute('src');
    if (!src || src.startsWith('data:') || src.startsWith(prefix)) continue;
    img.setAttribute('src', prefix + src);
  }
  return null;
)js";

constexpr const char* HIGHLIGHT = "halcyra-search";

// Marks every term without regard to case, through the page's highlight registry: the document itself
// is not changed, so the find bar and the copy of a selection see the message as it is.
constexpr const char* MARK_TERMS_SCRIPT = R"js(
  const list = terms ? terms.split('\u0001') : [];
  const highlight = new Highlight();
  if (document.body) {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const value = n.nodeValue;
      const lower = value.toLowerCase();
      const text = lower.length === value.length ? lower : value;
      const seen = new Set();  // one mark a place, whichever terms found it
      for (const t of list) {
        const term = text === lower ? t.toLowerCase() : t;
        if (!term) continue;
        for (let i = text.indexOf(term); i >= 0; i = text.indexOf(term, i + term.length)) {
          const key = i + ':' + term.length;
          if (seen.has(key)) continue;
          seen.add(key);
          const range = document.createRange();
          range.setStart(n, i);
          range.setEnd(n, i + term.length);
          highlight.add(range);
        }
      }
    }
  }
  CSS.highlights.set(name, highlight);
  return highlight.size;
)js";

constexpr const char* UNMARK_TERMS_SCRIPT = "CSS.highlights.delete(name); return null;";

std::string sniff_mime_type(const Mirel::Memory::Buffer& bytes) {
  const auto data = bytes.get_uint8_array();
  gboolean uncertain = FALSE;
  char* type = g_content_type_guess(nullptr, data.data(), data.size(), &uncertain);
  char* mime = g_content_type_get_mime_type(type);
  std::string out = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return out;
}

}  // namespace

bool ConversationWidget::is_content_type_supported_inline(const Mirel::Mime::ContentType& content_type) {
  for (const char* type : INLINE_TYPES) {
    try {
      if (content_type.is_mime_type(type)) return true;
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to compare MIME type %s: %s", type, e.what().c_str());
    }
  }
  return false;
}

std::optional<std::string> ConversationWidget::inline_image_replacer(
    const std::string& filename, const std::shared_ptr<Mirel::Mime::ContentType>& content_type,
    const std::shared_ptr<Mirel::Mime::ContentDisposition>&, const std::optional<std::string>& content_id,
    const std::shared_ptr<const Mirel::Memory::Buffer>& content) {
  if (!content_type) {
    HLOG_DEBUG("Not displaying inline: no Content-Type");
    return std::nullopt;
  }
  if (!is_content_type_supported_inline(*content_type)) {
    HLOG_DEBUG("Not displaying %s inline: unsupported Content-Type", content_type->to_string().c_str());
    return std::nullopt;
  }
  std::shared_ptr<const Mirel::Memory::Buffer> bytes = content;
  std::string mime_type = content_type->get_mime_type();
  try {
    auto loader = Gdk::PixbufLoader::create();
    // Scaled to fit 1024 pixels while it is read, so a huge picture is never held whole.
    loader->signal_size_prepared().connect([&loader](int width, int height) {
      if (width <= 1024 && height <= 1024) return;
      if (width > height)
        loader->set_size(1024, int(std::lround(1024.0 / width * height)));
      else
        loader->set_size(int(std::lround(1024.0 / height * width)), 1024);
    });
    const auto data = content->get_uint8_array();
    loader->write(data.data(), data.size());
    loader->close();
    if (auto pixbuf = loader->get_pixbuf()) {
      auto turned = pixbuf->apply_embedded_orientation();
      gchar* buffer = nullptr;
      gsize size = 0;
      turned->save_to_buffer(buffer, size, "png", {"compression"}, {"5"});
      bytes = Mirel::Memory::ByteBuffer::create(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer), size), size);
      g_free(buffer);
      mime_type = "image/png";
    }
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to load and rotate image %s for display: %s", filename.c_str(), e.what().c_str());
    bytes = content;
    mime_type = content_type->get_mime_type();
  }
  const std::string id = Halcyra::format("%X", replaced_counter_++);
  replaced_images_[id] = ReplacedImage{id, filename, bytes};
  if (content_id && !content_id->empty()) content_id_to_replaced_[*content_id] = id;
  std::string tag = Halcyra::format(
      "<img alt=\"%s\" class=\"data_inline_image replaced_inline_image\" src=\"%s\" replaced-id=\"%s\"",
      escape_markup(filename).c_str(), assemble_data_uri(mime_type, *bytes).c_str(),
      escape_markup(id).c_str());
  if (content_id && !content_id->empty())
    tag += Halcyra::format(" cid=\"%s\"", escape_markup(*content_id).c_str());
  return tag + " />";
}

void ConversationWidget::start_body() {
  if (body_started_) return;
  body_started_ = true;
  images_document_ = should_show_images();
  // An open card takes the view made ahead, its blank page loaded and its gate told: the message
  // goes in at once. A document that allows remote pictures has a policy of its own.
  std::optional<ReadyWebView::Taken> ready;
  if (!collapsed_ && !images_document_ && context_.ready_view) ready = context_.ready_view->take();
  if (!ready) {
    make_view();
    load_blank();
    return;
  }
  allow_prefix_ = std::move(ready->allow_prefix);
  attach_view(ready->view);
  ++document_generation_;
  gate_answered_ = true;
  blank_loaded_ = true;
  Halcyra::spawn(open_when_gated_async(alive_), "message card: open");
}

// A blank page first: the body goes into its document through our scripts. Its policy holds the
// document to what the user allowed, with our gate or without it.
void ConversationWidget::load_blank() {
  blank_loaded_ = false;
  ++document_generation_;
  const std::string policy = WebKitDom::content_security_policy(images_document_ ? allow_prefix_ : std::string());
  const std::string page = ReadyWebView::blank_page(policy);
  webkit_web_view_load_html(get_webview(), page.c_str(), nullptr);
}

void ConversationWidget::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* card = static_cast<ConversationWidget*>(self);
  if (event != WEBKIT_LOAD_FINISHED || card->blank_loaded_) return;
  card->blank_loaded_ = true;
  Halcyra::spawn(open_when_gated_async(card->alive_), "message card: gate");
}

// No message is shown before the gate in the web process has answered; without an answer remote
// content stays off, and the card says so where it matters.
Halcyra::Task<void> ConversationWidget::open_when_gated_async(std::shared_ptr<Alive> alive) {
  ConversationWidget* card = alive->card;
  if (!card->gate_answered_ && !card->gate_missing_) {
    const bool answered = co_await WebKitDom::set_allow_prefix_async(card->get_webview(), card->allow_prefix_);
    if (!(card = alive->card)) co_return;
    card->gate_answered_ = answered;
    card->gate_missing_ = !answered;
    if (!answered) {
      static bool told = false;
      if (!std::exchange(told, true))
        HLOG_WARNING("The web extension that gates what messages load did not answer (looked for in %s); remote "
                     "content stays off",
                     WebKitDom::extension_directory().c_str());
    }
  }
  if (card->email_->get_body()) {
    card->open_message();
  } else if (!card->waiting_for_body_) {
    card->waiting_for_body_ = true;
    card->connections_ += card->email_->signal_notify().connect([card](const std::string& property) {
      if (property == "body" && !card->body_loaded_ && card->email_->get_body()) card->open_message();
    });
  }
}

void ConversationWidget::set_body_loaded(std::optional<Measure> shown) {
  // The measure taken with the body holds where the page was laid out at the width the view has, or
  // has once the scroll bar that this height brings to the deck has come.
  const bool kept = shown && shown->width > 0 && zoom_level_ == 1.0 && shown->width == width_for(shown->height);
  // The page placed ahead gives way to the measure, which places the first page alone again where the
  // body reaches past it.
  if (std::exchange(first_page_placed_, false)) view_->set_height_limit(0);
  if (kept) {
    if (std::exchange(height_deferred_, false)) --heights_in_flight_;
    measured_width_ = shown->width;
    held_ = true;
    ++height_generation_;
    const int height = std::max(shown->height, 1);
    // The check counts as a measure in flight from now: the body settles once.
    check_at_allocation_ =
        view_width() != shown->width || gtk_widget_get_allocated_height(GTK_WIDGET(view_)) != height;
    if (check_at_allocation_) ++heights_in_flight_;
    gtk_widget_set_size_request(GTK_WIDGET(view_), -1, height);
    paint_first_page(height);
  } else {
    update_height();
  }
  body_loaded_ = true;
  if (!search_terms_.empty()) Halcyra::spawn(mark_search_terms_async(alive_, search_generation_), "card: mark");
  body_loaded_signal_.emit();
  if (kept && alive_->card && get_body_settled()) body_settled_.emit();
}

void ConversationWidget::set_search_terms(std::vector<std::string> terms) {
  search_terms_ = std::move(terms);
  ++search_generation_;
  if (body_loaded_) Halcyra::spawn(mark_search_terms_async(alive_, search_generation_), "card: mark");
}

Halcyra::Task<void> ConversationWidget::mark_search_terms_async(std::shared_ptr<Alive> alive, unsigned generation) {
  ConversationWidget* card = alive->card;
  const bool unmark = card->search_terms_.empty();
  GVariant* arguments = strings({{"terms", joined(card->search_terms_)}, {"name", HIGHLIGHT}});
  try {
    co_await card->document_->call(unmark ? UNMARK_TERMS_SCRIPT : MARK_TERMS_SCRIPT, arguments);
  } catch (const Glib::Error& e) {
    // A newer set of terms may be under way; this one's failure changes nothing then.
    if (alive->card && alive->card->search_generation_ == generation)
      HLOG_DEBUG("Error highlighting search results: %s", e.what().c_str());
  }
}

GtkScrolledWindow* ConversationWidget::deck_scroller() const {
  GtkWidget* scroller = gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_SCROLLED_WINDOW);
  if (scroller) return GTK_SCROLLED_WINDOW(scroller);
  return context_.deck ? context_.deck->scroller : nullptr;
}

bool ConversationWidget::deck_bar_shown() const {
  GtkScrolledWindow* window = deck_scroller();
  GtkWidget* bar = window ? gtk_scrolled_window_get_vscrollbar(window) : nullptr;
  return bar && gtk_widget_get_child_visible(bar);
}

int ConversationWidget::scroll_bar_to_come() const { return deck_bar_shown() ? 0 : deck_bar_width(); }

int ConversationWidget::deck_bar_width() const {
  GtkScrolledWindow* window = deck_scroller();
  if (!window || zoom_level_ != 1.0) return 0;
  GtkPolicyType vertical = GTK_POLICY_NEVER;
  gtk_scrolled_window_get_policy(window, nullptr, &vertical);
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(window);
  // Overlay indicators take no width.
  gboolean indicators = FALSE;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-overlay-scrolling", &indicators, nullptr);
  indicators = indicators && gtk_scrolled_window_get_overlay_scrolling(window) &&
               g_strcmp0(g_getenv("GTK_OVERLAY_SCROLLING"), "0") != 0;
  if (indicators || vertical != GTK_POLICY_AUTOMATIC || !bar) return 0;
  int minimum = 0;
  gtk_widget_get_preferred_width(bar, &minimum, nullptr);
  return minimum;
}

// Whether the deck would be taller than its page with the view `height` tall: the scroll bar comes.
bool ConversationWidget::deck_overflows(int height) const {
  GtkScrolledWindow* scroller = deck_scroller();
  GtkWidget* content = scroller ? gtk_bin_get_child(GTK_BIN(scroller)) : nullptr;
  if (!content) return false;
  const double page = gtk_adjustment_get_page_size(gtk_scrolled_window_get_vadjustment(scroller));
  if (page <= 1) return false;
  // The deck scrolls over its minimum height, as laid out at its width without the bar.
  int deck = 0, view = 0;
  gtk_widget_get_preferred_height_for_width(content, gtk_widget_get_allocated_width(content), &deck, nullptr);
  gtk_widget_get_preferred_height_for_width(GTK_WIDGET(view_), view_width(), &view, nullptr);
  return double(deck) - view + height > page;
}

int ConversationWidget::width_for(int height) const {
  int width = view_width(), bar = 0;
  if (width > 1) {
    bar = scroll_bar_to_come();
  } else {
    // Not placed yet: as the deck placed the last view, before a scroll bar.
    GtkScrolledWindow* scroller = deck_scroller();
    GtkWidget* content = scroller ? gtk_bin_get_child(GTK_BIN(scroller)) : nullptr;
    if (!content || !context_.deck || context_.deck->view_inset < 0) return 0;
    bar = deck_bar_width();
    width = gtk_widget_get_allocated_width(content) + (deck_bar_shown() ? bar : 0) - context_.deck->view_inset;
    if (width <= 1) return 0;
  }
  return bar && deck_overflows(height) ? width - bar : width;
}

void ConversationWidget::note_view_inset(int view_width) const {
  GtkScrolledWindow* scroller = deck_scroller();
  GtkWidget* content = scroller ? gtk_bin_get_child(GTK_BIN(scroller)) : nullptr;
  // The deck's content is placed before the cards in it, and the scroll bar narrows it and the views
  // alike.
  if (content && context_.deck && view_width > 1)
    context_.deck->view_inset = gtk_widget_get_allocated_width(content) - view_width;
}

int ConversationWidget::view_width() const {
  return gtk_widget_get_realized(GTK_WIDGET(view_)) ? gtk_widget_get_allocated_width(GTK_WIDGET(view_)) : 0;
}

void ConversationWidget::update_height() {
  ++height_generation_;
  // The page goes back to the view's own width with this measure, which stands for the check.
  held_ = false;
  if (std::exchange(check_at_allocation_, false)) --heights_in_flight_;
  // A view realized before its first allocation is a pixel wide: the message measured as a column of
  // single words, laid out that tall, then measured again at once. Its allocation measures it.
  if (view_width() == 1) {
    if (!std::exchange(height_deferred_, true)) ++heights_in_flight_;
    return;
  }
  // The view already has this width when its allocation comes back with the height asked for: no
  // second layout and paint of the message for it.
  if (gtk_widget_get_realized(GTK_WIDGET(view_))) measured_width_ = view_width();
  ++heights_in_flight_;
  Halcyra::spawn(update_height_async(alive_, false), "message card: height");
}

// An open card's view placed a page tall before its body goes in, where the body is sure to reach past
// the page: the engine lays the body out and paints its first page at the view's place, one frame
// after the card's first instead of two (the view placed at the measured height only after it).
void ConversationWidget::place_first_page(std::string_view html, int width) {
  if (collapsed_ || zoom_level_ != 1.0 || view_->get_height_limit()) return;
  const int page = deck_page();
  if (page <= 1) return;
  const int font = int(webkit_settings_get_default_font_size(webkit_web_view_get_settings(get_webview())));
  const int estimate = low_height_estimate(html, width, font);
  if (estimate <= page) return;
  first_page_placed_ = true;
  gtk_widget_set_size_request(GTK_WIDGET(view_), -1, estimate);
  view_->set_height_limit(page);
}

int ConversationWidget::deck_page() const {
  GtkScrolledWindow* scroller = deck_scroller();
  return scroller ? int(gtk_adjustment_get_page_size(gtk_scrolled_window_get_vadjustment(scroller))) : 0;
}

// The engine paints the whole of a view's allocation before any of it shows: a message four screens
// tall took twice as long to show as its first screen alone. The view asks for its whole height all the
// while, so nothing in the deck moves when it is given the rest.
void ConversationWidget::paint_first_page(int height) {
  if (zoom_level_ != 1.0 || view_->get_height_limit()) return;
  const int page = deck_page();
  if (page <= 1 || height <= page) return;
  view_->set_height_limit(page);
  Halcyra::spawn(lift_height_limit_async(alive_, page), "message card: first page");
}

Halcyra::Task<void> ConversationWidget::lift_height_limit_async(std::shared_ptr<Alive> alive, int limit) {
  const std::string height = std::to_string(limit);
  GVariant* arguments = strings({{"height", height}});
  bool painted = false;
  try {
    co_await alive->card->document_->call(PAINTED_SCRIPT, arguments);
    painted = true;
  } catch (const Glib::Error& e) {
    // A view gone or reloaded is drawn at its whole height as it is.
    HLOG_DEBUG("Unable to wait for the message's first page: %s", e.what().c_str());
  }
  ConversationWidget* card = alive->card;
  if (!card) co_return;
  card->view_->set_height_limit(0);
  if (painted) card->draw_window_now();
}

// The page is painted a few milliseconds after the card's first frame, where the window's frame clock
// waits out the rest of its interval from that frame (up to 16 ms) before it shows the message; the
// window is laid out and drawn now instead. A window held for a newer selection is only laid out.
void ConversationWidget::draw_window_now() {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(gobj()));
  if (!gtk_widget_is_toplevel(top) || !gtk_widget_get_mapped(top)) return;
  gtk_container_check_resize(GTK_CONTAINER(top));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(gtk_widget_get_window(top), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The page held to its width was laid out before the view had that width, where a rule of the
// message's own (a width in the view's units, a media query) may lay it out otherwise than now.
void ConversationWidget::check_height() {
  ++height_generation_;
  Halcyra::spawn(update_height_async(alive_, true), "message card: height");
}

Halcyra::Task<void> ConversationWidget::update_height_async(std::shared_ptr<Alive> alive, bool as_held) {
  const unsigned generation = alive->card->height_generation_;
  std::optional<int> height;
  try {
    height = (co_await alive->card->document_->call(as_held ? CHECK_HEIGHT_SCRIPT : HEIGHT_SCRIPT)).to_int();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to measure the message: %s", e.what().c_str());
  }
  ConversationWidget* card = alive->card;
  if (!card) co_return;
  if (height && generation == card->height_generation_)
    gtk_widget_set_size_request(GTK_WIDGET(card->view_), -1, std::max(*height, 1));
  if (--card->heights_in_flight_ == 0 && card->body_loaded_) card->body_settled_.emit();
}

void ConversationWidget::open_message() {
  std::shared_ptr<Mirel::RFC822::Message> message;
  try {
    message = email_->get_message();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not get message. %s", e.what().c_str());
    set_body_loaded();
    return;
  }
  std::string body;
  try {
    body = message->get_body(true, [this](const auto& name, const auto& type, const auto& disposition,
                                          const auto& id, const auto& bytes) {
      return inline_image_replacer(name, type, disposition, id, bytes);
    });
  } catch (const Glib::Error& e) {
    if (e.domain() == g_quark_from_static_string("mirel_engine_error-quark"))
      HLOG_DEBUG("Could not get message html body text. %s", e.what().c_str());
    set_body_loaded();
    return;
  }
  // The message's own bytes had their say in the body; the menu's attachment count needs the ids that
  // the body shows, known only now.
  Halcyra::spawn(open_message_async(alive_, std::move(body)), "message card: open");
}

// The finishing step's arguments for the pictures the body names by content id (listed in `list`):
// each one's data URI, name and the copy that the body's preparation put in the text.
GVariant* ConversationWidget::inline_pictures(const std::string& list, int width,
                                              std::vector<std::string>& cids) const {
  std::vector<std::string> uris, alts, rids;
  auto message = email_->get_message();
  for (size_t pos = 0; !list.empty() && pos <= list.size();) {
    const size_t end = std::min(list.find('\x01', pos), list.size());
    const std::string cid = list.substr(pos, end - pos);
    pos = end + 1;
    if (std::find(cids.begin(), cids.end(), cid) != cids.end()) continue;
    auto bytes = message->get_content_by_mime_id(cid);
    const auto filename = message->get_content_filename_by_mime_id(cid);
    cids.push_back(cid);
    uris.push_back(assemble_data_uri(sniff_mime_type(*bytes), *bytes));
    alts.push_back(filename.value_or(""));
    std::string key = cid;
    if (!key.empty() && key.back() == '.') key.pop_back();
    auto replaced = content_id_to_replaced_.find(key);
    if (replaced == content_id_to_replaced_.end()) replaced = content_id_to_replaced_.find(cid);
    rids.push_back(replaced == content_id_to_replaced_.end() ? std::string() : replaced->second);
  }
  return strings({{"cids", joined(cids)},
                  {"uris", joined(uris)},
                  {"alts", joined(alts)},
                  {"rids", joined(rids)},
                  {"width", std::to_string(width)}});
}

Halcyra::Task<void> ConversationWidget::open_message_async(std::shared_ptr<Alive> alive, std::string body) {
  ConversationWidget* card = alive->card;
  // A document loaded anew meanwhile (remote pictures allowed) is filled by its own opening.
  const unsigned generation = card->document_generation_;
  const auto current = [&] { return alive->card && alive->card->document_generation_ == generation; };
  std::string prepared_failed;
  bool remote = false;
  std::optional<Measure> shown;
  try {
    // Braced lists stay out of co_await expressions (a g++ 12 fault).
    // The width the body will be shown at: its view's, less the deck's scroll bar that a body taller
    // than the page brings. The height is known once laid out, so the guess is checked with it.
    int width = card->width_for(std::numeric_limits<int>::max());
    const std::string prepare_width = std::to_string(width);
    std::string html = body_part(body);
    card->place_first_page(html, width);
    GVariant* prepare = strings({{"html", html}, {"width", prepare_width}});
    auto found = co_await card->document_->call(PREPARE_SCRIPT, prepare);
    if (!current()) co_return;
    card = alive->card;
    remote = found.get("remote").to_bool();
    const std::string list = found.get("cids").to_string();
    // The view is placed before its measure is taken: a body shown already was laid out at the width
    // the last view was placed at, which holds once this one is placed too; one still to finish would
    // be laid out by the web process at a width it still has from before, then again at the view's.
    FirstAllocation allocated{card};
    co_await allocated;
    if (!current()) co_return;
    card = alive->card;
    if (found.get("shown").to_bool()) {
      shown = Measure{width, found.get("height").to_int()};
    } else {
      width = card->width_for(std::numeric_limits<int>::max());
      std::vector<std::string> cids;
      GVariant* finish = card->inline_pictures(list, width, cids);
      auto finished = co_await card->document_->call(FINISH_SCRIPT, finish);
      if (!current()) co_return;
      card = alive->card;
      for (const auto& cid : cids) card->inlined_content_ids_.insert(cid);
      const std::string log = finished.get("log").to_string();
      if (!log.empty()) HLOG_DEBUG("%s", log.c_str());
      shown = Measure{width, finished.get("height").to_int()};
    }
  } catch (const Glib::Error& e) {
    prepared_failed = e.what();
  }
  if (!current()) co_return;
  card = alive->card;
  if (!prepared_failed.empty()) {
    HLOG_DEBUG("Error modifying HTML message: %s", prepared_failed.c_str());
    try {
      GVariant* show = strings({{"html", body}});
      co_await card->document_->call(SHOW_BODY_SCRIPT, show);
    } catch (const Glib::Error&) {
      // The document stays empty; no decision on pictures follows.
      if (current()) alive->card->set_body_loaded();
      co_return;
    }
    if (!current()) co_return;
    card = alive->card;
    remote = false;
  }
  card->remote_images_ = remote;
  if (remote) {
    if (card->images_document_ && !card->gate_missing_) {
      card->show_images_email();
    } else {
      RemoteImagesBar& notice = card->remote_images_bar();
      if (card->gate_missing_) {
        notice.label.set_text(_("This message contains remote images. They cannot be shown: the part of Mail "
                                "that checks what a message loads did not start."));
        // Kept hidden when the card shows all of itself on opening.
        if (auto* buttons = dynamic_cast<Gtk::Container*>(notice.bar.get_action_area())) {
          buttons->set_no_show_all(true);
          buttons->hide();
        }
      }
      notice.bar.set_no_show_all(false);
      notice.bar.show();
    }
  }
  card->set_body_loaded(shown);
}

std::shared_ptr<Mirel::Contact> ConversationWidget::find_contact() const {
  if (!current_folder_) return nullptr;
  auto account = current_folder_->get_account();
  auto originator = email_->get_primary_originator();
  if (!account || !originator) return nullptr;
  auto contacts = account->get_contact_store();
  return contacts ? contacts->get_by_rfc822(*originator) : nullptr;
}

bool ConversationWidget::should_show_images() const {
  const bool in_spam =
      current_folder_ && current_folder_->get_special_folder_type() == Mirel::SpecialFolderType::SPAM;
  auto contact = find_contact();
  const bool allowed = (contact && contact->always_load_remote_images()) ||
                       (context_.settings && context_.settings->get_boolean("show-images"));
  return (allowed && !in_spam) || email_->load_remote_images() == Mirel::Trillian::TRUE_;
}

void ConversationWidget::on_show_images_setting() {
  if (!context_.settings || !context_.settings->get_boolean("show-images")) return;
  if (current_folder_ && current_folder_->get_special_folder_type() == Mirel::SpecialFolderType::SPAM) return;
  if (remote_images_) show_images_email();
}

void ConversationWidget::show_images_email() {
  // Without the gate nothing decides which requests may leave: the policy keeps them all in.
  if (gate_missing_) return;
  if (remote_images_bar_) {
    remote_images_bar_->bar.hide();
    remote_images_bar_->bar.set_no_show_all(true);
  }
  if (!images_document_) {
    // The document's policy cannot be widened in place: the body comes again in one that allows them.
    images_document_ = true;
    if (body_started_) load_blank();
    return;
  }
  if (images_shown_) return;
  images_shown_ = true;
  Halcyra::spawn(show_images_async(alive_), "message card: show images");
}

Halcyra::Task<void> ConversationWidget::show_images_async(std::shared_ptr<Alive> alive) {
  try {
    GVariant* prefix = strings({{"prefix", alive->card->allow_prefix_}});
    co_await alive->card->document_->call(SHOW_IMAGES_SCRIPT, prefix);
    if (alive->card) alive->card->update_height();
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Error showing images: %s", e.what().c_str());
  }
}

void ConversationWidget::show_images_from() {
  auto contact = find_contact();
  if (!contact) {
    HLOG_DEBUG("Couldn't find contact for %s",
               email_->get_from() ? email_->get_from()->to_string().c_str() : "");
    return;
  }
  auto flags = Mirel::ContactFlags::create();
  flags->add(Mirel::ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES());
  auto account = current_folder_->get_account();
  Halcyra::spawn(account->get_contact_store()->mark_contacts_async({contact}, flags, nullptr),
                 "mark contact");
  show_images_email();
}

gboolean ConversationWidget::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                              WebKitPolicyDecisionType type, gpointer self) {
  auto* card = static_cast<ConversationWidget*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Only our own blank page is ever shown.
    if (card->blank_loaded_)
      webkit_policy_decision_ignore(decision);
    else
      webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const bool ours = !card->blank_loaded_ && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
                    g_str_equal(uri, "about:blank");
  if (ours) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The document never changes: a clicked link goes to the viewer, anything else is dropped. The engine
  // tells a person's click on a link in our document from a script's by neither the navigation's type
  // nor its gesture: it is a release of the pointer's button on the view while over that very link.
  webkit_policy_decision_ignore(decision);
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                       (card->pointer_released_ && webkit_navigation_action_is_user_gesture(action) && uri &&
                        card->hovered_uri_ == uri);
  card->pointer_released_ = false;
  if (clicked && uri) card->link_selected_.emit(uri);
  return TRUE;
}

void ConversationWidget::on_mouse_target(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
  auto* card = static_cast<ConversationWidget*>(self);
  const char* uri =
      webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  const std::string link = uri ? uri : "";
  if (link == card->hovered_uri_) return;
  card->hovered_uri_ = link;
  const char* title = webkit_hit_test_result_get_link_title(hit);
  card->hovering_.emit(title ? title : "", link);
}

gboolean ConversationWidget::on_context_menu(WebKitWebView* view, WebKitContextMenu*, GdkEvent* event,
                                             WebKitHitTestResult* hit, gpointer self) {
  auto* card = static_cast<ConversationWidget*>(self);
  card->context_menu_ = std::make_unique<Gtk::Menu>();
  auto add = [&](const char* label, std::function<void()> action) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(label, true);
    item->signal_activate().connect(std::move(action));
    card->context_menu_->append(*item);
  };
  if (webkit_hit_test_result_context_is_selection(hit))
    add(_("_Copy"), [view] { webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY); });
  if (webkit_hit_test_result_context_is_link(hit)) {
    const std::string link = webkit_hit_test_result_get_link_uri(hit);
    if (link.rfind("mailto:", 0) == 0)
      add(_("Copy _Email Address"), [link] {
        auto clipboard = Gtk::Clipboard::get();
        clipboard->set_text(link.substr(7));
        clipboard->store();
      });
    else
      add(_("Copy _Link"), [link] {
        auto clipboard = Gtk::Clipboard::get();
        clipboard->set_text(link);
        clipboard->store();
      });
  }
  add(_("Select _All"),
      [view] { webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL); });
  if (card->context_.inspector)
    add(_("_Inspect"), [view] { webkit_web_inspector_show(webkit_web_view_get_inspector(view)); });
  card->context_menu_->attach_to_widget(*Glib::wrap(GTK_WIDGET(view)));
  card->context_menu_->show_all();
  card->context_menu_->popup_at_pointer(event);
  return TRUE;
}

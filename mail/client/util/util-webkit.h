#pragma once
// Web-document utilities: the mail documents' DOM (through our script layer, asynchronously) and the
// text the client moves between HTML and plain text (linkifying, quoting, the flowed form, escaping,
// data URIs).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/task.h"
#include "platform/webkit-dom/web-dom.h"

namespace Mirel::Memory {
class Buffer;
class ByteBuffer;
}  // namespace Mirel::Memory

// The texts these take (selectors, names) are read while the task runs: a literal, or a string that
// outlives the task.
namespace Util::DOM {

using WebKitDom::Document;
using WebKitDom::Node;

// The first matching HTML element below `node`, or none (a selector error is logged).
Halcyra::Task<std::optional<Node>> select(Document& document, Node node, std::string_view selector);
Halcyra::Task<std::optional<Node>> clone_node(Document& document, Node node, bool deep);
Halcyra::Task<std::optional<Node>> clone_select(Document& document, Node node, std::string_view selector, bool deep);
// Throws the DOM's error.
Halcyra::Task<void> toggle_class(Document& document, Node element, std::string_view name, bool add);
// The body's text, the parts matching `exclude` left out; the document is not changed.
Halcyra::Task<std::string> get_text_representation(Document& document, std::string_view exclude);

}  // namespace Util::DOM

// Binds `event` on every element matching `selector`; binding twice leaves one listener. Each firing
// comes out of the document's signal_event() with `channel`.
Halcyra::Task<void> bind_event(WebKitDom::Document& document, std::string_view selector, std::string_view event,
                               std::string_view channel);
Halcyra::Task<void> linkify_document(WebKitDom::Document& document);
Halcyra::Task<bool> node_is_child_of(WebKitDom::Document& document, WebKitDom::Node node, std::string_view tag);
Halcyra::Task<std::optional<WebKitDom::Node>> closest_ancestor(WebKitDom::Document& document,
                                                               WebKitDom::Node element, std::string_view selector);
Halcyra::Task<bool> is_descendant_of(WebKitDom::Document& document, std::optional<WebKitDom::Node> element,
                                     std::string_view selector);
// The element's text in the flowed form (72-byte lines, quotes as "> " prefixes).
Halcyra::Task<std::string> html_to_flowed_text(WebKitDom::Document& document, WebKitDom::Node element);

// The pattern that finds web and mail addresses in text.
const char* address_pattern();
// Where a linkified text node splits: (is a link, text) pieces; empty when nothing changes.
std::vector<std::pair<bool, std::string>> linkify_split(const std::string& text);
// Throws Glib::RegexError.
std::string linkify_and_escape_plain_text(const std::string& text);
std::string decorate_quotes(const std::string& escaped);
std::string quote_lines(const std::string& text);
std::string resolve_nesting(const std::string& text, const std::vector<std::string>& quotes);
// The text half of html_to_flowed_text: the element's text with quotation placeholders and the
// quotations' texts.
std::string flowed_text_from_parts(const std::string& text, const std::vector<std::string>& quotes);

std::string assemble_data_uri(const std::string& mime_type, const Mirel::Memory::Buffer& buffer);
std::shared_ptr<Mirel::Memory::ByteBuffer> dissasemble_data_uri(const std::string& uri);
// Markup-looking text unchanged (wrapped when asked), anything else escaped and wrapped.
std::optional<std::string> smart_escape(const std::optional<std::string>& text, bool wrap_markup);

#pragma once
// Text to HTML and back: markup escaping, keeping a plain text's spaces and breaks, stripping tags
// from a fragment, and the readable text of a whole document (for search and previews).
#include <string>
#include <string_view>

struct _xmlNode;

namespace Mirel::Html {

// Builds the set of elements that start a new line; the engine calls it while opening. Later calls
// only count.
void init();

// "" for text that is not valid UTF-8.
std::string escape_markup(std::string_view text);
// Spaces become "&nbsp;" and line breaks "<br />"; callers escape first when the text may hold markup.
std::string preserve_whitespace(std::string_view text);
// Script and style elements with their content, then every tag; entities stay as they are.
std::string remove_html_tags(std::string_view input);

// The text with its character references ("&amp;", "&#233;", "&#xE9;") replaced by the characters they
// name; a no-break space becomes a plain one. A reference that names nothing, or is cut off, stays as
// it stands.
std::string decode_references(std::string_view text);

bool element_needs_break(std::string_view element);
// Appends the text of `node`, its following siblings and all their descendants; breaking elements
// start a new line.
void recurse_html_nodes_for_text(_xmlNode* node, std::string& text);
// Malformed markup is repaired silently and nothing is fetched from the network; "" when nothing
// parses.
std::string html_to_text(std::string_view html, const std::string& encoding);

}  // namespace Mirel::Html

#pragma once
// The text of HTML that a preview shows.
#include <string>
#include <string_view>

namespace Mirel::RFC822 {

// What a reader sees of (the start of) an HTML part: tags removed, and the contents of style and script
// elements and of comments left out, also when the text ends inside one; character references are
// read as the characters they name.
std::string preview_text_of_html(std::string_view html);

}  // namespace Mirel::RFC822

#include "mail/engine/rfc822/rfc822-filter-blockquotes.h"
#include "mail/engine/rfc822/rfc822-filter-plain.h"

namespace Mirel::RFC822 {

void FilterPlain::filter(std::string_view in, std::string& out) {
  for (char c : in) {
    if (at_line_start_ && c == '>') {
      out += '\x7f';
      continue;
    }
    at_line_start_ = false;
    if (c == '\n') at_line_start_ = true;
    out += c;
  }
}

void FilterBlockquotes::reset() {
  at_line_start_ = true;
  in_tag_ = false;
  open_depth_ = 0;
  level_ = 0;
  started_ = false;
}

void FilterBlockquotes::filter(std::string_view in, std::string& out) {
  if (!started_) {
    out += "<div class=\"plaintext\" style=\"white-space: pre-wrap;\">";
    started_ = true;
  }
  for (char c : in) {
    if (at_line_start_ && !in_tag_) {
      if (c == '\x7f') {
        level_++;
        continue;
      }
      if (c == '<') {
        in_tag_ = true;
        out += c;
        continue;
      }
      for (; open_depth_ < level_; open_depth_++) out += "<blockquote>";
      for (; open_depth_ > level_; open_depth_--) out += "</blockquote>";
      at_line_start_ = false;
    }
    if (c == '\n') {
      if (out.size() > 3 && out.compare(out.size() - 4, 4, "\n-- ") == 0) {
        out.resize(out.size() - 3);
        out += "<div>-- \n</div>";
      } else {
        out += '\n';
      }
      at_line_start_ = true;
      level_ = 0;
      continue;
    }
    if (c == '>') in_tag_ = false;
    out += c;
  }
}

void FilterBlockquotes::complete(std::string_view in, std::string& out) {
  filter(in, out);
  for (; open_depth_ > 0; open_depth_--) out += "</blockquote>";
  out += "</div>";
}

}  // namespace Mirel::RFC822

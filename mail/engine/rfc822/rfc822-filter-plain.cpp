#include "mail/engine/rfc822/rfc822-filter-plain.h"
#include "mail/engine/rfc822/rfc822-filter-blockquotes.h"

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
  tail_.clear();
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
      if ((tail_ + out).ends_with("\n-- ") && out.size() >= 3) {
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
  tail_ += out.substr(out.size() > 4 ? out.size() - 4 : 0);
  if (tail_.size() > 4) tail_.erase(0, tail_.size() - 4);
}

void FilterBlockquotes::complete(std::string_view in, std::string& out) {
  filter(in, out);
  for (; open_depth_ > 0; open_depth_--) out += "</blockquote>";
  out += "</div>";
}

}  // namespace Mirel::RFC822

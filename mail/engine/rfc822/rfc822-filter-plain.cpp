/*
 * Holds two stages of turning quoted plain text into HTML. FilterPlain swaps the ">" bytes that
 * open a line for 0x7F, which cannot be confused with the ">" of a tag. FilterBlockquotes counts
 * those markers per line and opens or closes as many block quotes as the depth changed by. Its
 * output is balanced only after complete().
 */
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
  candidate_ = false;
  pending_.clear();
}

void FilterBlockquotes::filter(std::string_view in, std::string& out) {
  static constexpr std::string_view separator = "-- ";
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
      // A tag opening a line leaves at_line_start_ set, so markers straight after the tag still
      // count towards the depth.
      if (c == '<') {
        in_tag_ = true;
        candidate_ = false;
        out += c;
        continue;
      }
      if (open_depth_ != level_) candidate_ = false;
      for (; open_depth_ < level_; open_depth_++) out += "<blockquote>";
      for (; open_depth_ > level_; open_depth_--) out += "</blockquote>";
      at_line_start_ = false;
    }
    if (c == '\n') {
      if (candidate_ && pending_ == separator)
        out += "<div>-- \n</div>";
      else
        out += pending_ + '\n';
      pending_.clear();
      candidate_ = true;
      at_line_start_ = true;
      level_ = 0;
      continue;
    }
    if (candidate_ && pending_.size() < separator.size() && c == separator[pending_.size()]) {
      pending_ += c;
      continue;
    }
    // The line is no separator after all, so the held bytes go out first: for "--x", "--" and then
    // "x".
    out += pending_;
    pending_.clear();
    candidate_ = false;
    if (c == '>') in_tag_ = false;
    out += c;
  }
}

void FilterBlockquotes::complete(std::string_view in, std::string& out) {
  filter(in, out);
  // A held "-- " without a line end is written as ordinary text, before the quotes around it are
  // closed.
  out += pending_;
  pending_.clear();
  for (; open_depth_ > 0; open_depth_--) out += "</blockquote>";
  out += "</div>";
}

}  // namespace Mirel::RFC822

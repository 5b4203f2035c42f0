/*
 * Rewrites format=flowed text byte by byte, holding back spaces, carriage returns and line breaks
 * until later bytes show what they mean. A CRLF only records whether a space came before it. The
 * break is written, or left out to join the lines, once the first byte after the next line's quote
 * marks arrives. All of this state lives in members, so a chunk may end anywhere.
 */
#include "mail/engine/rfc822/rfc822-filter-flowed.h"

namespace Mirel::RFC822 {

FilterFlowed::FilterFlowed(bool to_html, bool delete_space)
    : quote_marker_(to_html ? '\x7f' : '>'), delete_space_(delete_space) {
  reset();
}

void FilterFlowed::reset() {
  saw_space_ = false;
  saw_cr_ = false;
  last_was_soft_ = false;
  first_line_ = true;
  at_line_start_ = true;
  previous_depth_ = 0;
  depth_ = 0;
  tail_.clear();
}

void FilterFlowed::filter(std::string_view in, std::string& out) {
  // Has to run before depth_ is cleared, since it writes one marker per level of the line that is
  // starting.
  auto hard_break = [&] {
    out += "\r\n";
    out.append(depth_, quote_marker_);
  };
  for (char c : in) {
    if (at_line_start_) {
      if (c == '>') {
        depth_++;
        continue;
      }
      if (first_line_) {
        out.append(depth_, quote_marker_);
      } else if (!last_was_soft_ || depth_ != previous_depth_) {
        hard_break();
      } else if ((tail_ + out).ends_with("\n-- ")) {
        // A signature separator is never joined with what follows.
        hard_break();
      }
      first_line_ = false;
      at_line_start_ = false;
      previous_depth_ = depth_;
      depth_ = 0;
      // The space stuffed after quotation marks.
      if (c == ' ') continue;
    }
    switch (c) {
      case '\r':
        if (saw_cr_) {
          if (saw_space_) out += ' ';
          saw_space_ = false;
          out += '\r';
        }
        saw_cr_ = true;
        break;
      case ' ':
        if (saw_space_) out += ' ';
        saw_space_ = true;
        saw_cr_ = false;
        break;
      case '\n':
        if (saw_cr_) {
          last_was_soft_ = saw_space_;
          if (saw_space_ && !delete_space_) out += ' ';
          at_line_start_ = true;
          depth_ = 0;
        } else {
          if (saw_space_) out += ' ';
          out += '\n';
        }
        saw_space_ = false;
        saw_cr_ = false;
        break;
      default:
        if (saw_space_) out += ' ';
        saw_space_ = false;
        saw_cr_ = false;
        out += c;
        break;
    }
  }
  // Four bytes are the length of "\n-- "; old tail and new output are taken together, so a
  // separator written over two chunks is still found.
  tail_ = (tail_ + out.substr(out.size() > 4 ? out.size() - 4 : 0));
  if (tail_.size() > 4) tail_.erase(0, tail_.size() - 4);
}

}  // namespace Mirel::RFC822

#pragma once
// Reads format=flowed text (RFC 3676): soft line breaks are joined, quotation depth becomes one
// marker byte per level (0x7F when feeding the HTML chain, ">" otherwise), and the space stuffed
// after quotation marks is dropped.
#include "mail/engine/rfc822/rfc822-filter.h"

namespace Mirel::RFC822 {

class FilterFlowed : public Filter {
 public:
  FilterFlowed(bool to_html, bool delete_space);
  static Mime::GRef<GMimeFilter> create(bool to_html, bool delete_space) {
    return to_gmime(std::make_unique<FilterFlowed>(to_html, delete_space));
  }

  std::unique_ptr<Filter> copy() const override { return std::make_unique<FilterFlowed>(*this); }
  void filter(std::string_view in, std::string& out) override;
  void reset() override;

 private:
  char quote_marker_;
  bool delete_space_;
  bool saw_space_ = false;
  bool saw_cr_ = false;
  bool last_was_soft_ = false;
  bool first_line_ = true;
  bool at_line_start_ = true;
  unsigned previous_depth_ = 0;
  unsigned depth_ = 0;
  // The last bytes written, across chunks, to recognise a signature separator line.
  std::string tail_;
};

}  // namespace Mirel::RFC822

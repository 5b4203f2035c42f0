#pragma once
// Turns the 0x7F quotation markers of HTML made from plain text into nested block quotes, inside
// one pre-wrapped plain-text division.
#include "mail/engine/rfc822/rfc822-filter.h"

namespace Mirel::RFC822 {

class FilterBlockquotes : public Filter {
 public:
  FilterBlockquotes() { reset(); }
  static Mime::GRef<GMimeFilter> create() { return to_gmime(std::make_unique<FilterBlockquotes>()); }

  std::unique_ptr<Filter> copy() const override { return std::make_unique<FilterBlockquotes>(*this); }
  void filter(std::string_view in, std::string& out) override;
  void complete(std::string_view in, std::string& out) override;
  void reset() override;

 private:
  bool at_line_start_ = true;
  bool in_tag_ = false;
  unsigned open_depth_ = 0;
  unsigned level_ = 0;
  bool started_ = false;
  // A line that may still turn out to be the signature separator "-- " is held back until its
  // end, so the separator is recognised wherever the input was split.
  bool candidate_ = false;
  std::string pending_;
};

}  // namespace Mirel::RFC822

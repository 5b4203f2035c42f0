#pragma once
// Marks the quotation of plain text for the HTML chain: each ">" that opens a line becomes 0x7F.
#include "mail/engine/rfc822/rfc822-filter.h"

namespace Mirel::RFC822 {

class FilterPlain : public Filter {
 public:
  FilterPlain() { reset(); }
  static Mime::GRef<GMimeFilter> create() { return to_gmime(std::make_unique<FilterPlain>()); }

  std::unique_ptr<Filter> copy() const override { return std::make_unique<FilterPlain>(*this); }
  void filter(std::string_view in, std::string& out) override;
  void reset() override { at_line_start_ = true; }

 private:
  bool at_line_start_ = true;
};

}  // namespace Mirel::RFC822

#pragma once
// One line of UTF-8 text shown for a message in lists.
#include <memory>
#include <string>

#include "mail/engine/rfc822/rfc822-text.h"

namespace Mirel::RFC822 {

class PreviewText : public Text {
 public:
  explicit PreviewText(std::shared_ptr<const Memory::Buffer> buffer) : Text(std::move(buffer)) {}
  static std::shared_ptr<PreviewText> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<PreviewText>(std::move(buffer));
  }
  static std::shared_ptr<PreviewText> create_from_string(const std::string& preview);
  // From the fetched start of a body part and that part's MIME header: decoded by the header's
  // transfer encoding and charset, tags stripped from HTML, MIME header lines, boundaries, quoted
  // and blank lines left out, the rest joined with single blanks.
  static std::shared_ptr<PreviewText> create_with_header(
      const std::shared_ptr<const Memory::Buffer>& preview,
      const std::shared_ptr<const Memory::Buffer>& preview_header);
};

}  // namespace Mirel::RFC822

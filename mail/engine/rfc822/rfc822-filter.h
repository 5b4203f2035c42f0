#pragma once
// Base of the layer's own GMime stream filters. The logic is plain C++ working chunk by chunk;
// to_gmime() wraps a filter in a GMime filter object for a filter stream.
#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <string_view>

#include "mail/engine/mime/gmime-ref.h"

namespace Mirel::RFC822 {

class Filter {
 public:
  virtual ~Filter() = default;
  // An independent filter in the same state.
  virtual std::unique_ptr<Filter> copy() const = 0;
  // Processes one chunk, appending to `out` (which starts empty for each chunk). State carries
  // over, so input may be split anywhere.
  virtual void filter(std::string_view in, std::string& out) = 0;
  // The last chunk.
  virtual void complete(std::string_view in, std::string& out) { filter(in, out); }
  virtual void reset() = 0;

  // Runs the whole input through a fresh copy, as one chunk plus completion.
  std::string run(std::string_view in) const;

  // Takes the filter over into a GMime filter.
  static Mime::GRef<GMimeFilter> to_gmime(std::unique_ptr<Filter> filter);
};

}  // namespace Mirel::RFC822

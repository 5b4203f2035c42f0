/*
 * Keeps running counts over the bytes fed in and turns them into a GMime encoding for a given
 * constraint. All state lives in the counters, so chunks may be split anywhere, even inside a
 * line, and asking for a result changes nothing.
 */
#pragma once
// Counts what decides a part's transfer encoding, chunk by chunk, so a file can be scanned with
// asynchronous reads and a GMime stream with plain ones alike.
#include <gmime/gmime.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace Mirel::RFC822::Detail {

class EncodingScan {
 public:
  void feed(std::string_view chunk) {
    for (char c : chunk) {
      auto byte = static_cast<unsigned char>(c);
      total_++;
      if (byte == '\n') {
        longest_ = std::max(longest_, line_);
        line_ = 0;
        continue;
      }
      // The line feed itself is not counted in the length, but a carriage return is.
      line_++;
      if (byte == 0)
        nul_++;
      else if (byte >= 0x80)
        eight_bit_++;
    }
  }

  GMimeContentEncoding result(GMimeEncodingConstraint constraint) const {
    // Includes a last line that has no line feed yet.
    int64_t longest = std::max(longest_, line_);
    switch (constraint) {
      case GMIME_ENCODING_CONSTRAINT_7BIT:
        if (nul_ > 0) return GMIME_CONTENT_ENCODING_BASE64;
        // Quoted-printable is chosen up to 17 percent of all bytes, rounded down: of 10 bytes one
        // may be eight-bit, two give base64.
        if (eight_bit_ > 0)
          return eight_bit_ <= static_cast<int64_t>(static_cast<double>(total_) * 0.17)
                     ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                     : GMIME_CONTENT_ENCODING_BASE64;
        if (longest >= 999) return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
        return GMIME_CONTENT_ENCODING_DEFAULT;
      case GMIME_ENCODING_CONSTRAINT_8BIT:
        if (nul_ > 0) return GMIME_CONTENT_ENCODING_BASE64;
        if (longest >= 999) return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
        return GMIME_CONTENT_ENCODING_DEFAULT;
      case GMIME_ENCODING_CONSTRAINT_BINARY:
        // Line length plays no part here.
        return nul_ > 0 || eight_bit_ > 0 ? GMIME_CONTENT_ENCODING_BINARY : GMIME_CONTENT_ENCODING_DEFAULT;
    }
    return GMIME_CONTENT_ENCODING_DEFAULT;
  }

 private:
  int64_t total_ = 0, eight_bit_ = 0, nul_ = 0, line_ = 0, longest_ = 0;
};

}  // namespace Mirel::RFC822::Detail

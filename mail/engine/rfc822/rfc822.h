#pragma once
// What the whole RFC 822 layer shares: its one-time set-up, its error domain, the parser options
// every GMime parse uses, and the marker base of its header values.
#include <gmime/gmime.h>

#include "common/error-domain.h"

namespace Mirel::RFC822 {

enum class ErrorCode { INVALID = 0, NOT_FOUND = 1, FAILED = 2 };

const Halcyra::ErrorDomain& error_domain();
[[noreturn]] void raise(ErrorCode code, const Glib::ustring& message);

// Sets GMime up on the first call; later calls only count. Every other operation of the layer
// calls it too, so a caller that forgot cannot crash GMime.
void init();
int get_init_count();

// Options for every parse: RFC 2047 words are decoded leniently (encoded words inside other
// words, unencoded 8-bit text, broken charsets), as real mail needs.
GMimeParserOptions* parser_options();

// Marks a value as one of an RFC 822 message's (ids, dates, subjects, blocks, address lists).
class MessageData {
 public:
  virtual ~MessageData() = default;
};

}  // namespace Mirel::RFC822

#pragma once
// The flat form of one received line, as the reader leaves it: every parameter is one token in
// depth-first order, strings are spans of one text block, and all of it lives in the line's arena,
// freed at once. A list's children are made into parameters only when someone asks for them, so
// code that reads tokens directly (the FETCH decoder) never builds them.
#include <cstdint>
#include <memory>
#include <string_view>

#include "mail/engine/memory/buffer.h"

namespace Mirel::Imap {
class ParameterArena;
}

namespace Mirel::Imap::Detail {

enum class TokenKind : uint8_t { UNQUOTED, NUMBER, QUOTED, LITERAL, LIST, CODE };

struct Token {
  // Strings: the first byte in the text block; literals: the index of their buffer.
  uint32_t offset;
  // Strings: their length; lists and codes: their number of children.
  uint32_t size;
  // The index past this token and everything inside it.
  uint32_t end;
  TokenKind kind;

  bool is_string() const { return kind <= TokenKind::QUOTED; }
  bool is_list() const { return kind >= TokenKind::LIST; }
};

struct TokenLine {
  const Token* tokens;
  uint32_t count;
  const char* text;
  const std::shared_ptr<const Memory::Buffer>* literals;
  ParameterArena* arena;

  std::string_view text_of(const Token& token) const { return {text + token.offset, token.size}; }
  std::string_view text_of(uint32_t index) const { return text_of(tokens[index]); }
  // The index of the first child of the list at `index`; children follow one another by `end`.
  static uint32_t first_child(uint32_t index) { return index + 1; }
};

}  // namespace Mirel::Imap::Detail

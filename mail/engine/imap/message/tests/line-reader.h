/*
 * Walks the text once with a single position that the reading methods share and move past what
 * they have taken. read_into looks at the next character, hands strings, literals and atoms to
 * their own methods, and calls itself for a nested list or response code. A finished read leaves
 * the position at the end, so an object serves for one response. The text is only viewed, so it
 * must outlive the reader, while the tree it returns holds copies.
 */
#pragma once
// Test support: one server response written as in the RFC's examples (literals inline after their
// "{n}" CR LF) turned into a parameter tree. Deliberately simple: it knows atoms (with bracketed
// sections such as BODY[HEADER.FIELDS (FROM)]), quoted strings, literals, lists and one response code
// after a status word. Malformed input raises std::runtime_error.
#include <glib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap::Test {

class LineReader {
 public:
  explicit LineReader(std::string_view wire) : wire_(wire) {}

  std::shared_ptr<RootParameters> read() {
    auto root = RootParameters::create();
    read_into(*root, /*depth=*/0);
    return root;
  }

 private:
  static bool is_status_word(const std::string& word) {
    for (const char* status : {"OK", "NO", "BAD", "PREAUTH", "BYE"})
      if (g_ascii_strcasecmp(word.c_str(), status) == 0) return true;
    return false;
  }

  // Depth 0 is the line itself, which ends at CR, LF or the end of the text. Deeper levels must
  // end with a closing character, which the inner call consumes before it returns.
  void read_into(ListParameter& list, int depth) {
    while (pos_ < wire_.size()) {
      const char ch = wire_[pos_];
      if (ch == ' ') {
        ++pos_;
      } else if (ch == '\r' || ch == '\n') {
        if (depth != 0) throw std::runtime_error("line ends inside a list");
        // Whatever follows the first line end is ignored. The line ends inside literals never get
        // here, because read_literal takes them along with the content.
        pos_ = wire_.size();
        return;
      } else if (ch == '(') {
        ++pos_;
        auto child = ListParameter::create();
        read_into(*child, depth + 1);
        list.add(child);
      } else if (ch == ')' || ch == ']') {
        ++pos_;
        if (depth == 0) throw std::runtime_error("unbalanced close");
        return;
      } else if (ch == '[' && depth == 0 && list.get_size() == 2 && list.get_if_string(1) &&
                 is_status_word(list.get_if_string(1)->get_ascii())) {
        // A bracket opens a response code only as the third element after a status word, as in "*
        // OK [ALERT] text". Anywhere else it is the start or a part of an atom.
        ++pos_;
        auto code = ResponseCode::create();
        read_into(*code, depth + 1);
        list.add(code);
      } else if (ch == '"') {
        list.add(read_quoted());
      } else if (ch == '{') {
        list.add(read_literal());
      } else {
        list.add(read_atom(depth));
      }
    }
    if (depth != 0) throw std::runtime_error("input ends inside a list");
  }

  std::shared_ptr<Parameter> read_quoted() {
    std::string text;
    // The loop starts by stepping over the opening quote. A backslash lets the next character
    // through as it is, so \" does not end the string.
    for (++pos_; pos_ < wire_.size(); ++pos_) {
      char ch = wire_[pos_];
      if (ch == '\\' && pos_ + 1 < wire_.size()) {
        text.push_back(wire_[++pos_]);
      } else if (ch == '"') {
        ++pos_;
        return QuotedStringParameter::create(text);
      } else {
        text.push_back(ch);
      }
    }
    throw std::runtime_error("unterminated quoted string");
  }

  std::shared_ptr<Parameter> read_literal() {
    const size_t close = wire_.find('}', pos_);
    if (close == std::string_view::npos) throw std::runtime_error("unterminated literal size");
    const size_t size = std::stoul(std::string(wire_.substr(pos_ + 1, close - pos_ - 1)));
    pos_ = close + 1;
    if (wire_.compare(pos_, 2, "\r\n") != 0) throw std::runtime_error("literal without CRLF");
    pos_ += 2;
    // The size is compared with what remains, and not added to the position, so a huge number
    // cannot wrap around and pass.
    if (size > wire_.size() - pos_) throw std::runtime_error("literal runs past the input");
    auto literal = LiteralParameter::create(Memory::StringBuffer::create(std::string(wire_.substr(pos_, size))));
    pos_ += size;
    return literal;
  }

  std::shared_ptr<Parameter> read_atom(int depth) {
    std::string text;
    int brackets = 0;
    while (pos_ < wire_.size()) {
      const char ch = wire_[pos_];
      // Blanks and parentheses end an atom only outside its brackets, which keeps
      // "BODY[HEADER.FIELDS (FROM)]" in one piece.
      if (brackets == 0 && (ch == ' ' || ch == '(' || ch == ')' || ch == '\r' || ch == '\n')) break;
      // Inside a response code a bracket that the atom did not open belongs to the code: in
      // "[UIDNEXT 5]" the atom is "5", and the bracket is left for read_into.
      if (brackets == 0 && ch == ']' && depth > 0) break;
      if (ch == '[') ++brackets;
      if (ch == ']' && brackets > 0) --brackets;
      text.push_back(ch);
      ++pos_;
    }
    return AtomParameter::create(text);
  }

  std::string_view wire_;
  size_t pos_ = 0;
};

}  // namespace Mirel::Imap::Test

#include "mail/engine/imap/parameter/mailbox-parameter.h"

#include <glibmm/convert.h>

#include <optional>

#include "common/log.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/util/imap-utf7.h"

namespace Mirel::Imap {

// A server may send a name that is not modified UTF-7 (a stray "&", a broken run, raw 8-bit bytes),
// and it knows the mailbox only by those bytes. Such a name is kept as text that shows the bytes:
// every byte of what does not decode that is "&", a backslash, a control or an 8-bit byte is written
// "\xHH" (upper-case hex), and encoding turns each "\xHH" back into its byte. What decodes stays as
// it decodes. A backslash the server sent before "x" and two such digits is written "\x5C", so no
// name that decodes is ever read as holding escapes, and every wire name comes back byte for byte.
namespace {

bool is_upper_hex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

int hex_value(char ch) { return ch <= '9' ? ch - '0' : ch - 'A' + 10; }

bool escape_at(std::string_view text, size_t i) {
  return i + 3 < text.size() && text[i] == '\\' && text[i + 1] == 'x' && is_upper_hex(text[i + 2]) &&
         is_upper_hex(text[i + 3]);
}

void append_escape(std::string& out, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// The bytes of a part that does not decode, shown.
void append_undecoded(std::string& out, std::string_view bytes) {
  for (char ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte == '&' || byte == '\\' || byte < 0x20 || byte >= 0x7F)
      append_escape(out, byte);
    else
      out += ch;
  }
}

// The text of one encoded run ("&...-"), only when encoding that text gives the run back: a run of
// plain characters, of nothing ("&AAA-") or with stray bits names a mailbox no decoded text would.
std::optional<std::string> decode_run(std::string_view run, std::string& why) {
  try {
    std::string text = ImapUtf7::imap_utf7_to_utf8(run);
    if (ImapUtf7::utf8_to_imap_utf7(text) == run) return text;
    why = "not in its one encoded form";
  } catch (const Glib::Error& err) {
    why = err.what();
  }
  return std::nullopt;
}

}  // namespace

std::string MailboxParameter::encode_name(std::string_view name) {
  std::string wire;
  size_t plain_from = 0;
  for (size_t i = 0; i < name.size();) {
    if (!escape_at(name, i)) {
      ++i;
      continue;
    }
    wire += ImapUtf7::utf8_to_imap_utf7(name.substr(plain_from, i - plain_from));
    wire += static_cast<char>(hex_value(name[i + 2]) * 16 + hex_value(name[i + 3]));
    i += 4;
    plain_from = i;
  }
  wire += ImapUtf7::utf8_to_imap_utf7(name.substr(plain_from));
  return wire;
}

std::string MailboxParameter::decode_name(std::string_view wire) {
  std::string name;
  std::string why;
  // Two runs that touch would be one run once encoded again: the second is kept as bytes.
  bool after_run = false;
  for (size_t i = 0; i < wire.size();) {
    const char ch = wire[i];
    if (ch == '&') {
      if (i + 1 < wire.size() && wire[i + 1] == '-') {
        name += '&';
        i += 2;
        after_run = false;
        continue;
      }
      const size_t close = wire.find('-', i + 1);
      const size_t end = close == std::string_view::npos ? wire.size() : close + 1;
      const std::string_view run = wire.substr(i, end - i);
      std::optional<std::string> text;
      if (close == std::string_view::npos)
        why = "unterminated encoded text";
      else if (after_run)
        why = "Illegal break in encoded text";
      else
        text = decode_run(run, why);
      after_run = text.has_value();
      if (text)
        name += *text;
      else
        append_undecoded(name, run);
      i = end;
      continue;
    }
    after_run = false;
    if (static_cast<unsigned char>(ch) >= 0x80) {
      why = "8-bit data";
      append_escape(name, static_cast<unsigned char>(ch));
    } else if (ch == '\\' && escape_at(wire, i)) {
      append_escape(name, '\\');
    } else {
      name += ch;
    }
    ++i;
  }
  if (!why.empty()) HLOG_DEBUG("Invalid mailbox name '%s': %s", std::string(wire).c_str(), why.c_str());
  return name;
}

std::shared_ptr<MailboxParameter> MailboxParameter::create(std::string_view mailbox) {
  return std::make_shared<MailboxParameter>(encode_name(mailbox));
}

std::shared_ptr<MailboxParameter> MailboxParameter::create_from_string_parameter(
    const StringParameter& param) {
  return std::make_shared<MailboxParameter>(param.get_ascii());
}

std::string MailboxParameter::decode() const { return decode_name(get_ascii()); }

void MailboxParameter::serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  if (DataFormat::is_quoting_required(get_ascii()) == DataFormat::Quoting::UNALLOWED) {
    LiteralParameter literal(Memory::StringBuffer::create(get_ascii()));
    literal.serialize(ser, tag);
    return;
  }
  serialize_string(ser);
}

}  // namespace Mirel::Imap

/*
 * Builds the text of a test message with CRLF line ends, then doubles leading dots to give the
 * form sent after DATA.
 */
#include "mail/engine/smtp/tests/test-message.h"

namespace Mirel::Smtp::Test {

namespace {
std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& a : list) out += (out.empty() ? "" : ", ") + a;
  return out;
}
}  // namespace

std::vector<std::string> TestMessage::get_recipient_addresses() const {
  std::vector<std::string> all = to;
  all.insert(all.end(), cc.begin(), cc.end());
  // Bcc addresses count as recipients here, but network_text() writes no header for them.
  all.insert(all.end(), bcc.begin(), bcc.end());
  return all;
}

std::string TestMessage::network_text() const {
  std::string text;
  if (!from.empty()) text += "From: " + from + "\r\n";
  if (!to.empty()) text += "To: " + joined(to) + "\r\n";
  if (!cc.empty()) text += "Cc: " + joined(cc) + "\r\n";
  text += "Subject: " + subject + "\r\n\r\n";
  for (char ch : body) {
    if (ch == '\n') text += '\r';
    text += ch;
  }
  return text;
}

std::shared_ptr<const Memory::Buffer> TestMessage::get_network_buffer_without_bcc() const {
  const std::string text = network_text();
  std::string stuffed;
  // The text's first character also starts a line. A body line "." becomes "..", as a lone dot
  // would end the data; the dot in "Hi." stays single.
  bool line_start = true;
  for (char ch : text) {
    if (line_start && ch == '.') stuffed += '.';
    stuffed += ch;
    line_start = ch == '\n';
  }
  return Memory::StringBuffer::create(std::move(stuffed));
}

}  // namespace Mirel::Smtp::Test

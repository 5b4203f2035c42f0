#pragma once
// A message whose every level carries a text body, one attachment of `payload` bytes and, but for the
// last, the next level as an attached message: the shape that once made each level store a copy of
// all the levels below it.
#include <string>

namespace Mirel::RFC822::Test {

inline std::string nested_messages(int levels, size_t payload) {
  // Each level opens before the next and closes after it, so the text is built from both ends.
  std::string opening, closing;
  for (int level = 0; level < levels; level++) {
    const std::string n = std::to_string(level), boundary = "level-" + n;
    opening += "From: Sender <sender@example.org>\r\nTo: owner@example.com\r\nSubject: level " + n +
               "\r\nMessage-ID: <level" + n + "@example.org>\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\n" +
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" +
               boundary + "\r\nContent-Type: text/plain\r\n\r\ntext " + n + "\r\n--" + boundary +
               "\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
               "filename=\"note-" +
               n + ".txt\"\r\n\r\n" + std::string(payload, char('a' + level % 26)) + "\r\n";
    if (level + 1 < levels) opening += "--" + boundary + "\r\nContent-Type: message/rfc822\r\n\r\n";
    closing.insert(0, (level + 1 < levels ? "\r\n--" : "--") + boundary + "--\r\n");
  }
  return opening + closing;
}

}  // namespace Mirel::RFC822::Test

#pragma once
// Stand-in for the engine's folder roles until the object model is on the main line; the values and
// nicks are the object model's, so switching over changes no stored or logged text.
namespace Mirel::Imap::Seam {

enum class SpecialFolderType {
  NONE = 0,
  INBOX = 1,
  SEARCH = 2,
  DRAFTS = 3,
  SENT = 4,
  FLAGGED = 5,
  IMPORTANT = 6,
  ALL_MAIL = 7,
  SPAM = 8,
  TRASH = 9,
  OUTBOX = 10,
  ARCHIVE = 11,
};

inline const char* to_string(SpecialFolderType type) {
  static const char* const NICKS[] = {"none", "inbox",    "search", "drafts", "sent",   "flagged",
                                      "important", "all-mail", "spam", "trash", "outbox", "archive"};
  const int index = static_cast<int>(type);
  return index >= 0 && index <= 11 ? NICKS[index] : "none";
}

}  // namespace Mirel::Imap::Seam

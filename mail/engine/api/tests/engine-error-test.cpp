/*
 * Pins values that must not drift: the domain name, text and codes of engine errors, and the
 * numbers, nicks and display names of special folder types. Everything is checked through plain
 * function calls, with no engine or mail server.
 */
#include <gtest/gtest.h>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/special-folder-type.h"

namespace Mirel {
namespace {

TEST(EngineError, CarriesDomainAndCode) {
  try {
    raise_engine_error(EngineError::NOT_USABLE, "Revokable not valid");
    FAIL();
  } catch (const Glib::Error& e) {
    EXPECT_STREQ(g_quark_to_string(e.domain()), "mirel_engine_error-quark");
    EXPECT_EQ(e.code(), 8);
    EXPECT_EQ(e.what(), Glib::ustring("Revokable not valid"));
    EXPECT_TRUE(is_engine_error(e, EngineError::NOT_USABLE));
    EXPECT_FALSE(is_engine_error(e, EngineError::NOT_OPEN));
  }
  EXPECT_EQ(int(EngineError::MISSING_FIELDS), 6);
  EXPECT_EQ(int(EngineError::UNSUPPORTED), 13);
}

TEST(SpecialFolderType, NamesAndDisplayNames) {
  struct Case {
    int number;
    const char* nick;
    const char* display;
  };
  const Case cases[] = {
      {0, "none", "None"},           {1, "inbox", "Inbox"},       {2, "search", "Search"},
      {3, "drafts", "Drafts"},       {4, "sent", "Sent Mail"},    {5, "flagged", "Starred"},
      {6, "important", "Important"}, {7, "all-mail", "All Mail"}, {8, "spam", "Spam"},
      {9, "trash", "Trash"},         {10, "outbox", "Outbox"},    {11, "archive", "Archive"}};
  for (const auto& c : cases) {
    auto type = static_cast<SpecialFolderType>(c.number);
    EXPECT_EQ(to_string(type), c.nick);
    EXPECT_EQ(get_display_name(type), c.display);
    EXPECT_EQ(special_folder_type_from_string(c.nick), type);
  }
  // 11 is the highest number in the table, so 12 and -1 show that values outside it fall back to
  // the display name of 0.
  EXPECT_EQ(get_display_name(static_cast<SpecialFolderType>(12)), "None");
  EXPECT_EQ(get_display_name(static_cast<SpecialFolderType>(-1)), "None");
  // Parsing knows the exact lower-case nick, not the display name, and yields no value instead of
  // falling back to the type numbered 0.
  EXPECT_FALSE(special_folder_type_from_string("Inbox"));
}

TEST(SpecialFolderType, OnlySentAndOutboxAreOutgoing) {
  for (int i = 0; i <= 11; ++i) {
    auto type = static_cast<SpecialFolderType>(i);
    EXPECT_EQ(is_outgoing(type), type == SpecialFolderType::SENT || type == SpecialFolderType::OUTBOX) << i;
  }
}

}  // namespace
}  // namespace Mirel

// One conversation row: who it names, how it is laid out in both text directions, and its size.
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/treeview.h>

#include <functional>

#include "mail/client/conversation-list/conversation-list-view.h"
#include "mail/client/conversation-list/formatted-conversation-data.h"
#include "mail/client/conversation-list/tests/toolkit.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email-properties.h"
#include "mail/engine/api/email.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/app/tests/memory-account.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-subject.h"

namespace {

using namespace Mirel;

// Gives each test email a received date chosen by the test; the second base argument is a fixed
// 100, so rows never differ by it.
class Properties : public EmailProperties {
 public:
  explicit Properties(Glib::DateTime received) : EmailProperties(std::move(received), 100) {}
  std::string to_string() const override { return "test"; }
};

// Only the sender's address has to be given. A case that sets nothing more gets a read message
// addressed to the account's own address, which is what the order of the fields and their defaults
// allow.
struct Sender {
  std::string from;  // RFC 822 address list
  bool unread = false;
  std::string to = "tester@example.com";
};

// The toolkit is up before the fixture's widgets are made.
struct GtkInit {
  GtkInit() { init_toolkit(); }
};

// GtkInit is a base and not a member because bases are constructed before members: its constructor
// has run by the time the window and the tree view below are built. Moving that call into SetUp
// would be too late, since SetUp runs after the members exist.
class Row : public ::testing::Test, private GtkInit {
 protected:
  void SetUp() override {
    account = AppTest::MemoryAccount::create();
    inbox = account->add_folder("INBOX", SpecialFolderType::INBOX);
    sent = account->add_folder("Sent", SpecialFolderType::SENT);
    window.add(view);
    window.set_size_request(400, 200);
    window.show_all();
  }

  // A conversation of one email per sender, the first the oldest.
  std::shared_ptr<App::Conversation> conversation(const std::vector<Sender>& senders,
                                                   const std::string& subject = "Re: Lunch") {
    // Builds the emails by hand, with no folder or store behind them. The list must run from
    // oldest to newest, as the dates are handed out in list order.
    auto c = App::Conversation::create(nullptr);
    int n = 0;
    for (const auto& s : senders) {
      // The serial belongs to the fixture and not to this call, so ids stay distinct even when one
      // test makes several conversations.
      auto email = Email::create(std::make_shared<AppTest::TestId>(++serial));
      // The first email is dated 60 minutes ago, the second 59, the third 58. The same time serves
      // as send date and received date, so ordering by either gives the list order.
      auto when = Glib::DateTime::create_now_local().add_minutes(-60 + n++);
      email->set_send_date(RFC822::Date::create_from_date_time(when));
      email->set_originators(RFC822::MailboxAddresses::create_from_rfc822_string(s.from), nullptr, nullptr);
      email->set_receivers(RFC822::MailboxAddresses::create_from_rfc822_string(s.to), nullptr, nullptr);
      email->set_full_references(nullptr, nullptr, nullptr);
      email->set_message_subject(RFC822::Subject::create(subject));
      email->set_email_properties(std::make_shared<Properties>(when));
      auto flags = EmailFlags::create();
      if (s.unread) flags->add(EmailFlags::get_UNREAD());
      email->set_flags(flags);
      c->add(email, nullptr);
    }
    return c;
  }
  // Makes a new row on every call, taking its state from the conversation. Without a folder the
  // row is one of the inbox.
  std::shared_ptr<FormattedConversationData> data(const std::shared_ptr<App::Conversation>& c,
                                                  const std::shared_ptr<AppTest::MailFolder>& folder = nullptr) {
    auto latest = c->get_latest_recv_email(App::ConversationLocation::ANYWHERE);
    return FormattedConversationData::create(c, latest, folder ? *folder : *inbox,
                                             {RFC822::MailboxAddress::create(std::nullopt, "Tester@Example.com")});
  }
  // Returns where the parts of the row were placed in a cell 400 wide. The sizes are shared by all
  // rows, not kept in one, so they must be calculated for the same preview setting before the row
  // height is read and the row rendered.
  FormattedConversationData::Geometry layout(FormattedConversationData& d, bool preview) {
    FormattedConversationData::calculate_sizes(view, preview);
    Gdk::Rectangle cell(0, 0, 400, FormattedConversationData::get_row_height());
    return d.render({}, view, cell, cell, Gtk::CellRendererState(0), false, preview);
  }

  int serial = 0;
  std::shared_ptr<AppTest::MemoryAccount> account;
  std::shared_ptr<AppTest::MailFolder> inbox, sent;
  Gtk::OffscreenWindow window;
  Gtk::TreeView view;
};

// Each case builds its own conversation and compares the whole markup string, so order,
// separators, bold tags and escaping are checked together. In the case with two spellings of Ann's
// address, the third message adds no name: Ann keeps the first place and turns bold because that
// later message is unread.
TEST_F(Row, ParticipantsAreNamedOnceInOrderOfTheirFirstMessage) {
  struct Case {
    const char* what;
    std::vector<Sender> senders;
    Gtk::TextDirection direction;
    std::string markup;
  };
  const Case cases[] = {
      {"own address alone", {{"tester@example.com"}}, Gtk::TEXT_DIR_LTR, "Me"},
      {"one other, full name", {{"\"Mary Ann Smith\" <mary@example.com>"}}, Gtk::TEXT_DIR_LTR, "Mary Ann Smith"},
      {"short forms", {{"\"Doe, John\" <john@example.com>"}, {"\"Mary Ann Smith\" <mary@example.com>"}},
       Gtk::TEXT_DIR_LTR, "John, Mary"},
      {"local part without a name, Me among others",
       {{"bob@example.com"}, {"TESTER@example.com"}},
       Gtk::TEXT_DIR_LTR,
       "bob, Me"},
      {"same address in another case, bold when any of its messages is unread",
       {{"Ann <ann@example.com>"}, {"Bo <bo@example.com>"}, {"Ann <ANN@example.com>", true}},
       Gtk::TEXT_DIR_LTR,
       "<b>Ann</b>, Bo"},
      {"right to left reads from the last", {{"A <a@x.org>"}, {"B <b@x.org>"}, {"C <c@x.org>"}},
       Gtk::TEXT_DIR_RTL, "C, B, A"},
      {"markup characters stay text", {{"\"<Tom> & Co\" <tom@example.com>"}}, Gtk::TEXT_DIR_LTR,
       "&lt;Tom&gt; &amp; Co"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(data(conversation(c.senders))->get_participants_markup(c.direction), c.markup) << c.what;
}

// The same conversation is read from two folders. In the sent folder the row names the recipient,
// as "Me" would say nothing useful there; in the inbox it names the sender, who is the account's
// owner.
TEST_F(Row, SentMailNamesTheRecipients) {
  auto c = conversation({{"tester@example.com", false, "\"Zoe Q\" <zoe@example.com>"}});
  EXPECT_EQ(data(c, sent)->get_participants_markup(Gtk::TEXT_DIR_LTR), "Zoe Q");
  EXPECT_EQ(data(c, inbox)->get_participants_markup(Gtk::TEXT_DIR_LTR), "Me");
}

TEST_F(Row, SubjectStateAndAccessibleName) {
  auto c = conversation({{"Ann <ann@example.com>"}, {"Bo <bo@example.com>", true}}, "Re: <Lunch> & more");
  auto d = data(c);
  // The reply prefix is gone, but the angle brackets and ampersand are plain characters here,
  // unlike in the participants' markup.
  EXPECT_EQ(d->get_subject(), "<Lunch> & more");
  EXPECT_TRUE(d->get_is_unread());
  EXPECT_EQ(d->get_num_emails(), 2);
  auto name = d->get_accessible_name(Gtk::TEXT_DIR_LTR);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // name may go on after the message count. The names appear without bold tags although Bo's
  // message is unread.
  EXPECT_EQ(name.rfind("Ann, Bo, <Lunch> & more, " + d->get_date() + ", unread, 2 messages", 0), 0u) << name;
  EXPECT_FALSE(d->get_date().empty());
  // The date only changes with the clock.
  EXPECT_FALSE(d->update_date_string(Date::ClockFormat::TWENTY_FOUR_HOURS));
}

TEST_F(Row, RowHeightFollowsThePreviewSetting) {
  auto d = data(conversation({{"Ann <ann@example.com>"}}));
  FormattedConversationData::calculate_sizes(view, true);
  // Must be read before the next calculation, which replaces the shared sizes.
  const int with_preview = FormattedConversationData::get_row_height();
  FormattedConversationData::calculate_sizes(view, false);
  const int without = FormattedConversationData::get_row_height();
  EXPECT_EQ(FormattedConversationData::get_preview_height(), 0);
  EXPECT_GT(with_preview, without + 10);
  // Without previews: 6 above and two date-text lines.
  auto g = layout(*d, false);
  // Taking the 6 off the row height leaves two equal lines, and the subject starts one line below
  // the date. A row 38 high would give (38 - 6) / 2 = 16.
  EXPECT_EQ(g.subject.get_y() - g.date.get_y(), (without - 6) / 2);
}

// A conversation of one message has no badge; of two, the badge sits on the subject line without
// previews, at the right end left to right and mirrored at the left end right to left, clear of the
// subject and of the icon column.
TEST_F(Row, CountBadgeIsMirroredRightToLeft) {
  auto single = data(conversation({{"Ann <ann@example.com>"}}));
  EXPECT_FALSE(layout(*single, false).badge);
  auto d = data(conversation({{"Ann <ann@example.com>"}, {"Bo <bo@example.com>"}}));

  view.set_direction(Gtk::TEXT_DIR_LTR);
  auto ltr = layout(*d, false);
  ASSERT_TRUE(ltr.badge);
  // The badge ends 3 short of the cell's right edge, at 397.
  EXPECT_EQ(ltr.badge->get_x() + ltr.badge->get_width(), 400 - 3);
  EXPECT_EQ(ltr.badge->get_y() + 2, ltr.subject.get_y());

  view.set_direction(Gtk::TEXT_DIR_RTL);
  auto rtl = layout(*d, false);
  ASSERT_TRUE(rtl.badge);
  EXPECT_EQ(rtl.badge->get_x(), 9);
  EXPECT_EQ(rtl.badge->get_y() + 2, rtl.subject.get_y());
  EXPECT_GT(rtl.subject.get_x(), rtl.badge->get_x() + rtl.badge->get_width());
  // Together with the check above, this bounds the subject's start on both sides. For a badge 20
  // wide, the start must be greater than 9 + 20 = 29 and at most 378 - 400 + 20 + 40 = 38.
  EXPECT_LE(rtl.subject.get_x() + 400 - rtl.badge->get_width() - 40, 400 - 22);

  // With previews the badge is on the preview line, mirrored the same way.
  auto rtl_preview = layout(*d, true);
  ASSERT_TRUE(rtl_preview.badge);
  EXPECT_EQ(rtl_preview.badge->get_x(), 9);
  view.set_direction(Gtk::TEXT_DIR_LTR);
}

TEST_F(Row, IconsShowWhenUnreadFlaggedOrHovered) {
  auto d = data(conversation({{"Ann <ann@example.com>"}}));
  FormattedConversationData::calculate_sizes(view, true);
  Gdk::Rectangle cell(0, 0, 400, FormattedConversationData::get_row_height());
  // The baseline is a read, unflagged row without the pointer over it; the later renders each
  // change one condition and reuse the same cell.
  auto plain = d->render({}, view, cell, cell, Gtk::CellRendererState(0), false, true);
  EXPECT_FALSE(plain.read_icon);
  EXPECT_FALSE(plain.star_icon);
  auto hovered = d->render({}, view, cell, cell, Gtk::CELL_RENDERER_PRELIT, false, true);
  EXPECT_TRUE(hovered.read_icon);
  EXPECT_TRUE(hovered.star_icon);
  auto selected = d->render({}, view, cell, cell, Gtk::CELL_RENDERER_SELECTED, true, true);
  EXPECT_TRUE(selected.star_icon);
  // Drawn with no state flags again, so the star can come only from the flag just set on the row.
  d->set_is_flagged(true);
  EXPECT_TRUE(d->render({}, view, cell, cell, Gtk::CellRendererState(0), false, true).star_icon);
}

// A row drawn again keeps its layouts only while they are what a new row in its state would draw:
// each step changes what the row shows, and the redrawn row matches a row made fresh for the step.
TEST_F(Row, RedrawnRowFollowsItsStateWidthDirectionAndStyle) {
  auto c = conversation({{"Ann Lee <ann@example.com>", true}, {"Bo Ek <bo@example.com>"}},
                        "A subject long enough to be cut short in a narrow list");
  auto kept = data(c);
  int width = 400;
  // Sizes are recalculated on every draw because a step may have changed the view's font. The
  // width is captured by reference, so a step that assigns it affects the next draw.
  auto draw = [&](FormattedConversationData& d) {
    FormattedConversationData::calculate_sizes(view, true);
    Gdk::Rectangle cell(0, 0, width, FormattedConversationData::get_row_height());
    return d.render({}, view, cell, cell, Gtk::CellRendererState(0), false, true);
  };
  // Flattens the layout to 16 numbers, plus 2 when there is a badge, so that one comparison covers
  // position and size, and a badge appearing or vanishing changes the length.
  auto boxes = [](const FormattedConversationData::Geometry& g) {
    std::vector<int> all;
    for (const auto* r : {&g.date, &g.participants, &g.subject, &g.preview})
      all.insert(all.end(), {r->get_x(), r->get_y(), r->get_width(), r->get_height()});
    if (g.badge) all.insert(all.end(), {g.badge->get_x(), g.badge->get_width()});
    return all;
  };
  auto bold = Gtk::CssProvider::create();
  bold->load_from_data("* { font-weight: bold; }");
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps build on one another and their order matters: "wide again" alters the layout only
  // because "narrow" has set the width to 150 before it.
  const Step steps[] = {
      {"read", [&] { kept->set_is_unread(false); }},
      {"more messages", [&] { kept->set_num_emails(12); }},
      {"narrow", [&] { width = 150; }},
      {"wide again", [&] { width = 400; }},
      {"right to left", [&] { view.set_direction(Gtk::TEXT_DIR_RTL); }},
      {"another font weight",
       [&] {
         view.get_style_context()->add_provider(bold, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
         FormattedConversationData::drop_icon_cache();
       }},
  };
  auto before = boxes(draw(*kept));
  for (const auto& step : steps) {
    step.change();
    auto fresh = data(c);
    // A fresh row starts from the conversation, which still has an unread message and two emails.
    // The state set on the kept row is copied over, or from the first step on the two would differ
    // for reasons unrelated to redrawing.
    fresh->set_is_unread(kept->get_is_unread());
    fresh->set_num_emails(kept->get_num_emails());
    const auto expected = boxes(draw(*fresh));
    const auto redrawn = boxes(draw(*kept));
    EXPECT_EQ(redrawn, expected) << step.what;
    // Without this, a step with no visible effect would pass even if the kept row reused an
    // outdated layout.
    EXPECT_NE(redrawn, before) << step.what << " changed nothing drawn";
    before = redrawn;
  }
  view.get_style_context()->remove_provider(bold);
  view.set_direction(Gtk::TEXT_DIR_LTR);
}

TEST_F(Row, IconZones) {
  using Z = ConversationListView::IconZone;
  struct Case {
    int x, y;
    bool preview, rtl;
    Z zone;
  };
  // Most points come in pairs on either side of an edge. With previews, left to right, x 27 is
  // inside the icon column and 28 outside; y 30 is still unread, 31 to 39 is a gap, and the star
  // begins by 40. Right to left, the column is at the other end: 376 is inside, 375 is not, and x
  // 5 hits nothing.
  const Case cases[] = {
      {27, 14, true, false, Z::UNREAD}, {27, 30, true, false, Z::UNREAD}, {5, 31, true, false, Z::NONE},
      {5, 39, true, false, Z::NONE},    {5, 40, true, false, Z::STAR},    {5, 62, true, false, Z::STAR},
      {28, 20, true, false, Z::NONE},   {5, 22, false, false, Z::UNREAD}, {5, 25, false, false, Z::NONE},
      {5, 28, false, false, Z::STAR},   {5, 44, false, false, Z::NONE},   {376, 20, true, true, Z::UNREAD},
      {375, 20, true, true, Z::NONE},   {373, 30, false, true, Z::STAR},  {5, 20, true, true, Z::NONE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConversationListView::icon_zone(c.x, c.y, 400, c.preview, c.rtl), c.zone)
        << c.x << "," << c.y << " preview " << c.preview << " rtl " << c.rtl;
}

}  // namespace

// The status bar, the progress widgets, the count badge and the folder menu, as shown.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/window.h>

#include "mail/client/components/count-badge.h"
#include "mail/client/components/folder-menu.h"
#include "mail/client/components/monitored-progress-bar.h"
#include "mail/client/components/monitored-spinner.h"
#include "mail/client/components/status-bar.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/app/tests/memory-account.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::init_gtk;

class Components : public ::testing::Test {
 protected:
  // GTK must be set up before a test makes its first widget.
  void SetUp() override { init_gtk(); }
};

// What the status bar shows on top.
std::string shown(StatusBar& bar) {
  auto* area = dynamic_cast<Gtk::Container*>(bar.get_message_area());
  // GTK's status bar writes the top entry of its stack into this label, so its text tells which
  // message won.
  auto* label = dynamic_cast<Gtk::Label*>(area->get_children().front());
  return label ? label->get_text().raw() : "";
}

TEST_F(Components, StatusBarBalancesActivations) {
  StatusBar bar;
  using M = StatusBar::Message;
  bar.activate_message(M::OUTBOX_SENDING);
  // The count is now 2, but the stack still holds a single entry for the message.
  bar.activate_message(M::OUTBOX_SENDING);
  EXPECT_EQ(shown(bar), "Sending...");
  bar.deactivate_message(M::OUTBOX_SENDING);
  // One activation is still open, so the text stays.
  EXPECT_EQ(shown(bar), "Sending...");
  EXPECT_TRUE(bar.is_message_active(M::OUTBOX_SENDING));
  bar.deactivate_message(M::OUTBOX_SENDING);
  EXPECT_FALSE(bar.is_message_active(M::OUTBOX_SENDING));
  EXPECT_EQ(bar.get_count(M::OUTBOX_SENDING), 0);
  EXPECT_EQ(shown(bar), "");
  // One deactivation too many: it finds no entry and returns, leaving the count at 0 rather than
  // -1.
  bar.deactivate_message(M::OUTBOX_SENDING);
  EXPECT_EQ(bar.get_count(M::OUTBOX_SENDING), 0);

  // Two different messages share the outbox context here. The later one covers the earlier, and
  // removing it by its own id uncovers "Sending..." again.
  bar.activate_message(M::OUTBOX_SENDING);
  bar.activate_message(M::OUTBOX_SEND_FAILURE);
  EXPECT_EQ(shown(bar), "Error sending email");
  bar.deactivate_message(M::OUTBOX_SEND_FAILURE);
  EXPECT_EQ(shown(bar), "Sending...");
  // Pushed above "Sending...", which is still active underneath.
  bar.activate_message(M::OUTBOX_SAVE_SENT_MAIL_FAILED);
  EXPECT_EQ(shown(bar), "Error saving sent mail");
}

// Under a folder list at its narrowest, a message keeps every word: it wraps, and is drawn in full.
TEST_F(Components, StatusBarMessagesWrapInANarrowColumn) {
  Gtk::Window window;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  // Sets the least width of the column; together with the default size below it holds the window
  // to the narrow case.
  column.set_size_request(100, -1);
  StatusBar bar;
  column.pack_end(bar, false, false);
  window.add(column);
  window.set_default_size(100, 200);
  window.show_all();
  bar.activate_message(StatusBar::Message::OUTBOX_SEND_FAILURE);
  auto* label = dynamic_cast<Gtk::Label*>(dynamic_cast<Gtk::Container*>(bar.get_message_area())->get_children().front());
  // A widget starts with an allocation of one pixel, so a width above 1 shows that the label has
  // really been laid out.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return label->get_mapped() && label->get_allocated_width() > 1; }));
  // Lets resizes that are still queued finish, so the sizes read below are the settled ones.
  Halcyra::Test::drain_main_loop();
  EXPECT_LE(label->get_allocated_width(), 100);
  EXPECT_FALSE(label->get_layout()->is_ellipsized());
  // Two lines or more show that the text was wrapped. The height check after it is needed as well,
  // because a label given room for one line would still report two in its layout.
  EXPECT_GE(label->get_layout()->get_line_count(), 2);
  int width = 0, height = 0;
  label->get_layout()->get_pixel_size(width, height);
  EXPECT_LE(height, label->get_allocated_height()) << "the lines do not fit the label";
}

TEST_F(Components, ProgressWidgetsFollowTheirMonitor) {
  auto monitor = std::make_shared<Mirel::SimpleProgressMonitor>(Mirel::ProgressType::ACTIVITY);
  // The monitor is half way before the bar is bound, so the 0.5 can come only from the value read
  // at the end of set_progress_monitor().
  monitor->notify_start();
  monitor->increment(0.5);
  MonitoredProgressBar bar;
  bar.set_progress_monitor(monitor);
  EXPECT_DOUBLE_EQ(bar.get_fraction(), 0.5);
  monitor->notify_finish();
  EXPECT_DOUBLE_EQ(bar.get_fraction(), 1.0);

  // Rebound to another account's monitor, the bar no longer follows the first.
  auto other = std::make_shared<Mirel::SimpleProgressMonitor>(Mirel::ProgressType::ACTIVITY);
  // Binding reads the new monitor's progress at once, which takes the bar from 1.0 back to 0.0.
  bar.set_progress_monitor(other);
  monitor->notify_start();
  EXPECT_DOUBLE_EQ(bar.get_fraction(), 0.0);
  other->notify_start();
  other->increment(0.25);
  EXPECT_DOUBLE_EQ(bar.get_fraction(), 0.25);

  Gtk::Box box;
  MonitoredSpinner spinner;
  box.pack_start(spinner);
  auto idle = std::make_shared<Mirel::SimpleProgressMonitor>(Mirel::ProgressType::ACTIVITY);
  spinner.set_progress_monitor(idle);
  // show_all() reaches the spinner's on_show(), which declines while the monitor is idle, so the
  // visible flag stays off.
  box.show_all();
  EXPECT_FALSE(spinner.get_visible());
  // The start handler's show() now gets through on_show(), since the monitor is in progress.
  idle->notify_start();
  EXPECT_TRUE(spinner.get_visible());
  EXPECT_TRUE(spinner.property_active());
  idle->notify_finish();
  EXPECT_FALSE(spinner.get_visible());
  // Without a monitor on_show() declines as well, so the second show_all() must not bring the
  // spinner back.
  spinner.set_progress_monitor(nullptr);
  box.show_all();
  EXPECT_FALSE(spinner.get_visible());
}

TEST_F(Components, CountBadgeTakesNoSpaceBelowItsMinimum) {
  Gtk::OffscreenWindow window;
  Gtk::Box box;
  window.add(box);
  window.show_all();
  // Made with a minimum of 2: the count of 1 falls below it and must take no room, the 12 further
  // down lies above it.
  CountBadge badge(2);
  int notified = 0;
  badge.signal_count_changed().connect([&] { ++notified; });
  badge.set_count(1);
  // The same count again still notifies, hence 2 below: the signal tells of each set_count(), not
  // of each change.
  badge.set_count(1);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(badge.get_width(box), 0);
  EXPECT_EQ(badge.get_height(box), 0);

  // Cairo hands out a new image surface cleared to zero, fully transparent, so a byte other than
  // zero means that something was painted.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 80, 30);
  auto cr = Cairo::Context::create(surface);
  badge.render(box, cr, 4, 6);
  // Cairo may hold drawing back; the surface must be flushed before its bytes are read directly.
  surface->flush();
  auto painted = [&] {
    const unsigned char* data = surface->get_data();
    // Stride times height covers the whole buffer, including any padding at the end of a row.
    for (int i = 0; i < surface->get_stride() * surface->get_height(); ++i)
      if (data[i]) return true;
    return false;
  };
  EXPECT_FALSE(painted());

  badge.set_count(12);
  EXPECT_GT(badge.get_width(box), 6);
  EXPECT_GT(badge.get_height(box), 0);
  // Same badge, place and surface as the render that left nothing, so the count alone makes the
  // difference.
  badge.render(box, cr, 4, 6);
  surface->flush();
  EXPECT_TRUE(painted());
}

// A list draws every row's badge on one context: a badge must not paint the one drawn before it again.
TEST_F(Components, ABadgeLeavesNoPathForTheNextOneOnTheContext) {
  Gtk::OffscreenWindow window;
  Gtk::Box box;
  window.add(box);
  window.show_all();
  CountBadge badge(2);
  // Above the minimum, so that both renders really draw a badge.
  badge.set_count(12);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 30);
  auto cr = Cairo::Context::create(surface);
  badge.render(box, cr, 4, 6);
  // White covers the first badge. From here on, a pixel left of column 100 that is not white can
  // come only from the second render drawing at the old place.
  cr->set_source_rgb(1, 1, 1);
  cr->paint();
  // Drawn at 120, clear of the columns 0 to 99 that are checked below.
  badge.render(box, cr, 120, 6);
  surface->flush();
  const unsigned char* data = surface->get_data();
  // Rows are stepped by the stride, which cairo chooses, rather than by the width. In this format
  // 0xffffffff is opaque white.
  for (int y = 0; y < surface->get_height(); ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(reinterpret_cast<const uint32_t*>(data + y * surface->get_stride())[x], 0xffffffffu)
          << "the first badge was drawn again at " << x << "," << y;
}

// A server folder whose properties the test sets.
class ServerFolder : public Mirel::AppTest::MailFolder {
 public:
  struct Properties : Mirel::FolderProperties {
    Properties(Mirel::Trillian openable, bool local_only, bool is_virtual)
        : FolderProperties(0, 0, Mirel::Trillian::FALSE_, Mirel::Trillian::TRUE_, openable, local_only, is_virtual,
                           false) {}
  };
  // The defaults describe an ordinary folder whose openability is unknown, so each folder in the
  // test names only what sets it apart.
  ServerFolder(const std::shared_ptr<Mirel::AppTest::MemoryAccount>& account,
               std::shared_ptr<Mirel::FolderPath> path, Mirel::Trillian openable = Mirel::Trillian::UNKNOWN,
               bool local_only = false, bool is_virtual = false,
               Mirel::SpecialFolderType type = Mirel::SpecialFolderType::NONE)
      : MailFolder(account, std::move(path), type),
        properties_(std::make_shared<Properties>(openable, local_only, is_virtual)) {}
  std::shared_ptr<Mirel::FolderProperties> get_properties() const override { return properties_; }

 private:
  std::shared_ptr<Mirel::FolderProperties> properties_;
};

TEST_F(Components, FolderMenuListsOpenableFoldersByPath) {
  auto account = Mirel::AppTest::MemoryAccount::create();
  const auto root = account->root_path();
  // `b` is of unknown openability and `a` is known to open; both must be listed, so only a
  // definite no keeps a folder out.
  auto b = std::make_shared<ServerFolder>(account, root->get_child("INBOX")->get_child("b"));
  auto a = std::make_shared<ServerFolder>(account, root->get_child("INBOX")->get_child("a"), Mirel::Trillian::TRUE_);
  auto archive = std::make_shared<ServerFolder>(account, root->get_child("Archive"));
  // This one and the next two must be refused, each for a single reason: it cannot be opened, it
  // is local only, or it is virtual.
  auto never = std::make_shared<ServerFolder>(account, root->get_child("Never"), Mirel::Trillian::FALSE_);
  auto local = std::make_shared<ServerFolder>(account, root->get_child("Outbox"), Mirel::Trillian::TRUE_, true);
  auto search = std::make_shared<ServerFolder>(account, root->get_child("Search"), Mirel::Trillian::TRUE_, false, true);
  auto inbox = std::make_shared<ServerFolder>(account, root->get_child("INBOX"), Mirel::Trillian::TRUE_,
                                              false, false, Mirel::SpecialFolderType::INBOX);
  auto junk = std::make_shared<ServerFolder>(account, root->get_child("Junk"), Mirel::Trillian::TRUE_, false,
                                             false, Mirel::SpecialFolderType::SPAM);

  FolderMenu menu;
  // Reads the menu's items afresh on each call, so every check sees the order of that moment.
  auto labels = [&] {
    std::vector<std::string> shown;
    for (auto* child : menu.get_children()) shown.push_back(dynamic_cast<Gtk::MenuItem*>(child)->get_label());
    return shown;
  };
  // Added out of order and with `a` twice; the menu must sort them and keep one item for each
  // folder.
  for (const std::shared_ptr<Mirel::Folder>& f : std::vector<std::shared_ptr<Mirel::Folder>>{b, a, archive, never, local, search, a})
    menu.add_folder(f);
  // Under the account's unnamed root, named as the folder list names them.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Archive", "INBOX/a", "INBOX/b"}));
  // A refused folder is not merely left without an item: the menu does not count it as its own.
  EXPECT_FALSE(menu.has_folder(never));
  // A special folder goes by its role, and the folders in it after it, also those listed before it.
  menu.add_folder(junk);
  // Arrives after its children, which must be renamed from INBOX/a to Inbox/a and from INBOX/b to
  // Inbox/b.
  menu.add_folder(inbox);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Archive", "Inbox", "Inbox/a", "Inbox/b", "Spam"}));
  // Taking the inbox away also takes its role name from the children, which go back to their path
  // names.
  menu.remove_folder(inbox);
  menu.remove_folder(junk);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Archive", "INBOX/a", "INBOX/b"}));

  // `never` is not in the menu, so this call must pass without touching another item. In the order
  // just checked, item 1 is `a` and item 2 is `b`.
  menu.enable_disable_folder(never, false);
  menu.enable_disable_folder(a, false);
  EXPECT_FALSE(menu.get_children()[1]->get_sensitive());
  EXPECT_TRUE(menu.get_children()[2]->get_sensitive());

  std::vector<std::shared_ptr<Mirel::Folder>> selected;
  menu.signal_folder_selected().connect([&](const auto& f) { selected.push_back(f); });
  // Activates the item for `b` as a click would; the signal must carry that very folder, and once.
  dynamic_cast<Gtk::MenuItem*>(menu.get_children()[2])->activate();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0], b);

  // `a` was added twice, yet one removal takes it out and leaves Archive and `b`.
  menu.remove_folder(a);
  EXPECT_EQ(menu.get_children().size(), 2u);
  EXPECT_FALSE(menu.has_folder(a));
  menu.clear();
  EXPECT_TRUE(menu.get_children().empty());
}

}  // namespace

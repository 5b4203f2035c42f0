// The folders entered and left reach the activity log: a stand-in log service owns its bus name on
// the case's private bus and keeps what it is sent.
#include <giomm/dbusconnection.h>
#include <giomm/dbusownname.h>
#include <giomm/init.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include "files/src/browser.h"
#include "files/src/zeitgeist-manager.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::LogCapture;
using Halcyra::Test::run_until;

// An event is a list of strings, a list of subjects that are string lists themselves, and a byte
// array; the answer is a list of ids. GDBus checks calls against this description, so a report of
// another shape would not reach the handler.
constexpr const char* LOG_XML = R"xml(<node>
  <interface name="org.gnome.zeitgeist.Log">
    <method name="InsertEvents">
      <arg direction="in" type="a(asaasay)" name="events"/>
      <arg direction="out" type="au" name="event_ids"/>
    </method>
  </interface>
</node>)xml";

// What the tests look at in one received event: its own strings and those of its first subject.
// The byte array is not kept.
struct Event {
  std::vector<Glib::ustring> fields;
  std::vector<Glib::ustring> subject;
};

// Each case gets its own registration, list of received events and folder tree. The handler runs
// from the main loop, so a case has to wait with run_until before it looks at what was received.
class ActivityLog : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    LogCapture::install(true);
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    auto node = Gio::DBus::NodeInfo::create_for_xml(LOG_XML);
    // Held as a member because the registration goes on using it after SetUp returns.
    vtable = std::make_unique<Gio::DBus::InterfaceVTable>(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::VariantContainerBase& parameters,
               const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
          GVariant* events = g_variant_get_child_value(const_cast<GVariant*>(parameters.gobj()), 0);
          for (gsize i = 0; i < g_variant_n_children(events); ++i) {
            GVariant* event = g_variant_get_child_value(events, i);
            // The two wrappers take over the references to the children they are given, so only
            // the event and the list around it are released by hand.
            Glib::Variant<std::vector<Glib::ustring>> fields(g_variant_get_child_value(event, 0));
            Glib::Variant<std::vector<std::vector<Glib::ustring>>> subjects(
                g_variant_get_child_value(event, 1));
            // An event without subjects is kept with an empty list, which spares the handler from
            // indexing into nothing.
            received.push_back(
                {fields.get(), subjects.get().empty() ? std::vector<Glib::ustring>{} : subjects.get()[0]});
            g_variant_unref(event);
          }
          g_variant_unref(events);
          // The caller waits for an answer of the declared type, so one id is returned whatever
          // the number of events.
          invocation->return_value(
              Glib::VariantContainerBase::create_tuple(Glib::Variant<std::vector<guint32>>::create({1})));
        });
    // The object is registered before the name is asked for, so whoever sees the name on the bus
    // finds the log already there.
    registration = bus->register_object("/org/gnome/zeitgeist/log/activity", node->lookup_interface(), *vtable);
    owner = Gio::DBus::own_name(
        Gio::DBus::BUS_TYPE_SESSION, "org.gnome.zeitgeist.Engine", {},
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) { owned = true; });
    // The name is granted through the main loop; a report sent before that could find no service.
    ASSERT_TRUE(run_until([this] { return owned; }));
    root = Halcyra::Test::make_temp_subdir("tree");
    g_mkdir_with_parents((root + "/from").c_str(), 0700);
    // The space makes the folder's name differ from its form in the URI, "to place" against
    // "to%20place", so a mix-up of the two would show.
    g_mkdir_with_parents((root + "/to place").c_str(), 0700);
  }
  // The bus is the process's: the next case registers the log anew, with a handler of its own.
  void TearDown() override {
    Gio::DBus::unown_name(owner);
    // The id is still 0 when SetUp ended before the registration.
    if (registration) bus->unregister_object(registration);
  }

  Glib::RefPtr<Gio::DBus::Connection> bus;
  std::unique_ptr<Gio::DBus::InterfaceVTable> vtable;
  guint owner = 0, registration = 0;
  bool owned = false;
  std::vector<Event> received;
  std::string root;
};

// The first recorded folder has none before it to leave, so it reports nothing. The second calls
// the callback once, which sends two events: LEAVE for the first folder and ACCESS for the second.
TEST_F(ActivityLog, MovingToAnotherFolderLeavesOneAndEntersTheOther) {
  const std::string from = Glib::filename_to_uri(root + "/from");
  const std::string to = Glib::filename_to_uri(root + "/to place");
  Vindle::View::Browser browser([](const std::string& left, const std::string& opened) {
    Vindle::ZeitgeistManager::report_event(left, Vindle::ZeitgeistEvent::LEAVE);
    Vindle::ZeitgeistManager::report_event(opened, Vindle::ZeitgeistEvent::ACCESS);
  });
  browser.record_uri(from);
  browser.record_uri(to);
  ASSERT_TRUE(run_until([this] { return received.size() == 2; }));
  // The two reports run apart and may arrive in either order.
  std::sort(received.begin(), received.end(),
            [](const Event& a, const Event& b) { return a.subject[0] < b.subject[0]; });
  const struct {
    std::string uri, interpretation, name;
  } expected[] = {{from, Vindle::ZeitgeistEvent::LEAVE, "from"},
                  {to, Vindle::ZeitgeistEvent::ACCESS, "to place"}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& e = received[i];
    // The sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(e.fields.size(), 6u);
    EXPECT_EQ(e.fields[2], expected[i].interpretation);
    EXPECT_EQ(e.fields[3], "http://www.zeitgeist-project.com/ontologies/2010/01/27/zg#UserActivity");
    EXPECT_EQ(e.fields[4], "application://org.halcyra.files.desktop");
    // The number has to be a multiple of 1000: 5000 would pass and 5001 would not.
    EXPECT_EQ(std::stoll(e.fields[1]) % 1000, 0);
    ASSERT_EQ(e.subject.size(), 9u);
    EXPECT_EQ(e.subject[0], expected[i].uri);
    EXPECT_EQ(e.subject[1], "http://www.semanticdesktop.org/ontologies/2007/03/22/nfo#Folder");
    // Both folders lie directly in the case's root, so they share this parent.
    EXPECT_EQ(e.subject[3], Glib::filename_to_uri(root));
    EXPECT_EQ(e.subject[4], "inode/directory");
    EXPECT_EQ(e.subject[5], expected[i].name);
    EXPECT_EQ(e.subject[7], expected[i].uri);
  }
}

// The missing folder is reported first and an existing one second. The one event that arrives must
// be the second folder's, which shows that the failure neither sends an event nor holds up later
// reports.
TEST_F(ActivityLog, AFolderThatIsGoneIsNotReported) {
  Vindle::ZeitgeistManager::report_event(Glib::filename_to_uri(root + "/gone"),
                                         Vindle::ZeitgeistEvent::ACCESS);
  Vindle::ZeitgeistManager::report_event(Glib::filename_to_uri(root + "/from"),
                                         Vindle::ZeitgeistEvent::ACCESS);
  ASSERT_TRUE(run_until([this] { return received.size() == 1; }));
  EXPECT_EQ(received[0].subject[5], "from");
  // Waited for separately, since the failure may be logged after the other folder's event has
  // arrived.
  ASSERT_TRUE(
      run_until([] { return LogCapture::contains("Fetching file info folder loggin to zeitgeist failed"); }));
}

// Without an activity log on the bus, each folder's report fails: the first failure is a warning, the
// others are only debug lines, so the log is not filled with one warning per folder.
TEST(NoActivityLog, ItsAbsenceIsWarnedOfOnce) {
  // No fixture is used here, so this case does not put a log service on the bus.
  Gio::init();
  LogCapture::install(true);
  const std::string root = Halcyra::Test::make_temp_subdir("tree");
  for (int i = 0; i < 3; ++i)
    Vindle::ZeitgeistManager::report_event(Glib::filename_to_uri(root), Vindle::ZeitgeistEvent::ACCESS);
  // Counts the captured lines that name the missing service and whose level is in the given mask.
  const auto failures = [](int level) {
    int n = 0;
    for (const auto& l : LogCapture::lines())
      if ((l.level & level) && l.message.find("org.gnome.zeitgeist.Engine") != std::string::npos) ++n;
    return n;
  };
  // All three failures have to be in before the warnings are counted: one warning and two debug
  // lines make 3. Counting sooner could miss a second warning.
  ASSERT_TRUE(run_until([&] { return failures(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_DEBUG) == 3; }));
  EXPECT_EQ(failures(G_LOG_LEVEL_WARNING), 1);
}

}  // namespace

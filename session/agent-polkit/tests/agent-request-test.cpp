// Requests through the agent as the authority makes them, with sessions that behave as polkit's own
// (a cancel says "completed" before it returns). Every way a request ends answers it once and soon,
// leaves the agent ready for the next one, and leaves the typed password nowhere in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/main.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "agent.h"
#include "mock-bus.h"
#include "polkit-dialog.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

using Halcyra::Test::drain_main_loop;
using Halcyra::Test::run_until;

namespace {

// The password as this test keeps it: masked, so that the test's own memory never holds the text it
// looks for.
constexpr unsigned char mask = 0x5a;
using Masked = std::vector<unsigned char>;

// Compares without ever building the plain text: each byte is masked and checked, so 'a' (0x61)
// must match 0x3b. The caller guarantees masked.size() readable bytes at text.
bool is_masked(const unsigned char* text, const Masked& masked) {
  for (size_t i = 0; i < masked.size(); ++i)
    if ((text[i] ^ mask) != masked[i]) return false;
  return true;
}

// Forty random letters, masked one by one as they are drawn: 'c' (0x63) is stored as 0x39. A fresh
// random text makes a chance match elsewhere in memory very unlikely.
Masked random_password() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> letter(0, 25);
  Masked masked;
  for (int i = 0; i < 40; ++i) masked.push_back(static_cast<unsigned char>('a' + letter(random)) ^ mask);
  return masked;
}

// How often the text's tail occurs in this process's writable memory (heap, stacks, data), read
// through /proc/self/mem so that freed and poisoned memory is read too. The tail, because an allocator
// writes its own bookkeeping over the head of a freed block.
int occurrences_in_memory(const Masked& password) {
  // The last 16 of the 40 bytes, still masked, so this copy does not count as a find.
  const Masked masked(password.end() - 16, password.end());
  constexpr size_t chunk = 1 << 20;
  // Each read may run 15 bytes past its 1 MiB chunk, so a match across the border of two chunks is
  // seen whole.
  const size_t overlap = masked.size() - 1;
  // The scan buffer gets its own mapping so that the loop can tell it by its start address and
  // skip it; otherwise it would find its own copies. On failure the result is -1, which fails the
  // callers' checks.
  void* mapped = mmap(nullptr, chunk + overlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return -1;
  auto* buffer = static_cast<unsigned char*>(mapped);
  const int mem = open("/proc/self/mem", O_RDONLY);
  int found = 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w' || start == reinterpret_cast<unsigned long>(buffer)) continue;
    if (end - start > (1ul << 30)) continue;  // the sanitizer's shadow memory
    for (unsigned long at = start; at < end; at += chunk) {
      const ssize_t got = pread(mem, buffer, std::min<unsigned long>(chunk + overlap, end - at), off_t(at));
      // Skips failed reads too: pread then gives -1, and the signed cast keeps the comparison true
      // for it.
      if (got < ssize_t(masked.size())) continue;
      const unsigned char first = masked[0] ^ mask;
      // Counts only matches that start inside this chunk, so the overlap is not counted twice. A
      // full read of 1048591 bytes gives 1048576 starting places; a last read of 4096 bytes gives
      // 4081, which keeps the 16-byte comparison inside the data.
      const unsigned char* last = buffer + std::min<size_t>(chunk, got - masked.size() + 1);
      for (auto* p = buffer; p < last; ++p) {
        p = static_cast<unsigned char*>(std::memchr(p, first, last - p));
        if (!p) break;
        if (is_masked(p, masked)) ++found;
      }
    }
  }
  close(mem);
  std::memset(buffer, 0, chunk + overlap);
  munmap(mapped, chunk + overlap);
  return found;
}

// What the fake sessions report to the test. It must outlive them, since each holds a reference to
// it; current is the latest session while that lives, and password points to the fixture's masked
// text.
struct Sessions {
  class Session* current = nullptr;
  int live = 0;
  int answers = 0;
  bool answered_password = false;
  const Masked* password = nullptr;
};

// Plays a polkit session: the prompt comes from inside initiate(), and an answer is only recorded
// until the test calls complete() to decide the outcome.
class Session : public Ag::AgentSession {
 public:
  explicit Session(Sessions& sessions) : sessions_(sessions) {
    ++sessions_.live;
    sessions_.current = this;
  }
  ~Session() override {
    --sessions_.live;
    if (sessions_.current == this) sessions_.current = nullptr;
  }
  void initiate() override { request_.emit("Password: ", false); }
  void response(const char* answer) override {
    ++sessions_.answers;
    // The length is checked first, so is_masked() does not read past the end of a short answer.
    sessions_.answered_password = std::strlen(answer) == sessions_.password->size() &&
                                  is_masked(reinterpret_cast<const unsigned char*>(answer), *sessions_.password);
  }
  // Polkit's own session kills its helper and reports the end from inside cancel().
  void cancel() override { completed_.emit(false); }
  void complete(bool gained) { completed_.emit(gained); }

 private:
  Sessions& sessions_;
};

// Only a mapped dialog counts: one that has ended is hidden at once but still exists until the
// idle callback destroys it.
Ag::Widgets::PolkitDialog* shown_dialog() {
  for (auto* window : Gtk::Window::list_toplevels())
    if (auto* dialog = dynamic_cast<Ag::Widgets::PolkitDialog*>(window); dialog && dialog->get_mapped())
      return dialog;
  return nullptr;
}

// Sends one key per letter and unmasks only that letter, so the whole text builds up in the entry
// and not in the test's own data.
void type_password(Gtk::Window& window, const Masked& masked) {
  for (unsigned char c : masked) Halcyra::Test::press_key(window, gdk_unicode_to_keyval(c ^ mask));
}

// The count catches a second callback; domain and code stay 0 when no error was set.
struct Answer {
  int count = 0;
  bool result = false;
  GQuark domain = 0;
  int code = 0;
};

// Each test gets a fresh agent, whose factory ignores identity and cookie and makes fake sessions,
// and one identity with uid 0.
class AgentRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    sessions_.password = &password_;
    agent_ = Ag::agent_new([this](PolkitIdentity*, const std::string&) -> std::unique_ptr<Ag::AgentSession> {
      return std::make_unique<Session>(sessions_);
    });
    identities_ = g_list_append(nullptr, polkit_unix_user_new(0));
    details_ = polkit_details_new();
  }
  void TearDown() override {
    // Lets pending idle callbacks finish their requests before the agent and the identities are
    // released.
    drain_main_loop();
    g_object_unref(details_);
    g_list_free_full(identities_, g_object_unref);
    g_object_unref(agent_);
  }

  // Starts a request as polkit's listener does for the authority's BeginAuthentication.
  void begin(Answer& answer, GCancellable* cancellable) {
    polkit_agent_listener_initiate_authentication(
        agent_, "org.halcyra.test", "A test wants to act as root.", "", details_, "cookie", identities_,
        cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // The Answer is the caller's local and must live until this callback has run.
          auto* a = static_cast<Answer*>(data);
          GError* error = nullptr;
          a->result =
              polkit_agent_listener_initiate_authentication_finish(POLKIT_AGENT_LISTENER(source), result, &error);
          if (error) {
            a->domain = error->domain;
            a->code = error->code;
            g_error_free(error);
          }
          ++a->count;
        },
        &answer);
  }

  Masked password_ = random_password();
  Sessions sessions_;
  PolkitAgentListener* agent_ = nullptr;
  GList* identities_ = nullptr;
  PolkitDetails* details_ = nullptr;
};

}  // namespace

// Runs six cases on one agent, so each also shows that the one before left it usable. The password
// is typed afresh each time and must be found before the ending and gone after it.
TEST_F(AgentRequestTest, EveryEndingAnswersOnceAndWipesThePassword) {
  enum class End { CANCEL_BUTTON, ESCAPE, AUTHORITY, SUCCESS, FAILURE_THEN_CANCEL };
  const struct {
    End end;
    const char* name;
  } cases[] = {{End::CANCEL_BUTTON, "Cancel"},
               {End::ESCAPE, "Escape"},
               {End::AUTHORITY, "the authority's CancelAuthentication"},
               {End::SUCCESS, "success"},
               {End::FAILURE_THEN_CANCEL, "a failure, then Cancel"},
               {End::CANCEL_BUTTON, "Cancel once more"}};
  ASSERT_EQ(occurrences_in_memory(password_), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GCancellable* cancellable = g_cancellable_new();
    Answer answer;
    sessions_.answers = 0;
    begin(answer, cancellable);
    ASSERT_TRUE(run_until([] { return shown_dialog() != nullptr; }));
    auto& dialog = *shown_dialog();
    type_password(dialog, password_);
    // Needed so that a later count of zero means wiped text and not a blind scan.
    ASSERT_GE(occurrences_in_memory(password_), 1) << "the scan does not see the entry's text";
    switch (c.end) {
      case End::CANCEL_BUTTON:
        static_cast<Gtk::Button*>(dialog.get_action_area()->get_children().front())->clicked();
        break;
      case End::ESCAPE:
        // The key's release comes after the main loop has run, as a person's would.
        Halcyra::Test::send_key(dialog, GDK_KEY_PRESS, GDK_KEY_Escape);
        drain_main_loop();
        // Looked up again, because the press might have closed the dialog and left the reference
        // dangling.
        if (auto* still = shown_dialog()) Halcyra::Test::send_key(*still, GDK_KEY_RELEASE, GDK_KEY_Escape);
        break;
      case End::AUTHORITY:
        g_cancellable_cancel(cancellable);
        break;
      case End::SUCCESS:
      case End::FAILURE_THEN_CANCEL:
        Halcyra::Test::press_key(dialog, GDK_KEY_Return);
        // The answer reaches the session during the key event itself, so no loop run is needed
        // here.
        ASSERT_EQ(sessions_.answers, 1);
        EXPECT_TRUE(sessions_.answered_password);
        sessions_.current->complete(c.end == End::SUCCESS);
        if (c.end == End::SUCCESS) break;
        // A failure must leave the same dialog open with the request unanswered and the entry
        // wiped; the Cancel click then ends it.
        drain_main_loop();
        EXPECT_EQ(answer.count, 0) << "a failed attempt ended the request";
        EXPECT_EQ(occurrences_in_memory(password_), 0) << "the failed password is still in memory";
        ASSERT_EQ(shown_dialog(), &dialog);
        static_cast<Gtk::Button*>(dialog.get_action_area()->get_children().front())->clicked();
        break;
    }
    ASSERT_TRUE(run_until([&] { return answer.count > 0; }, 1000)) << "no answer within a second";
    // Gives a wrong second answer the chance to arrive before the count is checked.
    drain_main_loop();
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(shown_dialog(), nullptr);
    EXPECT_EQ(sessions_.live, 0) << "a session outlived the request";
    // Only success gives TRUE. A user's dismissal and the authority's withdrawal share the same
    // error code.
    switch (c.end) {
      case End::SUCCESS:
        EXPECT_TRUE(answer.result);
        EXPECT_EQ(answer.domain, 0u);
        break;
      default:  // dismissed by the user, or withdrawn by the authority
        EXPECT_FALSE(answer.result);
        EXPECT_EQ(answer.domain, POLKIT_ERROR);
        EXPECT_EQ(answer.code, POLKIT_ERROR_CANCELLED);
    }
    EXPECT_EQ(occurrences_in_memory(password_), 0) << "the password is still in memory";
    g_object_unref(cancellable);
  }
}

namespace {

// A call from the authority's side of the system bus, and its answer.
struct BusAnswer {
  bool done = false;
  std::string error;  // the D-Bus error name; empty for a plain reply
};

// Asynchronous by need: the agent answers from this same main loop, so a blocking call would wait
// for itself. The answer must live until done is set.
void call_agent(GDBusConnection* authority, const std::string& agent_name, const char* method, GVariant* args,
                BusAnswer& answer) {
  g_dbus_connection_call(
      authority, agent_name.c_str(), "/org/freedesktop/PolicyKit1/AuthenticationAgent",
      "org.freedesktop.PolicyKit1.AuthenticationAgent", method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* a = static_cast<BusAnswer*>(data);
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
          g_variant_unref(reply);
        } else {
          gchar* name = g_dbus_error_get_remote_error(error);
          a->error = name ? name : error->message;
          g_free(name);
          g_error_free(error);
        }
        a->done = true;
      },
      &answer);
}

// Arguments of BeginAuthentication: action, message, icon, details, cookie and identities, here
// uid 0 alone. The builders are consumed by the values made from them, so none is cleared.
GVariant* begin_args(const char* cookie) {
  GVariantBuilder details, identities, uid;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_init(&uid, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&uid, "{sv}", "uid", g_variant_new_uint32(0));
  g_variant_builder_init(&identities, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&identities, "(sa{sv})", "unix-user", &uid);
  return g_variant_new("(sssa{ss}sa(sa{sv}))", "org.halcyra.test", "A test wants to act as root.", "", &details,
                       cookie, &identities);
}

}  // namespace

// The agent registered with the authority on a private system bus, called as the authority calls it:
// a dialog the user dismissed answers with the error that the authority reports as "dismissed", a
// request the authority withdraws (its CancelAuthentication, when the asking program went away) and
// a success answer too, each within a second, one request after the other.
TEST_F(AgentRequestTest, OverTheSystemBusEachRequestIsAnswered) {
  PlugTest::PrivateSystemBus bus;
  // The bus goes before the process does.
  bus.connection->set_exit_on_close(false);
  auto authority_mock = PlugTest::start_mock({"--system", "--template", "polkitd"}, "polkitd.log");
  // The mock must own the authority's name before the agent registers, as registration calls it.
  PlugTest::wait_for_name(bus.connection, "org.freedesktop.PolicyKit1");
  PolkitSubject* subject = polkit_unix_session_new("c1");
  GError* error = nullptr;
  gpointer handle =
      polkit_agent_listener_register(agent_, POLKIT_AGENT_REGISTER_FLAGS_NONE, subject, nullptr, nullptr, &error);
  g_object_unref(subject);
  ASSERT_NE(handle, nullptr) << error->message;
  // The authority calls the agent by its unique bus name, which is that of this process's
  // connection.
  const std::string agent_name = bus.connection->get_unique_name();
  // A second connection plays the authority's side, apart from the one the agent uses.
  GDBusConnection* authority = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SYSTEM_BUS_ADDRESS"),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(authority, nullptr) << error->message;

  enum class End { ESCAPE, WITHDRAWN, SUCCESS };
  const struct {
    End end;
    const char* name;
    const char* error;
  } cases[] = {{End::ESCAPE, "Escape", "org.freedesktop.PolicyKit1.Error.Cancelled"},
               {End::WITHDRAWN, "CancelAuthentication", "org.freedesktop.PolicyKit1.Error.Cancelled"},
               {End::SUCCESS, "success", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate cookie per request, such as "cookie-success", lets CancelAuthentication name the
    // one it means.
    const std::string cookie = std::string("cookie-") + c.name;
    BusAnswer answer;
    call_agent(authority, agent_name, "BeginAuthentication", begin_args(cookie.c_str()), answer);
    ASSERT_TRUE(run_until([] { return shown_dialog() != nullptr; }));
    auto& dialog = *shown_dialog();
    switch (c.end) {
      case End::ESCAPE:
        Halcyra::Test::send_key(dialog, GDK_KEY_PRESS, GDK_KEY_Escape);
        drain_main_loop();
        if (auto* still = shown_dialog()) Halcyra::Test::send_key(*still, GDK_KEY_RELEASE, GDK_KEY_Escape);
        break;
      case End::WITHDRAWN: {
        BusAnswer cancelled;
        call_agent(authority, agent_name, "CancelAuthentication", g_variant_new("(s)", cookie.c_str()), cancelled);
        // The cancel call gets its own plain reply; the error goes to the pending
        // BeginAuthentication, checked below.
        ASSERT_TRUE(run_until([&] { return cancelled.done; }, 1000));
        EXPECT_EQ(cancelled.error, "");
        break;
      }
      case End::SUCCESS:
        type_password(dialog, password_);
        Halcyra::Test::press_key(dialog, GDK_KEY_Return);
        ASSERT_NE(sessions_.current, nullptr);
        sessions_.current->complete(true);
        break;
    }
    ASSERT_TRUE(run_until([&] { return answer.done; }, 1000)) << "no answer within a second";
    EXPECT_EQ(answer.error, c.error);
    drain_main_loop();
    EXPECT_EQ(shown_dialog(), nullptr);
    EXPECT_EQ(sessions_.live, 0);
  }
  // Done while the private bus still runs and before TearDown drops the agent.
  polkit_agent_listener_unregister(handle);
  g_object_unref(authority);
}

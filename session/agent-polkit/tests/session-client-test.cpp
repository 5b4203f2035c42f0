// Registration with a mocked session manager on a private session bus.
#include <gtest/gtest.h>

#include <memory>

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "agent.h"
#include "session-client.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

using Halcyra::Test::ChildProcess;
using Halcyra::Test::run_until;

namespace {

constexpr const char* client_path = "/org/gnome/SessionManager/Client7";

class SessionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus_, nullptr) << error->message;
    mock_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{Halcyra::Test::system_python(), "-m", "dbusmock", "org.gnome.SessionManager",
                                 "/org/gnome/SessionManager", "org.gnome.SessionManager"},
        ChildProcess::Options{});
    bool owned = false;
    const guint watch = g_bus_watch_name_on_connection(
        bus_, "org.gnome.SessionManager", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) {
          *static_cast<bool*>(owned) = true;
        },
        nullptr, &owned, nullptr);
    ASSERT_TRUE(run_until([&] { return owned; }));
    g_bus_unwatch_name(watch);
    mock("/org/gnome/SessionManager", "AddMethod",
              g_variant_new("(sssss)", "org.gnome.SessionManager", "RegisterClient", "ss", "o",
                            (std::string("ret = '") + client_path + "'").c_str()));
    GVariantBuilder methods;
    g_variant_builder_init(&methods, G_VARIANT_TYPE("a(ssss)"));
    g_variant_builder_add(&methods, "(ssss)", "EndSessionResponse", "bs", "", "");
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    mock("/org/gnome/SessionManager", "AddObject",
              g_variant_new("(ssa{sv}a(ssss))", client_path, "org.gnome.SessionManager.ClientPrivate", &props,
                            &methods));
  }
  void TearDown() override {
    mock_.reset();
    if (bus_) g_object_unref(bus_);
  }
  // The mock's reply, for the caller to unref; `mock` drops it.
  GVariant* mock_call(const char* path, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.gnome.SessionManager", path, "org.freedesktop.DBus.Mock",
                                    method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    return reply;
  }
  void mock(const char* path, const char* method, GVariant* args) {
    if (GVariant* reply = mock_call(path, method, args)) g_variant_unref(reply);
  }
  // The (method, arguments) calls an object of the mock received, arguments printed.
  std::vector<std::string> calls(const char* path) {
    std::vector<std::string> out;
    GVariant* reply = mock_call(path, "GetCalls", nullptr);
    if (!reply) return out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(tsav))", &iter);
    guint64 time;
    const gchar* method;
    GVariantIter* args;
    while (g_variant_iter_next(iter, "(t&sav)", &time, &method, &args)) {
      std::string line = method;
      GVariant* arg;
      while ((arg = g_variant_iter_next_value(args))) {
        GVariant* inner = g_variant_get_variant(arg);
        gchar* text = g_variant_print(inner, FALSE);
        line += std::string(" ") + text;
        g_free(text);
        g_variant_unref(inner);
        g_variant_unref(arg);
      }
      g_variant_iter_free(args);
      out.push_back(line);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return out;
  }

  GDBusConnection* bus_ = nullptr;
  std::unique_ptr<ChildProcess> mock_;
};

}  // namespace

TEST_F(SessionManagerTest, RegistersWithStartIdAndForwardsSignals) {
  struct Case {
    const char* start_id;  // null: not set
    const char* expected;
  };
  for (const Case& c : {Case{"autostart-42", "RegisterClient 'org.halcyra.agent-polkit' 'autostart-42'"},
                        Case{nullptr, "RegisterClient 'org.halcyra.agent-polkit' ''"}}) {
    SCOPED_TRACE(c.expected);
    mock("/org/gnome/SessionManager", "ClearCalls", nullptr);
    if (c.start_id) g_setenv("DESKTOP_AUTOSTART_ID", c.start_id, TRUE);
    auto client = Halcyra::Test::run_task(Ag::Utils::register_with_session("org.halcyra.agent-polkit"));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(g_getenv("DESKTOP_AUTOSTART_ID"), nullptr);
    EXPECT_EQ(calls("/org/gnome/SessionManager"), std::vector<std::string>{c.expected});

    guint query = 0;
    int stops = 0;
    client->signal_query_end_session().connect([&](guint flags) { query = flags; });
    client->signal_stop().connect([&] { ++stops; });
    GVariant* flags[] = {g_variant_new_variant(g_variant_new_uint32(1))};
    mock(client_path, "EmitSignal",
              g_variant_new("(sss@av)", "org.gnome.SessionManager.ClientPrivate", "QueryEndSession", "u",
                            g_variant_new_array(G_VARIANT_TYPE_VARIANT, flags, 1)));
    ASSERT_TRUE(run_until([&] { return query == 1; }));
    client->end_session_response(true, "");
    EXPECT_EQ(calls(client_path), std::vector<std::string>{"EndSessionResponse true ''"});
    mock(client_path, "ClearCalls", nullptr);
    mock(client_path, "EmitSignal",
              g_variant_new("(sss@av)", "org.gnome.SessionManager.ClientPrivate", "Stop", "",
                            g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
    ASSERT_TRUE(run_until([&] { return stops == 1; }));
  }
}

TEST(SessionManagerMissing, RegistrationGivesNull) {
  EXPECT_EQ(Halcyra::Test::run_task(Ag::Utils::register_with_session("org.halcyra.agent-polkit")), nullptr);
}

namespace {

class SilentSession : public Ag::AgentSession {
 public:
  void initiate() override {}
  void response(const char*) override {}
  void cancel() override {}
};

GtkWidget* shown_dialog() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next)
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
        g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Authentication Dialog") == 0)
      found = GTK_WIDGET(l->data);
  g_list_free(windows);
  return found;
}

}  // namespace

// The agent registers with the start id it was given, answers the end of the session at once, and
// shows a dialog for each request until it ends.
TEST_F(SessionManagerTest, AgentRegistersAndAnswersRequests) {
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  g_setenv("DESKTOP_AUTOSTART_ID", "autostart-9", TRUE);
  PolkitAgentListener* agent =
      Ag::agent_new([](PolkitIdentity*, const std::string&) -> std::unique_ptr<Ag::AgentSession> {
        return std::make_unique<SilentSession>();
      });
  EXPECT_EQ(g_getenv("DESKTOP_AUTOSTART_ID"), nullptr);
  ASSERT_TRUE(run_until([&] { return Ag::agent_is_registered(agent); }));
  EXPECT_EQ(calls("/org/gnome/SessionManager"),
            std::vector<std::string>{"RegisterClient 'org.halcyra.agent-polkit' 'autostart-9'"});
  for (const char* signal : {"QueryEndSession", "EndSession"}) {
    SCOPED_TRACE(signal);
    mock(client_path, "ClearCalls", nullptr);
    GVariant* flags[] = {g_variant_new_variant(g_variant_new_uint32(0))};
    mock(client_path, "EmitSignal",
              g_variant_new("(sss@av)", "org.gnome.SessionManager.ClientPrivate", signal, "u",
                            g_variant_new_array(G_VARIANT_TYPE_VARIANT, flags, 1)));
    ASSERT_TRUE(run_until([&] { return !calls(client_path).empty(); }));
    EXPECT_EQ(calls(client_path), std::vector<std::string>{"EndSessionResponse true ''"});
  }

  struct Outcome {
    bool done = false;
    bool result = true;
  };
  PolkitDetails* details = polkit_details_new();
  const auto request = [&](GList* identities, Outcome& outcome) {
    // Through the class slot: the library's own entry refuses an empty list before the agent sees it.
    POLKIT_AGENT_LISTENER_GET_CLASS(agent)->initiate_authentication(
        agent, "org.halcyra.test", "Test", "", details, "cookie", identities, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Outcome*>(data);
          o->result = polkit_agent_listener_initiate_authentication_finish(POLKIT_AGENT_LISTENER(source),
                                                                           result, nullptr);
          o->done = true;
        },
        &outcome);
  };
  Outcome empty;
  request(nullptr, empty);
  ASSERT_TRUE(run_until([&] { return empty.done; }));
  EXPECT_FALSE(empty.result);
  EXPECT_EQ(shown_dialog(), nullptr);

  GList* identities = g_list_append(nullptr, polkit_unix_user_new(0));
  Outcome asked;
  request(identities, asked);
  ASSERT_TRUE(run_until([&] { return shown_dialog() != nullptr; }));
  GdkEvent* event = gdk_event_new(GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shown_dialog())));
  event->key.keyval = GDK_KEY_Escape;
  gtk_widget_event(shown_dialog(), event);
  gdk_event_free(event);
  ASSERT_TRUE(run_until([&] { return asked.done; }));
  EXPECT_FALSE(asked.result) << "a dismissed dialog counts as an authorisation";
  EXPECT_EQ(shown_dialog(), nullptr);
  g_list_free_full(identities, g_object_unref);
  g_object_unref(details);
  g_object_unref(agent);
}

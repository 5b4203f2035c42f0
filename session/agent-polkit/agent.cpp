/*
 * Turns a request from the polkit authority into a password dialog and carries the dialog's ending
 * back as the result of a GTask. main() creates the listener, registers it for the login session
 * of this process and runs the GTK loop until the session manager sends Stop. A request lives in a
 * heap object that the dialog's done signal passes to an idle callback, where it is answered and
 * freed. Meanwhile a coroutine registers with the session manager, whose end-session signals are
 * answered with consent.
 */
#include "agent.h"

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <memory>

#include "common/log.h"
#include "polkit-dialog.h"
#include "session-client.h"

namespace Ag {

namespace {

// GObject allocates instances as plain zeroed memory and runs no C++ constructors, so the C++
// members are held by pointer: ag_agent_init creates them and ag_agent_finalize deletes them.
struct AgAgent {
  PolkitAgentListener parent;
  AgentSessionFactory* sessions;
  std::shared_ptr<SessionClient>* client;
  Halcyra::Connections* connections;
};
struct AgAgentClass {
  PolkitAgentListenerClass parent_class;
};

G_DEFINE_TYPE(AgAgent, ag_agent, POLKIT_AGENT_TYPE_LISTENER)

// One request's working data; freed when the request completes.
struct Request {
  std::string action_id, message, icon_name, cookie;
  GTask* task = nullptr;
  std::unique_ptr<Widgets::PolkitDialog> dialog;
  bool ended = false;
};

// Both end-session signals get the same consent. A bus error is only logged, because this runs
// inside a signal handler with nobody to catch it.
void session_respond(const std::shared_ptr<SessionClient>& client) {
  try {
    client->end_session_response(true, "");
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Unable to respond to session manager: %s", e.what().c_str());
  }
}

Halcyra::Task<void> register_with_session(AgAgent* self) {
  // Keeps the agent alive while the coroutine is suspended, since the caller may drop its own
  // reference before registration ends.
  g_object_ref(self);
  std::string app_id = "org.halcyra.agent-polkit";
  auto client = co_await Utils::register_with_session(std::move(app_id));
  if (!client) {
    HLOG_WARNING("Failed to register with Session manager");
  } else {
    // The client owns the signals that own these handlers, so a shared pointer here would keep the
    // client alive forever.
    std::weak_ptr<SessionClient> weak = client;
    self->connections->add(client->signal_query_end_session().connect([weak](guint) {
      if (auto c = weak.lock()) session_respond(c);
    }));
    self->connections->add(client->signal_end_session().connect([weak](guint) {
      if (auto c = weak.lock()) session_respond(c);
    }));
    self->connections->add(client->signal_stop().connect([] { gtk_main_quit(); }));
    *self->client = client;
  }
  g_object_unref(self);
}

void initiate_authentication(PolkitAgentListener* listener, const gchar* action_id, const gchar* message,
                             const gchar* icon_name, PolkitDetails*, const gchar* cookie, GList* identities,
                             GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  auto* self = reinterpret_cast<AgAgent*>(listener);
  // The task holds a reference to the listener, so the agent outlives its open requests.
  GTask* task = g_task_new(listener, cancellable, callback, user_data);
  // The answer says why the request ended, also when it was cancelled.
  g_task_set_check_cancellable(task, FALSE);
  if (!identities) {
    g_task_return_boolean(task, FALSE);
    g_object_unref(task);
    return;
  }
  auto* request = new Request{action_id ? action_id : "",
                              message ? message : "",
                              icon_name ? icon_name : "",
                              cookie ? cookie : "",
                              task,
                              nullptr};
  // Glib::wrap takes over one reference, hence the extra ref on the caller's cancellable. Without
  // one the dialog gets a fresh cancellable, which the task does not know.
  request->dialog = std::make_unique<Widgets::PolkitDialog>(
      request->message, request->icon_name, request->cookie, identities,
      Glib::wrap(cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : g_cancellable_new()),
      *self->sessions);
  request->dialog->signal_done().connect([request] {
    // A request is answered once, whichever way it ends.
    if (request->ended) return;
    request->ended = true;
    request->dialog->hide();
    // Destroy the dialog from the main loop: "done" is emitted from inside it.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* r = static_cast<Request*>(data);
          // Read before the dialog goes. It is also tested before the cancellable, because a
          // dismissal by the user cancels that too and would otherwise be reported as the
          // authority's cancellation.
          const bool dismissed = r->dialog->was_dismissed();
          // Returning the task's result may run the caller's callback directly, so the dialog and
          // its session are gone by then.
          r->dialog.reset();
          // This error tells the authority, and through it the asking program, that the user
          // dismissed the dialog.
          if (dismissed)
            g_task_return_new_error(r->task, POLKIT_ERROR, POLKIT_ERROR_CANCELLED,
                                    "Authentication dialog was dismissed by the user");
          else if (g_cancellable_is_cancelled(g_task_get_cancellable(r->task)))
            g_task_return_new_error(r->task, POLKIT_ERROR, POLKIT_ERROR_CANCELLED, "Authentication was cancelled");
          else
            g_task_return_boolean(r->task, TRUE);
          g_object_unref(r->task);
          delete r;
          return G_SOURCE_REMOVE;
        },
        request);
  });
  request->dialog->show_all();
}

gboolean initiate_authentication_finish(PolkitAgentListener*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void ag_agent_finalize(GObject* object) {
  auto* self = reinterpret_cast<AgAgent*>(object);
  delete self->connections;
  delete self->client;
  delete self->sessions;
  G_OBJECT_CLASS(ag_agent_parent_class)->finalize(object);
}

void ag_agent_class_init(AgAgentClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ag_agent_finalize;
  klass->parent_class.initiate_authentication = initiate_authentication;
  klass->parent_class.initiate_authentication_finish = initiate_authentication_finish;
}

void ag_agent_init(AgAgent* self) {
  self->sessions = new AgentSessionFactory;
  self->client = new std::shared_ptr<SessionClient>;
  self->connections = new Halcyra::Connections;
}

}  // namespace

PolkitAgentListener* agent_new(AgentSessionFactory sessions) {
  // g_object_new runs ag_agent_init, so the factory object to assign to exists by now.
  auto* self = static_cast<AgAgent*>(g_object_new(ag_agent_get_type(), nullptr));
  *self->sessions = std::move(sessions);
  Halcyra::spawn(register_with_session(self));
  return POLKIT_AGENT_LISTENER(self);
}

bool agent_is_registered(PolkitAgentListener* agent) {
  return *reinterpret_cast<AgAgent*>(agent)->client != nullptr;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // gtk_init only sets up the C library; gtkmm needs its wrapper types registered before a C++
  // widget is built.
  Gtk::Main::init_gtkmm_internals();
  PolkitAgentListener* agent = agent_new(polkit_agent_sessions());
  GError* error = nullptr;
  PolkitSubject* subject = polkit_unix_session_new_for_process_sync(getpid(), nullptr, &error);
  if (!subject) {
    HLOG_CRITICAL("Unable to initiate Polkit: %s", error ? error->message : "no session");
    if (error) g_error_free(error);
    g_object_unref(agent);
    return 1;
  }
  gpointer handle = polkit_agent_listener_register(agent, POLKIT_AGENT_REGISTER_FLAGS_NONE, subject, nullptr,
                                                   nullptr, &error);
  g_object_unref(subject);
  if (!handle) {
    if (error) g_error_free(error);
    g_object_unref(agent);
    return 1;
  }
  // Runs even when the session registration failed: requests are still served, only Stop is not
  // heard.
  gtk_main();
  polkit_agent_listener_unregister(handle);
  g_object_unref(agent);
  return 0;
}

}  // namespace Ag

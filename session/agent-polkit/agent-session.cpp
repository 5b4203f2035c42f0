#include "agent-session.h"

#define POLKIT_AGENT_I_KNOW_API_IS_SUBJECT_TO_CHANGE
#include <polkitagent/polkitagent.h>

namespace Ag {

namespace {

class PolkitAgentSessionImpl : public AgentSession {
 public:
  PolkitAgentSessionImpl(PolkitIdentity* identity, const std::string& cookie)
      : session_(polkit_agent_session_new(identity, cookie.c_str())) {
    g_signal_connect(session_, "show-error",
                     G_CALLBACK(+[](PolkitAgentSession*, const gchar* text, gpointer self) {
                       static_cast<PolkitAgentSessionImpl*>(self)->show_error_.emit(text);
                     }),
                     this);
    g_signal_connect(session_, "show-info",
                     G_CALLBACK(+[](PolkitAgentSession*, const gchar* text, gpointer self) {
                       static_cast<PolkitAgentSessionImpl*>(self)->show_info_.emit(text);
                     }),
                     this);
    g_signal_connect(session_, "request",
                     G_CALLBACK(+[](PolkitAgentSession*, const gchar* text, gboolean echo, gpointer self) {
                       static_cast<PolkitAgentSessionImpl*>(self)->request_.emit(text, echo);
                     }),
                     this);
    g_signal_connect(session_, "completed",
                     G_CALLBACK(+[](PolkitAgentSession*, gboolean gained, gpointer self) {
                       static_cast<PolkitAgentSessionImpl*>(self)->completed_.emit(gained);
                     }),
                     this);
  }
  ~PolkitAgentSessionImpl() override {
    g_signal_handlers_disconnect_by_data(session_, this);
    g_object_unref(session_);
  }
  void initiate() override { polkit_agent_session_initiate(session_); }
  void response(const char* answer) override { polkit_agent_session_response(session_, answer); }
  void cancel() override { polkit_agent_session_cancel(session_); }

 private:
  PolkitAgentSession* session_;
};

}  // namespace

AgentSessionFactory polkit_agent_sessions() {
  return [](PolkitIdentity* identity, const std::string& cookie) -> std::unique_ptr<AgentSession> {
    return std::make_unique<PolkitAgentSessionImpl>(identity, cookie);
  };
}

}  // namespace Ag

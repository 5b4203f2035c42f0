#pragma once
// The session's authentication agent: the listener the polkit authority calls for every request,
// and the agent's registration with the session manager.
#define POLKIT_AGENT_I_KNOW_API_IS_SUBJECT_TO_CHANGE
#include <polkitagent/polkitagent.h>

#include "agent-session.h"

namespace Ag {

// A new listener (a PolkitAgentListener GObject, type name "AgAgent"). Its construction starts the
// session registration; `sessions` makes the polkit agent sessions its dialogs run.
PolkitAgentListener* agent_new(AgentSessionFactory sessions);

// Whether the session registration ended with a client object (it answers the session manager).
bool agent_is_registered(PolkitAgentListener* agent);

// The program entry.
int main(int argc, char** argv);

}  // namespace Ag

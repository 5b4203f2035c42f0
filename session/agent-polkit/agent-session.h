#pragma once
// One conversation with the authority's helper that checks a password for an identity. The real one
// runs the polkit agent session (a setuid helper); tests use a fake.
#include <polkit/polkit.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>

namespace Ag {

class AgentSession {
 public:
  virtual ~AgentSession() = default;
  virtual void initiate() = 0;
  // `answer` is the user's secret: it is handed on as it stands, never copied.
  virtual void response(const char* answer) = 0;
  virtual void cancel() = 0;

  sigc::signal<void(std::string)>& signal_show_error() { return show_error_; }
  sigc::signal<void(std::string, bool)>& signal_request() { return request_; }
  sigc::signal<void(std::string)>& signal_show_info() { return show_info_; }
  sigc::signal<void(bool)>& signal_completed() { return completed_; }

 protected:
  sigc::signal<void(std::string)> show_error_;
  sigc::signal<void(std::string, bool)> request_;
  sigc::signal<void(std::string)> show_info_;
  sigc::signal<void(bool)> completed_;
};

using AgentSessionFactory =
    std::function<std::unique_ptr<AgentSession>(PolkitIdentity*, const std::string& cookie)>;

// Sessions of the polkit agent library.
AgentSessionFactory polkit_agent_sessions();

}  // namespace Ag

#pragma once
// A stand-in for the scrobbling service's web sign-in on 127.0.0.1 (port 0), answering each POST of
// the mobile-session call on its own thread, and the client half that the test's sign-on method uses.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Halcyra::Test {

class ScrobblingWebServer {
 public:
  // Answers a session for `user` with `password`, refuses anything else.
  ScrobblingWebServer(std::string user, std::string password, std::string session_name);
  ~ScrobblingWebServer();
  ScrobblingWebServer(const ScrobblingWebServer&) = delete;
  ScrobblingWebServer& operator=(const ScrobblingWebServer&) = delete;

  uint16_t port() const { return port_; }
  std::vector<std::string> requests() const;

 private:
  void serve();

  std::string user_, password_, session_name_;
  int listener_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// One HTTP/1.0 POST to 127.0.0.1:`port` at `path`; returns the reply's body, throws on a failure.
std::string http_post(uint16_t port, const std::string& path, const std::string& form);

}  // namespace Halcyra::Test

#pragma once
// An HTTP server on a loopback port of its own (port 0), answering each path as the test says and
// logging every request line it received; over TLS with the given certificate when there is one.
#include <gio/gio.h>

#include <map>
#include <string>
#include <vector>

class StubHttpServer {
 public:
  struct Reply {
    unsigned status = 200;
    std::string body;
    std::vector<std::string> headers;
    bool hang = false;  // read the request, then never answer
  };

  explicit StubHttpServer(GTlsCertificate* certificate = nullptr);
  ~StubHttpServer();
  StubHttpServer(const StubHttpServer&) = delete;
  StubHttpServer& operator=(const StubHttpServer&) = delete;

  void set_reply(const std::string& path, Reply reply);
  std::string url(const std::string& path) const;
  // The paths of the requests received so far, in order.
  std::vector<std::string> requests();

 private:
  // What the connection threads use; it lives until the service's last connection has ended, which
  // may be after the server object is gone.
  struct State;
  static gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer state);

  GSocketService* service_ = nullptr;
  guint16 port_ = 0;
  bool tls_ = false;
  State* state_;
};

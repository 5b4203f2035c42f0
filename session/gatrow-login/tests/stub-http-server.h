#pragma once
// An HTTP server on a loopback port of its own (port 0), answering each path as the test says and
// logging every request line it received; over TLS with the given certificate when there is one.
#include <gio/gio.h>

#include <map>
#include <mutex>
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
  static gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer self);

  GSocketService* service_ = nullptr;
  GTlsCertificate* certificate_ = nullptr;
  guint16 port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
  GCancellable* stop_ = g_cancellable_new();
};

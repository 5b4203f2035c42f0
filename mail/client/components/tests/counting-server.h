/*
 * Listens on a loopback port and serves connections one after another on a background thread. The
 * constructor binds before it starts that thread, so base() is usable as soon as the object
 * exists. The thread writes the counter and the path list while the test reads them, hence the
 * atomic and the mutex.
 */
#pragma once
// A loopback HTTP server for the web views' tests: it answers every request with an empty 200 and
// records what was asked, so a test can tell whether a message reached the network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace MailClientTest {

// Answers every HTTP request with an empty 200 and records its path.
class CountingServer {
 public:
  CountingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 64);
    socklen_t len = sizeof addr;
    // The address was bound with port 0, which lets the kernel pick a free one; read it back for
    // base().
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (pipe(stop_) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { serve(); });
  }
  // The byte wakes poll() in serve(), which blocks without a timeout. The join comes before the
  // closes because the thread still uses these descriptors.
  ~CountingServer() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Counted before anything is read, so a connection that never sends a request shows up too.
      ++connections_;
      std::string request;
      char buf[4096];
      pollfd in{client, POLLIN, 0};
      // A request may arrive in pieces: read up to the blank line that ends its headers, or until
      // the client is silent for two seconds.
      while (request.find("\r\n\r\n") == std::string::npos && poll(&in, 1, 2000) > 0) {
        const ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      if (request.rfind("GET ", 0) == 0) {
        std::lock_guard lock(mutex_);
        // For "GET /allowed HTTP/1.1" the next space is at 12, so 12 - 4 = 8 characters are kept:
        // "/allowed".
        paths_.push_back(request.substr(4, request.find(' ', 4) - 4));
      }
      static const char reply[] = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 0\r\n\r\n";
      (void)!write(client, reply, sizeof reply - 1);
      close(client);
    }
  }
  int fd_, port_, stop_[2];
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace MailClientTest

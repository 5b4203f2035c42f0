#pragma once
// A relay on loopback between the engine and a server (Dovecot, the SMTP recorder) that carries the
// client's bytes as a slow uplink does: at a set rate, or not at all while it stalls, and then at full
// speed again. The server's bytes pass at once. Its side towards the client takes little into its own
// buffer, so what the client has written waits in the client's socket as it would on a slow link.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Mirel::ImapEngine::Test {

class PacingRelay {
 public:
  // `bytes_per_sec` 0 passes the client's bytes at once.
  PacingRelay(uint16_t server_port, uint64_t bytes_per_sec) : server_port_(server_port), rate_(bytes_per_sec) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Taken over by every accepted socket: the relay's own buffer holds a few pieces, not megabytes.
    int small = 16 * 1024;
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("the relay cannot listen");
    port_ = ntohs(address.sin_port);
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~PacingRelay() {
    stopping_ = true;
    char byte = 0;
    (void)!write(stop_[1], &byte, 1);
    acceptor_.join();
    std::list<std::thread> pipes;
    {
      std::lock_guard lock(mutex_);
      pipes.swap(pipes_);
    }
    for (auto& pipe : pipes) pipe.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  PacingRelay(const PacingRelay&) = delete;
  PacingRelay& operator=(const PacingRelay&) = delete;

  uint16_t port() const { return port_; }
  // Holds every client byte from now until release().
  void stall() { stalled_ = true; }
  // Stalls once `bytes` client bytes have passed in all.
  void stall_after(uint64_t bytes) { stall_at_ = bytes; }
  // Everything from now on passes at once.
  void release() {
    rate_ = 0;
    stall_at_ = UINT64_MAX;
    stalled_ = false;
  }
  bool stalled() const { return stalled_ || passed_ >= stall_at_; }
  // Client bytes handed to the server so far.
  uint64_t passed() const { return passed_; }
  int connections() const { return connections_; }

 private:
  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  static bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= size_t(sent);
    }
    return true;
  }
  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = loopback(server_port_);
      if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        if (server >= 0) close(server);
        continue;
      }
      ++connections_;
      std::lock_guard lock(mutex_);
      pipes_.emplace_back([this, client, server] {
        pipe(client, server);
        close(client);
        close(server);
      });
    }
  }
  // Both ways until either side closes or the relay stops.
  void pipe(int client, int server) {
    using Clock = std::chrono::steady_clock;
    char buffer[4096];
    auto paced_from = Clock::now();
    uint64_t paced = 0;
    while (!stopping_) {
      const uint64_t rate = rate_;
      // How many client bytes may go now, and when the next may.
      size_t allowed = sizeof buffer;
      int wait_ms = -1;
      if (stalled()) {
        allowed = 0;
        wait_ms = 10;
      } else if (rate > 0) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - paced_from).count();
        double budget = elapsed * double(rate) - double(paced);
        // A quiet spell saves up no more than one read's worth: a link's rate holds from its first byte.
        if (budget > double(sizeof buffer)) {
          paced_from = Clock::now();
          paced = 0;
          budget = double(sizeof buffer);
        }
        allowed = budget <= 0 ? 0 : std::min(sizeof buffer, size_t(budget));
        allowed = size_t(std::min<uint64_t>(allowed, stall_at_ - passed_));
        if (allowed == 0) wait_ms = 1 + int(1000.0 * -budget / double(rate));
      } else {
        paced_from = Clock::now();
        paced = 0;
        allowed = size_t(std::min<uint64_t>(allowed, stall_at_ - passed_));
      }
      pollfd fds[3] = {{server, POLLIN, 0}, {client, short(allowed > 0 ? POLLIN : 0), 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 3, wait_ms) < 0) continue;
      if (fds[2].revents) return;
      if (fds[0].revents) {
        ssize_t got = recv(server, buffer, sizeof buffer, 0);
        if (got <= 0 || !send_all(client, buffer, size_t(got))) return;
      }
      // A stall set while this waited holds for what arrived meanwhile too.
      if (stalled())
        allowed = 0;
      else
        allowed = size_t(std::min<uint64_t>(allowed, stall_at_ - passed_));
      if (allowed > 0 && fds[1].revents) {
        ssize_t got = recv(client, buffer, allowed, 0);
        if (got <= 0 || !send_all(server, buffer, size_t(got))) return;
        paced += uint64_t(got);
        passed_ += uint64_t(got);
      }
    }
  }

  uint16_t server_port_;
  std::atomic<uint64_t> rate_;
  std::atomic<bool> stalled_{false};
  std::atomic<uint64_t> stall_at_{UINT64_MAX};
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> passed_{0};
  std::atomic<int> connections_{0};
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::list<std::thread> pipes_;
};

}  // namespace Mirel::ImapEngine::Test

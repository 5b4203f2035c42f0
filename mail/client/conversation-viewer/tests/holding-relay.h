#pragma once
// A relay on loopback between the program and its IMAP server that holds back one kind of command: the
// client's line that matches stays with the relay (and the rest of that connection's bytes behind it)
// until the test lets it go, so the test decides what happens first where a fast loopback server would.
// Lines are passed on whole: every IMAP command, a literal's announcement included, ends with CRLF.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace MailClientTest {

class HoldingRelay {
 public:
  // `holds` is asked about every whole line the client sends (CRLF included).
  HoldingRelay(uint16_t server_port, std::function<bool(const std::string&)> holds)
      : server_port_(server_port), holds_(std::move(holds)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("the relay cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~HoldingRelay() {
    stopping_ = true;
    release();
    acceptor_.join();
    // Joined outside the lock, which a pipe leaving its hold takes.
    std::list<std::thread> pipes;
    {
      std::lock_guard lock(mutex_);
      pipes.swap(pipes_);
    }
    for (auto& pipe : pipes) pipe.join();
    close(listener_);
  }
  HoldingRelay(const HoldingRelay&) = delete;
  HoldingRelay& operator=(const HoldingRelay&) = delete;

  uint16_t port() const { return port_; }
  // Whether a matching line is being held now.
  bool holding() {
    std::lock_guard lock(mutex_);
    return held_ > 0;
  }
  // Lets every held line go, and every later one pass.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  // Waits up to 200 ms for `fd` to be readable, so that the threads notice the end.
  bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 200) > 0;
  }
  static bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= size_t(sent);
    }
    return true;
  }

  void accept_loop() {
    while (!stopping_) {
      if (!readable(listener_)) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const int server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = loopback(server_port_);
      if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        if (server >= 0) close(server);
        continue;
      }
      std::lock_guard lock(mutex_);
      pipes_.emplace_back([this, client, server] {
        std::thread down([this, client, server] { pass_down(server, client); });
        pass_up(client, server);
        down.join();
        close(client);
        close(server);
      });
    }
  }
  void pass_down(int from, int to) {
    char buffer[16384];
    while (!stopping_) {
      if (!readable(from)) continue;
      const ssize_t got = recv(from, buffer, sizeof buffer, 0);
      if (got <= 0 || !send_all(to, buffer, size_t(got))) break;
    }
    shutdown(to, SHUT_WR);
    shutdown(from, SHUT_RD);
  }
  void pass_up(int from, int to) {
    char buffer[16384];
    std::string pending;
    while (!stopping_) {
      if (!readable(from)) continue;
      const ssize_t got = recv(from, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      pending.append(buffer, size_t(got));
      size_t end;
      bool failed = false;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        if (holds_(line)) hold();
        if (!send_all(to, line.data(), line.size())) {
          failed = true;
          break;
        }
      }
      if (failed) break;
    }
    shutdown(to, SHUT_WR);
    shutdown(from, SHUT_RD);
  }
  void hold() {
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.wait(lock, [this] { return released_ || stopping_; });
    --held_;
  }

  const uint16_t server_port_;
  const std::function<bool(const std::string&)> holds_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
  std::list<std::thread> pipes_;
  std::thread acceptor_;
};

}  // namespace MailClientTest

#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace Halcyra::Test {
namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::vector<uint16_t> free_loopback_ports(int count) {
  // All are held at once so the kernel hands out distinct ones.
  std::vector<int> held;
  std::vector<uint16_t> ports;
  auto release = [&] {
    for (int fd : held) close(fd);
  };
  for (int i = 0; i < count; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      release();
      throw std::runtime_error("socket() failed");
    }
    held.push_back(fd);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      release();
      throw std::runtime_error("cannot bind a loopback port");
    }
    ports.push_back(ntohs(a.sin_port));
  }
  release();
  return ports;
}

bool loopback_port_free(uint16_t port) {
  Fd s{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return false;
  // As servers bind: connections of the last one lingering in TIME_WAIT do not count.
  int on = 1;
  setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = loopback(port);
  return bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool loopback_port_ready(uint16_t port, std::chrono::milliseconds timeout, const std::string& greeting) {
  Fd s{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return false;
  sockaddr_in a = loopback(port);
  if (connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  if (greeting.empty()) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got;
  while (got.find('\n') == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{s.fd, POLLIN, 0};
    int n = poll(&pfd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char buf[256];
    ssize_t r = recv(s.fd, buf, sizeof buf, 0);
    if (r <= 0) return false;
    got.append(buf, static_cast<size_t>(r));
  }
  return got.compare(0, greeting.size(), greeting) == 0;
}

HeldLoopbackPort::HeldLoopbackPort(uint16_t port, uid_t owner) {
  // A socket belongs to the file-system user of the thread that makes it.
  const uid_t self = geteuid();
  const bool as_owner = self == 0 && owner != self;
  if (as_owner) setfsuid(owner);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (as_owner) setfsuid(self);
  if (fd < 0) return;
  // Bound over the last server's connections lingering in TIME_WAIT, as a server binds, but then kept
  // from every other bind: once a socket of the port has listened, only one that shares the port (the
  // server's, with SO_REUSEPORT, of the same user) can join it, and after the shutdown it listens no
  // more, so connections are refused.
  // A port the kernel picks is shared with no one, and bound is enough.
  int on = 1, off = 0;
  sockaddr_in a = loopback(port);
  socklen_t length = sizeof a;
  const bool bound = port == 0 ? bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
                               : setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                                     setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
                                     bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                                     listen(fd, 1) == 0 && shutdown(fd, SHUT_RDWR) == 0 &&
                                     setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off) == 0;
  if (!bound || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
  port_ = ntohs(a.sin_port);
}

HeldLoopbackPort::~HeldLoopbackPort() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace Halcyra::Test

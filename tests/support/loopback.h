#pragma once
// Loopback ports for the test servers.
#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Halcyra::Test {

// `count` distinct TCP ports on 127.0.0.1 that were free a moment ago (bound together, then released),
// for servers that cannot bind port 0 themselves. Another process may take one before the server binds
// it: the caller retries with new ports when the server reports the address in use.
std::vector<uint16_t> free_loopback_ports(int count);

// True when a server could listen on 127.0.0.1:`port` now (nobody holds a listening socket on it).
bool loopback_port_free(uint16_t port);

// True when a TCP connection to 127.0.0.1:`port` is accepted within `timeout`; when `greeting` is not
// empty, the server must also send a first line starting with it.
bool loopback_port_ready(uint16_t port, std::chrono::milliseconds timeout, const std::string& greeting = {});

// Holds 127.0.0.1:`port` while its server is down: bound and not listening, so that connections to it
// are refused as by no server, and no other program can take the port meanwhile (one let go can be,
// by a server's bind or by a connection's own local port). The server started again binds beside it
// with SO_REUSEADDR and SO_REUSEPORT, which it must set; `owner` is the user the server runs as, as
// the kernel shares a port only among one user's sockets. With `port` 0, a port the kernel picks, held
// for a case that needs a connection refused. Holds nothing when the port cannot be bound.
class HeldLoopbackPort {
 public:
  HeldLoopbackPort(uint16_t port, uid_t owner);
  ~HeldLoopbackPort();
  HeldLoopbackPort(const HeldLoopbackPort&) = delete;
  HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;
  bool held() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace Halcyra::Test

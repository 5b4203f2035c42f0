#pragma once
// Loopback ports for the test servers.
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

}  // namespace Halcyra::Test

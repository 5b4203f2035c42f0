#pragma once
// The real media server on the case's session bus: waits that the bus's own messages wake.
namespace SharingTest {

// Runs the main loop until the server's name has an owner (or has none).
bool wait_for_owner(bool owned);
// Runs the main loop until the server has its object on the bus, from which on it answers
// "Shutdown" (before that it cannot).
bool wait_for_server_object();
// Whether the server's name has an owner now.
bool server_running();

// Shuts down the server the case's bus started, when the case ends, whatever happened.
struct ServerGuard {
  ~ServerGuard();
};

}  // namespace SharingTest

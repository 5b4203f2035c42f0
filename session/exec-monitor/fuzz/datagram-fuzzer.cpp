// Any bytes as a datagram from the kernel: the walk and the event reader stay inside them.
#include <cstddef>
#include <cstdint>

#include "netlink-events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExecMonitorNetlink::walk_datagram(
      0, {data, size}, [](std::span<const uint8_t> message) { (void)ExecMonitorNetlink::exec_pid(message); });
  return 0;
}

#pragma once
// Reading the kernel's process-events datagrams: netlink records carrying connector messages that
// carry process events. Bounded to the bytes given; nothing here trusts a length it has not checked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ExecMonitorNetlink {

// The process id of the exec event in one connector message (header and data), or nothing for
// another event or a message too short to hold one.
std::optional<int32_t> exec_pid(std::span<const uint8_t> connector_message);

// Walks one received datagram and calls `on_message` with each connector message in it, in order.
// Datagrams not sent by the kernel (port id 0) are ignored.
void walk_datagram(uint32_t sender_port, std::span<const uint8_t> datagram,
                   const std::function<void(std::span<const uint8_t>)>& on_message);

}  // namespace ExecMonitorNetlink

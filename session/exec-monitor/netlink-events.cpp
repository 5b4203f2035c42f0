/*
 * Turns a raw datagram from the process-events connector into exec pids in two steps.
 * walk_datagram() cuts it into netlink records and hands their payloads to a callback, which can
 * pass them to exec_pid() to pick out the process id. Neither step keeps state between calls.
 */
#include "netlink-events.h"

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>

#include <cstring>

namespace ExecMonitorNetlink {

namespace {
template <class T>
T read_at(std::span<const uint8_t> bytes, size_t offset) {
  T value;
  // Copied rather than cast, because the bytes may not be aligned for T; the caller has already
  // checked that offset + sizeof(T) fits.
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}
}  // namespace

std::optional<int32_t> exec_pid(std::span<const uint8_t> message) {
  if (message.size() < sizeof(cn_msg)) return std::nullopt;
  const auto header = read_at<cn_msg>(message, 0);
  const auto data = message.subspan(sizeof(cn_msg));
  // what, cpu, timestamp, then the exec data: process id and thread-group id.
  constexpr size_t exec_size = offsetof(proc_event, event_data.exec.process_tgid) + sizeof(int32_t);
  if (header.len < exec_size || data.size() < exec_size) return std::nullopt;
  if (read_at<uint32_t>(data, offsetof(proc_event, what)) != proc_event::PROC_EVENT_EXEC) return std::nullopt;
  return read_at<int32_t>(data, offsetof(proc_event, event_data.exec.process_pid));
}

void walk_datagram(uint32_t sender_port, std::span<const uint8_t> datagram,
                   const std::function<void(std::span<const uint8_t>)>& on_message) {
  if (sender_port != 0 || datagram.empty()) return;
  size_t offset = 0;
  while (datagram.size() - offset >= sizeof(nlmsghdr)) {
    const auto header = read_at<nlmsghdr>(datagram, offset);
    const size_t remaining = datagram.size() - offset;
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > remaining) return;
    if (header.nlmsg_type == NLMSG_ERROR || header.nlmsg_type == NLMSG_OVERRUN) return;
    if (header.nlmsg_type != NLMSG_NOOP) {
      on_message(datagram.subspan(offset + sizeof(nlmsghdr), header.nlmsg_len - sizeof(nlmsghdr)));
      if (header.nlmsg_type == NLMSG_DONE) return;
    }
    const size_t next = NLMSG_ALIGN(header.nlmsg_len);
    // The last record may come without its padding: a length of 19 aligns to 20, and stepping
    // beyond the end would wrap the unsigned subtraction in the loop condition.
    if (next >= remaining) return;
    offset += next;
  }
}

}  // namespace ExecMonitorNetlink

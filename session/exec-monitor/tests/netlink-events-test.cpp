// Datagrams as the kernel sends them, built from its own structures, read back to exec events.
#include <gtest/gtest.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>

#include <cstring>
#include <vector>

#include "netlink-events.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the raw memory of a value in host byte order, which is what netlink uses; T has to be
// trivially copyable.
template <class T>
void append(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// A connector message carrying one process event.
Bytes event_message(uint32_t what, int32_t pid) {
  proc_event event{};
  event.what = static_cast<decltype(event.what)>(what);
  event.cpu = 3;
  event.timestamp_ns = 123456789;
  // The event data is a union, and parent_pid lies where an exec keeps process_pid. A reader that
  // skipped the type check would return 1 for a fork.
  if (what == proc_event::PROC_EVENT_FORK) {
    event.event_data.fork.parent_pid = 1;
    event.event_data.fork.child_pid = pid;
  } else {
    event.event_data.exec.process_pid = pid;
    event.event_data.exec.process_tgid = pid;
  }
  cn_msg header{};
  header.id.idx = CN_IDX_PROC;
  header.id.val = CN_VAL_PROC;
  header.len = sizeof event;
  Bytes out;
  append(out, header);
  append(out, event);
  return out;
}

// One netlink record around `payload`, padded to the next multiple of four; `length` overrides the
// header's length field.
Bytes record(uint16_t type, const Bytes& payload, std::optional<uint32_t> length = {}) {
  nlmsghdr header{};
  // The length counts header and payload but not the padding: a payload of 3 bytes gives 19, while
  // the record built here takes up 20.
  header.nlmsg_len = length.value_or(static_cast<uint32_t>(sizeof header + payload.size()));
  header.nlmsg_type = type;
  Bytes out;
  append(out, header);
  out.insert(out.end(), payload.begin(), payload.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

// Parts made by record() are already padded, so the next header starts where the walk looks for
// it.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Chains the walk and the event reader; messages without a complete exec event add nothing, so the
// result lists just the pids, in datagram order.
std::vector<int32_t> exec_pids(uint32_t sender, const Bytes& datagram) {
  std::vector<int32_t> pids;
  ExecMonitorNetlink::walk_datagram(sender, datagram, [&](std::span<const uint8_t> message) {
    if (auto pid = ExecMonitorNetlink::exec_pid(message)) pids.push_back(*pid);
  });
  return pids;
}

TEST(NetlinkEventsTest, DatagramsGiveTheirExecEvents) {
  const Bytes exec_a = event_message(proc_event::PROC_EVENT_EXEC, 100),
              exec_b = event_message(proc_event::PROC_EVENT_EXEC, 200);
  // Leaves 20 of the 24 data bytes an exec needs. The pid itself is still whole, but the
  // thread-group id is gone, and the connector header keeps claiming the full event.
  Bytes short_message = exec_a;
  short_message.resize(sizeof(cn_msg) + 20);  // cut inside the exec data
  Bytes odd = Bytes{1, 2, 3};                 // a payload whose record needs padding
  // Each case pairs a datagram with the pids expected from it. In the one that mixes types, the
  // first record gives 100, the 3-byte payload is too short for a connector header, and the done
  // record gives 200 and ends the walk, so the last exec is not reported. The 15 zero bytes fall
  // one short of a netlink header.
  const struct {
    const char* name;
    uint32_t sender;
    Bytes datagram;
    std::vector<int32_t> pids;
  } cases[] = {
      {"one exec event", 0, record(NLMSG_DONE, exec_a), {100}},
      {"a fork is not an exec", 0, record(NLMSG_DONE, event_message(proc_event::PROC_EVENT_FORK, 100)), {}},
      {"a no-op record is skipped", 0, concat({record(NLMSG_NOOP, {}), record(NLMSG_DONE, exec_a)}), {100}},
      {"records of other types go on to done",
       0,
       concat({record(0x10, exec_a), record(0x10, odd), record(NLMSG_DONE, exec_b), record(0x10, exec_a)}),
       {100, 200}},
      {"only the kernel is heard", 4321, record(NLMSG_DONE, exec_a), {}},
      {"empty", 0, {}, {}},
      {"an error record ends the walk", 0, concat({record(NLMSG_ERROR, {}), record(NLMSG_DONE, exec_a)}), {}},
      {"an overrun record ends the walk",
       0,
       concat({record(NLMSG_OVERRUN, {}), record(NLMSG_DONE, exec_a)}),
       {}},
      {"a length past the end", 0, record(NLMSG_DONE, exec_a, 4096), {}},
      {"a length below the header", 0, concat({record(0x10, {}, 8), record(NLMSG_DONE, exec_a)}), {}},
      {"less than a header", 0, Bytes(15, 0), {}},
      {"an event cut short", 0, record(NLMSG_DONE, short_message), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_pids(c.sender, c.datagram), c.pids) << c.name;
}

TEST(NetlinkEventsTest, AConnectorLengthBeyondTheRecordIsNotRead) {
  Bytes message = event_message(proc_event::PROC_EVENT_EXEC, 100);
  // The header claims the exec data, but the record ends at the timestamp.
  message.resize(sizeof(cn_msg) + 16);
  // With 16 data bytes left, the check on the real size has to refuse what the header's length
  // alone would allow.
  EXPECT_EQ(ExecMonitorNetlink::exec_pid(message), std::nullopt);
  // Four bytes cannot even hold the connector header.
  EXPECT_EQ(ExecMonitorNetlink::exec_pid(Bytes(4, 0)), std::nullopt);
}

}  // namespace

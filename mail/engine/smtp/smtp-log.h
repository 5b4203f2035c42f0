#pragma once
// The client's protocol trace. It goes to debug level here; it moves to the engine's network log
// group once the engine's logging lands on this branch.
namespace Mirel::Smtp::detail {

void log_network(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Mirel::Smtp::detail

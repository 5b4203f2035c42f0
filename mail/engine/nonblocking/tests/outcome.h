#pragma once
// Starts an awaitable in the background and records how it ended, for tests that watch waiters.
#include <giomm/error.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/awaiters.h"
#include "common/task.h"
#include "tests/support/main-loop.h"

namespace Mirel::Test {

struct GioInit : ::testing::Environment {
  void SetUp() override { Gio::init(); }
};

template <class T = std::monostate>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::optional<Glib::Error> error;
  bool cancelled() const { return error && Halcyra::is_cancelled(*error); }
  std::string message() const { return error ? std::string(error->what()) : std::string(); }
};

template <class T>
Halcyra::Task<void> record(Halcyra::Task<T> task, std::shared_ptr<Outcome<Halcyra::detail::NonVoid<T>>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value.emplace();
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (const Glib::Error& e) {
    out->error.emplace(e);
  }
  out->done = true;
}

// Starts `task` now (it runs to its first suspension) and returns its outcome.
template <class T>
std::shared_ptr<Outcome<Halcyra::detail::NonVoid<T>>> start(Halcyra::Task<T> task) {
  auto out = std::make_shared<Outcome<Halcyra::detail::NonVoid<T>>>();
  Halcyra::spawn(record(std::move(task), out));
  return out;
}

inline bool run_until_done(const std::function<bool()>& pred) {
  return Halcyra::Test::run_until(pred, 20000);
}

}  // namespace Mirel::Test

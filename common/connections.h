/*
 * Disconnects signal handlers when their holder is destroyed: one type owns a single connection
 * and hands it on by move, the other gathers many and can be neither copied nor moved.
 */
#pragma once
// Scoped holders of sigc++ connections: no handler outlives the object that captured it.
#include <sigc++/connection.h>

#include <utility>
#include <vector>

namespace Halcyra {

class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(sigc::connection c) : c_(std::move(c)) {}  // NOLINT: implicit by design
  // Empties the source, whose destructor would otherwise disconnect the handler just taken over.
  ScopedConnection(ScopedConnection&& o) noexcept : c_(std::exchange(o.c_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& o) noexcept {
    if (this != &o) {
      c_.disconnect();
      c_ = std::exchange(o.c_, {});
    }
    return *this;
  }
  ScopedConnection& operator=(sigc::connection c) {
    // Assigning over a sigc::connection only drops the handle, so the old handler must be
    // disconnected first or it would keep being called.
    c_.disconnect();
    c_ = std::move(c);
    return *this;
  }
  ~ScopedConnection() { c_.disconnect(); }
  void disconnect() { c_.disconnect(); }
  bool connected() const { return c_.connected(); }

 private:
  sigc::connection c_;
};

class Connections {
 public:
  Connections() = default;
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;
  ~Connections() { clear(); }

  Connections& operator+=(sigc::connection c) {
    list_.push_back(std::move(c));
    return *this;
  }
  void add(sigc::connection c) { list_.push_back(std::move(c)); }
  void clear() {
    for (auto& c : list_) c.disconnect();
    list_.clear();
  }

 private:
  std::vector<sigc::connection> list_;
};

}  // namespace Halcyra

#pragma once
// Per-message data kept beside a message that is not part of it: when it arrived, how big it is.
// Each setter announces its property ("date-received", "total-bytes") through signal_notify().
#include <glibmm/datetime.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <string>

#include "mail/engine/common/base-object.h"

namespace Mirel {

class EmailProperties : public BaseObject {
 public:
  virtual ~EmailProperties() = default;

  const Glib::DateTime& get_date_received() const { return date_received_; }
  void set_date_received(Glib::DateTime date) {
    date_received_ = std::move(date);
    notify_.emit("date-received");
  }
  int64_t get_total_bytes() const { return total_bytes_; }
  void set_total_bytes(int64_t total) {
    total_bytes_ = total;
    notify_.emit("total-bytes");
  }
  sigc::signal<void(const std::string&)>& signal_notify() { return notify_; }

  virtual std::string to_string() const = 0;

 protected:
  EmailProperties(Glib::DateTime date_received, int64_t total_bytes)
      : date_received_(std::move(date_received)), total_bytes_(total_bytes) {}

 private:
  Glib::DateTime date_received_;
  int64_t total_bytes_ = 0;
  sigc::signal<void(const std::string&)> notify_;
};

}  // namespace Mirel

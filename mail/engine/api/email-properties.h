#pragma once
#include "mail/engine/common/base-object.h"
// Per-message data kept beside a message that is not part of it: when it arrived, how big it is.
#include <glibmm/datetime.h>

#include <cstdint>
#include <string>

namespace Mirel {

class EmailProperties : public BaseObject {
 public:
  virtual ~EmailProperties() = default;

  const Glib::DateTime& get_date_received() const { return date_received_; }
  void set_date_received(Glib::DateTime date) { date_received_ = std::move(date); }
  int64_t get_total_bytes() const { return total_bytes_; }
  void set_total_bytes(int64_t total) { total_bytes_ = total; }

  virtual std::string to_string() const = 0;

 protected:
  EmailProperties(Glib::DateTime date_received, int64_t total_bytes)
      : date_received_(std::move(date_received)), total_bytes_(total_bytes) {}

 private:
  Glib::DateTime date_received_;
  int64_t total_bytes_ = 0;
};

}  // namespace Mirel

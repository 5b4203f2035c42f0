#pragma once
// The base of a messaging-menu indicator over the new-message monitor. This system has no messaging
// menu: the factory always makes the null indicator, which never signals.
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>

#include "mail/engine/common/base-object.h"

class NewMessagesMonitor;

namespace Mirel {
class Folder;
}

class NewMessagesIndicator : public Mirel::BaseObject {
 public:
  static std::unique_ptr<NewMessagesIndicator> create(std::shared_ptr<NewMessagesMonitor> monitor);
  // Wall-clock seconds since the epoch, truncated to 32 bits: the timestamp of the signals.
  static uint32_t now();

  sigc::signal<void(uint32_t)>& signal_application_activated() { return application_activated_; }
  sigc::signal<void(const std::shared_ptr<Mirel::Folder>&, uint32_t)>& signal_inbox_activated() {
    return inbox_activated_;
  }
  sigc::signal<void(uint32_t)>& signal_composer_activated() { return composer_activated_; }

 protected:
  explicit NewMessagesIndicator(std::shared_ptr<NewMessagesMonitor> monitor) : monitor_(std::move(monitor)) {}
  std::shared_ptr<NewMessagesMonitor> monitor_;

 private:
  sigc::signal<void(uint32_t)> application_activated_, composer_activated_;
  sigc::signal<void(const std::shared_ptr<Mirel::Folder>&, uint32_t)> inbox_activated_;
};

class NullIndicator : public NewMessagesIndicator {
 public:
  explicit NullIndicator(std::shared_ptr<NewMessagesMonitor> monitor);
};

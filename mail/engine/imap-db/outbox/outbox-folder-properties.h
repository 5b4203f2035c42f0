/*
 * Supplies the fixed values that describe the outbox as a folder, where only the counts and each
 * message's date and size vary.
 */
#pragma once
// The outbox's own folder values: a local-only, openable folder without children, and the small
// property and path types that go with it.
#include <glibmm/datetime.h>

#include <memory>

#include "mail/engine/api/email-properties.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder-root.h"

namespace Mirel::Smtp {

class OutboxFolderProperties : public FolderProperties {
 public:
  // Only the two counts come from the caller; the other values are the same for every outbox.
  OutboxFolderProperties(int total, int unread)
      : FolderProperties(total, unread, Trillian::FALSE_, Trillian::FALSE_, Trillian::TRUE_, true, false,
                         false) {}
  static std::shared_ptr<OutboxFolderProperties> create(int total, int unread) {
    return std::make_shared<OutboxFolderProperties>(total, unread);
  }
  // Passes on the total alone; no unread count goes with it.
  void set_total(int total) { set_email_total(total); }
};

class OutboxFolderRoot : public FolderRoot {
 public:
  // Every root made here bears this name, so it identifies the outbox's path.
  static constexpr const char* MAGIC_BASENAME = "$MirelOutbox$";
  OutboxFolderRoot() : FolderRoot(MAGIC_BASENAME, std::nullopt, false, false) {}
  static std::shared_ptr<OutboxFolderRoot> create() { return std::make_shared<OutboxFolderRoot>(); }
};

class OutboxEmailProperties : public EmailProperties {
 public:
  OutboxEmailProperties(Glib::DateTime date_received, int64_t total_bytes)
      : EmailProperties(std::move(date_received), total_bytes) {}
  // A constant text: neither the date nor the size shows in it.
  std::string to_string() const override { return "OutboxProperties"; }
};

}  // namespace Mirel::Smtp

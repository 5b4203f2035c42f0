#pragma once
// The number of new e-mails on the program's launcher entry, in the folders the user is not looking
// at, published as the launcher entry's "Update" signal on the session bus for docks that show it.
#include <giomm/dbusconnection.h>

#include <memory>

#include "common/connections.h"
#include "mail/engine/common/base-object.h"

class NewMessagesMonitor;

class UnityLauncher : public Mirel::BaseObject {
 public:
  static constexpr const char* DESKTOP_ID = "org.halcyra.mail.desktop";
  static constexpr const char* INTERFACE = "com.canonical.Unity.LauncherEntry";
  static constexpr const char* OBJECT_PATH = "/org/halcyra/mail/LauncherEntry";

  // Sets the count to 0 at once. Without a connection the count is only kept.
  UnityLauncher(std::shared_ptr<NewMessagesMonitor> monitor, Glib::RefPtr<Gio::DBus::Connection> connection);
  ~UnityLauncher() override;

  long get_count() const { return count_; }

 private:
  void update();
  void set_count(long count);

  std::shared_ptr<NewMessagesMonitor> monitor_;
  Glib::RefPtr<Gio::DBus::Connection> connection_;
  long count_ = 0;
  Halcyra::Connections connections_;
};

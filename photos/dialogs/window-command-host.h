#pragma once
// The application window's side of the undoable commands: the current page to go back to, the
// window's busy cursor, progress dialogs owned by the window, and its error dialogs. Installed once
// the application window exists.
#include "photos/commands/command-host.h"

class WindowCommandHost : public CommandHost {
 public:
  static void install();

  std::shared_ptr<PageMemento> remember_current_page() override;
  void set_busy_cursor() override;
  void set_normal_cursor() override;
  std::unique_ptr<CommandProgress> open_progress(const std::string& text,
                                                 const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                                 bool owned_by_window) override;
  void spin_event_loop() override;
  void error_message(const std::string& message) override;
  void multiple_object_error(const std::vector<std::shared_ptr<DataObject>>& objects, const std::string& message,
                             const std::string& title) override;
  [[noreturn]] void database_error(const Glib::Error& error) override;
};

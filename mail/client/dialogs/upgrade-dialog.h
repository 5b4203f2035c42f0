#pragma once
// A small "update in progress" window shown while any registered account upgrades or vacuums its
// local database. One window serves every upgrade of the run: it is hidden, never destroyed, when
// the work ends.
#include <giomm/cancellable.h>
#include <gtkmm/dialog.h>

#include <memory>
#include <vector>

namespace Mirel {
class Account;
class AggregateProgressMonitor;
}  // namespace Mirel

class UpgradeDialog {
 public:
  UpgradeDialog();
  ~UpgradeDialog();
  UpgradeDialog(const UpgradeDialog&) = delete;
  UpgradeDialog& operator=(const UpgradeDialog&) = delete;

  // Watches the account's upgrade and vacuum; `cancellable` is kept with it.
  void add_account(const std::shared_ptr<Mirel::Account>& account, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  const std::shared_ptr<Mirel::AggregateProgressMonitor>& get_monitor() const { return monitor_; }
  bool get_visible() const;
  void set_visible(bool visible);
  sigc::signal<void()>& signal_visible_changed() { return visible_changed_; }

  Gtk::Dialog& get_dialog() { return *dialog_; }

 private:
  std::unique_ptr<Gtk::Dialog> dialog_;
  std::shared_ptr<Mirel::AggregateProgressMonitor> monitor_;
  std::vector<Glib::RefPtr<Gio::Cancellable>> cancellables_;
  std::vector<sigc::connection> connections_;
  sigc::signal<void()> visible_changed_;
};

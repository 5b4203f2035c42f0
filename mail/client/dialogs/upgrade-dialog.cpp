#include "mail/client/dialogs/upgrade-dialog.h"

#include <gtkmm/builder.h>

#include "mail/engine/api/account.h"
#include "mail/engine/api/aggregate-progress-monitor.h"

UpgradeDialog::UpgradeDialog() : monitor_(Mirel::AggregateProgressMonitor::create()) {
  auto builder = Gtk::Builder::create_from_resource("/io/orvane/halcyra-mail/ui/upgrade_dialog.ui");
  Gtk::Dialog* dialog = nullptr;
  builder->get_widget("dialog", dialog);
  dialog_.reset(dialog);
  dialog_->property_visible().signal_changed().connect([this] { visible_changed_.emit(); });
  // Closing it while the work runs would only hide what is still going on.
  dialog_->signal_delete_event().connect([this](GdkEventAny*) { return monitor_->get_is_in_progress(); }, false);
  connections_.push_back(monitor_->signal_start().connect([this] { dialog_->show(); }));
  connections_.push_back(monitor_->signal_finish().connect([this] { dialog_->hide(); }));
}

UpgradeDialog::~UpgradeDialog() {
  for (auto& c : connections_) c.disconnect();
}

void UpgradeDialog::add_account(const std::shared_ptr<Mirel::Account>& account,
                                Glib::RefPtr<Gio::Cancellable> cancellable) {
  monitor_->add(account->get_db_upgrade_monitor());
  monitor_->add(account->get_db_vacuum_monitor());
  if (cancellable) cancellables_.push_back(std::move(cancellable));
}

bool UpgradeDialog::get_visible() const { return dialog_->get_visible(); }

void UpgradeDialog::set_visible(bool visible) { dialog_->set_visible(visible); }

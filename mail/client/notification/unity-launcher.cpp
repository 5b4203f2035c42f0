#include "mail/client/notification/unity-launcher.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/notification/new-messages-monitor.h"

UnityLauncher::UnityLauncher(std::shared_ptr<NewMessagesMonitor> monitor, Glib::RefPtr<Gio::DBus::Connection> connection)
    : monitor_(std::move(monitor)), connection_(std::move(connection)) {
  set_count(0);
  connections_ += monitor_->signal_folder_removed().connect([this](const auto&) { update(); });
  connections_ += monitor_->signal_new_messages_arrived().connect([this](const auto&, int, int) { update(); });
  connections_ += monitor_->signal_new_messages_retired().connect([this](const auto&, int) { update(); });
}

UnityLauncher::~UnityLauncher() { connections_.clear(); }

// Folders the user is looking at do not count.
void UnityLauncher::update() {
  long count = 0;
  for (const auto& folder : monitor_->get_folders())
    if (monitor_->should_notify_new_messages(folder)) count += monitor_->get_new_message_count(folder);
  set_count(count);
}

void UnityLauncher::set_count(long count) {
  count_ = count;
  if (connection_) {
    std::map<Glib::ustring, Glib::VariantBase> properties = {
        {"count", Glib::Variant<gint64>::create(count)},
        {"count-visible", Glib::Variant<bool>::create(count != 0)}};
    try {
      connection_->emit_signal(OBJECT_PATH, INTERFACE, "Update", {},
                               Glib::VariantContainerBase::create_tuple(
                                   {Glib::Variant<Glib::ustring>::create(std::string("application://") + DESKTOP_ID),
                                    Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(properties)}));
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to update the launcher entry: %s", e.what().c_str());
    }
  }
  HLOG_DEBUG("set unity launcher entry count to %s", Halcyra::format("%li", count).c_str());
}

#include "photos/util/unity-progress-bar.h"

#include <map>

#include "common/log.h"

namespace {

struct LauncherEntry {
  Glib::RefPtr<Gio::DBus::Connection> connection;
  bool connection_tried = false;
  bool progress_visible = false;
  double progress = 0.0;
  std::shared_ptr<UnityProgressBar> current;
  bool hiding = false;
  // What the entry last showed: each update is a signal on the bus, so only a change of the whole
  // percent or of the visibility is sent, not every row of a long load.
  int sent_percent = -1;
  bool sent_visible = false;

  void publish() {
    const int percent = int(progress * 100);
    if (percent == sent_percent && progress_visible == sent_visible) return;
    if (!connection && !connection_tried) {
      connection_tried = true;
      try {
        connection = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
      } catch (const Glib::Error& error) {
        HLOG_DEBUG("No session bus for the launcher entry: %s", error.what().c_str());
      }
    }
    if (!connection) return;
    sent_percent = percent;
    sent_visible = progress_visible;
    std::map<Glib::ustring, Glib::VariantBase> properties{
        {"progress", Glib::Variant<double>::create(progress)},
        {"progress-visible", Glib::Variant<bool>::create(progress_visible)}};
    try {
      connection->emit_signal(
          UnityProgressBar::OBJECT_PATH, UnityProgressBar::INTERFACE, "Update", {},
          Glib::VariantContainerBase::create_tuple(
              {Glib::Variant<Glib::ustring>::create(std::string("application://") + UnityProgressBar::DESKTOP_ID),
               Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(properties)}));
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Unable to update the launcher entry: %s", error.what().c_str());
    }
  }
};

// Never destroyed: an instance still shown at exit would otherwise hide itself into a torn-down entry.
LauncherEntry& entry() {
  static LauncherEntry* launcher = new LauncherEntry;
  return *launcher;
}

}  // namespace

std::shared_ptr<UnityProgressBar> UnityProgressBar::get_instance() {
  auto& launcher = entry();
  if (!launcher.current) launcher.current = std::make_shared<UnityProgressBar>();
  return launcher.current;
}

void UnityProgressBar::set_connection(Glib::RefPtr<Gio::DBus::Connection> connection) {
  entry().connection = std::move(connection);
  entry().connection_tried = true;
  entry().sent_percent = -1;
}

UnityProgressBar::~UnityProgressBar() { hide(); }

void UnityProgressBar::set_progress(double progress) {
  progress_ = progress;
  show();
}

void UnityProgressBar::set_visible(bool visible) {
  visible_ = visible;
  if (visible)
    show();
  else
    hide();
}

void UnityProgressBar::reset() {
  set_visible(false);
  progress_ = 0.0;
}

void UnityProgressBar::show() {
  auto& launcher = entry();
  launcher.current = shared_from_this();
  launcher.progress_visible = true;
  launcher.progress = progress_;
  launcher.publish();
}

void UnityProgressBar::hide() {
  auto& launcher = entry();
  if (launcher.hiding) return;
  launcher.hiding = true;
  auto old = std::move(launcher.current);
  launcher.progress = 0.0;
  launcher.progress_visible = false;
  launcher.publish();
  // Dropping the last reference ends that instance, which would hide again.
  old.reset();
  launcher.hiding = false;
}

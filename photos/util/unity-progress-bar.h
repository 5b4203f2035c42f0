#pragma once
// The progress of a long operation on the program's launcher entry, published as the entry's
// "Update" signal on the session bus for docks that show it. One current instance: showing makes an
// object current, hiding (or the end of any instance) clears it. Main loop only.
#include <giomm/dbusconnection.h>

#include <memory>

class UnityProgressBar : public std::enable_shared_from_this<UnityProgressBar> {
 public:
  static constexpr const char* DESKTOP_ID = "halcyra-photos.desktop";
  static constexpr const char* INTERFACE = "com.canonical.Unity.LauncherEntry";
  static constexpr const char* OBJECT_PATH = "/org/halcyra/photos/LauncherEntry";

  // The current instance, made (hidden, at 0) when there is none.
  static std::shared_ptr<UnityProgressBar> get_instance();
  // Test-only: the bus to publish on instead of the session bus.
  static void set_connection(Glib::RefPtr<Gio::DBus::Connection> connection);

  ~UnityProgressBar();

  // Shows the fraction whatever the visible flag says.
  void set_progress(double progress);
  double get_progress() const { return progress_; }
  void set_visible(bool visible);
  bool get_visible() const { return visible_; }
  // Hides, then the fraction is 0.
  void reset();

 private:
  void show();
  static void hide();

  double progress_ = 0.0;
  bool visible_ = false;
};

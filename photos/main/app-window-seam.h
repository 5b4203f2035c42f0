#pragma once
// What start-up needs of the application windows before those are built: the current window (the
// library window in library mode, the direct-edit window in direct-edit mode), the fatal-error path
// and the modal dialogs. The windows of the program fill it in; until then start-up shows a plain
// window.
//
// Every dialog the program raises runs through run_dialog(), the one place a test answers them: with
// HALCYRA_PHOTOS_TEST_DIALOGS naming a file, each dialog is shown and answered once it is on screen:
// with the next response of HALCYRA_PHOTOS_TEST_DIALOG_RESPONSES (GTK response numbers,
// comma-separated; "-5:NAME" answers a file chooser with that file name) while there is one, else
// with OK. Its window title and text are appended to that file as "title<TAB>text" and a newline
// when it is answered.
#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Dialog;
class Window;
}  // namespace Gtk

class AppWindowSeam {
 public:
  // The current application window, or null.
  static Gtk::Window* get_instance();
  static bool is_library_window();
  static void set_instance(Gtk::Window* window, bool library);

  // Logs the message as critical, shows it in an error dialog titled "Photos" and ends the program
  // through the application's panic (status 1). Before the application object exists the process
  // simply ends with status 1.
  [[noreturn]] static void panic(const std::string& message);

  // Shows the dialog modally and returns its response, iterating the main context meanwhile (start-up
  // runs before the main loop).
  static int run_dialog(Gtk::Dialog& dialog);
  // A modal error message with one OK button, titled "Photos".
  static void error_message(const std::string& message);

  // The library window, built when start-up reaches it; without a factory a plain window that quits
  // when closed.
  using LibraryWindowFactory = std::function<std::unique_ptr<Gtk::Window>()>;
  static void set_library_window_factory(LibraryWindowFactory factory);
  static std::unique_ptr<Gtk::Window> library_window_new();
  // The direct-edit window for the file, likewise.
  using DirectWindowFactory = std::function<std::unique_ptr<Gtk::Window>(const std::string& path)>;
  static void set_direct_window_factory(DirectWindowFactory factory);
  static std::unique_ptr<Gtk::Window> direct_window_new(const std::string& path);

  // "gphoto2:", "disk:" and "file:" URIs name cameras and mounts.
  static bool is_mount_uri_supported(const std::string& uri);
  // A camera or mount reported to the library window; only those of start-up are remembered.
  using MountNotification = std::function<void(const std::string& uri, bool at_startup)>;
  static void set_mount_notification(MountNotification notification);
  static void mounted_camera_shell_notification(const std::string& uri, bool at_startup);
};

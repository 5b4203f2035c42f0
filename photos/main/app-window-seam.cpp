#include "app-window-seam.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooser.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/gtk/dialog-response.h"
#include "common/log.h"
#include "common/task.h"
#include "photos/main/application.h"

namespace {

Gtk::Window* current_window = nullptr;
AppWindowSeam::LibraryWindowFactory library_factory;
AppWindowSeam::DirectWindowFactory direct_factory;
AppWindowSeam::MountNotification mount_notification;
bool current_is_library = false;
bool panicking = false;

Halcyra::Task<int> await_response(Gtk::Dialog& dialog) {
  co_return co_await Halcyra::Gtk::dialog_response(dialog);
}

// The answer for the next dialog: the next of HALCYRA_PHOTOS_TEST_DIALOG_RESPONSES (GTK response
// numbers, comma-separated, each with ":NAME" for the name a file chooser is answered with), then OK.
std::pair<int, std::string> next_test_response() {
  static size_t used = 0;
  const char* list = g_getenv("HALCYRA_PHOTOS_TEST_DIALOG_RESPONSES");
  if (!list) return {Gtk::RESPONSE_OK, ""};
  std::vector<std::string> answers;
  std::string item;
  for (const char* c = list;; ++c) {
    if (*c == ',' || *c == '\0') {
      if (!item.empty()) answers.push_back(item);
      item.clear();
      if (!*c) break;
    } else {
      item += *c;
    }
  }
  if (used >= answers.size()) return {Gtk::RESPONSE_OK, ""};
  const std::string& answer = answers[used++];
  const size_t colon = answer.find(':');
  return {std::atoi(answer.c_str()), colon == std::string::npos ? "" : answer.substr(colon + 1)};
}

// The test seam: the dialog is answered once mapped, and recorded with its answer.
void answer_for_test(Gtk::Dialog& dialog, const char* record) {
  std::string text;
  if (auto* message = dynamic_cast<Gtk::MessageDialog*>(&dialog)) text = message->property_text().get_value();
  // Written once the dialog is answered, so a record found means the dialog is done with.
  const std::string line = dialog.get_title() + "\t" + text + "\n";
  auto recorded = std::make_shared<bool>(false);
  dialog.signal_response().connect([line, recorded, path = std::string(record)](int) {
    if (std::exchange(*recorded, true)) return;
    if (FILE* out = std::fopen(path.c_str(), "a")) {
      std::fputs(line.c_str(), out);
      std::fclose(out);
    }
  }, false);
  const auto [response, name] = next_test_response();
  if (auto* chooser = dynamic_cast<Gtk::FileChooser*>(&dialog); chooser && !name.empty()) chooser->set_current_name(name);
  // The answer waits for an idle moment; a dialog answered otherwise first (a key reached it) or hidden
  // meanwhile is not answered again, so the idle never outlives it.
  auto pending = std::make_shared<sigc::connection>();
  auto answer = [&dialog, response, pending] {
    if (pending->connected()) return;
    *pending = Glib::signal_idle().connect([&dialog, response] {
      dialog.response(response);
      return false;
    });
  };
  dialog.signal_response().connect([pending](int) { pending->disconnect(); }, false);
  dialog.signal_hide().connect([pending] { pending->disconnect(); }, false);
  // A dialog its owner showed before running it is on screen already.
  if (dialog.get_mapped())
    answer();
  else
    dialog.signal_map().connect(answer, true);
}

}  // namespace

Gtk::Window* AppWindowSeam::get_instance() { return current_window; }

bool AppWindowSeam::is_library_window() { return current_window && current_is_library; }

void AppWindowSeam::set_instance(Gtk::Window* window, bool library) {
  current_window = window;
  current_is_library = library;
}

int AppWindowSeam::run_dialog(Gtk::Dialog& dialog) {
  if (const char* record = g_getenv("HALCYRA_PHOTOS_TEST_DIALOGS")) answer_for_test(dialog, record);
  dialog.set_modal(true);
  return Halcyra::run_until_complete(await_response(dialog));
}

void AppWindowSeam::error_message(const std::string& message) {
  Gtk::MessageDialog dialog(message, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
  dialog.set_title(_("Photos"));
  run_dialog(dialog);
}

void AppWindowSeam::panic(const std::string& message) {
  HLOG_CRITICAL("%s", message.c_str());
  // A failure while the dialog is up ends the process without a second dialog.
  if (!panicking) {
    panicking = true;
    error_message(message);
  }
  if (Application::exists()) Application::get_instance()->panic();
  std::exit(1);
}

void AppWindowSeam::set_library_window_factory(LibraryWindowFactory factory) {
  library_factory = std::move(factory);
}

std::unique_ptr<Gtk::Window> AppWindowSeam::library_window_new() {
  if (library_factory) return library_factory();
  auto window = std::make_unique<Gtk::Window>();
  window->set_title(_("Photos"));
  window->set_default_size(1024, 768);
  window->signal_delete_event().connect([](GdkEventAny*) {
    Application::get_instance()->exit();
    return true;
  });
  return window;
}

void AppWindowSeam::set_direct_window_factory(DirectWindowFactory factory) {
  direct_factory = std::move(factory);
}

std::unique_ptr<Gtk::Window> AppWindowSeam::direct_window_new(const std::string& path) {
  if (direct_factory) return direct_factory(path);
  auto window = std::make_unique<Gtk::Window>();
  window->set_title(Glib::path_get_basename(path));
  window->set_default_size(1024, 768);
  window->signal_delete_event().connect([](GdkEventAny*) {
    Application::get_instance()->exit();
    return true;
  });
  return window;
}

bool AppWindowSeam::is_mount_uri_supported(const std::string& uri) {
  for (const char* scheme : {"gphoto2:", "disk:", "file:"})
    if (uri.rfind(scheme, 0) == 0) return true;
  return false;
}

void AppWindowSeam::set_mount_notification(MountNotification notification) {
  mount_notification = std::move(notification);
}

void AppWindowSeam::mounted_camera_shell_notification(const std::string& uri, bool at_startup) {
  if (mount_notification) return mount_notification(uri, at_startup);
  HLOG_DEBUG("mount point reported: %s", uri.c_str());
  if (!is_mount_uri_supported(uri)) HLOG_DEBUG("Unsupported mount scheme: %s", uri.c_str());
}

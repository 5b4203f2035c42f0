#pragma once
// Asks which application should open one file: the toolkit's application chooser for the file, with
// its recommended applications, and a "Set as default" box, ticked from the start, that makes the
// chosen application the default for the file's content type. Made for one question and run once.
#include <giomm/appinfo.h>
#include <giomm/file.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <memory>

#include "common/task.h"

namespace Zilm {

class ChooseAppDialog {
 public:
  // Shown at once; transient for `parent` when that is a window. Null without a file.
  static std::shared_ptr<ChooseAppDialog> create(Gtk::Widget* parent, const Glib::RefPtr<Gio::File>& file);
  ~ChooseAppDialog();
  ChooseAppDialog(const ChooseAppDialog&) = delete;
  ChooseAppDialog& operator=(const ChooseAppDialog&) = delete;

  // Waits for the answer: the chosen application, or null when the user cancelled. The dialog is
  // destroyed before this ends.
  Halcyra::Task<Glib::RefPtr<Gio::AppInfo>> get_app_info();

  GtkDialog* get_dialog() const { return GTK_DIALOG(dialog_); }
  GtkToggleButton* get_check_box() const { return GTK_TOGGLE_BUTTON(check_box_); }

  // Every dialog shown passes here first, so that a test can read and answer it.
  static sigc::signal<void(ChooseAppDialog&)>& signal_shown();

 private:
  ChooseAppDialog(Gtk::Widget* parent, const Glib::RefPtr<Gio::File>& file);

  GtkWidget* dialog_ = nullptr;     // one reference of ours
  GtkWidget* check_box_ = nullptr;  // one reference of ours
  Glib::RefPtr<Gio::File> file_;
  bool asked_ = false;
};

}  // namespace Zilm

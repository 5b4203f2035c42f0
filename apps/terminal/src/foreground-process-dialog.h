#pragma once
// Asks before a tab or a window with a running program is closed. Response 1 is consent.
#include <gtkmm/messagedialog.h>

namespace Halcyra::Terminal {

class ForegroundProcessDialog : public Gtk::MessageDialog {
 public:
  enum Response { CANCEL = 0, CONFIRM = 1 };
  // The variant for closing one tab.
  static std::unique_ptr<ForegroundProcessDialog> create();
  // The variant for quitting a window.
  static std::unique_ptr<ForegroundProcessDialog> create_before_close();

 private:
  ForegroundProcessDialog(const Glib::ustring& title, const Glib::ustring& first, const Glib::ustring& second,
                          const Glib::ustring& confirm);
};

// The message of the terminal's questions: a bold larger title, then two sentences.
Glib::ustring question_markup(const Glib::ustring& title, const Glib::ustring& first,
                              const Glib::ustring& second);

}  // namespace Halcyra::Terminal

#pragma once
// Asks before a text that mentions sudo is pasted. "Don't Paste" answers 1, "Paste Anyway" 0 and
// stops the checks in the parent window.
#include <gtkmm/messagedialog.h>

namespace Halcyra::Terminal {

class UnsafePasteDialog : public Gtk::MessageDialog {
 public:
  enum Response { PASTE_ANYWAY = 0, DONT_PASTE = 1 };
  explicit UnsafePasteDialog(Gtk::Window& parent);

  Gtk::Button& get_paste_anyway_button() { return *paste_anyway_; }

 private:
  void on_ignore();
  Gtk::Button* paste_anyway_ = nullptr;
};

}  // namespace Halcyra::Terminal
